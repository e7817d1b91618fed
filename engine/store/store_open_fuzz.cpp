// libFuzzer harness of opening a whole file: the header and tail, every
// cross-reference form, the Prev chain, object streams and the repair scan.
// It opens the input as a PDF file, then reads the trailer, the page count
// and every object the cross-reference data list (up to a bound), with
// their stream data decoded. Malformed input must end in the engine's
// exceptions, never in a crash, a hang or unbounded memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf::store;

constexpr std::int32_t kMaxObjects = 2000;
constexpr std::uint64_t kMaxStreamBytes = 1 << 20;

void ReadStream(const Dictionary& stream) {
  mvk::owned_data_block_stream data = stream.OpenStream(true, nullptr);
  std::uint64_t total = 0;
  for (mvk::data_block b = data->next_block(); !b.empty() && total < kMaxStreamBytes;
       b = data->next_block())
    total += b.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  try {
    Store store(std::make_shared<mvk::owned_memory_data_store>(data, size));
    (void)store.GetXRefForm();
    try {
      (void)store.GetPageCount();
    } catch (const std::exception&) {
    }
    const std::int32_t last = std::min(store.GetHighestObjectNumber(), kMaxObjects);
    for (std::int32_t n = 1; n <= last; ++n) {
      try {
        const Object object = store.GetObject({n, 0});
        if (object.GetKind() == ObjectKind::kDictionary && object.GetValue().container->HasStream())
          ReadStream(object.AsDictionary());
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
