// Text search, in the CPU time of every thread: find-all over every page of
// tracemonkey_annotation_on_page_8.pdf (pages/s; ratio: our time over that
// of `pdftotext FILE - | grep -c`, whose time includes its start and
// parse), opened afresh each time and asked again of an open document, and
// over a generated file of 10,000 one-line pages and over two generated
// books of 350 pages (40 lines of prose a page, one Latin with accented
// words, one Cyrillic through a ToUnicode map, each with its word in
// capitals on the last page, searched in small letters: the cost of
// folding case and compatibility forms); a find-next from the first page
// to a hit on the last, and word taps on a page (taps/s). The Tracemonkey
// ones skip when the corpus file is absent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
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

// A generated file, written once per run and removed at exit.
class GeneratedFile {
 public:
  GeneratedFile(const std::string& name, const std::string& bytes) {
    path_ = std::filesystem::temp_directory_path() /
            ("folivo-search-bench-" + name + "-" + std::to_string(getpid()) + ".pdf");
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~GeneratedFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  GeneratedFile(const GeneratedFile&) = delete;
  GeneratedFile& operator=(const GeneratedFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// 10,000 pages of one line each, "needle" on the last only.
std::string TenThousandPagesBytes() {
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
  return pdf.bytes();
}

const std::filesystem::path& TenThousandPages() {
  static const GeneratedFile pages("pages", TenThousandPagesBytes());
  return pages.path();
}

// Codes of the Cyrillic book's font: 20-7E themselves, C0-FF U+0410-U+044F
// (as in windows-1251).
constexpr const char* kCyrillicMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Book def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfrange <20> <7E> <0020> <C0> <FF> <0410> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// 350 pages of 40 lines of twelve words drawn from the vocabulary (a fixed
// sequence), the last word of the last page the needle. Latin: Helvetica's
// standard encoding, accented letters in octal; Cyrillic: its letters
// through kCyrillicMap, each written as its windows-1251 code.
std::string BookBytes(bool cyrillic) {
  constexpr int kPages = 350;
  const std::vector<std::u16string> latin = {
      u"the", u"river", u"café", u"Ville", u"and", u"of", u"naïve", u"garden",
      u"stone", u"été", u"HOUSE", u"light", u"years", u"under", u"with", u"rôle"};
  const std::vector<std::u16string> russian = {
      u"город", u"река", u"и",
      u"Москва", u"книга",
      u"ЗАКОН", u"страна",
      u"время", u"люди", u"в",
      u"дом", u"свет"};
  const std::vector<std::u16string>& words = cyrillic ? russian : latin;
  const std::u16string needle =
      cyrillic ? u"ИГОЛКА" : u"NEEDLE";
  const auto encode = [cyrillic](const std::u16string& word) {
    std::string out;
    for (char16_t c : word) {
      const unsigned code = cyrillic && c >= 0x410 ? 0xC0 + (c - 0x410) : c;
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", code);
      out += code < 0x80 ? std::string(1, static_cast<char>(code)) : std::string(octal);
    }
    return out;
  };
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(3, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ") +
                    (cyrillic ? "/ToUnicode 4 0 R " : "/Encoding /WinAnsiEncoding ") + ">>");
  pdf.Stream(4, "", kCyrillicMap);
  std::string kids;
  std::uint32_t next = 12345;
  for (int i = 0; i < kPages; ++i) {
    const int page = 5 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    pdf.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                         std::to_string(page + 1) +
                         " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string content = "BT /F1 10 Tf 14 TL 60 740 Td ";
    for (int line = 0; line < 40; ++line) {
      content += "(";
      for (int w = 0; w < 12; ++w) {
        next = next * 1103515245u + 12345u;
        const bool last = i + 1 == kPages && line == 39 && w == 11;
        content += encode(last ? needle : words[(next >> 16) % words.size()]) + " ";
      }
      content += ") ' ";
    }
    pdf.Stream(page + 1, "", content + "ET");
  }
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  pdf.FullTable(5 + 2 * kPages, "/Root 1 0 R");
  return pdf.bytes();
}

const std::filesystem::path& LatinBook() {
  static const GeneratedFile book("latin-book", BookBytes(false));
  return book.path();
}
const std::filesystem::path& CyrillicBook() {
  static const GeneratedFile book("cyrillic-book", BookBytes(true));
  return book.path();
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
                  const std::u16string& word, bool cold) {
  mvk::transient_heap_scope scope;
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  auto document = Open(file);
  if (!document) return state.SkipWithError("file does not open");
  const int count =
      morvane::pdf::document::GetPageMap(document->caches(), document->store()).GetPageCount();
  const std::vector<std::uint32_t> pattern(word.begin(), word.end());
  std::string utf8;
  for (char16_t c : word) utf8 += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string();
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
  // The peer only for ASCII words (grep's case folding of others depends
  // on the locale).
  if (utf8.size() != word.size()) return;
  const double before = ChildrenCpuSeconds();
  const std::string peerCommand =
      "pdftotext '" + file.string() + "' - | grep -c -i " + utf8 + " > /dev/null";
  if (std::system(peerCommand.c_str()) == 0) {
    const double peer = ChildrenCpuSeconds() - before;
    state.counters["peer_cpu_ms"] = peer * 1e3;
    if (peer > 0) state.counters["ratio"] = perRun / peer;
  }
}

void FindAllTracemonkey(benchmark::State& state) { FindAllPages(state, Tracemonkey(), u"trace", true); }
void FindAllTracemonkeyAgain(benchmark::State& state) {
  FindAllPages(state, Tracemonkey(), u"trace", false);
}
void FindAllTenThousandPages(benchmark::State& state) {
  FindAllPages(state, TenThousandPages(), u"needle", true);
}
void FindAllLatinBook(benchmark::State& state) {
  FindAllPages(state, LatinBook(), u"needle", true);
}
void FindAllCyrillicBook(benchmark::State& state) {
  FindAllPages(state, CyrillicBook(), u"\u0438\u0433\u043E\u043B\u043A\u0430", true);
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
BENCHMARK(FindAllLatinBook)->Unit(benchmark::kMillisecond);
BENCHMARK(FindAllCyrillicBook)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNextToTheLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(WordTaps)->Unit(benchmark::kMillisecond);

}  // namespace
