// An image as views show it: the platform's decoded pixels with a scale
// (pixels a point), an orientation (how the pixels are turned to be seen
// upright), a rendering mode (as they are, or as a template tinted with the
// view's tint colour) and cap insets (the border that stays unscaled when
// the image is stretched). Cheap to copy: the pixels are shared.
#pragma once

#include <memory>

#include "platform/image/image.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

enum class ImageOrientation { kUp, kDown, kLeft, kRight };
enum class ImageRenderingMode { kAutomatic, kAlwaysOriginal, kAlwaysTemplate };

class Image {
 public:
  Image() = default;
  explicit Image(platform::Image pixels, double scale = 1,
                 ImageOrientation orientation = ImageOrientation::kUp)
      : pixels_(std::make_shared<const platform::Image>(std::move(pixels))),
        scale_(scale > 0 ? scale : 1),
        orientation_(orientation) {}

  // Shares pixels held elsewhere (a tile's image): no copy is made.
  explicit Image(std::shared_ptr<const platform::Image> pixels, double scale = 1,
                 ImageOrientation orientation = ImageOrientation::kUp)
      : pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

  bool empty() const { return !pixels_ || pixels_->empty(); }
  const platform::Image& pixels() const { return *pixels_; }
  const std::shared_ptr<const platform::Image>& shared_pixels() const { return pixels_; }
  double scale() const { return scale_; }
  ImageOrientation orientation() const { return orientation_; }
  ImageRenderingMode rendering_mode() const { return rendering_mode_; }
  const EdgeInsets& cap_insets() const { return cap_insets_; }

  // The size in points, as seen (a quarter turn swaps the sides).
  Size size() const {
    if (empty()) return {};
    const double w = pixels_->width() / scale_, h = pixels_->height() / scale_;
    const bool turned = orientation_ == ImageOrientation::kLeft || orientation_ == ImageOrientation::kRight;
    return turned ? Size{h, w} : Size{w, h};
  }
  Image WithRenderingMode(ImageRenderingMode mode) const {
    Image copy = *this;
    copy.rendering_mode_ = mode;
    return copy;
  }
  Image Resizable(EdgeInsets insets) const {
    Image copy = *this;
    copy.cap_insets_ = insets;
    return copy;
  }

 private:
  std::shared_ptr<const platform::Image> pixels_;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::kUp;
  ImageRenderingMode rendering_mode_ = ImageRenderingMode::kAutomatic;
  EdgeInsets cap_insets_;
};

}  // namespace platform::ui
