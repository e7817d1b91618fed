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

#include "engine/fonts/type1.h"
#include "engine/fonts/testing/fuzz_glyphs.h"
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
    fonts::testing::ExerciseFontGlyphs(font, scope);
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
