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
#include <vector>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/cff.h"
#include "engine/fonts/truetype.h"
#include "engine/fonts/type1.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace {

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kFontPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kType1Path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

const std::string& FontBytes() {
  static const std::string bytes = ReadWholeFile(kFontPath);
  return bytes;
}
const std::string& TrueTypeBytes() {
  static const std::string bytes = ReadWholeFile(kTrueTypePath);
  return bytes;
}
const std::string& Type1Bytes() {
  static const std::string bytes = ReadWholeFile(kType1Path);
  return bytes;
}

// Outline plus 16x coverage of glyphs 0 to glyphs - 1 through a bitmap
// cache: what a cache does once per glyph.
void RenderGlyphs(benchmark::State& state, morvane::fonts::BitmapCache& cache,
                  const morvane::fonts::Font& font, std::uint64_t glyphs) {
  mvk::transient_heap records(65536, 4096);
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

// FreeType loading and rendering at most max_glyphs glyphs of a font at
// state.range(0) pixels, TrueType hinted by its v35 interpreter.
void FreeTypeRenderGlyphs(benchmark::State& state, const std::string& bytes, FT_Int32 flags,
                          FT_Long max_glyphs) {
  FT_Library library;
  FT_Face face;
  if (bytes.empty() || FT_Init_FreeType(&library) != 0) {
    state.SkipWithError("font or FreeType missing");
    return;
  }
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(library, "truetype", "interpreter-version", &version);
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    state.SkipWithError("FreeType refuses the font");
    FT_Done_FreeType(library);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  const FT_Long glyphs = std::min<FT_Long>(face->num_glyphs, max_glyphs);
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

// Every glyph of the CFF face outlined and scan-converted.
void BM_CffGlyphBitmap(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const auto loaded = LoadFont(state);
  if (!loaded) return;
  const double size = static_cast<double>(state.range(0));
  // Device y grows downward, as the text painter's glyph matrices have it.
  morvane::fonts::CFFBitmapCache cache(*loaded, {size, 0, 0, -size, 0, 0}, false);
  RenderGlyphs(state, cache, *loaded, loaded->GetGlyphCount());
}
BENCHMARK(BM_CffGlyphBitmap)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadAndRender(benchmark::State& state) {
  FreeTypeRenderGlyphs(state, FontBytes(), FT_LOAD_RENDER, 1 << 30);
}
BENCHMARK(BM_FreeTypeLoadAndRender)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

// The first 1000 glyphs of DejaVu Sans; arguments: device size, hinted (1)
// or not (0).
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
  RenderGlyphs(state, cache, font, std::min<std::uint64_t>(font.GetGlyphCount(), 1000));
}
BENCHMARK(BM_TrueTypeGlyphBitmap)
    ->ArgsProduct({{10, 16, 48}, {1, 0}})
    ->ArgNames({"px", "hinted"})
    ->Unit(benchmark::kMillisecond);

void BM_FreeTypeTrueType(benchmark::State& state) {
  FreeTypeRenderGlyphs(state, TrueTypeBytes(),
                       state.range(1) ? FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT : FT_LOAD_RENDER | FT_LOAD_NO_HINTING,
                       1000);
}
BENCHMARK(BM_FreeTypeTrueType)
    ->ArgsProduct({{10, 16, 48}, {1, 0}})
    ->ArgNames({"px", "hinted"})
    ->Unit(benchmark::kMillisecond);

// Every glyph of a URW Type 1 face.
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
  RenderGlyphs(state, cache, font, font.GetGlyphCount());
}
BENCHMARK(BM_Type1GlyphBitmap)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_FreeTypeType1(benchmark::State& state) {
  FreeTypeRenderGlyphs(state, Type1Bytes(), FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT, 1 << 30);
}
BENCHMARK(BM_FreeTypeType1)->Arg(16)->Unit(benchmark::kMillisecond);

// A substitute for an unembedded font, made once per font a document names:
// the face's glyphs matched to the standard latin names.
void BM_CreateFauxFont(benchmark::State& state) {
  const std::vector<std::uint16_t> widths(morvane::fonts::substitution::kStandardLatinGlyphCount,
                                          500);
  const morvane::fonts::substitution::FauxFontDescriptor descriptor{
      morvane::fonts::substitution::kSerifFlag, 0, 0, 0, 0};
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  if (!morvane::fonts::substitution::CreateFauxFont(context, descriptor, widths.data()))
    return state.SkipWithError("fonts-urw-base35 not installed");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        morvane::fonts::substitution::CreateFauxFont(context, descriptor, widths.data()));
}
BENCHMARK(BM_CreateFauxFont)->Unit(benchmark::kMicrosecond);

}  // namespace
