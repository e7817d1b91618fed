// folivo content FILE --page N [--password PW]: plays page N's content (from
// 1) into the printer, one line per operator in content-stream syntax. Exit
// 0; 2 for damaged content (what parsed is printed, then "folivo: FILE:
// page N: content what went wrong"); 3 for a missing or wrong password; 1
// for a page the document does not have.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/content/content_dl.h"
#include "engine/content/content_record.h"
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
  ContentPrinter printer(out);
  try {
    morvane::pdf::content::ContentDL list(
        mvk::make_engine_unique<morvane::pdf::document::PageContentRecord>(*page));
    list.Play(printer);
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
  command.add_option("--page", options->page, "the page, from 1")
      ->type_name("N")
      ->required()
      ->check(CLI::PositiveNumber);
  return [options](std::ostream& out, std::ostream& err) {
    return RunContent(*options, out, err);
  };
}

}  // namespace folivo::cli
