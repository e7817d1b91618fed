/*
 * Walks a page's resources depth first and appends each font dictionary where it is first met.
 * Walk starts from the page's Resources, inherited if need be, then takes each annotation's
 * appearance; WalkResources and WalkStream call each other to follow forms and tiling patterns
 * down. All of them share visited_, which lasts as long as the walker, so what an earlier page
 * reached is not listed again. Exceptions are caught around single entries, so one broken object
 * costs only its own branch.
 */
#include "tools/page_fonts.h"

#include <exception>

#include "engine/document/page_boxes.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"

namespace folivo::cli {

namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

// Resources nest through forms, patterns and Type 3 fonts; deeper than
// this is a loop the visited set did not catch, or hostile.
constexpr int kMaxResourceDepth = 64;

bool IsDictionary(const Object& object) { return object.GetKind() == ObjectKind::kDictionary; }

}  // namespace

// The key is the payload's address, so identity counts and not content: two equal dictionaries
// stored apart are both new. Callers test IsDictionary first, as AsDictionary is called here
// unchecked.
bool PageFontWalker::FirstVisit(const Object& object) {
  return visited_.insert(&object.AsDictionary().payload()).second;
}

void PageFontWalker::Walk(const Dictionary& page, std::vector<PageFont>& fonts) {
  try {
    Dictionary chain = page;
    WalkResources(morvane::pdf::document::GetInheritedAttribute(chain, "Resources", false), fonts,
                  0);
  } catch (const std::exception&) {
  }
  // A second try block, so that resources that cannot be read do not keep the annotations from
  // being walked.
  try {
    const std::optional<morvane::pdf::store::Array> annotations = page.GetOptionalArray("Annots");
    for (std::size_t i = 0; annotations && i < annotations->size(); ++i) {
      try {
        const Object annotation = annotations->Get(i);
        if (!IsDictionary(annotation)) continue;
        // The appearance shown: the normal one, or its state the
        // annotation's AS names.
        const Dictionary annotation_dictionary = annotation.AsDictionary();
        const Object appearances = annotation_dictionary.Get("AP");
        if (!IsDictionary(appearances)) continue;
        Object appearance = appearances.AsDictionary().Get("N");
        // A stream also has the dictionary kind, so HasStream tells a single appearance from a
        // dictionary of states. With AS /On, the entry On of N is taken; without a name in AS the
        // annotation is passed over.
        if (IsDictionary(appearance) && !appearance.AsDictionary().payload().HasStream()) {
          const Object state = annotation_dictionary.Get("AS");
          if (state.GetKind() != ObjectKind::kName) continue;
          appearance = appearance.AsDictionary().Get(state.GetBytes());
        }
        WalkStream(appearance, fonts, 0);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

void PageFontWalker::WalkStream(const Object& stream, std::vector<PageFont>& fonts, int depth) {
  // Marked before its resources are entered, so a form that names itself ends here.
  if (!IsDictionary(stream) || !FirstVisit(stream)) return;
  WalkResources(stream.AsDictionary().Get("Resources"), fonts, depth + 1);
}

void PageFontWalker::WalkResources(const Object& resources, std::vector<PageFont>& fonts,
                                   int depth) {
  // Depth is tested before FirstVisit, so a dictionary reached too deep stays unmarked and can
  // still be walked by a shorter path.
  if (!IsDictionary(resources) || depth > kMaxResourceDepth || !FirstVisit(resources)) return;
  const Dictionary dictionary = resources.AsDictionary();
  auto each = [&](const char* category, auto visit) {
    try {
      const Object entries = dictionary.Get(category);
      if (!IsDictionary(entries)) return;
      const Dictionary named = entries.AsDictionary();
      for (auto [key, unused] : named) {
        try {
          visit(named.Get(key));
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception&) {
    }
  };
  each("Font", [&](const Object& font) {
    if (!IsDictionary(font) || !FirstVisit(font)) return;
    PageFont found{font.AsDictionary(), std::nullopt};
    if (font.IsIndirect()) found.object = font.indirect_object()->reference();
    // Appended before its own resources are followed, so a Type 3 font comes ahead of the fonts
    // its glyphs use.
    fonts.push_back(found);
    const Object subtype = font.AsDictionary().Get("Subtype");
    if (subtype.GetKind() == ObjectKind::kName && subtype.GetBytes() == "Type3")
      WalkResources(font.AsDictionary().Get("Resources"), fonts, depth + 1);
  });
  each("XObject", [&](const Object& xobject) {
    if (!IsDictionary(xobject)) return;
    const Object subtype = xobject.AsDictionary().Get("Subtype");
    if (subtype.GetKind() == ObjectKind::kName && subtype.GetBytes() == "Form")
      WalkStream(xobject, fonts, depth);
  });
  // A missing PatternType reads as 0 and is passed over like a shading pattern (2), which has no
  // content stream.
  each("Pattern", [&](const Object& pattern) {
    if (IsDictionary(pattern) && pattern.AsDictionary().GetInteger("PatternType", 0) == 1)
      WalkStream(pattern, fonts, depth);
  });
}

}  // namespace folivo::cli
