// libFuzzer harness of a stream's decode chain as the store builds it from
// the stream dictionary: Filter and DecodeParms read from the dictionary
// (names or arrays, parameters direct, null or referenced), every filter of
// the decoding table including the JBIG2 and JPEG 2000 adaptors, and
// JBIG2Globals read from another stream. The input is the entries of stream
// 1's dictionary, "\n--\n", its data, and optionally "\n--\n", the entries
// of stream 2, "\n--\n" and its data; both are written into a small PDF
// file with their Length and read back through the store. Stream 1 is
// decoded with the full names only, stream 2 with the inline-image
// abbreviations too. Malformed input must end in the engine's exceptions
// (or the codecs' std::invalid_argument).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/codecs/jbig2/jbig2_data_block_stream.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"

namespace {

using namespace morvane::pdf;

constexpr std::string_view kSeparator = "\n--\n";
constexpr std::uint64_t kMaxDecodedBytes = 4 << 20;

// The text before the next separator, and the rest after it.
std::string_view Cut(std::string_view& rest) {
  const std::size_t at = rest.find(kSeparator);
  const std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + kSeparator.size());
  return part;
}

void Decode(store::Store& store, std::int32_t number, bool accept_abbreviations) {
  try {
    const store::Dictionary stream = store.GetObject({number, 0}).AsDictionary();
    (void)stream.GetFilterNames();
    render::ImageStream* image = nullptr;
    mvk::owned_data_block_stream data = stream.OpenStream(accept_abbreviations, &image);
    if (image) {
      std::int32_t width = 0, height = 0;
      if (image->StartDecode(1, &width, &height) == 0) return;
      (void)image->GetColorSpace();
      (void)image->ComponentBits(0);
    }
    std::uint64_t total = 0;
    for (mvk::data_block b = data->next_block(); !b.empty() && total < kMaxDecodedBytes;
         b = data->next_block()) {
      volatile std::uint8_t sink = b.data[0] ^ b.data[b.length - 1];
      (void)sink;
      total += b.length;
    }
  } catch (const std::runtime_error&) {
    // The engine's exceptions.
  } catch (const std::invalid_argument&) {
    // The JBIG2 decoder's own, for codes that match nothing; it crosses the
    // engine by design. Other logic errors are findings.
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static mvk::library_scope library;
  static const bool setup = [] {
    mvk::pdf::RegisterJbig2DecodeFilter();
    render::RegisterJpxDecodeFilter();
    return mvk::set_memory_limits(16ull << 20, 4ull << 20, 64ull << 20, ~0ull);
  }();
  (void)setup;
  std::string_view rest(reinterpret_cast<const char*>(bytes), size);
  std::map<std::int32_t, std::string> objects;
  const std::string_view entries = Cut(rest);
  const std::string_view data = Cut(rest);
  objects[1] = store::testing::StreamObject(std::string(entries), std::string(data));
  if (!rest.empty()) {
    const std::string_view other_entries = Cut(rest);
    objects[2] = store::testing::StreamObject(std::string(other_entries), std::string(rest));
  }
  objects[3] = "<< /Type /Catalog >>";
  try {
    const std::unique_ptr<store::Store> store = store::testing::OpenStore(objects, 3);
    Decode(*store, 1, false);
    if (objects.count(2)) Decode(*store, 2, true);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
