// The DCTDecode filter's stream: the JPEG decoder with its image interface,
// through which the image drawing code asks for downscaled decoding before
// the first scanline is read.
#pragma once

#include "engine/foundation/data_io/image_stream.h"
#include "engine/foundation/data_io/jpg_data_block_stream.h"

namespace morvane::pdf::render {

class JPGStream;

// The image interface of a JPGStream: fixed answers for JPEG (8-bit samples,
// no alpha, no colour space of its own), scaling forwarded to the stream.
class JPGImageStream : public ImageStream {
 public:
  explicit JPGImageStream(JPGStream& stream) : stream_(stream) {}

  int StartDecode(int scale, std::int32_t* width, std::int32_t* height) override;
  bool DefinesBitsPerComponent() override { return false; }
  bool CanDecodeAlpha() override { return false; }
  void SelectColorChannels(bool) override {}
  bool ColorChannelsSelected() override { return true; }
  int BitsPerComponent() override { return 8; }
  int ComponentBits(int) override { return 8; }
  std::optional<ImageColorSpace> GetColorSpace() override { return std::nullopt; }
  bool HasAlpha() override { return false; }
  bool GetDecodeWarning(int&, int&, int&) override { return false; }

 private:
  JPGStream& stream_;
};

class JPGStream : public data_io::JPGDataBlockStream {
 public:
  explicit JPGStream(mvk::owned_data_block_stream source)
      : JPGDataBlockStream(std::move(source)), image_(*this) {}

  ImageStream& image() { return image_; }

 private:
  JPGImageStream image_;
};

inline int JPGImageStream::StartDecode(int scale, std::int32_t* width, std::int32_t* height) {
  return stream_.StartDecode(scale, width, height);
}

}  // namespace morvane::pdf::render
