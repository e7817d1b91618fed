// libFuzzer harness over TrueType programs: the input is an sfnt; when it
// constructs, every cmap choice (four base encodings, symbolic or not) and
// the post names are produced, and the first 256 glyphs are outlined,
// hinted by the font's own bytecode (fpgm, prep and glyph programs), and
// scan-converted at two matrices (10 pixels upright, 40 rotated and
// sheared; the second one stretches the pixels, so the interpreter's
// non-square rules run), then once more unhinted at the first. Any input
// must end in a program and outlines, or in
// mvk::corrupt_data (std::overflow_error for sizes that do not fit); never
// in a read outside the data, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/fonts/truetype.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  mvk::transient_heap_scope scope;
  auto bytes = mvk::make_engine_shared<mvk::owned_memory_data_store>(data, size);
  try {
    fonts::parsers::TrueType font(GetMorvaneContext(), bytes);
    for (int kind = 0; kind <= 3; ++kind) {
      for (bool symbolic : {false, true}) {
        mvk::transient_heap::mark mark(scope.heap());
        const char* const* names = nullptr;
        try {
          font.GetCodeToGlyphMap(kind, symbolic, &names);
        } catch (const mvk::corrupt_data&) {
        }
      }
    }
    {
      mvk::transient_heap::mark mark(scope.heap());
      try {
        font.GetGlyphNames();
      } catch (const mvk::corrupt_data&) {
      }
    }
    const Matrix matrices[] = {{10, 0, 0, -10, 0, 0}, {30, 15, -12, 35, 3, 4}, {10, 0, 0, -10, 0, 0}};
    const std::uint64_t glyphs = std::min<std::uint64_t>(font.GetGlyphCount(), 256);
    for (const Matrix& m : matrices) {
      if (&m == &matrices[2]) font.SetHinting(false);
      auto cache = font.CreateBitmapCache(m, false);
      mvk::transient_heap records(4096, 1024);
      for (std::uint64_t g = 0; g < glyphs; ++g) {
        mvk::transient_heap::mark mark(scope.heap());
        try {
          cache->RenderGlyph(fonts::MakeGlyphRequestKey(g, 0, nullptr), font, records);
        } catch (const mvk::corrupt_data&) {
        }
      }
    }
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
