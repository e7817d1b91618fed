// A page crowded with comments (tests/support/crowded_page.h: 10,000 and
// 100,000 sticky notes, highlights and squares, each with its appearance)
// opened and painted through the document API at 72 dpi, as `folivo
// render` and the window's first tile draw it: every iteration a fresh
// document, so every comment's objects and appearance are read and built.
// Peak memory is measured beside mutool with /usr/bin/time -v (see
// docs/performance.md).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/host.h"
#include "tests/support/crowded_page.h"

namespace {

void BM_PaintPageOfManyComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string file = "/tmp/folivo-crowded-page-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(count);
  std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(612, 792);
  for (auto _ : state) {
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, file);
    if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
      state.SkipWithError("the crowded page does not open");
      break;
    }
    nqhost::RendererPointer renderer(document->createRenderer(&client));
    auto& pdf = dynamic_cast<empdf::PDFRenderer&>(*renderer);
    pdf.paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(612, 792),
                        document->getPageIDForIndex(0), {0, 0, 612, 792, 0}, {1, 0, 0, 1, 0, 0}, 3);
    benchmark::DoNotOptimize(surface->data());
  }
  ::unlink(file.c_str());
  state.counters["comments"] = count;
}
BENCHMARK(BM_PaintPageOfManyComments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
