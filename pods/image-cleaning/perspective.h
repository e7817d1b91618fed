// Perspective correction: the four corners of a photographed page put in a
// consistent order, the flat page's size estimated from the quadrilateral's
// perspective, and the projective mapping from the output rectangle back to
// the photo. The warp itself is CRGBABitmap::CropToCorners and
// WarpPerspective (rgba_bitmap.h); it always runs on the CPU kernel.
//
// Points here are (row, column) in pixels of the photo.
#pragma once

#include <cstdint>

#include "pods/image-cleaning/cleaning_records.h"

namespace Brightwash {

struct PixelPoint {
  double row = 0;
  double column = 0;
};

struct IntPoint {
  std::int64_t row = 0;
  std::int64_t column = 0;
};

// Puts the record's corners in order (convex hull, clockwise on screen from
// the topmost, the flatter edge at the top) and writes them back. 2 when
// they do not span a quadrilateral (fewer than four hull points) or a
// corner is not a finite number; nothing is written then.
std::int32_t OrderCorners(CCornersInfo* corners);

// The corrected page's (width, height), each a multiple of 8, for the
// corners TL, TR, BR, BL: its aspect from the quadrilateral's perspective,
// its area that of the quadrilateral, scaled down to max_area (0: the
// default 5,038,848; at most 7,990,272). (0, 0) for a degenerate
// quadrilateral: a side of 1e-10 or less, an area of 0 or less, an aspect
// that is not a positive number, or an input that is not finite.
void EstimateOutputSize(const PixelPoint& tl, const PixelPoint& tr, const PixelPoint& br,
                        const PixelPoint& bl, double image_width, double image_height,
                        double max_area, std::uint32_t* width, std::uint32_t* height);

// Inverts the 8 × 8 matrix m (row-major) in place by LU factorisation with
// partial pivoting. 2 for a missing matrix; 3 for a zero pivot or a result
// that is not finite (m is then undefined).
std::int32_t SolveLinearSystem8(double* m);

// The eight coefficients h0..h7 that send each output point to its source
// point: row = (h0 r + h1 c + h2) / (h6 r + h7 c + 1), column = (h3 r + h4 c
// + h5) / (h6 r + h7 c + 1). SolveLinearSystem8's status.
std::int32_t PerspectiveCoefficients(const IntPoint output[4], const IntPoint source[4],
                                     double h[8]);

}  // namespace Brightwash
