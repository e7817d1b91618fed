/*
 * Manages who owns a bitmap's pixel buffer. AllocateBuffer and TakeBuffer both end in AdoptBuffer,
 * which overwrites the fields without freeing, so the bitmap must be released beforehand.
 * CopyBytesFrom gets there through the derived class's Create.
 */
#include "pods/image-cleaning/base_bitmap.h"

#include <cstring>

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {

CBaseBitmap::~CBaseBitmap() { MemFree(mData); }

void CBaseBitmap::Release() {
  MemFree(mData);
  mData = nullptr;
  mWidth = 0;
  mHeight = 0;
  mDataSize = 0;
  mIsValid = 0;
}

std::int32_t CBaseBitmap::AllocateBuffer(std::uint32_t width, std::uint32_t height,
                                         std::int32_t type, std::uint32_t size) {
  auto* bytes = static_cast<std::uint8_t*>(MemAlloc(size));
  if (bytes == nullptr) return kStatusNoMemory;
  AdoptBuffer(bytes, width, height, type, size);
  return kStatusOk;
}

void CBaseBitmap::AdoptBuffer(std::uint8_t* bytes, std::uint32_t width, std::uint32_t height,
                              std::int32_t type, std::uint32_t size) {
  mData = bytes;
  mWidth = width;
  mHeight = height;
  mBitmapType = type;
  mDataSize = size;
  mIsValid = 1;
}

void CBaseBitmap::TakeBuffer(CBaseBitmap& other) {
  AdoptBuffer(other.mData, other.mWidth, other.mHeight, other.mBitmapType, other.mDataSize);
  mIsValid = other.mIsValid;
  // Cleared before Release, which would otherwise free the buffer this bitmap has just taken.
  other.mData = nullptr;
  other.Release();
}

std::int32_t CBaseBitmap::CopyBytesFrom(const CBaseBitmap& source) {
  if (!source.IsValid()) return kStatusNoData;
  // Has to come before Create, which releases the bitmap and would discard the very bytes to be
  // copied.
  if (&source == this) return kStatusOk;
  const std::int32_t status = Create(source.mWidth, source.mHeight);
  if (status != kStatusOk) return status;
  std::memcpy(mData, source.mData, mDataSize);
  return kStatusOk;
}

}  // namespace Brightwash
