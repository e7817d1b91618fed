// Glyphs per second of the CFF program: every glyph of a URW face outlined
// (charstrings interpreted and hinted), and outlined plus scan-converted
// into 16x coverage, at 12 and 48 pixels per em, beside FreeType loading and
// rendering the same glyphs at the same sizes; of the TrueType program
// (DejaVu Sans, hinted by its bytecode and unhinted) at 10, 16 and 48
// pixels beside FreeType's load-and-render (hinted with its v35
// interpreter, and unhinted); and of the Type 1 program (a URW face) at 16
// pixels beside FreeType's. The ratio of the bitmap rate to FreeType's is
// the figure to watch.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/cff.h"
#include "engine/fonts/truetype.h"
#include "engine/fonts/type1.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

const std::string& FontBytes() {
  static const std::string bytes = [] {
    std::ifstream in(kFontPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// The face as a CFF program; null (the benchmark skipped) when the fonts
// are not installed. Parsing needs the caller's transient heap scope.
std::unique_ptr<morvane::fonts::parsers::CFF> LoadFont(benchmark::State& state) {
  const std::string& bytes = FontBytes();
  if (bytes.empty()) {
    state.SkipWithError("fonts-urw-base35 not installed");
    return nullptr;
  }
  return std::make_unique<morvane::fonts::parsers::CFF>(
      morvane::GetMorvaneContext(),
      mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()), false);
}

void BM_CffOutline(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const auto loaded = LoadFont(state);
  if (!loaded) return;
  const auto& font = *loaded;
  const double size = static_cast<double>(state.range(0)) / 1000;
  const morvane::Matrix matrix{size, 0, 0, size, 0, 0};
  const std::uint64_t glyphs = font.GetGlyphCount();
  for (auto _ : state) {
    for (std::uint64_t g = 0; g < glyphs; ++g) {
      mvk::transient_heap::mark mark(scope.heap());
      morvane::TransientPathStack points(morvane::TransientAllocator{&scope.heap()});
      font.GetGlyphOutline(points, g, matrix, nullptr, nullptr);
      benchmark::DoNotOptimize(points.size());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_CffOutline)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

// Outline plus 16x coverage of every glyph: what a bitmap cache does once
// per glyph.
void BM_CffGlyphBitmap(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const auto loaded = LoadFont(state);
  if (!loaded) return;
  const auto& font = *loaded;
  const double size = static_cast<double>(state.range(0));
  // Device y grows downward, as the text painter's glyph matrices have it.
  morvane::fonts::CFFBitmapCache cache(font, {size, 0, 0, -size, 0, 0}, false);
  mvk::transient_heap records(65536, 4096);
  const std::uint64_t glyphs = font.GetGlyphCount();
  for (auto _ : state) {
    mvk::transient_heap::mark mark(records);
    for (std::uint64_t g = 0; g < glyphs; ++g) {
      const auto* record =
          cache.RenderGlyph(morvane::fonts::MakeGlyphRequestKey(g, 0, nullptr), font, records);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_CffGlyphBitmap)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

const char* const kTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::string& TrueTypeBytes() {
  static const std::string bytes = [] {
    std::ifstream in(kTrueTypePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Outline plus 16x coverage of the first 1000 glyphs of DejaVu Sans;
// arguments: device size, hinted (1) or not (0).
void BM_TrueTypeGlyphBitmap(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const std::string& bytes = TrueTypeBytes();
  if (bytes.empty()) {
    state.SkipWithError("fonts-dejavu-core not installed");
    return;
  }
  morvane::fonts::parsers::TrueType font(
      morvane::GetMorvaneContext(),
      mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
  font.SetHinting(state.range(1) != 0);
  const double size = static_cast<double>(state.range(0));
  morvane::fonts::parsers::TTBitmapCache cache(font, {size, 0, 0, -size, 0, 0}, false);
  mvk::transient_heap records(65536, 4096);
  const std::uint64_t glyphs = std::min<std::uint64_t>(font.GetGlyphCount(), 1000);
  for (auto _ : state) {
    mvk::transient_heap::mark mark(records);
    for (std::uint64_t g = 0; g < glyphs; ++g) {
      const auto* record =
          cache.RenderGlyph(morvane::fonts::MakeGlyphRequestKey(g, 0, nullptr), font, records);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_TrueTypeGlyphBitmap)
    ->ArgsProduct({{10, 16, 48}, {1, 0}})
    ->ArgNames({"px", "hinted"})
    ->Unit(benchmark::kMillisecond);

// FreeType's load-and-render of the same glyphs; arguments: device size,
// hinted by its v35 interpreter (1) or not (0).
void BM_FreeTypeTrueType(benchmark::State& state) {
  const std::string& bytes = TrueTypeBytes();
  FT_Library library;
  FT_Face face;
  if (bytes.empty() || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("font or FreeType missing");
    return;
  }
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(library, "truetype", "interpreter-version", &version);
  const FT_Int32 flags = state.range(1) ? FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT : FT_LOAD_RENDER | FT_LOAD_NO_HINTING;
  FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                     static_cast<FT_Long>(bytes.size()), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  const FT_Long glyphs = std::min<FT_Long>(face->num_glyphs, 1000);
  for (auto _ : state) {
    for (FT_Long g = 0; g < glyphs; ++g) {
      FT_Load_Glyph(face, static_cast<FT_UInt>(g), flags);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeTrueType)
    ->ArgsProduct({{10, 16, 48}, {1, 0}})
    ->ArgNames({"px", "hinted"})
    ->Unit(benchmark::kMillisecond);

const char* const kType1Path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

const std::string& Type1Bytes() {
  static const std::string bytes = [] {
    std::ifstream in(kType1Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Outline plus 16x coverage of every glyph of a URW Type 1 face at 16 px.
void BM_Type1GlyphBitmap(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const std::string& bytes = Type1Bytes();
  if (bytes.empty()) {
    state.SkipWithError("fonts-urw-base35 not installed");
    return;
  }
  morvane::fonts::parsers::Type1 font(
      morvane::GetMorvaneContext(),
      mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
  const double size = static_cast<double>(state.range(0));
  morvane::fonts::CFFBitmapCache cache(font, {size, 0, 0, -size, 0, 0}, false);
  mvk::transient_heap records(65536, 4096);
  const std::uint64_t glyphs = font.GetGlyphCount();
  for (auto _ : state) {
    mvk::transient_heap::mark mark(records);
    for (std::uint64_t g = 0; g < glyphs; ++g) {
      const auto* record =
          cache.RenderGlyph(morvane::fonts::MakeGlyphRequestKey(g, 0, nullptr), font, records);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_Type1GlyphBitmap)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_FreeTypeType1(benchmark::State& state) {
  const std::string& bytes = Type1Bytes();
  FT_Library library;
  FT_Face face;
  if (bytes.empty() || FT_Init_FreeType(&library) != 0 ||
      FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    state.SkipWithError("font or FreeType missing");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  const FT_Long glyphs = face->num_glyphs;
  for (auto _ : state) {
    for (FT_Long g = 0; g < glyphs; ++g) {
      FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeType1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadAndRender(benchmark::State& state) {
  const std::string& bytes = FontBytes();
  FT_Library library;
  FT_Face face;
  if (bytes.empty() || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("font or FreeType missing");
    return;
  }
  FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                     static_cast<FT_Long>(bytes.size()), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  for (auto _ : state) {
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * face->num_glyphs));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLoadAndRender)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace
