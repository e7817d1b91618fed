#include "engine/codecs/jbig2/jbig2_data_block_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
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

// Owns a decoded page, detached from the leak-proof heap's tracking so that
// it outlives the last codec client.
class page_bitmap_owner : public mvk::data_block_owner {
 public:
  explicit page_bitmap_owner(std::uint8_t* bitmap) : bitmap_(bitmap) {
    mvk::leakproof_untrack(bitmap_);
  }
  ~page_bitmap_owner() override { mvk::leakproof_free(bitmap_); }
  const std::uint8_t* data() const { return bitmap_; }

 private:
  std::uint8_t* bitmap_;
};

class jbig2_data_block_stream : public mvk::data_block_stream {
 public:
  jbig2_data_block_stream(mvk::owned_data_block_stream source, mvk::owned_data_block_stream globals)
      : source_(std::move(source)), globals_stream_(std::move(globals)) {
    mvk::leakproof_add_client();
  }
  ~jbig2_data_block_stream() override {
    bitmap_.reset();
    mvk::leakproof_remove_client();
  }

  mvk::data_block next_block() override {
    if (done_) return {};
    if (!bitmap_) Decode();
    done_ = true;
    const std::uint64_t size = static_cast<std::uint64_t>((width_ + 7) / 8) * height_;
    return {bitmap_->data(), size, bitmap_};
  }
  void rewind() override { done_ = false; }
  bool at_end() override { return done_; }

 private:
  void Decode() {
    if (globals_stream_) globals_ = ReadAll(*globals_stream_);
    stream_ = ReadAll(*source_);
    jbig2::JBIG2Segment** segments = nullptr;
    std::uint32_t count = 0;
    std::uint8_t* bitmap = nullptr;
    std::int32_t width = 0, height = 0;
    const int result =
        JBIG2DecodePage(globals_.data(), globals_.size(), stream_.data(), stream_.size(), 0,
                        &segments, &count, &bitmap, &width, &height);
    // A failed page writes nothing: there is no bitmap to deliver.
    if (result != 0) throw mvk::corrupt_data();
    JBIG2FreeSegments(segments, count);
    bitmap_ = std::make_shared<page_bitmap_owner>(bitmap);
    width_ = width;
    height_ = height;
  }

  mvk::owned_data_block_stream source_;
  mvk::owned_data_block_stream globals_stream_;
  std::vector<std::uint8_t> globals_;
  std::vector<std::uint8_t> stream_;
  bool done_ = false;
  std::shared_ptr<page_bitmap_owner> bitmap_;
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
