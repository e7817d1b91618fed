// Costs of smooth shadings painted over 512 × 512 device pixels into RGB
// and read back run by run as the compositor reads them: pixels per second
// of the axial, radial and function-based samplers, triangles per second
// of a free-form mesh and patches per second of a Coons patch mesh. Then
// whole pages through the render consumer at 150 dpi: a page filled with a
// tiling pattern, and shading-heavy corpus pages beside mutool and
// pdftoppm drawing the same page (their times include starting the
// program; the corpus ones are skipped without the corpus or the peers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/corpus_page_bench.h"
#include "engine/colour/smooth_shade.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace {

using namespace morvane;

constexpr int kSide = 512;

class Bits {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>(current_ << 1 | ((value >> i) & 1));
      if (++count_ == 8) {
        bytes_.push_back(static_cast<char>(current_));
        count_ = 0;
      }
    }
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::uint8_t current_ = 0;
  int count_ = 0;
};

// The shading as object 4 of a small document, painted each iteration.
class Shading {
 public:
  explicit Shading(const std::string& object)
      : store_(pdf::store::testing::OpenBytes(folivo::testing::WritePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "<< >>",
             object, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.5 1] /N 1.5 >>",
             "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 23 >>\n"
             "stream\n{ 2 copy mul 3 1 roll }\nendstream"}))) {
    store_->Open();
    shading_ = store_->GetObject({4, 0}).AsDictionary();
  }

  // Paints and reads every run; answers the triangles filled.
  std::uint64_t Paint(mvk::transient_heap& heap) {
    const mvk::transient_heap::mark mark(heap);
    pdf::render::SmoothShadeTarget target;
    target.context = &GetMorvaneContext();
    target.space = color::GetUnmanagedColorSpace(
        color::GetDeviceColorSpaceCache(GetMorvaneContext()), color::kDeviceRGB);
    target.cache = &cache_;
    const mvk::int_rectangle area{0, 0, kSide, kSide};
    imaging_model::RasterPainter* painter =
        pdf::render::CreateSmoothShadeRP(target, area, {}, 1, true, shading_);
    const imaging_model::PlaneView* none[3] = {nullptr, nullptr, nullptr};
    auto* set = heap.create<imaging_model::BlitWalkerSet>(GetMorvaneContext(), heap, none, nullptr,
                                                          painter);
    set->SetRow(0);
    std::uint32_t sum = 0;
    for (std::int32_t y = 0; y < kSide; ++y, set->IncrementRow())
      for (std::int32_t x = 0; x < kSide;) {
        const std::int32_t end = painter->SetXImpl(x, kSide);
        const imaging_model::WalkerTriple& t = painter->currentTriple();
        if (t.colour && t.colour->row) sum += *t.colour->At(x);
        x = end;
      }
    benchmark::DoNotOptimize(sum);
    return target.triangles;
  }

 private:
  std::unique_ptr<pdf::store::Store> store_;
  pdf::pdfcolor::ColorSpaceCache cache_{&GetMorvaneContext()};
  pdf::store::Dictionary shading_;
};

void PixelsPerSecond(benchmark::State& state, const std::string& object) {
  mvk::transient_heap_scope scope;
  Shading shading(object);
  for (auto _ : state) shading.Paint(scope.heap());
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Axial(benchmark::State& state) {
  PixelsPerSecond(state,
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 512 400] "
                  "/Extend [true true] /Function 5 0 R >>");
}
BENCHMARK(BM_Axial)->Unit(benchmark::kMillisecond);

// An axis four times the area's width: each table entry some 8 pixels
// long, as a gradient across a page at 150 dpi.
void BM_AxialAcrossAPage(benchmark::State& state) {
  PixelsPerSecond(state,
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [-512 0 1536 300] "
                  "/Extend [true true] /Function 5 0 R >>");
}
BENCHMARK(BM_AxialAcrossAPage)->Unit(benchmark::kMillisecond);

void BM_Radial(benchmark::State& state) {
  PixelsPerSecond(state,
                  "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 200 20 300 260 300] "
                  "/Extend [true true] /Function 5 0 R >>");
}
BENCHMARK(BM_Radial)->Unit(benchmark::kMillisecond);

// Circles apart, extended both ways: the tangents cut the area into
// gradient, extension and background regions.
void BM_RadialApart(benchmark::State& state) {
  PixelsPerSecond(state,
                  "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 250 30 400 280 90] "
                  "/Extend [true true] /Function 5 0 R >>");
}
BENCHMARK(BM_RadialApart)->Unit(benchmark::kMillisecond);

void BM_FunctionBased(benchmark::State& state) {
  PixelsPerSecond(state,
                  "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [512 0 0 512 0 0] "
                  "/Function 6 0 R >>");
}
BENCHMARK(BM_FunctionBased)->Unit(benchmark::kMillisecond);

// One axial shading over a 256-sample RGB function painted 100 times over
// 64 × 64 pixels, as a `sh` under a hundred small clips paints it: with
// the painting's memo (argument 1) its function and colour table are made
// once, without (0) every time.
void BM_AxialPaintedAgain(benchmark::State& state) {
  std::string samples;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) samples.push_back(static_cast<char>((i * (c + 1)) & 255));
  auto store = pdf::store::testing::OpenBytes(folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "<< >>",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 64 0] /Function 5 0 R >>",
       "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8 "
       "/Length 768 >>\nstream\n" +
           samples + "\nendstream"}));
  store->Open();
  const pdf::store::Dictionary shading = store->GetObject({4, 0}).AsDictionary();
  pdf::pdfcolor::ColorSpaceCache cache{&GetMorvaneContext()};
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  for (auto _ : state) {
    pdf::render::ShadingMemo memo;
    for (int i = 0; i < 100; ++i) {
      const mvk::transient_heap::mark mark(heap);
      pdf::render::SmoothShadeTarget target;
      target.context = &GetMorvaneContext();
      target.space = color::GetUnmanagedColorSpace(
          color::GetDeviceColorSpaceCache(GetMorvaneContext()), color::kDeviceRGB);
      target.cache = &cache;
      if (state.range(0)) target.memo = &memo;
      imaging_model::RasterPainter* painter =
          pdf::render::CreateSmoothShadeRP(target, {0, 0, 64, 64}, {}, 1, true, shading);
      painter->SetYImpl(0);
      std::uint64_t runs = 0;
      for (std::int32_t y = 0; y < 64; ++y, painter->IncrementYImpl())
        for (std::int32_t x = 0; x < 64; ++runs) x = painter->SetXImpl(x, 64);
      benchmark::DoNotOptimize(runs);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AxialPaintedAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A free-form mesh of right triangles, the argument pixels a side (2 as a
// patch's flat pieces, 8, 64), over half the area.
void BM_FreeFormTriangles(benchmark::State& state) {
  Bits bits;
  std::uint64_t triangles = 0;
  const int side = static_cast<int>(state.range(0));
  for (int y = 0; y < kSide; y += side)
    for (int x = 0; x < kSide; x += side, ++triangles)
      for (auto [dx, dy] : {std::pair{0, 0}, {side, 0}, {0, side}}) {
        bits.Put(0, 8);
        bits.Put(x + dx, 16);
        bits.Put(y + dy, 16);
        bits.Put(((x + dx) * 255) / kSide, 8);
        bits.Put(((y + dy) * 255) / kSide, 8);
        bits.Put(128, 8);
      }
  const std::string data = bits.bytes();
  const std::string object =
      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1 0 1 0 1] /Length " +
      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  mvk::transient_heap_scope scope;
  Shading shading(object);
  for (auto _ : state) benchmark::DoNotOptimize(shading.Paint(scope.heap()));
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_FreeFormTriangles)->Arg(2)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// Coons patches of 32 × 32 pixels with curved sides and four colours.
void BM_CoonsPatches(benchmark::State& state) {
  Bits bits;
  std::uint64_t patches = 0;
  for (int y = 0; y < kSide; y += 32)
    for (int x = 0; x < kSide; x += 32, ++patches) {
      bits.Put(0, 8);
      const int q[12][2] = {{0, 0},   {4, 10},  {-4, 22}, {0, 32}, {10, 36}, {22, 28},
                            {32, 32}, {36, 22}, {28, 10}, {32, 0}, {22, -4}, {10, 4}};
      for (const auto& p : q) {
        bits.Put(x + p[0] + 8, 16);
        bits.Put(y + p[1] + 8, 16);
      }
      for (int c = 0; c < 4; ++c) {
        bits.Put(c * 80, 8);
        bits.Put(255 - c * 60, 8);
        bits.Put((x + y) % 256, 8);
      }
    }
  const std::string data = bits.bytes();
  const std::string object =
      "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1 0 1 0 1] /Length " +
      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  mvk::transient_heap_scope scope;
  Shading shading(object);
  for (auto _ : state) shading.Paint(scope.heap());
  state.SetItemsProcessed(state.iterations() * patches);
}
BENCHMARK(BM_CoonsPatches)->Unit(benchmark::kMillisecond);

// A 600-point page filled with a pattern of 12-point cells (2,500 cells).
void BM_TilingPatternPage(benchmark::State& state) {
  const std::string cell = "0.9 0.4 0.1 rg 1 1 6 5 re f 0.1 0.3 0.8 rg 4 4 7 7 re f";
  pdf::content::testing::TestDocument document(pdf::render::testing::OnePage(
      "/Pattern cs /P scn 0 0 600 600 re f", "<< /Pattern << /P 5 0 R >> >>",
      {{5,
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] "
        "/XStep 12 /YStep 12 /Resources << >> /Length " +
            std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream"}},
      "[0 0 600 600]"));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::render::testing::DrawPage(document, 3, 150));
  state.SetItemsProcessed(state.iterations() * 1250 * 1250);
}
BENCHMARK(BM_TilingPatternPage)->Unit(benchmark::kMillisecond);

// The same page with 2-point cells (90,000 of them): drawn once into the
// cell raster and resampled.
void BM_FineTilingPatternPage(benchmark::State& state) {
  const std::string cell = "0.9 0.4 0.1 rg 0.2 0.2 1 0.8 re f 0.1 0.3 0.8 rg 0.7 0.7 1.1 1.1 re f";
  pdf::content::testing::TestDocument document(pdf::render::testing::OnePage(
      "/Pattern cs /P scn 0 0 600 600 re f", "<< /Pattern << /P 5 0 R >> >>",
      {{5,
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] "
        "/XStep 2 /YStep 2 /Resources << >> /Length " +
            std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream"}},
      "[0 0 600 600]"));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::render::testing::DrawPage(document, 3, 150));
  state.SetItemsProcessed(state.iterations() * 1250 * 1250);
}
BENCHMARK(BM_FineTilingPatternPage)->Unit(benchmark::kMillisecond);

std::filesystem::path CorpusFile(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / "../shared/corpus/pdfjs/test/pdfs" / name;
}

const char* const kCorpusPages[] = {"function_based_shading.pdf", "coons-allflags-withfunction.pdf",
                                    "tiling-pattern-box.pdf", "issue7847_radial.pdf"};

void BM_CorpusPageOurs(benchmark::State& state) {
  folivo::bench::DrawCorpusPageOurs(state, CorpusFile(kCorpusPages[state.range(0)]),
                                    kCorpusPages[state.range(0)]);
}
BENCHMARK(BM_CorpusPageOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CorpusPageMutool(benchmark::State& state) {
  folivo::bench::DrawCorpusPagePeer(state, CorpusFile(kCorpusPages[state.range(0)]),
                                    folivo::bench::kMutoolDraw150, kCorpusPages[state.range(0)]);
}
BENCHMARK(BM_CorpusPageMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CorpusPagePdftoppm(benchmark::State& state) {
  folivo::bench::DrawCorpusPagePeer(state, CorpusFile(kCorpusPages[state.range(0)]),
                                    folivo::bench::kPdftoppm150, kCorpusPages[state.range(0)]);
}
BENCHMARK(BM_CorpusPagePdftoppm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
