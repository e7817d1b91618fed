// Text search, in the CPU time of every thread: find-all over every page of
// tracemonkey_annotation_on_page_8.pdf (pages/s; ratio: our time over that
// of `pdftotext FILE - | grep -c`, whose time includes its start and
// parse), opened afresh each time and asked again of an open document, and
// over a generated file of 10,000 one-line pages; a find-next from the
// first page to a hit on the last, and word taps on a page (taps/s). Skips
// when the corpus file is absent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/hit_tester.h"
#include "docapi/empdf/text_search.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/text_info.h"

namespace {

std::filesystem::path Tracemonkey() {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdfjs" /
         "test" / "pdfs" / "tracemonkey_annotation_on_page_8.pdf";
}

// 10,000 pages of one line each, "needle" on the last only, written once
// per run and removed at exit.
class GeneratedPages {
 public:
  GeneratedPages() {
    path_ = std::filesystem::temp_directory_path() /
            ("folivo-search-bench-" + std::to_string(getpid()) + ".pdf");
    constexpr int kPages = 10000;
    morvane::pdf::store::testing::TestPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (int i = 0; i < kPages; ++i) {
      const int page = 4 + 2 * i;
      kids += std::to_string(page) + " 0 R ";
      pdf.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                           std::to_string(page + 1) +
                           " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
      pdf.Stream(page + 1, "", std::string("BT /F1 12 Tf 20 150 Td (a ") +
                                   (i + 1 == kPages ? "needle" : "haystack") + ") Tj ET");
    }
    pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    pdf.FullTable(4 + 2 * kPages, "/Root 1 0 R");
    std::ofstream(path_, std::ios::binary) << pdf.bytes();
  }
  ~GeneratedPages() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  GeneratedPages(const GeneratedPages&) = delete;
  GeneratedPages& operator=(const GeneratedPages&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& TenThousandPages() {
  static const GeneratedPages pages;
  return pages.path();
}

std::unique_ptr<mvk::pdf::document> Open(const std::filesystem::path& file) {
  morvane::pdf::render::InstallDocumentFonts();
  auto document = std::make_unique<mvk::pdf::document>(
      mvk::make_engine_unique<morvane::pdf::store::Store>(
          mvk::make_shared_file_data_store(file.string().c_str())));
  if (!document->store().Open()) return nullptr;
  return document;
}

empdf::ContentRange Pages(mvk::pdf::document& document, int first, int last) {
  const auto& pages = morvane::pdf::document::GetPageMap(document.caches(), document.store());
  empdf::ContentRange range;
  range.start.page = pages.GetPageIDForIndex(first);
  range.end.page = pages.GetPageIDForIndex(last);
  range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
  range.end.after = 1;
  return range;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::size_t FindAll(mvk::pdf::document& document, const std::vector<std::uint32_t>& pattern) {
  const int count =
      morvane::pdf::document::GetPageMap(document.caches(), document.store()).GetPageCount();
  empdf::AllOccurrenceSearchClient client;
  empdf::AllOccurrenceSearcher searcher(client, document, Pages(document, 0, count - 1),
                                        pattern.data(), pattern.data() + pattern.size(), false,
                                        false, false);
  searcher.Run();
  std::size_t hits = 0;
  for (const auto& [page, matches] : client.results) hits += matches.size();
  return hits;
}

// cold: each iteration opens the document and searches it (as the peer
// does, whose time includes its start and parse); else one document whose
// page structures and characters are cached after the first iteration (a
// search asked again).
void FindAllPages(benchmark::State& state, const std::filesystem::path& file,
                  const std::string& word, bool cold) {
  mvk::transient_heap_scope scope;
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  auto document = Open(file);
  if (!document) return state.SkipWithError("file does not open");
  const int count =
      morvane::pdf::document::GetPageMap(document->caches(), document->store()).GetPageCount();
  const std::vector<std::uint32_t> pattern(word.begin(), word.end());
  std::size_t hits = 0;
  std::clock_t used = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    if (cold) document = Open(file);
    hits = FindAll(*document, pattern);
    used += std::clock() - start;
  }
  state.counters["hits"] = static_cast<double>(hits);
  const double seconds = static_cast<double>(used) / CLOCKS_PER_SEC;
  if (seconds <= 0) return;
  const double perRun = seconds / static_cast<double>(state.iterations());
  state.counters["pages/s"] = count / perRun;
  const double before = ChildrenCpuSeconds();
  const std::string peerCommand =
      "pdftotext '" + file.string() + "' - | grep -c -i " + word + " > /dev/null";
  if (std::system(peerCommand.c_str()) == 0) {
    const double peer = ChildrenCpuSeconds() - before;
    state.counters["peer_cpu_ms"] = peer * 1e3;
    if (peer > 0) state.counters["ratio"] = perRun / peer;
  }
}

void FindAllTracemonkey(benchmark::State& state) { FindAllPages(state, Tracemonkey(), "trace", true); }
void FindAllTracemonkeyAgain(benchmark::State& state) {
  FindAllPages(state, Tracemonkey(), "trace", false);
}
void FindAllTenThousandPages(benchmark::State& state) {
  FindAllPages(state, TenThousandPages(), "needle", true);
}

void FindNextToTheLastPage(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const std::filesystem::path file = Tracemonkey();
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  auto document = Open(file);
  if (!document) return state.SkipWithError("file does not open");
  const int count =
      morvane::pdf::document::GetPageMap(document->caches(), document->store()).GetPageCount();
  const empdf::ContentRange range = Pages(*document, 0, count - 1);
  // The last page's references: a word no earlier page has.
  const std::vector<std::uint32_t> pattern = {'B', 'a', 'n', 'e', 'r', 'j', 'i', 'a'};
  bool found = false;
  for (auto _ : state) {
    empdf::PDFSearchResult result({range.end, range.end}, false, false);
    empdf::PDFSearchClient searcher(result, *document, range.start, pattern.data(),
                                    pattern.data() + pattern.size(), true, false, false, false);
    searcher.FindNextAndWait();
    found = result.found.has_value();
  }
  state.counters["found"] = found;
}

void WordTaps(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const std::filesystem::path file = Tracemonkey();
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  auto document = Open(file);
  if (!document) return state.SkipWithError("file does not open");
  const empdf::ContentRange range = Pages(*document, 0, 0);
  auto& caches = document->caches();
  const auto info =
      morvane::pdf::textextract::GetTextInfoCache(caches).GetTextInfo(caches, range.start.page);
  std::uint64_t taps = 0, found = 0;
  for (auto _ : state) {
    // A grid over the page, snapping to the nearest glyph as a first touch.
    for (double y = 60; y < 740; y += 68)
      for (double x = 60; x < 560; x += 50) {
        empdf::HitTester tester = empdf::HitTester::ForWords(x, y, true, true);
        morvane::pdf::textextract::WalkTextInfo(*info, nullptr, nullptr, tester, true);
        found += tester.found;
        ++taps;
      }
  }
  state.counters["taps/s"] = benchmark::Counter(static_cast<double>(taps), benchmark::Counter::kIsRate);
  state.counters["hit share"] = taps ? static_cast<double>(found) / static_cast<double>(taps) : 0;
}

BENCHMARK(FindAllTracemonkey)->Unit(benchmark::kMillisecond);
BENCHMARK(FindAllTracemonkeyAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(FindAllTenThousandPages)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNextToTheLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(WordTaps)->Unit(benchmark::kMillisecond);

}  // namespace
