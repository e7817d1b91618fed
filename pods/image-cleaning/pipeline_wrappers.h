// The wrappers through which the bitmap operations call the kernels of
// pipelines.h: each shapes a bitmap's pixels as buffer records (a bitmap that
// is not valid counts as 0 × 0) and returns 0 when the kernel succeeded and
// 4 when it failed. A wrapper that creates its output returns that
// allocation's status unchanged; a missing bitmap, or a source that is also
// the output a wrapper creates, gives 2.
#pragma once

#include <cstdint>

namespace Brightwash {

class CALABBitmap;
class CMonoBitmap;
class CPlaneBitmap;
class CRGBABitmap;

// B's L, a, b planes = 255 − |A − B| plane by plane, in place. 2 when B has
// no pixels; 4 when A is smaller than B.
std::int32_t RunInvertedDifference(const CALABBitmap* a, CALABBitmap* b);
// D (created at S's size) = S dilated by a square of the radius.
std::int32_t RunMonoDilate(const CMonoBitmap* source, std::int32_t radius, CMonoBitmap* dest);
// D = S's L, a, b planes reduced by k in block means (A zero), at
// ceil(size / k) rounded up to a multiple of 8; when either side is below
// 104, D = a copy of S. 2 for k < 1.
std::int32_t RunBoxDownscaleLab(const CALABBitmap* source, std::int32_t k, CALABBitmap* dest);
// D (created at S's size) = the inverted Sobel map of S.
std::int32_t RunInvertedSobel(const CPlaneBitmap* source, CPlaneBitmap* dest);
// D (already created by the caller) = the luma of S through the tables.
std::int32_t RunRGBAToY(const CRGBABitmap* source, const std::uint8_t* yr, const std::uint8_t* yg,
                        const std::uint8_t* yb, CPlaneBitmap* dest);
// histogram = the counts of the count bytes at *bytes.
std::int32_t RunHistogram(const std::uint8_t* const* bytes, std::uint64_t count,
                          std::uint64_t histogram[256]);
// D (already created) = S warped through the eight coefficients a to h.
std::int32_t RunPerspectiveWarp(const CRGBABitmap* source, CRGBABitmap* dest,
                                const double coefficients[8]);
// out = the cleaned L plane; every plane is the upper surface's size.
std::int32_t RunCleanL(const std::uint8_t* l_plane, const CPlaneBitmap* upper_surface,
                       const CPlaneBitmap* confidence, const std::uint8_t* lut_ldiff,
                       const std::uint8_t* lut_adjusted, std::uint8_t* out);
// D (created at S's size) gets S's L plane through the table; its other
// planes are left undefined.
std::int32_t RunLToNewL(const CALABBitmap* source, const std::uint8_t table[256],
                        CALABBitmap* dest);
// D (created at width × height) = S's L, a, b planes enlarged by k, nearest
// neighbour (A zero).
std::int32_t RunNearestUpscaleLab(const CALABBitmap* source, std::int32_t k, std::uint32_t width,
                                  std::uint32_t height, CALABBitmap* dest);
// D (created at width × height) = S enlarged by k, nearest neighbour.
std::int32_t RunNearestUpscale(const CPlaneBitmap* source, std::int32_t k, std::uint32_t width,
                               std::uint32_t height, CPlaneBitmap* dest);

}  // namespace Brightwash
