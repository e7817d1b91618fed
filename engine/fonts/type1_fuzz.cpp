// libFuzzer harness over Type 1 programs: the input is a font file (PFA
// text or PFB segments); when it parses, its glyph names and encoding are
// produced and its first 256 glyphs are outlined and scan-converted into
// bitmaps at two matrices (12 pixels upright, 48 pixels rotated and
// sheared). Any input must end in a font and outlines, or in
// mvk::corrupt_data (std::overflow_error for sizes that do not fit); never
// in a read outside the data, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/type1.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  mvk::transient_heap_scope scope;
  auto bytes = mvk::make_engine_shared<mvk::owned_memory_data_store>(data, size);
  try {
    fonts::parsers::Type1 font(GetMorvaneContext(), bytes);
    {
      mvk::transient_heap::mark mark(scope.heap());
      font.GetGlyphNames();
      font.GetBuiltInEncoding();
    }
    // Glyph matrices (em to device): 12 pixels upright, 48 rotated and
    // sheared; each glyph's outline and bitmap.
    const Matrix matrices[] = {{12, 0, 0, -12, 0, 0}, {40, 20, -15, 45, 3, 4}};
    const std::uint64_t glyphs = std::min<std::uint64_t>(font.GetGlyphCount(), 256);
    for (const Matrix& m : matrices) {
      fonts::CFFBitmapCache cache(font, m, false);
      mvk::transient_heap records(4096, 1024);
      for (std::uint64_t g = 0; g < glyphs; ++g) {
        mvk::transient_heap::mark mark(scope.heap());
        try {
          cache.RenderGlyph(fonts::MakeGlyphRequestKey(g, 1, nullptr), font, records);
        } catch (const mvk::corrupt_data&) {
        }
      }
    }
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
