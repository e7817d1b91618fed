// libFuzzer harness of the linearized open: the input is opened over a data
// source that takes the linearized path, as a progressive one would, then
// every page (up to a bound) is looked up through the hint tables and the
// byte ranges it needs are computed and requested. Whatever the
// linearization dictionary, the hint streams and the tables claim, the
// answers end in the engine's exceptions, never in a crash, a hang or
// memory beyond what the data hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf::store;

constexpr std::int32_t kMaxPages = 64;

class LinearizedData final : public mvk::owned_memory_data_store {
 public:
  LinearizedData(const std::uint8_t* data, std::size_t size)
      : owned_memory_data_store(data, size) {}
  bool use_linearized_open(std::uint64_t&, morvane::data_io::BufferedStream&) override {
    return true;
  }
  void request_ranges(const std::set<mvk::byte_range>&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  try {
    Store store(std::make_shared<LinearizedData>(data, size));
    const std::int32_t pages = std::min(store.GetPageCount(), kMaxPages);
    for (std::int32_t page = 0; page < pages; ++page) {
      try {
        const ObjectReference reference = store.GetPageReference(page);
        (void)store.GetPageIndexOfReference(reference);
      } catch (const std::exception&) {
      }
      try {
        store.PrefetchPageData(page);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
