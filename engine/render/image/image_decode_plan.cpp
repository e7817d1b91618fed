#include "engine/render/image/image_decode_plan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::pdf::render {

namespace image_decode_plan_detail {

// a - b, saturating at the largest finite doubles instead of overflowing.
double SaturatingSubtract(double a, double b) { return std::clamp(a - b, -DBL_MAX, DBL_MAX); }

mvk::int_rectangle Normalised(const mvk::int_rectangle& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// The samples reaching the clip, grown by margin device pixels, in the
// image's own sample space.
mvk::int_rectangle ImageWindowOfDeviceRect(const mvk::int_rectangle& device, double margin,
                                           const Matrix& image_matrix, const Matrix& inverse) {
  Rectangle rect = mvk::rectangle::as_CGRect(device);
  rect.x = SaturatingSubtract(rect.x - margin, image_matrix.e);
  rect.y = SaturatingSubtract(rect.y - margin, image_matrix.f);
  rect.width += 2 * margin;
  rect.height += 2 * margin;
  return Normalised(mvk::rectangle::enclosing_CGRect(TransformRectBounds(rect, inverse)));
}

}  // namespace image_decode_plan_detail

std::int32_t GetImageReductionFactor(const Matrix& image_matrix) {
  double k = 0;
  double smaller = 0;
  GetMatrixScaleFactors(image_matrix, k, smaller);
  if (k > 0.5) return 1;
  if (!(k >= 0.03125)) return 32;
  return std::max(1, static_cast<std::int32_t>(std::floor(1 / k)));
}

ImageDecodePlan PlanImageDecode(const ImageInfo& info, const mvk::int_rectangle& device_clip,
                                const Matrix& image_matrix_in, ImageStream* codec,
                                bool conditional_native_reduction,
                                const FilterReachOf& filter_reach) {
  using namespace image_decode_plan_detail;
  ImageDecodePlan plan;
  const std::int32_t factor = GetImageReductionFactor(image_matrix_in);
  std::int32_t s = 0;
  while ((2 << s) <= factor) ++s;
  plan.thumbnailShift = s;
  plan.imageWidth = info.width;
  plan.imageHeight = info.height;

  Matrix image_matrix = image_matrix_in;
  if (codec && s > 0 &&
      (!conditional_native_reduction || (!info.indexed && codec->ComponentBits(0) > 4))) {
    std::int32_t width = info.width;
    std::int32_t height = info.height;
    const int applied = codec->StartDecode(1 << std::min(s, 3), &width, &height);
    if (applied >= 2) {
      std::int32_t levels = 0;
      while ((1 << levels) < applied) ++levels;
      plan.nativeReductionLevels = levels;
      plan.thumbnailShift = std::max(0, s - levels);
      plan.imageWidth = width;
      plan.imageHeight = height;
      image_matrix.a *= applied;
      image_matrix.b *= applied;
      image_matrix.c *= applied;
      image_matrix.d *= applied;
      // Reduced sample u stands for full-size position applied * u plus the
      // offset of its centre from that of an applied x applied block.
      double centre_x = 0;
      double centre_y = 0;
      codec->GetReducedSampleCentre(applied, &centre_x, &centre_y);
      const double dx = centre_x - applied / 2.0;
      const double dy = centre_y - applied / 2.0;
      image_matrix.e += image_matrix_in.a * dx + image_matrix_in.c * dy;
      image_matrix.f += image_matrix_in.b * dx + image_matrix_in.d * dy;
      s = plan.thumbnailShift;
    }
  }

  // From the chain's output samples to device pixels.
  Matrix output_matrix = image_matrix;
  if (s >= 1) {
    const double scale = static_cast<double>(1 << s);
    output_matrix = ConcatMatrices({scale, 0, 0, scale, 0, 0}, image_matrix);
  }

  Matrix inverse;
  if (!imaging_model::InvertMatrix(
          inverse, {image_matrix.a, image_matrix.b, image_matrix.c, image_matrix.d, 0, 0})) {
    plan.window = {};
    plan.matrix = Matrix();
    return plan;
  }

  const std::int32_t width = plan.imageWidth;
  const std::int32_t height = plan.imageHeight;
  plan.window = {0, 0, width, height};
  const mvk::int_rectangle device = mvk::rectangle::enclosing_CGRect(TransformRectBounds(
      {0, 0, static_cast<double>(width), static_cast<double>(height)}, image_matrix));
  if (!mvk::rectangle::is_empty(device) &&
      !mvk::rectangle::contains_or_empty(device_clip, device)) {
    const mvk::int_rectangle visible =
        mvk::rectangle::intersect(Normalised(device), Normalised(device_clip));
    if (mvk::rectangle::is_empty(visible)) {
      plan.window = {};
    } else {
      double k = 0;
      double smaller = 0;
      GetMatrixScaleFactors(image_matrix, k, smaller);
      const double margin = k >= 1 ? std::floor(k) : 1;
      mvk::int_rectangle w = ImageWindowOfDeviceRect(visible, margin, image_matrix, inverse);
      if (filter_reach) {
        // The resampling filter reads its window's samples around every
        // pixel of the clip: with them in the window, the pixels the
        // clip's edges pass through get the real neighbours, not the
        // window's edge repeated, and a part drawn alone (a tile) equals
        // the same part of the whole drawing.
        const mvk::int_rectangle reach = filter_reach(output_matrix);
        const std::int64_t block = std::int64_t{1} << s;
        const auto grown = [](std::int32_t v, std::int64_t by) {
          return static_cast<std::int32_t>(
              std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
        };
        w = {grown(w.x0, std::min(reach.x0, 0) * block), grown(w.y0, std::min(reach.y0, 0) * block),
             grown(w.x1, std::max(reach.x1, 0) * block), grown(w.y1, std::max(reach.y1, 0) * block)};
      }
      const bool negative_x0 = w.x0 < 0;
      w.x0 = std::clamp(w.x0, 0, width);
      w.x1 = std::clamp(w.x1, 0, width);
      w.y0 = std::clamp(w.y0, 0, height);
      w.y1 = std::clamp(w.y1, 0, height);
      // Reduced rows must start on a byte: x0 steps by L samples.
      const std::uint64_t bits = info.BitsPerPixel();
      const std::uint64_t reduced_bits = mvk::checked_size_multiply(bits, std::uint64_t{1} << s);
      if (bits == 0) mvk::throw_numeric_overflow();
      const std::uint64_t step = std::lcm<std::uint64_t>(8, reduced_bits) / bits;
      w.x0 = negative_x0 ? 0 : static_cast<std::int32_t>(w.x0 / step * step);
      const std::int32_t block = 1 << s;
      w.y0 = w.y0 / block * block;
      if (w.y1 != height) {
        const std::int64_t rounded = (static_cast<std::int64_t>(w.y1) + block - 1) / block * block;
        if (rounded < height) w.y1 = static_cast<std::int32_t>(rounded);
      }
      plan.window = w;
    }
  }
  plan.matrix = output_matrix;
  return plan;
}

}  // namespace morvane::pdf::render
