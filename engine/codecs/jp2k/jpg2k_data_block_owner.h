// One band of a JPX image: the samples of one row of tiles at the stream's
// reduction, decoded when the band is made. The band buffer comes from the
// JPEG 2000 library's client memory, and the owner is a client of the shared
// leak-proof heap for its lifetime, so a band handed out stays valid after its
// stream is gone.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/foundation/data_io/data_block.h"

struct JP2KImage;

namespace morvane::pdf::render {

// width x height x bytes per pixel, with every product checked;
// std::bad_alloc beyond what one band may hold.
std::uint64_t JPG2KBandSize(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel);

class JPG2KDataBlockOwner : public mvk::data_block_owner {
 public:
  // Decodes tile row `row` at `reduction` (resolution levels dropped): its
  // colour channels, or with colour clear its opacity channel (opaque where
  // the image has none). Codec failures throw the engine's exceptions.
  JPG2KDataBlockOwner(JP2KImage* image, std::int32_t reduction, bool colour, std::uint32_t row,
                      const class JPG2KStream& stream);
  ~JPG2KDataBlockOwner() override;

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  JP2KHandle buffer_ = nullptr;
};

}  // namespace morvane::pdf::render
