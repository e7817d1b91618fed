// Reflow layouts: building the layout of the first page of corpus text
// files at a width of 320 (structure and display list cached outside the
// loop, so the two passes and the flow are what is timed), with the CPU
// time of `pdftotext -f 1 -l 1` on the page beside it (peer_cpu_us; ratio:
// ours over its, which includes its start and parse) and the ratio to our
// own text extraction of the page (text_ratio); the drawing layout page
// drawing fetches for every tile of a reflowed page; and layouts fetched from
// the document's cache by two threads at once (hits per second). Skips a
// file that is absent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/reflow/reflow_layout.h"
#include "engine/textextract/reflow/reflow_layout_cache.h"

namespace {

using namespace morvane::pdf;

struct ReflowPage {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
};

std::unique_ptr<ReflowPage> OpenReflowPage(const std::filesystem::path& file) {
  render::InstallDocumentFonts();
  auto p = std::make_unique<ReflowPage>();
  p->document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  if (!p->document->store().Open()) return nullptr;
  p->page = document::GetPageMap(p->document->caches(), p->document->store()).GetPageIDForIndex(0);
  // The structure is cached: what follows times the layout alone.
  textextract::GetUntaggedStructureCache(p->document->caches())
      .GetPageStructure(*p->document, p->page);
  return p;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void LayoutBuild(benchmark::State& state, std::filesystem::path file) {
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  morvane::ContextLock lock;
  mvk::transient_heap_scope scope;
  const std::unique_ptr<ReflowPage> p = OpenReflowPage(file);
  if (!p) return state.SkipWithError("file does not open");
  const reflow::ReflowLayoutKey key{p->page, 320, 0, 0, 0, 0};
  std::clock_t used = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    benchmark::DoNotOptimize(reflow::BuildReflowLayout(*p->document, key).get());
    used += std::clock() - start;
  }
  const double ours =
      static_cast<double>(used) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
  // Our own text extraction of the page, the same number of times.
  const std::clock_t textStart = std::clock();
  for (int i = 0; i < 20; ++i)
    benchmark::DoNotOptimize(textextract::ExtractPageText(p->document->caches(), p->page));
  const double text = static_cast<double>(std::clock() - textStart) / CLOCKS_PER_SEC / 20;
  if (text > 0) state.counters["text_ratio"] = ours / text;
  const double before = ChildCpuSeconds();
  const std::string command = "pdftotext -f 1 -l 1 '" + file.string() + "' /dev/null 2>/dev/null";
  for (int i = 0; i < 5; ++i)
    if (std::system(command.c_str()) != 0) return;
  const double peer = (ChildCpuSeconds() - before) / 5;
  state.counters["peer_cpu_us"] = peer * 1e6;
  if (peer > 0) state.counters["ratio"] = ours / peer;
}

// What page drawing asks for each tile of a reflowed page: the layout
// from the document's cache with the content ranges that draw it flowed.
void DrawingLayoutPerTile(benchmark::State& state, std::filesystem::path file) {
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  morvane::ContextLock lock;
  mvk::transient_heap_scope scope;
  const std::unique_ptr<ReflowPage> p = OpenReflowPage(file);
  if (!p) return state.SkipWithError("file does not open");
  render::ReflowParameters params;
  params.width = 320;
  benchmark::DoNotOptimize(reflow::GetReflowLayoutForDrawing(*p->document, p->page, params));
  for (auto _ : state)
    benchmark::DoNotOptimize(reflow::GetReflowLayoutForDrawing(*p->document, p->page, params));
}

void CacheHitsFromTwoThreads(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" /
                                     "corpus" / "pypdf" / "022-pdfkit" / "pdfkit.pdf";
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  std::unique_ptr<ReflowPage> p;
  {
    morvane::ContextLock lock;
    p = OpenReflowPage(file);
  }
  if (!p) return state.SkipWithError("file does not open");
  const reflow::ReflowLayoutKey key{p->page, 320, 0, 0, 0, 0};
  reflow::ReflowLayoutCache& cache = reflow::GetReflowLayoutCache(p->document->caches());
  {
    morvane::ContextLock lock;
    cache.GetLayout(*p->document, key);
  }
  constexpr int kHits = 20000;
  for (auto _ : state) {
    std::atomic<int> ready{0};
    auto hit = [&] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      for (int i = 0; i < kHits; ++i) benchmark::DoNotOptimize(cache.GetLayout(*p->document, key));
    };
    std::thread a(hit), b(hit);
    a.join();
    b.join();
  }
  state.counters["hits/s"] =
      benchmark::Counter(2.0 * kHits * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

std::filesystem::path ReflowCorpus(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pypdf" / name;
}

}  // namespace

BENCHMARK_CAPTURE(LayoutBuild, libre_office,
                  ReflowCorpus("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LayoutBuild, google_docs,
                  ReflowCorpus("011-google-doc-document/google-doc-document.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LayoutBuild, pdfkit, ReflowCorpus("022-pdfkit/pdfkit.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DrawingLayoutPerTile, libre_office,
                  ReflowCorpus("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DrawingLayoutPerTile, google_docs,
                  ReflowCorpus("011-google-doc-document/google-doc-document.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheHitsFromTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
