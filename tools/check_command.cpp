// folivo check FILE [--password PW] [--max-operators N]: reads every object the cross-reference
// data (or the repair) list, decodes every stream, walks the page tree and
// plays every page's content through the graphics-state consumer (forms
// and their problems included), builds every font the pages use and
// outlines every glyph of their embedded programs; prints "objects read:
// N", "streams: M", "pages: P", "problems: K", then one line per problem
// ("object 12 0: what", "page 3: content: damaged", "font 7 0: what"). Exit 0 without problems, 2
// with problems or when the file cannot be opened, 3 when a password is
// missing or wrong. A page whose content, forms counted each time they
// play, runs past N operators ends there as "damaged or too complex".
#include <CLI/CLI.hpp>
#include <algorithm>
#include <boost/filesystem/exception.hpp>
#include <cstdint>
#include <exception>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/gstate_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_cache.h"
#include "engine/store/page_tree.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/font_check.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectReference;
using morvane::pdf::store::Store;
using morvane::pdf::store::XRefEntry;

// A stream is read no further than this: past it, a small file could keep
// the check decoding for minutes (nested filters multiply their ratios).
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

std::string Name(ObjectReference reference) {
  return "object " + std::to_string(reference.number) + " " + std::to_string(reference.generation);
}

// " (FlateDecode, DCTDecode)": the filters a stream names, when readable.
std::string FilterList(const Dictionary& stream) {
  std::vector<std::string> names;
  try {
    names = stream.GetFilterNames();
  } catch (const std::exception&) {
    return "";
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? " (" : ", ") + name;
  return list.empty() ? list : list + ")";
}

class Checker {
 public:
  explicit Checker(Store& store) : store_(store) {}

  void Problem(const std::string& where, const std::string& what) {
    problems_.push_back(where + ": " + what);
  }

  void Run() {
    if (store_.repaired())
      Problem("cross-reference data", "damaged; objects found by scanning the file");
    CheckObjects();
    CheckPages();
    // What reading passed over, as other readers do.
    for (const Store::RepairNote& note : store_.GetRepairNotes())
      Problem(Name({note.number, note.generation}), note.what);
  }

  void Report(std::ostream& out) const {
    out << "objects read: " << objects_ << "\nstreams: " << streams_ << "\npages: " << pages_
        << "\nproblems: " << problems_.size() << "\n";
    for (const std::string& problem : problems_) out << problem << "\n";
  }

  bool clean() const { return problems_.empty(); }

 private:
  // Every number listed, each once: in use in the file or in an object
  // stream. Free entries have nothing to read.
  void CheckObjects() {
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    try {
      runs = store_.GetListedObjectNumbers();
    } catch (...) {
      Problem("cross-reference data", DescribeProblem());
      return;
    }
    for (const auto& [first, end] : runs) {
      for (std::int32_t number = std::max(first, 1); number < end; ++number) {
        CheckObject(number);
        // Read once: the cache need not keep what the walk is done with
        // (what is still held elsewhere stays).
        store_.GetObjectCache().TryEvict(number);
      }
    }
  }

  void CheckObject(std::int32_t number) {
    ObjectReference reference{number, 0};
    XRefEntry entry;
    Object value;
    try {
      entry = store_.FindXRefEntry(number);
      if (entry.type != XRefEntry::kInUse && entry.type != XRefEntry::kCompressed) return;
      reference.generation = entry.generation;
      value = Object::FromIndirectObject(&store_, store_.GetIndirectObject(reference, true));
    } catch (...) {
      const std::string what = DescribeProblem();
      Problem(Name(reference), WhyNotLoaded(number, entry, what));
      return;
    }
    ++objects_;
    if (value.GetKind() == ObjectKind::kDictionary && value.GetValue().container->HasStream())
      CheckStream(value.AsDictionary(), reference);
  }

  // Why an object listed by an entry did not load, in words, from what the
  // entry points at; what is the failure's own word.
  std::string WhyNotLoaded(std::int32_t number, const XRefEntry& entry, const std::string& what) {
    try {
      if (entry.type == XRefEntry::kInUse) {
        const std::string at = "byte " + std::to_string(entry.offset());
        if (entry.offset() >= store_.file_length())
          return "listed at " + at + ", past the end of the file";
        const std::optional<ObjectReference> header = store_.ReadObjectHeaderAt(entry.offset());
        if (!header) return "no object at " + at + " where the cross-reference data put it";
        if (header->number != number)
          return at + " holds object " + std::to_string(header->number) + " " +
                 std::to_string(header->generation) + ", not this one";
        return what + " in its value";
      }
      if (entry.type == XRefEntry::kCompressed) {
        const std::string container = std::to_string(entry.stream_number());
        const XRefEntry stream_entry = store_.FindXRefEntry(entry.stream_number());
        if (stream_entry.type != XRefEntry::kInUse)
          return "listed in object stream " + container + ", which the file does not hold";
        const ObjectReference stream_reference{entry.stream_number(), stream_entry.generation};
        const Object stream = store_.GetObject(stream_reference);
        if (stream.GetKind() != ObjectKind::kDictionary ||
            !stream.GetValue().container->HasStream()) {
          if (std::find(false_containers_.begin(), false_containers_.end(), stream_reference.number) ==
              false_containers_.end()) {
            false_containers_.push_back(stream_reference.number);
            Problem(Name(stream_reference), "not a stream, but listed as an object stream");
          }
          return "listed in object stream " + container + ", which is not a stream";
        }
        return what + " in object stream " + container;
      }
    } catch (...) {
      // The object stream itself failed: its own line says how.
      return what + " in object stream " + std::to_string(entry.stream_number());
    }
    return what;
  }

  // Decodes the whole stream, one block at a time.
  void CheckStream(const Dictionary& stream, ObjectReference reference) {
    try {
      mvk::owned_data_block_stream data = stream.OpenStream(true, nullptr);
      std::uint64_t total = 0;
      for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
        total += block.length;
        if (total > kMaxDecodedBytes) {
          Problem(Name(reference), "stream: decoded data larger than 1 GiB; not read further");
          return;
        }
      }
      ++streams_;
      // A lenient decoder that passed over damage still gave what it could.
      if (const std::string damage = data->damage(); !damage.empty())
        Problem(Name(reference), "stream: " + damage + FilterList(stream));
    } catch (...) {
      Problem(Name(reference), "stream: " + DescribeProblem() + FilterList(stream));
    }
  }

  // The pages the page map finds (it counts the leaves, whatever the
  // Counts claim, and stops at cycles), each page's dictionary read.
  void CheckPages() {
    try {
      const morvane::pdf::document::PageMap map(store_);
      pages_ = map.GetPageCount();
      for (const morvane::pdf::store::PageTreeFault& fault : map.tree_faults())
        Problem(Name(fault.object), "page tree: " + fault.what);
      for (std::int32_t index = 0; index < pages_; ++index) {
        const std::string where = "page " + std::to_string(index + 1);
        std::optional<Dictionary> page;
        try {
          page = morvane::pdf::document::GetPageDictionary(store_, map.GetPageIDForIndex(index));
        } catch (...) {
          Problem(where, DescribeProblem());
          continue;
        }
        try {
          morvane::pdf::document::GetPageMediaBox(*page);
        } catch (...) {
          Problem(where, "its MediaBox cannot be read (" + DescribeProblem() + ")");
        }
        CheckContent(*page, where);
        CheckPageFonts(*page, index + 1, font_walker_, morvane::pdf::text::GetPDFFontCache(caches_),
                       [this](const std::string& font, const std::string& what) {
                         Problem(font, what);
                       });
      }
    } catch (...) {
      Problem("page tree", DescribeProblem());
    }
  }

  // Plays the page's whole content through the graphics-state consumer:
  // every operator parsed and checked, forms and optional content too.
  void CheckContent(const Dictionary& page, const std::string& where) {
    try {
      const auto list = morvane::pdf::document::MakePageDisplayList(page, &caches_);
      morvane::pdf::render::GStateConsumerContextImpl<morvane::pdf::render::GState> context(
          morvane::pdf::pdfcolor::GetColorSpaceCache(caches_));
      morvane::pdf::render::GStateConsumer consumer(&caches_, context, &list->content_record());
      consumer.PlayDisplayList(*list);
      if (std::exception_ptr failure = consumer.first_failure()) std::rethrow_exception(failure);
    } catch (...) {
      Problem(where, "content: " + DescribeProblem());
    }
  }

  Store& store_;
  morvane::pdf::document::DocumentCaches caches_{store_};
  PageFontWalker font_walker_;
  std::int64_t objects_ = 0;
  std::int64_t streams_ = 0;
  std::int32_t pages_ = 0;
  std::vector<std::string> problems_;
  // Objects listed as object streams that are none, once reported.
  std::vector<std::int32_t> false_containers_;
};

int RunCheck(const FileArguments& arguments, std::ostream& out, std::ostream& err) {
  StorePointer store;
  std::ostringstream open_error;
  const int code = OpenFile(arguments, store, open_error);
  // A file that opened but whose Encrypt dictionary cannot be read (no
  // handler could be made of it) is checked all the same, undecrypted: one
  // problem among the others, not the end of the check. A handler folivo
  // lacks reads nothing, and ends the check.
  const bool undecrypted = code == kExitFailure && store && !store->security_handler();
  if (code != kExitOk && !undecrypted) {
    err << open_error.str();
    return code;
  }
  Checker checker(*store);
  // An Encrypt entry that cannot be read opens the file as unencrypted;
  // it is still a fault of the file.
  if (!undecrypted && store->encrypt_unreadable())
    checker.Problem("encryption", "the file is damaged");
  if (undecrypted) {
    const std::string prefix = "folivo: " + arguments.file + ": ";
    std::string what = open_error.str();
    if (what.starts_with(prefix)) what.erase(0, prefix.size());
    while (!what.empty() && what.back() == '\n') what.pop_back();
    checker.Problem("encryption", what);
  }
  checker.Run();
  checker.Report(out);
  return checker.clean() ? kExitOk : kExitFailure;
}

}  // namespace

CommandRun SetUpCheckCommand(CLI::App& command) {
  auto arguments = std::make_shared<FileArguments>();
  auto operators = std::make_shared<std::int64_t>();
  AddFileArguments(command, *arguments);
  AddOperatorBudgetOption(command, *operators);
  return [arguments, operators](std::ostream& out, std::ostream& err) {
    const OperatorBudgetScope budget(*operators);
    return RunCheck(*arguments, out, err);
  };
}

}  // namespace folivo::cli
