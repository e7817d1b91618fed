/*
 * Adapts bitmap objects to the pixel kernels. A Run function validates its arguments, creates the
 * output where that is its job, describes the pixels as PipelineBuffer records through the
 * wrapper_detail helpers, calls a kernel and folds the result into a status. The records point
 * into the bitmaps' memory and own nothing, so a record for an output has to be built after that
 * output's Create. Where a PlanesChanged or PixelsChanged call follows a kernel, it runs whether
 * or not the kernel succeeded.
 */
#include "pods/image-cleaning/pipeline_wrappers.h"

#include <algorithm>
#include <cstring>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/pipelines.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace wrapper_detail {

// A size as a kernel extent; beyond 2^31 − 1 it fails the kernel's checks
// instead of wrapping.
std::int32_t Extent(std::uint64_t n) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(n, INT32_MAX));
}

// Every nonzero kernel result becomes the same status; which check failed is told only by the
// message passed to the pipeline error handler.
std::int32_t FromKernel(std::int32_t result) { return result == 0 ? kStatusOk : kStatusFailed; }

// The host of a buffer: never null, for a null host would make the kernel
// answer a bounds query instead of computing. A bitmap without pixels is a
// 0 × 0 buffer over this byte, and a kernel that must read it fails.
std::uint8_t* Host(const std::uint8_t* bytes) {
  // The byte is static so that a record may keep pointing at it after this call. The const_cast is
  // needed because a record has one writable host pointer for inputs and outputs alike; a pointer
  // that came from const pixels must therefore go to a kernel as an input.
  static std::uint8_t no_pixels = 0;
  return bytes != nullptr ? const_cast<std::uint8_t*>(bytes) : &no_pixels;
}

// PlaneBuffer uses the width as the row stride too, so the rows are taken to lie back to back with
// no padding.
PipelineBuffer Plane(const CPlaneBitmap& b) {
  return PlaneBuffer(Host(b.IsValid() ? b.mData : nullptr), Extent(b.ValidWidth()),
                     Extent(b.ValidHeight()));
}

// Plane i (1 = L, 2 = a, 3 = b) of a four-plane bitmap.
PipelineBuffer LabPlane(const CALABBitmap& b, int i) {
  // The planes follow one another in mData: with a PlaneSize of 5000, plane 2 begins at byte
  // 10000.
  return PlaneBuffer(Host(b.IsValid() ? b.mData + i * b.PlaneSize() : nullptr),
                     Extent(b.ValidWidth()), Extent(b.ValidHeight()));
}

// The horizontal extent counts bytes, not pixels, as the dilation kernel packs eight pixels in a
// byte. That kernel never learns the pixel width, so it handles all the bits of a row's last byte
// alike.
PipelineBuffer Mono(const CMonoBitmap& b) {
  return PlaneBuffer(Host(b.IsValid() ? b.mData : nullptr), Extent(b.IsValid() ? b.mRowBytes : 0),
                     Extent(b.ValidHeight()));
}

PipelineBuffer Interleaved(const CRGBABitmap& b) {
  return InterleavedBuffer(Host(b.IsValid() ? b.mData : nullptr), Extent(b.ValidWidth()),
                           Extent(b.ValidHeight()));
}

PipelineBuffer Table256(const std::uint8_t* table) {
  return RunBuffer(Host(table), table != nullptr ? 256 : 0);
}

// Plane A of a four-plane result, which the Lab kernels do not write.
void ClearAlpha(CALABBitmap& b) {
  if (b.IsValid()) std::memset(b.mData, 0, b.PlaneSize());
}

}  // namespace wrapper_detail

using wrapper_detail::Extent;
using wrapper_detail::FromKernel;
using wrapper_detail::Host;

std::int32_t RunInvertedDifference(const CALABBitmap* a, CALABBitmap* b) {
  // An empty B is refused here, which lets the code below use b->mData directly without Host.
  if (a == nullptr || b == nullptr || b->PlaneSize() == 0) return kStatusInvalidArgument;
  // L, a and b are contiguous, so one run that starts after plane A and spans three planes covers
  // them all. The factor 3 is applied in 64 bits, before Extent saturates the product.
  PipelineBuffer in1 = RunBuffer(Host(a->IsValid() ? a->mData + a->PlaneSize() : nullptr),
                                 Extent(3 * std::uint64_t{a->PlaneSize()}));
  PipelineBuffer in2 =
      RunBuffer(b->mData + b->PlaneSize(), Extent(3 * std::uint64_t{b->PlaneSize()}));
  // The output record is a copy of B's, so both name the same bytes. This works in place because
  // the kernel computes element i from element i of its inputs and nothing else.
  PipelineBuffer out = in2;
  const std::int32_t status = FromKernel(PipelineInvertedDifference(&in1, &in2, &out));
  b->PlanesChanged();
  return status;
}

std::int32_t RunMonoDilate(const CMonoBitmap* source, std::int32_t radius, CMonoBitmap* dest) {
  // The output is created before the source is read, so one bitmap cannot play both parts. The
  // cast compares plain addresses.
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest)
    return kStatusInvalidArgument;
  const std::int32_t status = dest->Create(source->ValidWidth(), source->ValidHeight());
  if (status != kStatusOk) return status;
  PipelineBuffer in = wrapper_detail::Mono(*source);
  PipelineBuffer out = wrapper_detail::Mono(*dest);
  return FromKernel(PipelineMonoDilate(&in, radius, &out));
}

std::int32_t RunBoxDownscaleLab(const CALABBitmap* source, std::int32_t k, CALABBitmap* dest) {
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest || k < 1)
    return kStatusInvalidArgument;
  // Rounds up twice: for n = 1000 and k = 3 there are 1002 / 3 = 334 blocks, which become 341 / 8
  // = 42 groups of 8, hence 336. The blocks added beyond the source are filled by the kernel's
  // mirroring. The sum is formed in 64 bits so that a large n cannot wrap.
  const auto rounded = [k](std::uint32_t n) {
    const std::uint64_t blocks = (std::uint64_t{n} + k - 1) / k;
    return (blocks + 7) / 8 * 8;
  };
  const std::uint64_t width = rounded(source->ValidWidth());
  const std::uint64_t height = rounded(source->ValidHeight());
  // Both sizes are multiples of 8 by now, so this means 96 or less. A 300 pixel side with k = 3
  // gives 100 blocks, rounds to 104 and is still reduced.
  if (width < 104 || height < 104) return dest->CopyFrom(source);
  std::int32_t status =
      dest->Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (status != kStatusOk) return status;
  wrapper_detail::ClearAlpha(*dest);
  // A failing plane marks the status but does not end the loop, so the other planes are still
  // attempted. A factor above the kernel's limit of 4096 shows up here as kStatusFailed.
  for (int plane = 1; plane <= 3; ++plane) {
    PipelineBuffer in = wrapper_detail::LabPlane(*source, plane);
    PipelineBuffer out = wrapper_detail::LabPlane(*dest, plane);
    if (PipelineBoxDownscale(&in, k, &out) != 0) status = kStatusFailed;
  }
  dest->PlanesChanged();
  return status;
}

std::int32_t RunInvertedSobel(const CPlaneBitmap* source, CPlaneBitmap* dest) {
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest)
    return kStatusInvalidArgument;
  const std::int32_t status = dest->Create(source->ValidWidth(), source->ValidHeight());
  if (status != kStatusOk) return status;
  PipelineBuffer in = wrapper_detail::Plane(*source);
  PipelineBuffer out = wrapper_detail::Plane(*dest);
  return FromKernel(PipelineInvertedSobel(&in, &out));
}

std::int32_t RunRGBAToY(const CRGBABitmap* source, const std::uint8_t* yr, const std::uint8_t* yg,
                        const std::uint8_t* yb, CPlaneBitmap* dest) {
  // The output keeps the size its caller gave it. It may be smaller than the source, in which case
  // the top left part is converted, but a larger one makes the kernel fail.
  if (source == nullptr || dest == nullptr) return kStatusInvalidArgument;
  PipelineBuffer in = wrapper_detail::Interleaved(*source);
  PipelineBuffer r = wrapper_detail::Table256(yr);
  PipelineBuffer g = wrapper_detail::Table256(yg);
  PipelineBuffer b = wrapper_detail::Table256(yb);
  PipelineBuffer out = wrapper_detail::Plane(*dest);
  return FromKernel(PipelineRGBAToY(&in, &r, &g, &b, &out));
}

std::int32_t RunHistogram(const std::uint8_t* const* bytes, std::uint64_t count,
                          std::uint64_t histogram[256]) {
  // Unlike the bitmap wrappers, this one answers null arguments with kStatusFailed. The count is
  // tested before *bytes is read, and a null run is accepted when the count is 0.
  if (bytes == nullptr || histogram == nullptr || count > INT32_MAX ||
      (*bytes == nullptr && count != 0))
    return kStatusFailed;
  PipelineBuffer in = RunBuffer(Host(*bytes), static_cast<std::int32_t>(count));
  // The 256 counters are passed as bytes with an element size of 8, which the kernel insists on
  // for its output.
  PipelineBuffer out = RunBuffer(reinterpret_cast<std::uint8_t*>(histogram), 256, 8);
  return FromKernel(PipelineHistogram(&in, &out));
}

std::int32_t RunPerspectiveWarp(const CRGBABitmap* source, CRGBABitmap* dest,
                                const double coefficients[8]) {
  if (source == nullptr || dest == nullptr) return kStatusInvalidArgument;
  PipelineBuffer in = wrapper_detail::Interleaved(*source);
  PipelineBuffer out = wrapper_detail::Interleaved(*dest);
  const double* c = coefficients;
  const std::int32_t status = FromKernel(
      PipelinePerspectiveWarp(&in, &out, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
  dest->PixelsChanged();
  return status;
}

std::int32_t RunCleanL(const std::uint8_t* l_plane, const CPlaneBitmap* upper_surface,
                       const CPlaneBitmap* confidence, const std::uint8_t* lut_ldiff,
                       const std::uint8_t* lut_adjusted, std::uint8_t* out) {
  if (upper_surface == nullptr || confidence == nullptr) return kStatusInvalidArgument;
  // l_plane and out carry no size of their own, so both must hold at least width × height bytes by
  // the upper surface's measure. The confidence plane brings its own extents, and the kernel fails
  // when it is smaller.
  const std::int32_t width = Extent(upper_surface->ValidWidth());
  const std::int32_t height = Extent(upper_surface->ValidHeight());
  if (l_plane == nullptr || out == nullptr || lut_ldiff == nullptr || lut_adjusted == nullptr)
    return kStatusInvalidArgument;
  PipelineBuffer in = PlaneBuffer(Host(l_plane), width, height);
  PipelineBuffer ub = wrapper_detail::Plane(*upper_surface);
  PipelineBuffer cc = wrapper_detail::Plane(*confidence);
  // Each table must hold 256 × 256 = 65536 bytes; a bare pointer gives the kernel no means to
  // verify that.
  PipelineBuffer ldiff = SquareTableBuffer(lut_ldiff);
  PipelineBuffer adjusted = SquareTableBuffer(lut_adjusted);
  PipelineBuffer f0 = PlaneBuffer(out, width, height);
  return FromKernel(PipelineCleanL(&in, &ub, &cc, &ldiff, &adjusted, &f0));
}

std::int32_t RunLToNewL(const CALABBitmap* source, const std::uint8_t table[256],
                        CALABBitmap* dest) {
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest)
    return kStatusInvalidArgument;
  const std::int32_t status = dest->Create(source->ValidWidth(), source->ValidHeight());
  if (status != kStatusOk) return status;
  // Source and output have equal dimensions, so L can be treated as one run of n bytes without
  // regard to rows.
  const std::int32_t n = Extent(source->PlaneSize());
  PipelineBuffer in = RunBuffer(Host(source->IsValid() ? source->mLPlane : nullptr), n);
  PipelineBuffer lut = wrapper_detail::Table256(table);
  PipelineBuffer out = RunBuffer(dest->mLPlane, n);
  return FromKernel(PipelineLUT(&in, &lut, &out));
}

std::int32_t RunNearestUpscaleLab(const CALABBitmap* source, std::int32_t k, std::uint32_t width,
                                  std::uint32_t height, CALABBitmap* dest) {
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest)
    return kStatusInvalidArgument;
  std::int32_t status = dest->Create(width, height);
  if (status != kStatusOk) return status;
  wrapper_detail::ClearAlpha(*dest);
  for (int plane = 1; plane <= 3; ++plane) {
    PipelineBuffer in = wrapper_detail::LabPlane(*source, plane);
    PipelineBuffer out = wrapper_detail::LabPlane(*dest, plane);
    // The requested size must stay within k times the source: 104 source columns with k = 3 serve
    // up to 312 output columns, and 313 would need source column 104, one past the last.
    if (PipelineNearestUpscale(&in, k, &out) != 0) status = kStatusFailed;
  }
  return status;
}

std::int32_t RunNearestUpscale(const CPlaneBitmap* source, std::int32_t k, std::uint32_t width,
                               std::uint32_t height, CPlaneBitmap* dest) {
  if (source == nullptr || dest == nullptr || static_cast<const void*>(source) == dest)
    return kStatusInvalidArgument;
  const std::int32_t status = dest->Create(width, height);
  if (status != kStatusOk) return status;
  PipelineBuffer in = wrapper_detail::Plane(*source);
  PipelineBuffer out = wrapper_detail::Plane(*dest);
  return FromKernel(PipelineNearestUpscale(&in, k, &out));
}

}  // namespace Brightwash
