// Speed of opening files and reading their objects: the open of a file of
// many objects, every object looked up and parsed once, and the repair scan
// of the same file when its cross-reference data are lost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace {

using namespace morvane::pdf::store;

constexpr int kObjects = 20000;

// Pages of a document's typical objects, with a table or a broken tail.
std::string ManyObjects(bool broken_tail) {
  testing::TestPdf pdf;
  testing::WriteDocument(pdf);
  for (int n = 5; n < kObjects; ++n)
    pdf.Object(n, "<< /Type /Annot /Subtype /Link /Rect [10 20 " + std::to_string(n % 600) +
                      " 40] /Border [0 0 0] /A << /S /URI /URI (http://example.com/" +
                      std::to_string(n) + ") >> >>");
  if (broken_tail) {
    pdf.Raw("trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");
  } else {
    pdf.FullTable(kObjects, "/Root 1 0 R");
  }
  return pdf.bytes();
}

void OpenAndReadAll(benchmark::State& state, bool broken_tail) {
  mvk::library_scope library;
  const std::string bytes = ManyObjects(broken_tail);
  const auto data = testing::MemoryData(bytes);
  // Engine work runs with its thread's transient heap in place (the
  // context lock opens one).
  mvk::transient_heap_scope heap;
  for (auto _ : state) {
    Store store(data);
    for (int n = 1; n < kObjects; ++n) benchmark::DoNotOptimize(store.GetObject({n, 0}).node());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_OpenAndReadEveryObject(benchmark::State& state) { OpenAndReadAll(state, false); }
BENCHMARK(BM_OpenAndReadEveryObject)->Unit(benchmark::kMillisecond);

void BM_RepairAndReadEveryObject(benchmark::State& state) { OpenAndReadAll(state, true); }
BENCHMARK(BM_RepairAndReadEveryObject)->Unit(benchmark::kMillisecond);

}  // namespace
