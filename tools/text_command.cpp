// folivo text FILE [--page N] [--password PW]: the UTF-8 text of page N
// (from 1; every page without --page) in content order, from the text
// consumer over the page's display list: a new baseline starts a line, a
// gap wider than a fifth of the font size adds a space, and each page ends
// with a form feed. Damage that cost part of a page is reported on stderr
// ("folivo: FILE: page N: what") after the text that could be read. Exit
// 0; 1 for a page the document does not have; 2 when the file cannot be
// opened or a page's content cannot be had at all; 3 for a missing or wrong
// password.
//
// --reading-order prints each page's text as the document API copies it
// (getPageText): in the order of the tagged structure when the document is
// tagged, else of the inferred one, a space where a line breaks.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/textextract/page_text.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

struct TextOptions {
  FileArguments file;
  std::optional<std::int32_t> page;
  bool readingOrder = false;
};

// The words for a failure kept by the play.
std::string DescribeKept(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    return DescribeProblem();
  }
}

// The pages' text through the document API, one reading-order path for
// all of them.
int RunReadingOrder(const TextOptions& options, std::ostream& out, std::ostream& err) {
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  const std::int32_t count = pdf.getPageCount();
  if (options.page && *options.page > count) {
    err << "folivo: " << options.file.file << ": page " << *options.page
        << ": the document has " << count << (count == 1 ? " page\n" : " pages\n");
    return kExitUsage;
  }
  const std::int32_t first = options.page ? *options.page - 1 : 0;
  const std::int32_t last = options.page ? *options.page : count;
  for (std::int32_t index = first; index < last; ++index) {
    const nq::String text = pdf.getPageText(pdf.getPageIDForIndex(index), true);
    out << text.view();
    if (!text.view().empty()) out << '\n';
    out << '\f';
  }
  out.flush();
  opened.reportTexts(err, options.file.file);
  return kExitOk;
}

int RunText(const TextOptions& options, std::ostream& out, std::ostream& err) {
  if (options.readingOrder) return RunReadingOrder(options, out, err);
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  morvane::pdf::document::DocumentCaches caches(*store);
  std::int32_t first = 0, last = 0;
  try {
    const morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(caches, *store);
    const std::int32_t count = map.GetPageCount();
    if (options.page && *options.page > count) {
      err << "folivo: " << options.file.file << ": page " << *options.page
          << ": the document has " << count << (count == 1 ? " page\n" : " pages\n");
      return kExitUsage;
    }
    first = options.page ? *options.page - 1 : 0;
    last = options.page ? *options.page : count;
  } catch (...) {
    return Fail(err, options.file.file, "pages: " + DescribeFailure(false));
  }
  int code = kExitOk;
  for (std::int32_t index = first; index < last; ++index) {
    const std::string where = "page " + std::to_string(index + 1);
    try {
      const morvane::pdf::document::PageID id =
          morvane::pdf::document::GetPageMap(caches, *store).GetPageIDForIndex(index);
      std::exception_ptr damage;
      out << morvane::pdf::textextract::ExtractPageText(caches, id, &damage);
      if (damage) {
        out.flush();
        err << "folivo: " << options.file.file << ": " << where << ": " << DescribeKept(damage)
            << "\n";
      }
    } catch (...) {
      out.flush();
      code = Fail(err, options.file.file, where + ": " + DescribeFailure(false));
    }
    out << '\f';
  }
  out.flush();
  return code;
}

}  // namespace

CommandRun SetUpTextCommand(CLI::App& command) {
  auto options = std::make_shared<TextOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1 (default: every page)");
  command.add_flag("--reading-order", options->readingOrder,
                   "in reading order (the tagged structure's when there is one), as copied");
  return [options](std::ostream& out, std::ostream& err) { return RunText(*options, out, err); };
}

}  // namespace folivo::cli
