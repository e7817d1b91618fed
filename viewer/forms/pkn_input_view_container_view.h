// A keyboard-area-sized view that holds a picker's input view (a list or
// date wheels) in the keyboard area, with optional overlay images per
// orientation kept above whatever is placed in it. Its size follows the
// device and each turn of the screen: on a phone the short screen side
// wide and 216 high in portrait, the long side and 162 in landscape; on a
// tablet 216 high in both.
#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

class PKNInputViewContainerView final : public platform::ui::View {
 public:
  static constexpr double kPortraitHeight = 216;
  static constexpr double kPhoneLandscapeHeight = 162;

  // Both images or neither (one alone is a broken invariant).
  static std::shared_ptr<PKNInputViewContainerView> initWithOverlayPortraitImage(
      std::optional<platform::ui::Image> portrait, std::optional<platform::ui::Image> landscape);
  std::string DebugName() const override { return "PKNInputViewContainerView"; }

  // The main screen's shorter side as width, the longer as height.
  static platform::ui::Size screenSizeForPortrait();
  // The current origin with the keyboard area's size in that orientation
  // (1 and 2 portrait, any other landscape).
  platform::ui::Rect frameForOrientation(int orientation) const;
  // The landscape image for orientations other than 1 and 2. An image of
  // another size than the area is drawn scaled to it.
  std::optional<platform::ui::Image> imageForOrientation(int orientation) const;
  void handleOrientationChange();
  bool enableInputClicksWhenVisible() const { return true; }

  platform::ui::ImageView* overlayImageView() const { return overlay_image_view_.get(); }

 protected:
  void DidAddSubview(platform::ui::View* subview) override;

 private:
  PKNInputViewContainerView() = default;

  std::optional<platform::ui::Image> overlay_image_portrait_;
  std::optional<platform::ui::Image> overlay_image_landscape_;
  std::shared_ptr<platform::ui::ImageView> overlay_image_view_;
  platform::dispatch::Observation orientation_;
};
