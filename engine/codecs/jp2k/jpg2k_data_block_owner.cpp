/*
 * Decodes one row of tiles and assembles it into a single contiguous band of either interleaved
 * colour or opacity bytes. The constructor does all the work: it derives the band's rectangle from
 * the image geometry, decodes the tiles from left to right, sizes and fills the buffer after the
 * first one, and copies each tile in at its horizontal offset. A row past the last tile row leaves
 * the size at 0, which the stream takes as its end. The buffer stays locked until the destructor,
 * since data_ points straight into it.
 */
#include "engine/codecs/jp2k/jpg2k_data_block_owner.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/shared_leakproof_heap.h"

namespace morvane::pdf::render {

namespace {

struct ImageDataDeleter {
  void operator()(JP2KImageData* d) const { JP2KImageDataDestroy(d); }
};

// The one component that carries opacity, or -1 when none does; more than
// one is corrupt data.
std::int32_t OpacityComponent(JP2KImage* image) {
  // Channel types 1 and 2 both count as opacity. The search goes on after a match so that a second
  // one is noticed.
  std::int32_t found = -1;
  for (std::int32_t c = 0; c < JP2KImageGetNumComponents(image); ++c) {
    const std::int32_t type = JP2KImageGetChannelType(image, c);
    if (type != 1 && type != 2) continue;
    if (found >= 0) throw mvk::corrupt_data();
    found = c;
  }
  return found;
}

// Copies rows of `rowBytes` (clipped to both) from a plane into the band.
void CopyRows(std::uint8_t* band, std::uint64_t bandRowBytes, std::uint64_t bandRows,
              std::uint64_t offset, const std::uint8_t* source, std::uint64_t sourceRowBytes,
              std::uint64_t sourceRows, std::uint64_t rowBytes) {
  // This test must precede the subtraction below, which is unsigned and would wrap to a huge
  // length if the offset lay beyond the row.
  if (offset >= bandRowBytes) return;
  const std::uint64_t bytes = std::min({rowBytes, sourceRowBytes, bandRowBytes - offset});
  const std::uint64_t rows = std::min(bandRows, sourceRows);
  for (std::uint64_t y = 0; y < rows; ++y)
    std::copy_n(source + y * sourceRowBytes, bytes, band + y * bandRowBytes + offset);
}

// The value the decoder stretches a component's largest sample to. Palette
// indices narrower than a byte are delivered as they are (index 15 of a
// 4-bit index stays 15), so that the palette, or an Indexed colour space
// the PDF gives instead, looks them up; other samples fill 0 to 255.
std::int32_t SampleMaximum(JP2KImage* image) {
  if (!JP2KImageHasPalette(image) || JP2KImageGetNumComponents(image) != 1) return 255;
  const std::int32_t* depths = JP2KImageGetBitDepths(image);
  const std::int32_t depth = depths ? depths[0] : 8;
  // Depth 1 gives 1 and depth 4 gives 15; a depth of 8 or more, or below 1, gives 255.
  return depth >= 1 && depth < 8 ? (1 << depth) - 1 : 255;
}

}  // namespace

// Both products are checked before the limit is applied, since a wrapped product could look small
// enough. 100 x 64 pixels of 3 bytes need 19200.
std::uint64_t JPG2KBandSize(std::uint64_t width, std::uint64_t height,
                            std::uint64_t bytesPerPixel) {
  std::uint64_t area, size;
  if (__builtin_mul_overflow(width, height, &area) ||
      __builtin_mul_overflow(area, bytesPerPixel, &size) ||
      size > static_cast<std::uint64_t>(kJP2KMaxAllocation))
    throw std::bad_alloc();
  return size;
}

JPG2KDataBlockOwner::JPG2KDataBlockOwner(JP2KImage* image, std::int32_t reduction, bool colour,
                                         std::uint32_t row, const JPG2KStream& stream) {
  // The destructor does not run when a constructor throws, so everything from here on sits in a
  // try block whose handler gives the client count back.
  mvk::leakproof_add_client();
  try {
    const JP2KGeometry* g = JP2KImageGetGeometry(image);
    const std::int32_t levels = JP2KImageGetNumDecompLevels(image);
    const std::int32_t level = levels - reduction;
    // Returning here still leaves a complete object, with null data and size 0, whose destructor
    // runs as usual. A negative tile count is raised to 0 first, as the cast would turn it into a
    // huge one.
    if (row >= static_cast<std::uint32_t>(std::max(g->tilesDown, 0))) return;
    std::int32_t ix0, ix1, iy0, iy1, tx0, tx1, ty0, ty1;
    JP2KGeometryGetImageRect(g, level, levels, &ix0, &ix1, &iy0, &iy1);
    // Column 0 is enough for the height, because the tiles of one row share their vertical extent.
    JP2KGeometryGetTileRect(g, 0, static_cast<std::int32_t>(row), level, levels, &tx0, &tx1, &ty0,
                            &ty1);
    const std::int64_t width = ix1 - ix0, height = ty1 - ty0;
    if (width <= 0 || height <= 0) return;
    const std::int32_t components = JP2KImageGetNumComponents(image);
    const std::int32_t channels = components == 1 || JP2KImageHasPalette(image)
                                      ? components
                                      : JP2KImageGetNumColorChannels(image);
    // The search is skipped for colour, so an image with two opacity channels is rejected only
    // when its opacity is asked for.
    const std::int32_t opacity = colour ? -1 : OpacityComponent(image);
    std::uint64_t pixelBytes = 0, rowBytes = 0;
    // Tiles are numbered row by row: with 3 across, row 2 starts at tile 6.
    const std::int32_t first = static_cast<std::int32_t>(row) * g->tilesAcross;
    for (std::int32_t column = 0; column < g->tilesAcross; ++column) {
      std::unique_ptr<JP2KImageData, ImageDataDeleter> tile(JP2KImageDataCreate());
      const int rc =
          JP2KImageDecodeTile(image, first + column, level, 8, SampleMaximum(image), 0, tile.get());
      // Goes before the result code: an exception caught in a read callback tells the real cause,
      // while the code only says that decoding failed.
      stream.RethrowPending();
      if (rc) ThrowForJP2KError(rc);
      JP2KGeometryGetTileRect(g, column, static_cast<std::int32_t>(row), level, levels, &tx0, &tx1,
                              &ty0, &ty1);
      const std::uint64_t sampleBytes = std::max(1, tile->bytesPerSample);
      // The bytes per sample are known only once a tile is decoded, so the band is sized and
      // allocated on the first pass. Later tiles are placed with the same pixel size.
      if (column == 0) {
        pixelBytes = (colour ? static_cast<std::uint64_t>(std::max(channels, 0)) : 1) * sampleBytes;
        rowBytes = static_cast<std::uint64_t>(width) * pixelBytes;
        size_ = JPG2KBandSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                              pixelBytes);
        try {
          buffer_ = JP2KAllocHandle(static_cast<std::int64_t>(size_));
        } catch (const IJP2KException&) {
          throw std::bad_alloc();
        }
        data_ = static_cast<std::uint8_t*>(JP2KLockHandle(buffer_));
        // A band no opacity data reaches is opaque; colour starts black.
        JP2KMemset(data_, colour ? 0 : 255, static_cast<std::int64_t>(size_));
      }
      // Measured from the image's left edge, not from 0: with 3-byte pixels, an image starting at
      // 10 and a tile at 138, the offset is 384.
      const std::uint64_t offset = static_cast<std::uint64_t>(tx0 - ix0) * pixelBytes;
      const std::uint64_t tileBytes = static_cast<std::uint64_t>(tx1 - tx0) * pixelBytes;
      if (colour) {
        // A tile without samples is skipped and its part of the band keeps the fill value.
        if (!tile->handle) continue;
        const auto* samples = static_cast<const std::uint8_t*>(JP2KLockHandle(tile->handle));
        CopyRows(data_, rowBytes, static_cast<std::uint64_t>(height), offset, samples,
                 static_cast<std::uint64_t>(tile->width) * pixelBytes,
                 static_cast<std::uint64_t>(tile->height), tileBytes);
        JP2KUnlockHandle(tile->handle);
      } else if (opacity >= 0) {
        // Opacity is read from the tile's component rather than from the decoded colour data, so
        // it depends on the decode call above having run for this tile.
        const JP2KImageData* alpha = JP2KTileComponentGetImageData(
            JP2KImageGetTileComponent(image, first + column, opacity));
        // Samples of another width than the band's cannot be copied byte for byte, so such a tile
        // stays opaque.
        if (!alpha || !alpha->handle ||
            alpha->bytesPerSample != static_cast<std::int32_t>(pixelBytes))
          continue;
        const auto* samples = static_cast<const std::uint8_t*>(JP2KLockHandle(alpha->handle));
        CopyRows(data_, rowBytes, static_cast<std::uint64_t>(height), offset, samples,
                 static_cast<std::uint64_t>(alpha->width) * pixelBytes,
                 static_cast<std::uint64_t>(alpha->height), tileBytes);
        JP2KUnlockHandle(alpha->handle);
      }
    }
  } catch (...) {
    JP2KFreeHandle(buffer_);
    mvk::leakproof_remove_client();
    throw;
  }
}

// Undoes the constructor in reverse: the client count is given back only after the buffer is
// released.
JPG2KDataBlockOwner::~JPG2KDataBlockOwner() {
  JP2KUnlockHandle(buffer_);
  JP2KFreeHandle(buffer_);
  mvk::leakproof_remove_client();
}

}  // namespace morvane::pdf::render
