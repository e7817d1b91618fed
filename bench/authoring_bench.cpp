// The paragraph editor's page records: records built per second from the
// first page of a few corpus files (display list parsed once, outside the
// loop), cache hits per second, and the line order of one column of 3,000
// lines, which ends at the edge bound instead of building 4.5 million
// edges. Then the CPU time of a first page's record (opening, content and
// record) against `pdftotext -bbox-layout` of the same page over the
// pypdf files: the ratio of the sums. Skips a file that is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/authoring/authoring_cache.h"
#include "engine/authoring/authoring_consumer.h"
#include "bench/cpu_seconds.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf;

std::filesystem::path Corpus(const std::string& name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / name;
}

// Null stands alike for an absent file, one that does not open and one whose Standard security
// handler does not authenticate. Authentication is tried only after Open has succeeded, and
// callers skip the file in each case.
std::unique_ptr<mvk::pdf::document> OpenFile(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return nullptr;
  auto doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  if (!doc->store().Open() || !doc->store().AuthenticateSecurityHandler("Standard", ""))
    return nullptr;
  return doc;
}

void AuthoringRecord(benchmark::State& state, std::string name) {
  render::InstallDocumentFonts();
  mvk::transient_heap_scope scope;
  const std::unique_ptr<mvk::pdf::document> doc = OpenFile(Corpus(name));
  if (!doc) return state.SkipWithError("file not present");
  const document::PageID page =
      document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
  // This untimed build supplies the paragraph count and leaves the page's content in the
  // document's caches, so the loop times the making of records alone.
  std::uint64_t paragraphs = authoring::BuildPageRecord(page, doc->caches())->ParagraphBoxes(0).size();
  for (auto _ : state) {
    auto record = authoring::BuildPageRecord(page, doc->caches());
    benchmark::DoNotOptimize(record.get());
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
}

BENCHMARK_CAPTURE(AuthoringRecord, libreoffice,
                  "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AuthoringRecord, pdflatex, "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AuthoringRecord, google_doc,
                  "pypdf/011-google-doc-document/google-doc-document.pdf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AuthoringRecord, crazyones, "pypdf/021-pdfa/crazyones-pdfa.pdf")
    ->Unit(benchmark::kMicrosecond);

void AuthoringCacheHit(benchmark::State& state) {
  render::InstallDocumentFonts();
  mvk::transient_heap_scope scope;
  const std::unique_ptr<mvk::pdf::document> doc =
      OpenFile(Corpus("pypdf/011-google-doc-document/google-doc-document.pdf"));
  if (!doc) return state.SkipWithError("file not present");
  const document::PageID page =
      document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
  // The first request has to build the record; making it here leaves only hits in the loop.
  // AuthoringRecord calls BuildPageRecord instead, which makes a record each time.
  benchmark::DoNotOptimize(authoring::GetPageRecord(doc->caches(), page).get());
  for (auto _ : state) benchmark::DoNotOptimize(authoring::GetPageRecord(doc->caches(), page).get());
  state.counters["hits/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(AuthoringCacheHit);

// One column of n lines: every pair of ranges meets.
void ColumnLineOrder(benchmark::State& state) {
  std::vector<authoring::Line> lines(static_cast<std::size_t>(state.range(0)));
  // The lines share x and width and step down by 12 with a height of 10, so they never overlap
  // vertically. With 3,000 lines the first is at 36,000 and the last at 12, and there are 3,000 *
  // 2,999 / 2 = 4,498,500 pairs.
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i].bounds = {0, 12.0 * static_cast<double>(lines.size() - i), 100, 10};
  bool ordered = false;
  for (auto _ : state) {
    auto order = authoring::OrderLines(lines);
    // OrderLines returns no value when it gives up, so the counter shows 1 for a finished order
    // and 0 for one that stopped at the bound.
    ordered = order.has_value();
    benchmark::DoNotOptimize(order);
  }
  state.counters["ordered"] = ordered ? 1 : 0;
}
BENCHMARK(ColumnLineOrder)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The first page's record from the file's bytes, in CPU seconds of this
// thread; negative when the file does not open.
double OurSeconds(const std::filesystem::path& file) {
  const double start = folivo::bench::ThreadCpuSeconds();
  try {
    // The scope and the document end with the try block, before the clock is read again, so
    // closing the file counts towards the time as well.
    mvk::transient_heap_scope scope;
    const std::unique_ptr<mvk::pdf::document> doc = OpenFile(file);
    if (!doc) return -1;
    const document::PageID page =
        document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
    auto record = authoring::BuildPageRecord(page, doc->caches());
    benchmark::DoNotOptimize(record.get());
  } catch (const std::exception&) {
    // A file that throws is reported like one that does not open, so a single bad file does not
    // end the whole run.
    return -1;
  }
  return folivo::bench::ThreadCpuSeconds() - start;
}

double PeerSeconds(const std::filesystem::path& file) {
  return folivo::bench::PdftotextFirstPageSeconds(file, "-bbox-layout");
}

void AuthoringAgainstPdftotext(benchmark::State& state) {
  render::InstallDocumentFonts();
  std::vector<std::filesystem::path> sample;
  std::error_code error;
  // The error-code forms do not throw: a missing folder leaves the sample empty, which is reported
  // below.
  for (std::filesystem::recursive_directory_iterator it(Corpus("pypdf"), error), end;
       !error && it != end; it.increment(error))
    if (it->path().extension() == ".pdf") sample.push_back(it->path());
  // Directory order is unspecified; sorting makes every run visit the files in the same order.
  std::sort(sample.begin(), sample.end());
  if (sample.empty()) return state.SkipWithError("corpus not present");
  double ours = 0, theirs = 0;
  int files = 0;
  for (auto _ : state) {
    // Starting again from zero keeps the counters to one pass over the sample, however many
    // iterations run.
    ours = theirs = 0;
    files = 0;
    for (const auto& file : sample) {
      // Negative means not measured yet. The least of three rounds is kept, as other load only
      // adds time: 0.020, 0.018 and 0.019 give 0.018.
      double a = -1, b = -1;
      for (int i = 0; i < 3; ++i) {
        const double x = OurSeconds(file), y = PeerSeconds(file);
        // A failure in the first round leaves both values negative and the file is left out of
        // both sums. After a later failure the earlier minimums still count.
        if (x < 0 || y < 0) break;
        a = a < 0 ? x : std::min(a, x);
        b = b < 0 ? y : std::min(b, y);
      }
      if (a < 0 || b < 0) continue;
      ours += a;
      theirs += b;
      ++files;
    }
  }
  if (theirs <= 0) return state.SkipWithError("pdftotext not present");
  state.counters["files"] = files;
  // Dividing the sums lets slow files weigh more. Files at 0.01 against 0.02 and 0.09 against 0.03
  // give 0.10 / 0.05 = 2, where the mean of their ratios would be 1.75.
  state.counters["cpu_ratio"] = ours / theirs;
}
// One iteration already measures every file up to three times.
BENCHMARK(AuthoringAgainstPdftotext)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
