// libFuzzer harness over the CMap parser: the input after its first byte is
// the text of an embedded CMap (a Type 0 font's Encoding stream when the
// first byte is even, a ToUnicode stream of UTF-16 destinations when odd);
// usecmap pulls in the predefined CMaps. When the text parses, the input is
// decoded through the map code by code and a few values are looked up in
// reverse. Any input must end in a map or in mvk::corrupt_data
// (std::overflow_error for a negative CID in a range); never in a read
// outside the data, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/fonts/cmap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/chunked_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size == 0) return 0;
  mvk::transient_heap_scope scope;
  const std::int32_t unit_width = (data[0] & 1) ? 2 : 0;
  // Two blocks, so that tokens also cross a block border.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  folivo::testing::ChunkStream source(folivo::testing::SplitInto(text, {text.size() / 2 + 1}));
  try {
    pdf::cmap::CMapCharCodeMap map(GetMorvaneContext(), source, unit_width);
    const std::uint8_t* cursor = data;
    const std::uint8_t* const end = data + size;
    std::uint32_t last = 0;
    while (cursor < end) last = map.Map(cursor, end, nullptr).value;
    map.ReverseLookup(last);
    map.ReverseLookup(0x41);
    map.IsVertical();
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
