// folivo find FILE TEXT [--page N] [--case] [--words] [--diacritics]
//   [--max M] [--next [--backward] [--wrap]] [--json] [--password PW]:
// searches the text as the viewer does. TEXT is literal. Without --next,
// every hit on page N or on all pages (at most M, default 10,000), asked
// 64 pages at a time; with --next, one find-next from the start of page N
// (its end, backward; default the first page, or the last backward),
// around the document's end with --wrap. Each hit: its page, the text it
// covers as copied, and its quadrilaterals per page in default user space
// and /QuadPoints order (upper left, upper right, lower left, lower right).
// Ctrl-C stops the search at the next page; the hits so far are printed
// and the exit code is 130. Exit 4 when nothing is found, 1 for a pattern
// that is empty once normalised or a page the document does not have,
// otherwise as `folivo info`.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/text_access.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/raster/path_point.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/text_search.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"
#include "tools/text_hits.h"

namespace folivo::cli {
namespace {

struct FindOptions {
  FileArguments file;
  std::string text;
  std::optional<std::int32_t> page;
  bool matchCase = false, words = false, diacritics = false;
  std::int64_t max = 10000;
  bool next = false, backward = false, wrap = false, json = false;
};

constexpr std::int32_t kChunkPages = 64;

// A search reads each page once, and what it caches of a page is read again
// only to copy that page's hits, a chunk at a time: its caches are purged
// past 16 MiB instead of the command line's 256, so that its memory stays
// the same however many pages it reads.
void SetFindMemoryLimits() {
  mvk::set_memory_limits(16ull << 20, 4ull << 20, 4ull << 30, ~std::uint64_t{0});
}

std::atomic<bool> g_interrupted{false};
extern "C" void OnInterrupt(int) { g_interrupted = true; }

// SIGINT sets the flag for the scope's length.
class InterruptScope {
 public:
  InterruptScope() {
    g_interrupted = false;
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~InterruptScope() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  void (*previous_)(int);
};

int RunFind(const FindOptions& options, std::ostream& out, std::ostream& err) {
  if (options.max < 1) return UsageError(err, "find", "--max must be 1 or more");
  {
    // Refused before the file is opened: nothing to search for.
    const std::vector<std::uint32_t> units = empdf::utf8ToCodeUnits(options.text);
    try {
      const morvane::pdf::textextract::TextMatcher matcher(
          morvane::pdf::textextract::SearchTextOptions(options.matchCase, options.diacritics),
          units.data(), units.data() + units.size() - 1, options.words);
    } catch (...) {
      return UsageError(err, "find", "TEXT is empty once normalised");
    }
  }
  SetFindMemoryLimits();
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  const std::int32_t count = pdf.getPageCount();
  if (options.page && *options.page > count) {
    err << "folivo: " << options.file.file << ": page " << *options.page << ": the document has "
        << count << (count == 1 ? " page\n" : " pages\n");
    return kExitUsage;
  }
  const InterruptScope interrupt;
  opened.client.setCancelFlag(&g_interrupted);
  const nq::String pattern(options.text.data(), options.text.size());
  const std::int32_t flags = (options.matchCase ? empdf::kFindMatchCase : 0) |
                             (options.words ? empdf::kFindWholeWords : 0) |
                             (options.diacritics ? empdf::kFindFoldLatin : 0);
  TextHits hits(pdf);
  if (options.next && count > 0) {
    const std::int32_t index =
        options.page ? *options.page - 1 : (options.backward ? count - 1 : 0);
    const nqdoc::PageID page = pdf.getPageIDForIndex(index);
    LocationPointer from(TextHits::PageBoundary(pdf, page, options.backward));
    // Without wrapping the search runs to the document's end (its start,
    // backward); with it, round the end back to where it began.
    LocationPointer to(
        options.wrap ? TextHits::PageBoundary(pdf, page, options.backward)
                     : TextHits::PageBoundary(
                           pdf, pdf.getPageIDForIndex(options.backward ? 0 : count - 1),
                           !options.backward));
    nqdoc::Location* start = nullptr;
    nqdoc::Location* end = nullptr;
    const std::int32_t direction = (options.backward ? empdf::kFindBackward : 0) |
                                   (options.wrap ? empdf::kFindWrap : 0);
    if (pdf.findText(from.get(), to.get(), flags | direction, pattern, &start, &end))
      hits.Add(LocationPointer(start), LocationPointer(end));
  } else {
    const std::int32_t first = options.page ? *options.page - 1 : 0;
    const std::int32_t last = options.page ? *options.page - 1 : count - 1;
    // The text lines go out a chunk at a time, so that a long search shows
    // its hits as it goes.
    std::size_t written = 0;
    for (std::int32_t index = first; index <= last && !g_interrupted; index += kChunkPages) {
      std::vector<nqdoc::LocationPair> found;
      const std::int32_t pages = std::min(kChunkPages, last - index + 1);
      pdf.findText(pdf.getPageIDForIndex(index), pages, flags, pattern, &found);
      for (auto& [start, end] : found) {
        LocationPointer a(start), b(end);
        if (hits.size() < static_cast<std::size_t>(options.max))
          hits.Add(std::move(a), std::move(b));
      }
      if (!options.json) {
        for (; written < hits.size(); ++written) WriteHit(out, hits.hits()[written]);
        out.flush();
      }
      if (hits.size() >= static_cast<std::size_t>(options.max)) break;
    }
  }
  if (!g_interrupted) opened.reportTexts(err, options.file.file);
  if (options.json)
    WriteJson(out, hits.ToJson());
  else if (options.next)
    hits.WriteText(out);
  out.flush();
  if (g_interrupted) return 130;
  return hits.size() == 0 ? 4 : kExitOk;
}

}  // namespace

CommandRun SetUpFindCommand(CLI::App& command) {
  auto options = std::make_shared<FindOptions>();
  AddFileArguments(command, options->file);
  command.add_option("TEXT", options->text, "the text to find, taken literally")->required();
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1 (default: every page; with --next, where the search starts)");
  command.add_flag("--case", options->matchCase, "match case");
  command.add_flag("--words", options->words, "whole words only");
  command.add_flag("--diacritics", options->diacritics, "ignore Latin diacritics");
  command.add_option("--max", options->max, "at most M hits (default 10,000)");
  command.add_flag("--next", options->next, "one find-next from the page's start");
  command.add_flag("--backward", options->backward, "with --next: backwards from the page's end");
  command.add_flag("--wrap", options->wrap, "with --next: round the document's end");
  command.add_flag("--json", options->json, "JSON output");
  return [options](std::ostream& out, std::ostream& err) { return RunFind(*options, out, err); };
}

}  // namespace folivo::cli
