// Sample buffers and what is done to them after the inverse wavelet
// transform: the inverse component transform of the first three components,
// conversion to the requested sample width and value range, upsampling of
// subsampled components, the optional YCbCr to RGB conversion, and the
// interleaving of colour channels into the caller's buffer.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"

struct JP2KBlockArena;

enum JP2KSampleType : std::int32_t { kJP2KSampleInteger = 0, kJP2KSampleFloat = 1 };

struct JP2KImageData {
  JP2KHandle handle = nullptr;
  std::int32_t width = 0, height = 0;
  std::int32_t bytesPerSample = 0;
  std::int32_t sampleType = kJP2KSampleInteger;
  std::uint8_t external = 0;  // the memory belongs to someone else
  JP2KBlockArena* arena = nullptr;
};

// With no handle, a zero-filled one of width x height x bytes is allocated;
// a size that does not fit throws code 8.
void JP2KImageDataSetUp(JP2KImageData* d, std::int32_t width, std::int32_t height,
                        std::int32_t bytesPerSample, std::int32_t sampleType,
                        JP2KHandle handle = nullptr);
// Unlocks and frees the memory unless it is external.
void JP2KImageDataRelease(JP2KImageData* d);
void* JP2KImageDataLock(JP2KImageData* d);
void JP2KImageDataUnlock(JP2KImageData* d);

// width x height x bytes, with every product checked; throws code 8 beyond
// what one allocation may hold.
std::int64_t JP2KCheckedPlaneSize(std::int64_t width, std::int64_t height, std::int64_t bytes);

// Level shift of samples of precision P (centred on zero) and conversion to
// `bits` per sample over [vmin, vmax]. 0, 8 or 15.
int JP2KImageDataConvert(JP2KImageData* d, std::int32_t precision, std::int32_t bits,
                         std::int32_t vmax, std::int32_t vmin, bool keep);
// Bilinear upsampling by factors X and Y to width x height; an empty source
// gives a plane of 128s.
int JP2KImageDataUpsample(JP2KImageData* d, std::int32_t width, std::int32_t height,
                          std::int32_t factorX, std::int32_t factorY);
// Upsampling by repeating each sample over its X x Y block (the last column
// and row held beyond the source), for chroma planes converted to RGB: as
// other decoders widen them, so that a sub-sampled YCC image decodes to
// their colours. Samples of any width and type; an empty source gives 128s.
int JP2KImageDataReplicate(JP2KImageData* d, std::int32_t width, std::int32_t height,
                           std::int32_t factorX, std::int32_t factorY);
// The same bilinear upsampling of 8-bit samples one output row at a time, in
// integers, exact, with the rounding half up. Each source row is
// interpolated across once, into one of two rows (X times the value), which
// the output rows between them then share; rows are asked for top down. A
// null or empty source, or a factor below 1, gives rows of 128s.
class JP2KByteRowUpsampler {
 public:
  JP2KByteRowUpsampler(const std::uint8_t* source, std::int32_t sourceWidth,
                       std::int32_t sourceHeight, std::int32_t width, std::int32_t factorX,
                       std::int32_t factorY);
  // Writes the width samples of output row y.
  void Row(std::int64_t y, std::uint8_t* out);

 private:
  void Across(std::int64_t j, std::int32_t* h) const;

  const std::uint8_t* source_;
  std::int32_t sw_, sh_, width_, X_, Y_;
  int shift_ = 0;
  std::uint64_t reciprocal_ = 0;
  float inverse_ = 0;  // 1 / (2 XY) when floats divide exactly
  JP2KVector<std::int32_t> column_, weight_, across_;
  std::int32_t* upper_ = nullptr;
  std::int32_t* lower_ = nullptr;
  std::int64_t upperRow_ = -1, lowerRow_ = -1;
};

// In place over three planes of 8-bit (or 16-bit) samples; 15 for a missing plane.
int JP2KYCbCrToRGB8(std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr, std::int32_t width,
                    std::int32_t height);
int JP2KYCbCrToRGB16(std::uint16_t* y, std::uint16_t* cb, std::uint16_t* cr, std::int32_t width,
                     std::int32_t height);
// Interleaves n channels of their own bit counts into a new handle; 0, 8 or 15.
int JP2KInterleave(const void* const* channels, std::int32_t n, const std::int32_t* bits,
                   std::int32_t width, std::int32_t height, JP2KHandle* out);

// Interleaves n planes of 8-bit samples into a new handle of width x height
// pixels, upsampling on the way each plane whose factors are not both 1 (as
// JP2KImageDataUpsample would, without a full-size plane in between); a
// plane without samples stands for 128s. 0, 8 or 15.
int JP2KUpsampleInterleave8(const JP2KImageData* const* planes, std::int32_t n,
                            const std::int32_t* factorX, const std::int32_t* factorY,
                            std::int32_t width, std::int32_t height, JP2KHandle* out);

// Round half away from zero.
inline std::int64_t JP2KRound(double v) {
  return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}
