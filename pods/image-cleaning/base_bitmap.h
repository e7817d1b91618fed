// CBaseBitmap: the pixel container every bitmap kind of the library derives
// from. One dense buffer from MemAlloc, rows top to bottom without padding;
// the kinds (rgba_bitmap.h, alab_bitmap.h, plane_bitmap.h, mono_bitmap.h)
// say how many bytes a pixel takes and what they mean.
#pragma once

#include <cstdint>

namespace Brightwash {

// mBitmapType values.
inline constexpr std::int32_t kBitmapOneBit = 1;
inline constexpr std::int32_t kBitmapOneByte = 2;
inline constexpr std::int32_t kBitmapFourBytes = 3;

class CBaseBitmap {
 public:
  CBaseBitmap() = default;
  // Frees mData.
  virtual ~CBaseBitmap();
  CBaseBitmap(const CBaseBitmap&) = delete;
  CBaseBitmap& operator=(const CBaseBitmap&) = delete;

  // Releases the bitmap, then allocates a buffer for width × height pixels
  // (contents undefined). 0, or 1 with the bitmap left released when the
  // size is beyond the limits of memory.h or memory cannot be had.
  virtual std::int32_t Create(std::uint32_t width, std::uint32_t height) = 0;
  // Frees mData; data, width, height, size and validity become zero.
  virtual void Release();

  bool IsValid() const { return mIsValid != 0; }
  // The size as the kernels see it: 0 × 0 unless valid.
  std::uint32_t ValidWidth() const { return mIsValid ? mWidth : 0; }
  std::uint32_t ValidHeight() const { return mIsValid ? mHeight : 0; }
  std::uint64_t PixelCount() const { return std::uint64_t{ValidWidth()} * ValidHeight(); }

  std::uint8_t* mData = nullptr;  // owned; null when empty
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  std::uint32_t mDataSize = 0;  // bytes in mData
  std::int32_t mBitmapType = 0;
  std::uint16_t mIsValid = 0;

 protected:
  // Takes a new buffer of size bytes (already checked against the limits)
  // for a released bitmap. 0, or 1 leaving it released.
  std::int32_t AllocateBuffer(std::uint32_t width, std::uint32_t height, std::int32_t type,
                              std::uint32_t size);
  // Takes the caller's buffer of size bytes as this released bitmap's own.
  void AdoptBuffer(std::uint8_t* bytes, std::uint32_t width, std::uint32_t height,
                   std::int32_t type, std::uint32_t size);
  // Takes other's buffer and size (this must be released); other is left
  // released.
  void TakeBuffer(CBaseBitmap& other);
  // Create at the source's size and copy its bytes; 3 for an invalid source.
  std::int32_t CopyBytesFrom(const CBaseBitmap& source);
};

}  // namespace Brightwash
