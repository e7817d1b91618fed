// libFuzzer harness over the decode entry. The input's first two bytes give
// the globals stream's length; the rest after the globals is the page stream.
// The engine's memory limit is lowered so that a page the data declares huge
// is refused quickly, as it would be on a device short of memory.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/foundation/base/engine_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = mvk::set_memory_limits(3 << 20, 1 << 20, 4 << 20, ~0ull);
  (void)limited;
  if (size < 2) return 0;
  std::size_t globals_length = static_cast<std::size_t>(data[0]) << 8 | data[1];
  data += 2;
  size -= 2;
  if (globals_length > size) globals_length = size;
  jbig2::JBIG2Segment** segments = nullptr;
  std::uint32_t count = 0;
  std::uint8_t* bitmap = nullptr;
  std::int32_t width = 0, height = 0;
  try {
    if (JBIG2DecodePage(data, globals_length, data + globals_length, size - globals_length, 0,
                        &segments, &count, &bitmap, &width, &height) == 0) {
      // Touch every byte of the output the caller would read.
      volatile std::uint8_t sink = 0;
      const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8) * height + 1;
      for (std::size_t i = 0; i < bytes; ++i) sink = sink ^ bitmap[i];
      jbig2::Deallocate(bitmap);
      JBIG2FreeSegments(segments, count);
    }
  } catch (const std::exception&) {
    // The engine's exceptions are the expected outcome of hostile data.
  }
  return 0;
}
