// Opening a long document and counting its pages, as `folivo info` does:
// the store's open and the page map over files of 1,000 and 10,000 pages,
// each page with its own content stream and resources, under a two-level
// page tree as writers build them.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/document/page_map.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace {

using namespace morvane::pdf::store;

// Catalog 1, root 2, a Pages node per hundred pages, then per page its
// dictionary and its content stream; a font all pages share.
std::string LongDocument(int pages) {
  testing::TestPdf pdf;
  const int nodes = (pages + 99) / 100;
  const int first_node = 4, first_page = first_node + nodes;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < nodes; ++k) kids += std::to_string(first_node + k) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                    " /MediaBox [0 0 595 842] >>");
  pdf.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int k = 0; k < nodes; ++k) {
    std::string node_kids;
    const int count = std::min(100, pages - 100 * k);
    for (int i = 0; i < count; ++i)
      node_kids += std::to_string(first_page + 2 * (100 * k + i)) + " 0 R ";
    pdf.Object(first_node + k, "<< /Type /Pages /Parent 2 0 R /Kids [" + node_kids +
                                   "] /Count " + std::to_string(count) + " >>");
  }
  for (int p = 0; p < pages; ++p) {
    const int number = first_page + 2 * p;
    const int node = first_node + p / 100;
    pdf.Object(number, "<< /Type /Page /Parent " + std::to_string(node) +
                           " 0 R /Resources << /Font << /F1 3 0 R >> /ProcSet [/PDF /Text] >> "
                           "/Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.Stream(number + 1, "", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET");
  }
  pdf.FullTable(first_page + 2 * pages, "/Root 1 0 R");
  return pdf.bytes();
}

void BM_OpenAndCountPages(benchmark::State& state) {
  mvk::library_scope library;
  const auto pages = static_cast<int>(state.range(0));
  const std::string bytes = LongDocument(pages);
  const auto data = testing::MemoryData(bytes);
  mvk::transient_heap_scope heap;
  for (auto _ : state) {
    Store store(data);
    const morvane::pdf::document::PageMap map(store);
    if (map.GetPageCount() != pages) state.SkipWithError("wrong page count");
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_OpenAndCountPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
