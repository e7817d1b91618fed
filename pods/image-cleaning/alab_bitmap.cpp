/*
 * Keeps the four-plane block of a Lab bitmap, fills it from RGBA pixels and routes the rows of its
 * threaded jobs. The plane pointers are offsets into mData, so a change of the buffer has to be
 * followed by SetPlanes. FromRGBA converts on several threads into a temporary block of four-byte
 * words, then spreads these over the planes on the calling thread. ThreadProc casts args by the
 * job's kind, so a request must pair each kind with its own argument struct.
 */
#include "pods/image-cleaning/alab_bitmap.h"

#include <cstring>

#include "pods/image-cleaning/lab_conversion.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {

CALABBitmap::CALABBitmap() = default;
CALABBitmap::~CALABBitmap() = default;

// For 3 × 2 pixels n is 6, so L starts at byte 6, a at 12 and b at 18. Without a valid buffer the
// pointers are null rather than stale.
void CALABBitmap::SetPlanes() {
  const std::size_t n = PlaneSize();
  mLPlane = IsValid() ? mData + n : nullptr;
  mAPlane = IsValid() ? mData + 2 * n : nullptr;
  mBPlane = IsValid() ? mData + 3 * n : nullptr;
}

std::int32_t CALABBitmap::Create(std::uint32_t width, std::uint32_t height) {
  Release();
  std::uint32_t size;
  std::int32_t status = kStatusNoMemory;
  // A size that BitmapBytes refuses keeps kStatusNoMemory. SetPlanes runs on failure too, and the
  // earlier image is already released by then.
  if (BitmapBytes(width, height, 4, &size))
    status = AllocateBuffer(width, height, kBitmapFourBytes, size);
  SetPlanes();
  mModified = 1;
  return status;
}

void CALABBitmap::Release() {
  CBaseBitmap::Release();
  SetPlanes();
}

std::int32_t CALABBitmap::CopyFrom(const CALABBitmap* source) {
  if (source == nullptr) return kStatusNoData;
  return CopyBytesFrom(*source);
}

std::int32_t CALABBitmap::ThreadProc(BitmapJob* job) {
  if (const std::int32_t status = CheckJob(job)) return status;
  if (job->args == nullptr) return Finish(job, kStatusInvalidArgument);
  switch (job->kind) {
    case kALabRgbToLab: {
      const auto& args = *static_cast<const RgbToLabJobArgs*>(job->args);
      // Widened before multiplying, so the product cannot wrap at 32 bits. Rows 10 to 19 at width
      // 100 give first = 1000 and count = 1000, that is bytes 4000 to 7999, apart from every other
      // job's range.
      const std::size_t first = std::size_t{job->firstRow} * args.width;
      const std::size_t count = std::size_t{job->endRow - job->firstRow} * args.width;
      ConvertRgbToLab(args.rgba + 4 * first, args.lab + 4 * first, count);
      return Finish(job, kStatusOk);
    }
    case kALabMedianLightness:
      return Finish(job, MedianLightnessRows(*static_cast<const MedianLightnessJobArgs*>(job->args),
                                             job->firstRow, job->endRow));
    case kALabSplitLightness:
    case kALabGrowLightness: {
      const auto& args = *static_cast<const HysteresisJobArgs*>(job->args);
      if (!HysteresisArgsFit(args, *this, job->endRow)) return Finish(job, kStatusNoData);
      if (job->kind == kALabSplitLightness)
        SplitHysteresisRows(args, job->firstRow, job->endRow);
      else
        GrowHysteresisRows(args, job->firstRow, job->endRow);
      return Finish(job, kStatusOk);
    }
    case kALabWhiten:
      return Finish(job, WhitenRows(*static_cast<const WhitenJobArgs*>(job->args), job->firstRow,
                                    job->endRow));
    case kALabPaperMap:
      return Finish(job, PaperMapRows(*static_cast<const PaperMapJobArgs*>(job->args),
                                      job->firstRow, job->endRow));
    case kALabWhiteLevel:
      // Gets the job's index and count instead of rows, as its bands follow whole tiles.
      return Finish(job, WhiteLevelTiles(*static_cast<const WhiteLevelJobArgs*>(job->args),
                                         job->index, job->count));
    default:
      return Finish(job, kStatusInvalidArgument);
  }
}

std::int32_t CALABBitmap::FromRGBA(const CRGBABitmap* source) {
  if (source == nullptr || !source->IsValid()) return kStatusInvalidArgument;
  const std::size_t n = source->PixelCount();
  // Taken before Create, so a failure here leaves the bitmap's earlier contents in place, while a
  // later one leaves it released.
  auto* words = static_cast<std::uint8_t*>(MemAlloc(4 * n));
  if (words == nullptr) return kStatusNoMemory;
  std::int32_t status = Create(source->mWidth, source->mHeight);
  if (status == kStatusOk) {
    // args and words belong to this call, so the jobs must be finished when RunThreaded returns.
    RgbToLabJobArgs args{source->mData, words, source->mWidth};
    BitmapJobRequest request{const_cast<CRGBABitmap*>(source), kALabRgbToLab, &args,
                             OnlineProcessorCount()};
    RunThreaded(request, &status);
  }
  if (status == kStatusOk) {
    for (std::size_t i = 0; i < n; ++i) {
      mData[i] = 0;
      mLPlane[i] = words[4 * i + 1];
      mAPlane[i] = words[4 * i + 2];
      mBPlane[i] = words[4 * i + 3];
    }
  } else {
    Release();
  }
  MemFree(words);
  return status;
}

}  // namespace Brightwash
