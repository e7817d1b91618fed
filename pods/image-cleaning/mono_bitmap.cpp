/*
 * Allocates one-bit masks, combines them, and routes threaded jobs to the row workers. Create
 * fixes the size and mRowBytes, on which each later bit access depends; the whole-mask
 * combinations ignore rows and run over the mDataSize bytes, padding bits included. ThresholdFrom
 * creates its own mask, while OrWith and PasteAt need one that already exists. Failures come back
 * as status codes, except in PasteAt and Clear, which do nothing on an invalid mask.
 */
#include "pods/image-cleaning/mono_bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {

CMonoBitmap::CMonoBitmap() = default;
CMonoBitmap::~CMonoBitmap() = default;

std::int32_t CMonoBitmap::Create(std::uint32_t width, std::uint32_t height) {
  // Releasing first means that a refused size leaves an empty mask, not the previous one.
  Release();
  if (width == 0 || height == 0) return kStatusNoData;
  // The sum is taken in 64 bits because width + 7 would wrap near 2^32: UINT32_MAX would give 0
  // bytes a row. A width of 9 gives 16 / 8 = 2.
  const std::uint32_t row_bytes = static_cast<std::uint32_t>((std::uint64_t{width} + 7) / 8);
  std::uint32_t size;
  if (!RowsBytes(width, height, row_bytes, &size)) return kStatusNoMemory;
  const std::int32_t status = AllocateBuffer(width, height, kBitmapOneBit, size);
  if (status == kStatusOk) mRowBytes = row_bytes;
  return status;
}

void CMonoBitmap::Release() {
  CBaseBitmap::Release();
  mRowBytes = 0;
}

std::int32_t CMonoBitmap::ThreadProc(BitmapJob* job) {
  if (const std::int32_t status = CheckJob(job)) return status;
  if (job->args == nullptr) return Finish(job, kStatusInvalidArgument);
  switch (job->kind) {
    case kMonoSplit:
    case kMonoGrow: {
      // The arguments are copied because result is replaced by this mask; the struct behind
      // job->args stays as the caller filled it.
      HysteresisJobArgs args = *static_cast<const HysteresisJobArgs*>(job->args);
      args.result = this;
      // The workers index the masks by row and column, so sizes and the band's end are checked
      // before either one runs.
      if (!HysteresisArgsFit(args, *this, job->endRow)) return Finish(job, kStatusNoData);
      if (job->kind == kMonoSplit)
        SplitHysteresisRows(args, job->firstRow, job->endRow);
      else
        GrowHysteresisRows(args, job->firstRow, job->endRow);
      return Finish(job, kStatusOk);
    }
    case kMonoFilterComponents:
      return Finish(job, FilterComponents(*static_cast<const ComponentFilterArgs*>(job->args)));
    default:
      return Finish(job, kStatusInvalidArgument);
  }
}

bool HysteresisArgsFit(const HysteresisJobArgs& args, const CBaseBitmap& bitmap,
                       std::uint32_t end_row) {
  auto fits = [&](const CMonoBitmap* m) {
    return m != nullptr && m->IsValid() && m->mWidth == bitmap.mWidth &&
           m->mHeight == bitmap.mHeight;
  };
  // The plane is a bare pointer, so only null can be detected here; that it holds width × height
  // bytes is the caller's duty.
  return args.plane != nullptr && bitmap.IsValid() && fits(args.result) && fits(args.candidates) &&
         end_row <= bitmap.mHeight;
}

bool CMonoBitmap::GetBitClamped(std::int64_t row, std::int64_t column) const {
  // An empty mask would give an upper bound of −1, below the lower bound 0, for which std::clamp
  // is undefined. Hence the mask must be valid.
  row = std::clamp<std::int64_t>(row, 0, std::int64_t{mHeight} - 1);
  column = std::clamp<std::int64_t>(column, 0, std::int64_t{mWidth} - 1);
  return GetBit(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
}

bool CMonoBitmap::GetBitAtomic(std::uint32_t row, std::uint32_t column) const {
  // While bands run, the bytes they share must be reached through the atomic accessors only; a
  // plain SetBit on the same byte would be a data race. Column 10 is byte 1, mask 0x80 >> 2 =
  // 0x20.
  std::atomic_ref<std::uint8_t> byte(mData[std::size_t{row} * mRowBytes + (column >> 3)]);
  return (byte.load(std::memory_order_relaxed) & (0x80u >> (column & 7))) != 0;
}

void CMonoBitmap::SetBitAtomic(std::uint32_t row, std::uint32_t column, bool value) {
  std::atomic_ref<std::uint8_t> byte(mData[std::size_t{row} * mRowBytes + (column >> 3)]);
  const auto mask = static_cast<std::uint8_t>(0x80u >> (column & 7));
  if (value)
    byte.fetch_or(mask, std::memory_order_relaxed);
  else
    byte.fetch_and(static_cast<std::uint8_t>(~mask), std::memory_order_relaxed);
}

std::int32_t CMonoBitmap::CopyFrom(const CMonoBitmap* source, std::int32_t mode) {
  if (source == nullptr || !source->IsValid()) return kStatusNoData;
  if (mode == 0) return CopyBytesFrom(*source);
  if (source == this) return kStatusInvalidArgument;
  return RunMonoDilate(source, mode, this);
}

namespace mono_detail {

// Only byte counts are compared, not widths: a 9 × 2 and a 16 × 2 mask both hold 4 bytes and
// match.
bool SameBytes(const CMonoBitmap* a, const CMonoBitmap* b) {
  return a != nullptr && b != nullptr && a->IsValid() && b->IsValid() &&
         a->mDataSize == b->mDataSize;
}

}  // namespace mono_detail

std::int32_t CMonoBitmap::AndOf(const CMonoBitmap* mask, const CMonoBitmap* other) {
  if (!mono_detail::SameBytes(mask, other)) return kStatusNoData;
  // When this mask is the second operand, copying the first into it would destroy it. AND is
  // symmetric, so swapping makes this the first operand and the copy is skipped.
  if (other == this) std::swap(mask, other);
  if (mask != this) {
    const std::int32_t status = CopyFrom(mask);
    if (status != kStatusOk) return status;
  }
  for (std::uint32_t i = 0; i < mDataSize; ++i) mData[i] &= other->mData[i];
  return kStatusOk;
}

std::int32_t CMonoBitmap::OrWith(const CMonoBitmap* other) {
  if (!mono_detail::SameBytes(this, other)) return kStatusNoData;
  for (std::uint32_t i = 0; i < mDataSize; ++i) mData[i] |= other->mData[i];
  return kStatusOk;
}

void CMonoBitmap::Clear() {
  if (IsValid()) std::memset(mData, 0, mDataSize);
}

std::int32_t CMonoBitmap::ThresholdFrom(const CPlaneBitmap* plane, std::uint8_t t) {
  if (plane == nullptr || !plane->IsValid()) return kStatusNoData;
  const std::int32_t status = Create(plane->mWidth, plane->mHeight);
  if (status != kStatusOk) return status;
  // The loop only sets bits, so the mask has to start from all zeros. With t = 0 it stays empty,
  // since no byte is below 0.
  Clear();
  for (std::uint32_t row = 0; row < mHeight; ++row) {
    const std::uint8_t* in = plane->mData + std::size_t{row} * mWidth;
    std::uint8_t* out = mData + std::size_t{row} * mRowBytes;
    for (std::uint32_t column = 0; column < mWidth; ++column)
      if (in[column] < t) out[column >> 3] |= static_cast<std::uint8_t>(0x80u >> (column & 7));
  }
  return kStatusOk;
}

void CMonoBitmap::PasteAt(std::int64_t row, std::int64_t column, const CMonoBitmap* patch) {
  if (patch == nullptr || !patch->IsValid() || !IsValid()) return;
  // The bounds are in patch coordinates. A 3 × 2 patch (width × height) at (−1, −2) on a 4 × 3
  // mask gives rows 1 to 2 and columns 2 to 3, ends excluded, so just patch pixel (1, 2) lands, on
  // (0, 0). A patch wholly outside gives an end at or below its start and the loops do not run.
  const std::int64_t first_row = std::max<std::int64_t>(0, -row);
  const std::int64_t end_row = std::min<std::int64_t>(patch->mHeight, std::int64_t{mHeight} - row);
  const std::int64_t first_column = std::max<std::int64_t>(0, -column);
  const std::int64_t end_column =
      std::min<std::int64_t>(patch->mWidth, std::int64_t{mWidth} - column);
  for (std::int64_t r = first_row; r < end_row; ++r)
    for (std::int64_t c = first_column; c < end_column; ++c)
      if (patch->GetBit(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)))
        SetBit(static_cast<std::uint32_t>(row + r), static_cast<std::uint32_t>(column + c), true);
}

}  // namespace Brightwash
