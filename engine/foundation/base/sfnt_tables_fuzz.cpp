// libFuzzer harness over the system-font table readers: the input is taken
// as a `cmap` table, and cut in three as `head`, `hhea` and `hmtx`. Any
// input must end in a record (usable or not), a glyph, or mvk::corrupt_data;
// never in a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/sfnt_cmap.h"
#include "engine/foundation/base/sfnt_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's length, so that any read past it is seen.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::span<const std::uint8_t> table(bytes);

  mvk::sfnt::cmap_record record;
  mvk::sfnt::choose_cmap_subtable(record, table);
  if (mvk::sfnt::has_cmap(record)) {
    const std::uint32_t probes[] = {0, 0x20, 0x41, 0x4E03, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    try {
      for (std::uint32_t c : probes) mvk::sfnt::glyph_for_code_point(record, c);
      for (std::size_t i = 0; i + 1 < size && i < 64; i += 2)
        mvk::sfnt::glyph_for_code_point(record, std::uint32_t{data[i]} << 8 | data[i + 1]);
    } catch (const mvk::corrupt_data&) {
    }
  }

  const std::size_t third = size / 3;
  mvk::sfnt::metrics_record metrics;
  mvk::sfnt::read_metrics(metrics, table.first(third), table.subspan(third, third),
                          table.subspan(2 * third));
  return 0;
}
