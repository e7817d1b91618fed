#include "engine/codecs/jbig2/jbig2_data_block_stream.h"

#include <cstdint>
#include <vector>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/shared_leakproof_heap.h"
#include "engine/foundation/data_io/filter_chain.h"

namespace mvk::pdf {

namespace {

std::vector<std::uint8_t> ReadAll(mvk::data_block_stream& stream) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const mvk::data_block block = stream.next_block();
    if (block.empty()) return bytes;
    bytes.insert(bytes.end(), block.data, block.data + block.length);
  }
}

// Collects the page stream and its globals at construction, decodes the
// page at each read after construction or rewind, and delivers a copy of the
// page bitmap: the bitmap itself is replaced by the next decode.
class jbig2_data_block_stream : public mvk::data_block_stream {
 public:
  jbig2_data_block_stream(mvk::owned_data_block_stream source,
                          mvk::owned_data_block_stream globals) {
    mvk::leakproof_add_client();
    try {
      if (globals) globals_ = ReadAll(*globals);
      globals.reset();
      stream_ = ReadAll(*source);
    } catch (...) {
      mvk::leakproof_remove_client();
      throw;
    }
  }
  ~jbig2_data_block_stream() override {
    mvk::leakproof_free(bitmap_);
    mvk::leakproof_remove_client();
  }

  mvk::data_block next_block() override {
    if (done_) return {};
    Decode();
    done_ = true;
    // One bit per pixel, each row padded to a whole byte.
    const std::uint64_t size = mvk::checked_size_multiply(
        (static_cast<std::uint64_t>(width_) + 7) / 8, static_cast<std::uint64_t>(height_));
    return mvk::make_data_block_copy(bitmap_, size);
  }
  void rewind() override { done_ = false; }
  bool at_end() override { return done_; }

 private:
  void Decode() {
    // The decoder takes 32-bit lengths.
    mvk::checked_size_to_int(globals_.size());
    mvk::checked_size_to_int(stream_.size());
    jbig2::JBIG2Segment** segments = nullptr;
    std::uint32_t count = 0;
    std::uint8_t* bitmap = nullptr;
    std::int32_t width = 0, height = 0;
    // The decoder gives back everything it took, its reference on the
    // standard Huffman tables included, whatever way it leaves.
    const int result =
        JBIG2DecodePage(globals_.data(), globals_.size(), stream_.data(), stream_.size(), 0,
                        &segments, &count, &bitmap, &width, &height);
    // A failed page writes nothing: there is no bitmap to deliver.
    if (result != 0) throw mvk::corrupt_data();
    JBIG2FreeSegments(segments, count);
    // The page outlives the last codec client that may still be using the heap.
    mvk::leakproof_untrack(bitmap);
    mvk::leakproof_free(bitmap_);
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
  }

  std::vector<std::uint8_t> globals_;
  std::vector<std::uint8_t> stream_;
  bool done_ = false;
  std::uint8_t* bitmap_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

}  // namespace

mvk::owned_data_block_stream MakeJbig2DecodeStream(
    mvk::owned_data_block_stream source, const morvane::data_io::DecodeParameters* parameters, bool,
    morvane::pdf::render::ImageStream**) {
  mvk::owned_data_block_stream globals;
  if (parameters) globals = parameters->OpenStream("JBIG2Globals");
  return mvk::make_engine_unique<jbig2_data_block_stream>(std::move(source), std::move(globals));
}

void RegisterJbig2DecodeFilter() {
  morvane::data_io::SetImageCodecFactory("JBIG2Decode", &MakeJbig2DecodeStream);
}

}  // namespace mvk::pdf
