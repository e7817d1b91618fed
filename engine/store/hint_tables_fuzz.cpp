// libFuzzer harness of the hint tables: the first 20 bytes give the page
// count, the five table offsets and the primary hint stream's place; the
// rest is the hint data. Whatever counts the input claims, parsing and the
// page sums must end in the engine's exceptions or an answer, never in a
// crash, a hang or memory beyond the data's own size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/hint_tables.h"

namespace {

std::uint32_t Field(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) value = value << 8 | p[k];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kPrefix = 20;
  if (size < kPrefix) return 0;
  const auto pages = static_cast<std::int32_t>(Field(data, 4));
  std::int64_t offsets[5];
  for (int k = 0; k < 5; ++k) offsets[k] = Field(data + 4 + 2 * k, 2);
  const std::int64_t primary_offset = Field(data + 14, 4);
  const std::int64_t primary_length = Field(data + 18, 2);
  auto store = std::make_shared<mvk::owned_memory_data_store>(data + kPrefix, size - kPrefix);
  auto stream = morvane::data_io::MakeBufferedDataBlockStream(mvk::make_data_store_stream(store));
  try {
    const morvane::pdf::store::HintTables tables(*stream, pages, offsets[0], offsets[1], offsets[2],
                                                 offsets[3], offsets[4], primary_offset,
                                                 primary_length);
    (void)tables.SumObjectCounts(tables.page_count(), 0);
    (void)tables.SumPageLengths(tables.page_count(), 1);
    (void)tables.FindPageByFirstObject(7, 0);
    if (tables.page_count() > 0) {
      const std::int32_t last = tables.page_count() - 1;
      const std::uint64_t first = tables.FirstSharedReference(last);
      for (std::uint32_t k = 0; k < tables.SharedReferenceCount(last) && k < 64; ++k)
        (void)tables.shared_identifiers()[first + k];
    }
    const std::uint32_t groups = tables.shared_object_header().total_entries;
    (void)tables.SumGroupLengths(0, groups);
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
