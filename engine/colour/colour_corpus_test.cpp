// Every colour space and function reachable from the shared corpus's pages
// (page, form, pattern and soft-mask resources, image XObjects and their
// soft masks, shadings, transfer functions) is built; each either builds
// or is refused with the engine's exceptions, never a crash. The counts of
// built and refused, by reason, are printed. Skipped without the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/colour/color_space_construction.h"
#include "engine/colour/function.h"
#include "engine/document/document.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::pdfcolor {
namespace {

// The type has to match that of GetPageCount, because std::min takes two arguments of one type.
constexpr std::int32_t kMostPagesPerFile = 200;
// Pages start at depth 0 and the test is for greater than, so depths 0 to 8 are walked.
constexpr int kDeepestResources = 8;

// Walks the resources of one document and tallies what happens to each build. It has to be made
// anew for each document, since seen_ identifies objects by address and the cache belongs to the
// document.
class Sweep {
 public:
  explicit Sweep(ColorSpaceCache* cache) : cache_(cache) {}

  void Resources(const store::Dictionary& resources, int depth) {
    // The depth is tested first, so a dictionary turned away for its depth is not marked as seen
    // and can still be walked when a shorter path reaches it.
    if (depth > kDeepestResources || !Visit(resources)) return;
    const std::optional<store::Dictionary> r = resources;
    // The value is ignored and only the name is used, so that construction does its own lookup in
    // the resources, as it would for page content.
    ForEach(resources, "ColorSpace", [&](std::string_view name, const store::Object&) {
      Space("resource", [&] {
        return MakeColorSpace(GetMorvaneContext(), name, r, cache_, false, true, nullptr, 0,
                              false);
      });
    });
    ForEach(resources, "XObject", [&](std::string_view, const store::Object& x) {
      XObject(x, r, depth);
    });
    ForEach(resources, "Shading", [&](std::string_view, const store::Object& s) {
      Shading(s, r);
    });
    // The pattern type is not consulted: a Shading and a Resources entry are each followed if
    // present. The shading resolves names in the surrounding resources, while the pattern's own
    // resources count as one level deeper.
    ForEach(resources, "Pattern", [&](std::string_view, const store::Object& p) {
      if (p.GetKind() != store::ObjectKind::kDictionary || !Visit(p)) return;
      const store::Dictionary pattern = p.AsDictionary();
      const store::Object shading = pattern.Get("Shading");
      if (!shading.IsNull()) Shading(shading, r);
      if (auto inner = Optional(pattern, "Resources")) Resources(*inner, depth + 1);
    });
    ForEach(resources, "ExtGState", [&](std::string_view, const store::Object& g) {
      if (g.GetKind() != store::ObjectKind::kDictionary || !Visit(g)) return;
      const store::Dictionary state = g.AsDictionary();
      // Transfer functions may also be names; Functions passes over whatever is neither an array
      // nor a dictionary.
      for (const char* key : {"TR", "TR2"}) Functions(state.Get(key));
      const store::Object mask = state.Get("SMask");
      // A soft mask can be a name, in which case this return ends the work on this one graphics
      // state and the loop goes on to the next.
      if (mask.GetKind() != store::ObjectKind::kDictionary) return;
      Functions(mask.AsDictionary().Get("TR"));
      XObject(mask.AsDictionary().Get("G"), r, depth);
    });
  }

  const std::map<std::string, int>& counts() const { return counts_; }

 private:
  using Outcomes = std::map<std::string, int>;

  // Shared objects (an image on every page) are built once.
  bool Visit(const store::Object& object) {
    // A direct object has no identity to remember, so it is walked each time it is met. An
    // indirect one gets true once only: an image used on ten pages adds one to the counts. Callers
    // ask after their other checks, because asking already marks the object.
    if (!object.IsIndirect()) return true;
    return seen_.insert(object.indirect_object()).second;
  }

  static std::optional<store::Dictionary> Optional(const store::Dictionary& d, const char* key) {
    // An entry of the wrong type counts as absent, so that one bad entry does not end the walk.
    // Other exceptions pass through.
    try {
      return d.GetOptionalDictionary(key);
    } catch (const mvk::corrupt_data&) {
      return std::nullopt;
    }
  }

  template <class F>
  void ForEach(const store::Dictionary& resources, const char* key, F each) {
    const std::optional<store::Dictionary> group = Optional(resources, key);
    if (!group) return;
    for (auto it = group->begin(); it != group->end(); ++it) {
      const auto [name, value] = *it;
      store::Object resolved;
      // Only the lookup is guarded: an entry that cannot be resolved is skipped without being
      // counted. What the callback throws is not caught here and reaches the page loop.
      try {
        resolved = group->Get(name);
      } catch (const std::exception&) {
        continue;
      }
      each(name, resolved);
    }
  }

  // Runs one build and adds one to a counter keyed by subject and outcome, such as "space(image)
  // built". What was built is dropped. Handlers are tried in order, so the general one has to stay
  // last.
  template <class F>
  void Record(const std::string& what, F build) {
    std::string outcome = "built";
    try {
      build();
    } catch (const mvk::corrupt_data&) {
      outcome = "corrupt_data";
    } catch (const mvk::unimplemented&) {
      outcome = "unimplemented";
    } catch (const mvk::unknown&) {
      outcome = "unknown";
    } catch (const std::exception& e) {
      outcome = std::string("other ") + typeid(e).name();
    }
    ++counts_[what + " " + outcome];
  }
  template <class F>
  void Space(const char* where, F build) {
    // The inner lambda discards the result, which lets builds with different return types share
    // Record.
    Record(std::string("space(") + where + ")", [&] { build(); });
  }

  void XObject(const store::Object& x, const std::optional<store::Dictionary>& outer, int depth) {
    if (x.GetKind() != store::ObjectKind::kDictionary || !Visit(x)) return;
    const store::Dictionary dictionary = x.AsDictionary();
    const store::Object subtype = dictionary.Get("Subtype");
    // Without a name as Subtype there is no telling an image from a form, so the object is left
    // alone.
    if (subtype.GetKind() != store::ObjectKind::kName) return;
    if (subtype.GetBytes() == "Image") {
      const store::Object cs = dictionary.Get("ColorSpace");
      if (!cs.IsNull())
        Space("image", [&] {
          // Read inside the lambda, so that a failure here is recorded as an outcome of the
          // image's space.
          const bool sixteen = dictionary.GetInteger("BitsPerComponent", 8) == 16;
          if (cs.GetKind() == store::ObjectKind::kName)
            return MakeColorSpace(GetMorvaneContext(), cs.GetBytes(), outer, cache_, true, true,
                                  nullptr, 0, sixteen);
          const CSArray array(cs.AsArray());
          return MakeColorSpace(GetMorvaneContext(), array.GetName(0), outer, cache_, true, true,
                                &array, 0, sixteen);
        });
      // A missing SMask ends at the kind check. The depth does not grow here, so a chain of masks
      // that loops is ended by Visit.
      XObject(dictionary.Get("SMask"), outer, depth);
    } else if (subtype.GetBytes() == "Form") {
      std::optional<store::Dictionary> inner = Optional(dictionary, "Resources");
      // Names in the group's colour space are looked up in the form's own resources, not in those
      // of the page around it.
      if (auto group = Optional(dictionary, "Group"))
        Space("group", [&] { return GetTransparencyGroupColorSpace(cache_, *group, inner); });
      if (inner) Resources(*inner, depth + 1);
    }
  }

  void Shading(const store::Object& s, const std::optional<store::Dictionary>& resources) {
    if (s.GetKind() != store::ObjectKind::kDictionary || !Visit(s)) return;
    const store::Dictionary shading = s.AsDictionary();
    // Recorded separately from the functions, so a refused space does not keep them from being
    // built.
    Space("shading", [&] { return GetColorSpaceFromObject(shading.Get("ColorSpace"), resources,
                                                          cache_); });
    Functions(shading.Get("Function"));
  }

  void Functions(const store::Object& f) {
    if (f.GetKind() == store::ObjectKind::kArray) {
      // The array itself is not marked as seen, only the functions in it, so an array that is met
      // again adds nothing for functions already built from indirect objects.
      const store::Array array = f.AsArray();
      for (std::size_t i = 0; i < array.size(); ++i) Functions(array.Get(i));
    } else if (f.GetKind() == store::ObjectKind::kDictionary && Visit(f)) {
      Record("function", [&] { return content::MakeFunction(&GetMorvaneContext(), f); });
    }
  }

  ColorSpaceCache* cache_;
  // The addresses serve as identities only and are not dereferenced.
  std::set<const void*> seen_;
  Outcomes counts_;
};

// Resources are inherited in the page tree, so the search climbs from the page through its parents
// and the nearest dictionary wins. The limit of 32 steps ends it when Parent links form a loop.
std::optional<store::Dictionary> PageResources(store::Dictionary page) {
  for (int up = 0; up < 32; ++up) {
    if (auto r = page.GetOptionalDictionary("Resources")) return r;
    const std::optional<store::Dictionary> parent = page.GetOptionalDictionary("Parent");
    if (!parent) return std::nullopt;
    page = *parent;
  }
  return std::nullopt;
}

TEST(ColourCorpus, EverySpaceAndFunctionBuildsOrIsRefused) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int files = 0, unreadable = 0;
  std::map<std::string, int> totals;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    // The comparison is case-sensitive, so a file ending in .PDF is passed over.
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    ++files;
    // Declared before the document, so it outlives it; each file gets its own scope.
    mvk::transient_heap_scope scope;
    try {
      mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
          mvk::make_shared_file_data_store(entry.path().string().c_str())));
      if (!doc.store().Open()) {
        ++unreadable;
        continue;
      }
      Sweep sweep(GetColorSpaceCache(doc.caches()));
      const std::int32_t pages = std::min(doc.store().GetPageCount(), kMostPagesPerFile);
      for (std::int32_t i = 0; i < pages; ++i) {
        // Guarding each page separately keeps a damaged page from costing the rest of the file.
        // Any other standard exception reaches the outer handler.
        try {
          if (auto resources = PageResources(doc.store().GetPageDictionary(i)))
            sweep.Resources(*resources, 0);
        } catch (const mvk::corrupt_data&) {
        } catch (const mvk::unimplemented&) {
        }
      }
      // Reached only when the page loop has finished, so a file that ends in the outer handler
      // counts as unreadable and adds nothing to the totals.
      for (const auto& [what, count] : sweep.counts()) totals[what] += count;
    } catch (const std::exception&) {
      ++unreadable;
    }
  }
  std::printf("%d files, %d unreadable\n", files, unreadable);
  for (const auto& [what, count] : totals) std::printf("  %-40s %d\n", what.c_str(), count);
  // Keeps a corpus folder without any PDF from passing unnoticed.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace morvane::pdf::pdfcolor
