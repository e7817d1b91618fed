// libFuzzer harness of opening a whole file: the header and tail, every
// cross-reference form, the Prev chain, object streams and the repair scan.
// It opens the input as a PDF file; when the trailer has an Encrypt
// dictionary, authenticates with the empty password, then "user". It then
// walks the page tree (page count, every page by index and back by its
// Parent chain, the walk over all leaves) and reads every object the
// cross-reference data list (up to a bound), with their stream data
// decrypted and decoded. Malformed input must end in the engine's
// exceptions, never in a crash, a hang or unbounded memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/page_tree.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf::store;

constexpr std::int32_t kMaxObjects = 2000;
constexpr std::int32_t kMaxPages = 200;
constexpr std::uint64_t kMaxStreamBytes = 1 << 20;

// The engine's exceptions (all runtime errors) and running out of memory
// are how bad data ends; a logic error (an index out of range, say) is a
// finding like a crash.
template <class Step>
void Try(Step&& step) {
  try {
    step();
  } catch (const std::runtime_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void ReadStream(const Dictionary& stream) {
  mvk::owned_data_block_stream data = stream.OpenStream(true, nullptr);
  std::uint64_t total = 0;
  for (mvk::data_block b = data->next_block(); !b.empty() && total < kMaxStreamBytes;
       b = data->next_block())
    total += b.length;
}

void WalkPages(Store& store) {
  Try([&] {
    const std::int32_t count = std::min(store.GetPageCount(), kMaxPages);
    for (std::int32_t index = 0; index < count; ++index) {
      Try([&] {
        const ObjectReference page = store.GetPageReference(index);
        (void)store.GetPageDictionary(index);
        (void)store.GetPageIndexOfReference(page);
      });
    }
  });
  Try([&] { (void)CollectPageTreeLeaves(store, store.GetRoot().GetDictionary("Pages")); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  Try([&] {
    Store store(std::make_shared<mvk::owned_memory_data_store>(data, size));
    (void)store.GetXRefForm();
    if (!store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull() &&
        !store.AuthenticateSecurityHandler("Standard", "") &&
        !store.AuthenticateSecurityHandler("Standard", "user"))
      return;
    WalkPages(store);
    const std::int32_t last = std::min(store.GetHighestObjectNumber(), kMaxObjects);
    for (std::int32_t n = 1; n <= last; ++n) {
      Try([&] {
        const Object object = store.GetObject({n, 0});
        if (object.GetKind() == ObjectKind::kDictionary && object.GetValue().container->HasStream())
          ReadStream(object.AsDictionary());
      });
    }
  });
  return 0;
}
