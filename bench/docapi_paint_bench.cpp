// Painting through the document API: page 1 of samples/sample.pdf (text in
// three embedded fonts, fills, strokes, a clip, images) painted by the
// renderer into the host's RGBA memory surface at 72 and 150 dpi, flags 3,
// as `folivo render` paints it, into one surface or a new one each time.
// The first paint, outside the timing, parses the page and loads its
// fonts; the timed paints draw from the caches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/host.h"

namespace {

void BM_PaintSamplePage(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  nqhost::HostClient client;
  nqhost::DocumentPointer document =
      nqhost::openDocument(client, std::string(FOLIVO_SOURCE_DIR) + "/samples/sample.pdf");
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
    state.SkipWithError("the sample does not open");
    return;
  }
  nqhost::RendererPointer renderer(document->createRenderer(&client));
  auto& pdf = dynamic_cast<empdf::PDFRenderer&>(*renderer);
  const int width = static_cast<int>(std::ceil(612 * dpi / 72));
  const int height = static_cast<int>(std::ceil(792 * dpi / 72));
  std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(width, height);
  const nqdoc::PageID page = document->getPageIDForIndex(0);
  const auto paint = [&] {
    pdf.paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                        nqdoc::makeDevicePoint(width, height), page, {0, 0, 612, 792, 0},
                        {dpi / 72, 0, 0, dpi / 72, 0, 0}, 3);
  };
  paint();
  const bool fresh = state.range(1) != 0;
  for (auto _ : state) {
    if (fresh) surface = nqhost::MemorySurface::make(width, height);
    paint();
    benchmark::DoNotOptimize(surface->data());
  }
  state.counters["pixels"] = static_cast<double>(width) * height;
}
// range(1): a new surface for every paint (as `folivo render` makes one),
// its pages first touched by the paint.
BENCHMARK(BM_PaintSamplePage)
    ->ArgsProduct({{72, 150}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
