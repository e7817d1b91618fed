// Annotations: form display-list cache hits a second (one and two threads
// asking for the same appearance); the exact-area fill painter against the
// 4x scan converter over the same shapes; and pages whose annotations are
// most of what is drawn (a filled tax form and a form of many fields) at
// 150 dpi, beside pdftoppm and mutool drawing the same page (each run as a
// program, so their time includes starting and opening the file; the ratio
// is ours over theirs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/form_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/raster/raster.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/fill_path_painter.h"
#include "engine/render/fill_path_sampler_painter.h"
#include "engine/render/page_drawing.h"
#include "tests/support/pdf_writer.h"

namespace {

using namespace morvane;
using namespace morvane::pdf;

// The store moves into the document, which then owns it. A store that does not open gives null, so
// callers reading files must test the result.
std::unique_ptr<mvk::pdf::document> OpenDocument(std::shared_ptr<mvk::data_store> data) {
  auto document = std::make_unique<mvk::pdf::document>(
      mvk::make_engine_unique<store::Store>(std::move(data)));
  if (!document->store().Open()) return nullptr;
  return document;
}

// One document for every thread of the cache benchmark.
struct SharedForm {
  // Members are destroyed in reverse order, so the form goes first, then the document it was read
  // from, and the library scope last. Keep this declaration order.
  mvk::library_scope library;
  std::unique_ptr<mvk::pdf::document> document;
  store::Dictionary form;
  SharedForm() {
    // Sets a red fill and paints a 10 by 10 square that just fills the form's BBox. The stream's
    // Length is taken from this string, here 23 bytes, so the drawing can be edited without
    // correcting a number.
    const std::string content = "1 0 0 rg 0 0 10 10 re f";
    const std::string pdf = folivo::testing::WritePdf(
        {"<< /Type /Catalog >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " +
             std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
    document = OpenDocument(std::make_shared<mvk::owned_memory_data_store>(pdf.data(), pdf.size()));
    // The form is the second object in the list given to the writer, hence number 2, generation 0.
    // Putting an object before it would change this reference.
    form = document->store().GetObject({2, 0}).AsDictionary();
  }
};

// A function-local static is initialised once even when both benchmark threads arrive together;
// the later one waits until the document is ready.
SharedForm& Shared() {
  static SharedForm shared;
  return shared;
}

void BM_FormCacheHit(benchmark::State& state) {
  SharedForm& shared = Shared();
  document::FormDisplayListCache& cache = document::GetFormDisplayListCache(shared.document->caches());
  // Builds the list before timing starts, so the loop measures lookups and not the first parse.
  benchmark::DoNotOptimize(document::GetFormDisplayList(cache, shared.form));
  for (auto _ : state)
    benchmark::DoNotOptimize(document::GetFormDisplayList(cache, shared.form));
  // Each thread reports its own iterations and the library adds them up before dividing by time,
  // so the two-thread figure is the joint rate of both threads.
  state.counters["hits/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormCacheHit)->Threads(1)->Threads(2)->UseRealTime();

// Shapes of engine-made marks at a size: range(0) 0 the note icon's
// rounded square, 1 a polygon of 40 quadrilaterals crossing one another.
std::vector<PathPoint> BenchShape(int which, double size) {
  std::vector<PathPoint> path;
  if (which == 0) {
    // The factor 0.5523 places the control points so that one cubic curve comes close to a quarter
    // circle. At size 300, r is 15 and k about 8.28, so the first corner runs from (285, 0)
    // through controls (293.28, 0) and (300, 6.72) to (300, 15). Three kCurve points make up each
    // corner.
    const double r = size * 0.05, k = r * 0.5523, s = size;
    path = {{r, 0, PathPoint::kMove},         {s - r, 0, PathPoint::kLine},
            {s - r + k, 0, PathPoint::kCurve}, {s, r - k, PathPoint::kCurve},
            {s, r, PathPoint::kCurve},         {s, s - r, PathPoint::kLine},
            {s, s - r + k, PathPoint::kCurve}, {s - r + k, s, PathPoint::kCurve},
            {s - r, s, PathPoint::kCurve},     {r, s, PathPoint::kLine},
            {r - k, s, PathPoint::kCurve},     {0, s - r + k, PathPoint::kCurve},
            {0, s - r, PathPoint::kCurve},     {0, r, PathPoint::kLine},
            {0, r - k, PathPoint::kCurve},     {r - k, 0, PathPoint::kCurve},
            {r, 0, PathPoint::kCurve},         {0, 0, PathPoint::kClose}};
  } else {
    for (int i = 0; i < 40; ++i) {
      // Each quadrilateral is a square turned by a about the centre, its corners 90 degrees apart
      // at radius size / 2. Ten steps turn it 1.57 radians, almost a quarter turn, so square 10
      // lies nearly on square 0 and the edges crowd together.
      const double a = i * 0.157, c = std::cos(a) * size / 2, s = std::sin(a) * size / 2;
      const double m = size / 2;
      path.push_back({m + c, m + s, PathPoint::kMove});
      path.push_back({m - s, m + c, PathPoint::kLine});
      path.push_back({m - c, m - s, PathPoint::kLine});
      path.push_back({m + s, m - c, PathPoint::kLine});
      path.push_back({0, 0, PathPoint::kClose});
    }
  }
  return path;
}

// Pulls every run of every row, as a composite does.
void PullPainter(imaging_model::RasterPainter& painter, const mvk::int_rectangle& area) {
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    painter.SetYImpl(y);
    // SetXImpl returns where the run ends, which is where the next one starts. The loop has no
    // step of its own, so it finishes only if the painter moves forward on every call.
    for (std::int32_t x = area.x0; x < area.x1;) x = painter.SetXImpl(x, area.x1);
  }
}

// range(0): shape; range(1): 0 exact areas, 1 the 4x scan converter.
void BM_FillShape(benchmark::State& state) {
  mvk::library_scope library;
  const double size = 300;
  const std::vector<PathPoint> points = BenchShape(static_cast<int>(state.range(0)), size);
  // The upper bounds are exclusive, so 301 keeps column and row 300, which the shapes' far edges
  // touch.
  const mvk::int_rectangle area{0, 0, 301, 301};
  for (auto _ : state) {
    // The path and the painter live on this heap. A scope for each iteration frees them before the
    // next, so memory does not grow with the iteration count; building both is part of the time
    // measured.
    mvk::transient_heap_scope scope;
    TransientPathStack path{TransientAllocator{&scope.heap()}};
    for (const PathPoint& p : points) path.Push(p);
    imaging_model::RasterPainter* painter = nullptr;
    if (state.range(1) == 0)
      painter = render::MakeExactFillPathPainter(scope.heap(), GetMorvaneContext(), nullptr, area,
                                                 path.begin(), path.end(), Matrix{}, false);
    else
      painter = render::MakeFillPathRasterPainter(scope.heap(), GetMorvaneContext(), nullptr, area,
                                                  path.begin(), path.end(), Matrix{}, nullptr,
                                                  false);
    // Asking for the runs brings in any work a painter leaves until its rows are read, so the two
    // painters are compared on finished output.
    PullPainter(*painter, area);
  }
  state.SetLabel(std::string(state.range(0) ? "crossing quads" : "rounded square") +
                 (state.range(1) ? ", 4x" : ", exact"));
}
BENCHMARK(BM_FillShape)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

constexpr const char* kAnnotatedPages[] = {"pdfjs/test/pdfs/prefilled_f1040.pdf",
                                           "pdfjs/test/pdfs/160F-2019.pdf"};

std::filesystem::path CorpusFile(int which) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" /
         kAnnotatedPages[which];
}

// Our drawing of page 1 at 150 dpi, annotations included; the first
// drawing (parsing, fonts) is timed too, as the peers' are.
void BM_DrawAnnotatedPage150(benchmark::State& state) {
  mvk::library_scope library;
  render::InstallDocumentFonts();
  const std::filesystem::path path = CorpusFile(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("shared corpus not present");
    return;
  }
  for (auto _ : state) {
    // The caches belong to the document, so opening it anew makes every iteration start without
    // the page map and display lists of the last one.
    auto document = OpenDocument(mvk::make_shared_file_data_store(path.string().c_str()));
    if (!document) {
      state.SkipWithError("page did not open");
      return;
    }
    const document::PageID id =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    Rectangle box;
    std::int32_t rotation = 0;
    document::GetPageBoxAndRotation(document::GetPageDictionary(document->store(), id), box,
                                    rotation);
    // PDF units are 1/72 inch, so the scale is about 2.083 and a 612 by 792 page becomes 1275 by
    // 1650 pixels.
    const double s = 150.0 / 72;
    // Moves the box's corner to the origin and turns y over, as PDF's y grows upwards and the
    // raster's rows go down. On a 792-high box at the origin, y = 792 lands on row 0 and y = 0 on
    // 1650.
    const Matrix m{s, 0, 0, -s, -box.x * s, (box.y + box.height) * s};
    // Rounding up keeps a partly covered last column or row: a width of 595.28 gives 1240.17, so
    // 1241 pixels.
    const mvk::int_rectangle device{0, 0, static_cast<std::int32_t>(std::ceil(box.width * s)),
                                    static_cast<std::int32_t>(std::ceil(box.height * s))};
    mvk::transient_heap_scope scope;
    const imaging_model::Raster* raster = imaging_model::MakeRaster(
        scope.heap(), GetMorvaneContext(), scope.heap(), device,
        imaging_model::GroupRasterLayout(3, false));
    render::NullClient client;
    render::DrawPageToRaster(raster->painterViews(), *document, 0, m, m, device, client);
    benchmark::DoNotOptimize(raster->data());
  }
  state.SetLabel(kAnnotatedPages[state.range(0)]);
}
BENCHMARK(BM_DrawAnnotatedPage150)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(1): 0 pdftoppm, 1 mutool.
void BM_PeerDrawAnnotatedPage150(benchmark::State& state) {
  const std::filesystem::path path = CorpusFile(static_cast<int>(state.range(0)));
  const bool mutool = state.range(1) != 0;
  // The shell looks for the program only when the file exists; a non-zero status means that it is
  // not on the path.
  if (!std::filesystem::exists(path) ||
      std::system(mutool ? "command -v mutool >/dev/null" : "command -v pdftoppm >/dev/null") != 0) {
    state.SkipWithError("corpus or peer missing");
    return;
  }
  // Both programs end up writing this name with .ppm added: mutool is given the full name, while
  // pdftoppm appends the suffix itself and, with -singlefile, no page number. One remove after the
  // loop therefore serves both.
  const std::string out = (std::filesystem::temp_directory_path() / "folivo-annotation-bench").string();
  const std::string command =
      mutool ? "mutool draw -q -r 150 -o " + out + ".ppm '" + path.string() + "' 1 2>/dev/null"
             : "pdftoppm -r 150 -f 1 -l 1 -singlefile '" + path.string() + "' " + out +
                   " 2>/dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  std::filesystem::remove(out + ".ppm");
  state.SetLabel(std::string(kAnnotatedPages[state.range(0)]) + (mutool ? " mutool" : " pdftoppm"));
}
// The drawing happens in child processes, whose CPU time is not in this thread's, so only
// wall-clock time is meaningful here.
BENCHMARK(BM_PeerDrawAnnotatedPage150)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
