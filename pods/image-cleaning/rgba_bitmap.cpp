/*
 * Moves pixels between caller layouts, Lab planes and the interleaved R, G, B, A buffer, and
 * derives a luma plane from that buffer on demand. Create, CreateWithBuffer and Release discard
 * the luma plane along with the pixels, while ImportBytes keeps the buffer and only marks the
 * plane stale through PixelsChanged. GetYBitmap then rebuilds it on the next request. Code that
 * writes mData directly has to call PixelsChanged itself if a luma plane may already be cached.
 */
#include "pods/image-cleaning/rgba_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/lab_conversion.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/pipeline_tables.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {

CRGBABitmap::CRGBABitmap() = default;
CRGBABitmap::~CRGBABitmap() = default;

std::int32_t CRGBABitmap::Create(std::uint32_t width, std::uint32_t height) {
  Release();
  std::uint32_t size;
  if (!BitmapBytes(width, height, 4, &size)) return kStatusNoMemory;
  return AllocateBuffer(width, height, kBitmapFourBytes, size);
}

void CRGBABitmap::Release() {
  CBaseBitmap::Release();
  mYBitmap.reset();
  mYDirty = 1;
}

std::int32_t CRGBABitmap::CreateWithBuffer(std::uint32_t width, std::uint32_t height,
                                           std::uint8_t* bytes) {
  // The old pixels go before the arguments are checked, so a refused call leaves this bitmap
  // empty. Ownership of bytes passes only at AdoptBuffer.
  Release();
  std::uint32_t size;
  if (bytes == nullptr || !BitmapBytes(width, height, 4, &size)) return kStatusNoMemory;
  AdoptBuffer(bytes, width, height, kBitmapFourBytes, size);
  return kStatusOk;
}

std::int32_t CRGBABitmap::CopyFrom(const CRGBABitmap* source) {
  if (source == nullptr) return kStatusNoData;
  return CopyBytesFrom(*source);
}

std::int32_t CRGBABitmap::ThreadProc(BitmapJob* job) {
  if (const std::int32_t status = CheckJob(job)) return status;
  if (job->kind != kRgbaLabToRgb || job->args == nullptr)
    return Finish(job, kStatusInvalidArgument);
  const auto& args = *static_cast<const LabToRgbJobArgs*>(job->args);
  // Rows run from firstRow up to but not including endRow. With width 10 and rows 3 to 5, first is
  // 30 and count 20, so the job starts at byte 120 of both buffers. Jobs with separate row ranges
  // therefore write separate bytes.
  const std::size_t first = std::size_t{job->firstRow} * args.width;
  const std::size_t count = std::size_t{job->endRow - job->firstRow} * args.width;
  ConvertLabToRgb(args.lab + 4 * first, args.rgba + 4 * first, count);
  return Finish(job, kStatusOk);
}

void CRGBABitmap::ImportBytes(const std::uint8_t* bytes, std::uint64_t length,
                              std::int32_t format) {
  if (!IsValid() || bytes == nullptr) return;
  std::uint8_t* out = mData;
  switch (format) {
    case kCameraImageRGB: {
      // mDataSize / 4 * 3 is the size of a full RGB image for this bitmap, and the last division
      // drops a partial pixel: 9 bytes into a 2 × 2 bitmap give min(9, 12) / 3 = 3 pixels. Pixels
      // beyond these keep their old values.
      const std::uint64_t pixels = std::min<std::uint64_t>(length, mDataSize / 4 * 3) / 3;
      for (std::uint64_t i = 0; i < pixels; ++i, bytes += 3, out += 4) {
        out[0] = bytes[0];
        out[1] = bytes[1];
        out[2] = bytes[2];
        out[3] = 255;
      }
      break;
    }
    case kCameraImageARGB: {
      const std::uint64_t pixels = std::min<std::uint64_t>(length, mDataSize) / 4;
      for (std::uint64_t i = 0; i < pixels; ++i, bytes += 4, out += 4) {
        out[0] = bytes[1];
        out[1] = bytes[2];
        out[2] = bytes[3];
        out[3] = bytes[0];
      }
      break;
    }
    case kCameraImageRGBA:
      std::memcpy(out, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(length, mDataSize)));
      break;
    default:
      // Returns rather than breaks, so an unknown format leaves the luma cache valid along with
      // the untouched pixels.
      return;
  }
  PixelsChanged();
}

void CRGBABitmap::ExportBytes(std::uint8_t* bytes, std::uint64_t length,
                              std::int32_t format) const {
  if (!IsValid() || bytes == nullptr) return;
  const std::uint8_t* in = mData;
  switch (format) {
    case kCameraImageRGB: {
      // Counts whole pixels that fit on both sides; any bytes of the caller's buffer past them are
      // left as they were.
      const std::uint64_t pixels = std::min<std::uint64_t>(length / 3, mDataSize / 4);
      for (std::uint64_t i = 0; i < pixels; ++i, bytes += 3, in += 4) {
        bytes[0] = in[0];
        bytes[1] = in[1];
        bytes[2] = in[2];
      }
      break;
    }
    case kCameraImageARGB: {
      const std::uint64_t pixels = std::min<std::uint64_t>(length, mDataSize) / 4;
      for (std::uint64_t i = 0; i < pixels; ++i, bytes += 4, in += 4) {
        bytes[0] = 255;
        bytes[1] = in[0];
        bytes[2] = in[1];
        bytes[3] = in[2];
      }
      break;
    }
    case kCameraImageRGBA:
      std::memcpy(bytes, in, static_cast<std::size_t>(std::min<std::uint64_t>(length, mDataSize)));
      break;
    default:
      break;
  }
}

std::int32_t CRGBABitmap::FromALAB(const CALABBitmap* source) {
  if (source == nullptr || !source->IsValid()) return kStatusInvalidArgument;
  const std::size_t n = source->PlaneSize();
  // ConvertLabToRgb reads interleaved words, so the four planes are first packed as A, L, a, b.
  // Allocating before Create means that a failure here leaves the current pixels in place.
  auto* words = static_cast<std::uint8_t*>(MemAlloc(4 * n));
  if (words == nullptr) return kStatusNoMemory;
  for (std::size_t i = 0; i < n; ++i) {
    words[4 * i] = source->mData[i];
    words[4 * i + 1] = source->mLPlane[i];
    words[4 * i + 2] = source->mAPlane[i];
    words[4 * i + 3] = source->mBPlane[i];
  }
  const std::int32_t status = Create(source->mWidth, source->mHeight);
  // No PixelsChanged is needed, since Create has already dropped the luma cache through Release.
  if (status == kStatusOk) ConvertLabToRgb(words, mData, n);
  MemFree(words);
  return status;
}

// The returned plane belongs to this bitmap: it lasts until the next rebuild or Release, so
// callers must not delete it or hold it across either.
CYBitmap* CRGBABitmap::GetYBitmap() {
  if (mYDirty == 0 && mYBitmap != nullptr) return mYBitmap.get();
  mYBitmap.reset();
  if (!IsValid()) return nullptr;
  mYBitmap.reset(new (std::nothrow) CYBitmap);
  if (mYBitmap == nullptr) return nullptr;
  if (mYBitmap->Create(mWidth, mHeight) != kStatusOk ||
      RunRGBAToY(this, YRIntArray.data(), YGIntArray.data(), YBIntArray.data(), mYBitmap.get()) !=
          kStatusOk)
    return nullptr;  // the empty cache object stays
  // Cleared only once the plane is filled. After a failed build the cache object may be non-null,
  // and the flag still being set is what keeps it from being returned as finished.
  mYDirty = 0;
  return mYBitmap.get();
}

}  // namespace Brightwash
