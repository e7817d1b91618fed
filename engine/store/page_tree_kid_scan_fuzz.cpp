// libFuzzer harness of the light scan of page-tree kids against the parser:
// the first byte chooses whether the input starts with the header "7 0 obj"
// (a kid in the file) or is the value alone (a kid in an object stream) and
// whether the data end with it. Whenever the scan classifies the input,
// loading it and classifying its dictionary must give the same kind; a
// disagreement aborts. The scan reads the input from a buffer of exactly its
// length, so that a read past it is a sanitizer's report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/foundation/base/library.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree.h"
#include "engine/store/page_tree_kid_scan.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf::store;

constexpr ObjectReference kFuzzedKid{7, 0};

// What loading gives: the kind, or none when the kid is no dictionary the
// walk can classify.
std::optional<PageTreeKid> LoadKid(const std::vector<std::uint8_t>& bytes, bool header) {
  Store store;
  try {
    const auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    morvane::data_io::BufferedDataStore stream(data, 0);
    ObjectParseOptions options;
    options.expected = kFuzzedKid;
    options.parse_header = header;
    const std::shared_ptr<IndirectObject> object =
        MakeSharedIndirectObject(morvane::GetMorvaneContext(), stream, &store, options);
    if (object->generation() != kFuzzedKid.generation) return std::nullopt;
    const Object value = Object::FromIndirectObject(&store, object);
    if (value.GetKind() != ObjectKind::kDictionary) return std::nullopt;
    return ClassifyPageTreeKid(value.AsDictionary());
  } catch (const std::runtime_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  if (size == 0) return 0;
  const bool header = data[0] & 1;
  const bool data_ends = data[0] & 2;
  std::vector<std::uint8_t> bytes;
  if (header) {
    constexpr char kHeader[] = "7 0 obj\n";
    bytes.assign(kHeader, kHeader + sizeof kHeader - 1);
  }
  bytes.insert(bytes.end(), data + 1, data + size);
  const PageTreeKidScan scan = ScanPageTreeKidBytes(
      {bytes.data(), bytes.size()}, data_ends, header ? std::optional(kFuzzedKid) : std::nullopt);
  // A scan that answers where the data go on answers from the bytes it
  // has: loading them as they stand must agree too.
  if (scan.kind && LoadKid(bytes, header) != scan.kind) std::abort();
  return 0;
}
