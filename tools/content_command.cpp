// folivo content FILE --page N [--forms] [--password PW]: plays page N's
// content (from 1) from the page display-list cache into the printer, one
// line per operator in content-stream syntax; with --forms each visible
// form's content follows its Do, indented two spaces a level, and what
// optional content hides is printed after "% hidden: ". Exit
// 0; 2 for damaged content (what parsed is printed, then "folivo: FILE:
// page N: content what went wrong"); 3 for a missing or wrong password; 1
// for a page the document does not have.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/content_printer.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

struct ContentOptions {
  FileArguments file;
  std::int32_t page = 0;
  bool forms = false;
};

int RunContent(const ContentOptions& options, std::ostream& out, std::ostream& err) {
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  const std::string where = "page " + std::to_string(options.page);
  std::optional<morvane::pdf::store::Dictionary> page;
  try {
    const morvane::pdf::document::PageMap map(*store);
    if (options.page > map.GetPageCount()) {
      err << "folivo: " << options.file.file << ": " << where << ": the document has "
          << map.GetPageCount() << (map.GetPageCount() == 1 ? " page\n" : " pages\n");
      return kExitUsage;
    }
    page = morvane::pdf::document::GetPageDictionary(*store,
                                                     map.GetPageIDForIndex(options.page - 1));
  } catch (...) {
    return Fail(err, options.file.file, where + ": " + DescribeFailure(false));
  }
  morvane::pdf::document::DocumentCaches caches(*store);
  try {
    auto& cache = morvane::pdf::document::GetPageDisplayListCache(caches);
    const std::shared_ptr<morvane::pdf::document::PageDisplayList> list =
        morvane::pdf::document::GetRepresentation(cache, *page);
    morvane::pdf::render::GStateConsumerContextImpl<morvane::pdf::render::GState> context(
        morvane::pdf::pdfcolor::GetColorSpaceCache(caches));
    ContentPrinter printer(out, &caches, context, &list->content_record(), options.forms);
    printer.PlayDisplayList(*list);
    // What a form's content lost is damage too.
    if (std::exception_ptr failure = printer.first_failure()) std::rethrow_exception(failure);
  } catch (...) {
    out.flush();
    return Fail(err, options.file.file, where + ": content " + DescribeProblem());
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpContentCommand(CLI::App& command) {
  auto options = std::make_shared<ContentOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1")
      ->required();
  command.add_flag("--forms", options->forms,
                   "follow each visible form's Do with its content, indented; mark what "
                   "optional content hides");
  return [options](std::ostream& out, std::ostream& err) {
    return RunContent(*options, out, err);
  };
}

}  // namespace folivo::cli
