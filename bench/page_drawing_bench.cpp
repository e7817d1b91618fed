// Page drawing: DrawPageToRaster of vector-heavy pages at 150 dpi into an
// RGB raster, the page's display list already parsed and cached (the first
// drawing, outside the timing, parses it): a synthetic page of 4,000 small
// filled and stroked paths under clips and forms, one of small translucent
// and soft-masked paints, and the most vector-heavy pages of the shared
// corpus (skipped when it is absent). Playback alone (entries a second) is
// content_bench's BM_Replay.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/raster/raster.h"
#include "engine/render/page_drawing.h"
#include "tests/support/pdf_writer.h"

namespace {

using namespace morvane;
using namespace morvane::pdf;

std::string WriteOnePagePdf(const std::string& content, const std::string& resources,
                            const std::vector<std::string>& more) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " +
          resources + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

// 4,000 small paths: filled triangles, stroked polylines and curves, in
// rows under rectangular and rotated clips, a tenth of them in a form.
std::string SyntheticPdf() {
  std::string content;
  char item[256];
  for (int i = 0; i < 4000; ++i) {
    const double x = 20 + 7.3 * (i % 78), y = 20 + 14.2 * (i / 78);
    if (i % 78 == 0)
      content += (i / 78) % 3 == 0 ? "q 20 20 572 752 re W n "
                                   : "q 306 396 m 590 380 l 300 780 l 22 400 l h W n ";
    std::snprintf(item, sizeof item,
                  "%.3f %.3f %.3f rg %.2f %.2f m %.2f %.2f l %.2f %.2f l h f "
                  "0.4 w %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c S ",
                  (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, x, y, x + 5.5, y + 1, x + 2, y + 6,
                  x, y + 8, x + 2, y + 12, x + 5, y + 4, x + 6.5, y + 11);
    content += item;
    if (i % 10 == 0) content += "/F Do ";
    if (i % 78 == 77) content += "Q ";
  }
  content += "Q";
  return WriteOnePagePdf(
      content, "<< /XObject << /F 5 0 R >> >>",
      {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [0.5 0.2 -0.2 0.5 300 300] "
       "/Length 24 >>\nstream\n0 0 1 rg 0 0 10 10 re f\nendstream"});
}

struct Target {
  std::unique_ptr<mvk::pdf::document> document;
  std::int32_t page = 0;
  Matrix matrix;
  mvk::int_rectangle device;
};

bool Prepare(Target& target, std::shared_ptr<mvk::data_store> data, std::int32_t page) {
  target.document = std::make_unique<mvk::pdf::document>(
      mvk::make_engine_unique<store::Store>(std::move(data)));
  if (!target.document->store().Open()) return false;
  target.page = page;
  const document::PageID id = document::GetPageMap(target.document->caches(),
                                                   target.document->store())
                                  .GetPageIDForIndex(page);
  Rectangle box;
  std::int32_t rotation = 0;
  document::GetPageBoxAndRotation(
      document::GetPageDictionary(target.document->store(), id), box, rotation);
  const double s = 150.0 / 72;
  target.matrix = {s, 0, 0, -s, -box.x * s, (box.y + box.height) * s};
  target.device = {0, 0, static_cast<std::int32_t>(std::ceil(box.width * s)),
                   static_cast<std::int32_t>(std::ceil(box.height * s))};
  return true;
}

void DrawOnce(Target& target) {
  mvk::transient_heap_scope scope;
  const imaging_model::Raster* raster = imaging_model::MakeRaster(
      scope.heap(), GetMorvaneContext(), scope.heap(), target.device,
      imaging_model::GroupRasterLayout(3, false));
  render::NullClient client;
  render::DrawPageToRaster(raster->painterViews(), *target.document, target.page, Matrix{},
                           target.matrix, target.device, client);
  benchmark::DoNotOptimize(raster->data());
}

void Run(benchmark::State& state, Target& target) {
  DrawOnce(target);  // parses and caches the list
  for (auto _ : state) DrawOnce(target);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawSyntheticVectorPage150(benchmark::State& state) {
  mvk::library_scope library;
  const std::string pdf = SyntheticPdf();
  Target target;
  if (!Prepare(target, std::make_shared<mvk::owned_memory_data_store>(pdf.data(), pdf.size()), 0)) {
    state.SkipWithError("page did not open");
    return;
  }
  Run(state, target);
}
BENCHMARK(BM_DrawSyntheticVectorPage150)->Unit(benchmark::kMillisecond);

// Small translucent things on a large page, each needing a group or a soft
// mask of its own: 300 filled-and-stroked paths at half opacity, 100
// knocked-out text objects at half opacity, and 40 soft-masked squares,
// each under a small rectangular clip. What each costs should follow its
// own size, not the page's.
std::string TranslucentPdf() {
  std::string content = "0.4 0.1 0.7 rg 0 0 0.6 RG 2 w ";
  char item[256];
  for (int i = 0; i < 300; ++i) {
    const double x = 30 + 36 * (i % 15), y = 40 + 36 * (i / 15);
    std::snprintf(item, sizeof item, "q /Half gs %.1f %.1f 24 24 re B Q ", x, y);
    content += item;
  }
  for (int i = 0; i < 100; ++i) {
    std::snprintf(item, sizeof item, "q /Half gs BT /F 9 Tf %d %d Td (Half) Tj ET Q ",
                  40 + 50 * (i % 10), 600 + 15 * (i / 10));
    content += item;
  }
  for (int i = 0; i < 40; ++i) {
    const double x = 40 + 60 * (i % 8), y = 300 + 60 * (i / 8);
    std::snprintf(item, sizeof item, "q %.1f %.1f 40 40 re W n /Mask gs %.1f %.1f 40 40 re f Q ",
                  x, y, x, y);
    content += item;
  }
  const std::string mask = "0 0 1 rg 0 0 612 792 re f";
  return WriteOnePagePdf(
      content,
      "<< /ExtGState << /Half << /CA 0.5 /ca 0.5 >> /Mask << /SMask << /S /Alpha /G 5 0 R >> >> "
      ">> /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
      {"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> "
       "/Length " +
       std::to_string(mask.size()) + " >>\nstream\n" + mask + "\nendstream"});
}

void BM_DrawTranslucentPage150(benchmark::State& state) {
  mvk::library_scope library;
  const std::string pdf = TranslucentPdf();
  Target target;
  if (!Prepare(target, std::make_shared<mvk::owned_memory_data_store>(pdf.data(), pdf.size()), 0)) {
    state.SkipWithError("page did not open");
    return;
  }
  Run(state, target);
}
BENCHMARK(BM_DrawTranslucentPage150)->Unit(benchmark::kMillisecond);

struct CorpusPage {
  const char* file;  // below the corpus folder
  int number;
};

// Vector drawings and a map (the corpus's largest page contents).
constexpr CorpusPage kCorpusPages[] = {
    {"pdfjs/test/pdfs/bug1978317.pdf", 1},
    {"pdfjs/test/pdfs/issue12810.pdf", 1},
    {"pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 31},
};

// range(1): with the annotation step (which resolves every element of the
// page's Annots; bug1978317's page has 32,000) or content alone.
void BM_DrawCorpusPage150(benchmark::State& state) {
  mvk::library_scope library;
  const CorpusPage& which = kCorpusPages[state.range(0)];
  render::DrawAnnotationsOption() = state.range(1) != 0;
  const std::filesystem::path path =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / which.file;
  Target target;
  if (!std::filesystem::exists(path) ||
      !Prepare(target, mvk::make_shared_file_data_store(path.string().c_str()), which.number - 1)) {
    state.SkipWithError("shared corpus not present");
    return;
  }
  state.SetLabel(std::string(which.file) + (state.range(1) ? " with annotations" : ""));
  Run(state, target);
  render::DrawAnnotationsOption() = true;
}
BENCHMARK(BM_DrawCorpusPage150)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
