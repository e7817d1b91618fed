// The review carousel's cell: the page image fitted into the cell with a
// thin border, a white veil and a spinner while it loads, and two numbers
// set by the review screen that move the image: an extra rotation (a turn
// pending or dragged) and a peek position (0 the current page, -1 a page to
// its right, +1 one to its left), by which neighbours shrink, fade and lean
// towards the middle.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/cell_list_view.h"

namespace pods {

class ZFKSImagePreviewCollectionCell : public platform::ui::ListCell {
 public:
  static constexpr double IMAGE_MARGIN = 20;
  static constexpr double IMAGE_MARGIN_TOP_IPHONE = 10;
  static constexpr double IMAGE_MARGIN_TOP_IPAD = 30;
  static constexpr double rotationAnimationDuration = 0.25;
  static constexpr double USABLE_CELL_HEIGHT = 0.9;
  static constexpr double IMAGE_PEEK_SHRINK = 0.17;
  static constexpr double IMAGE_PEEK_ALPHA = 0.5;
  static platform::ui::Color BORDER_COLOR();

  explicit ZFKSImagePreviewCollectionCell(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "ZFKSImagePreviewCollectionCell"; }

  // The asset of the page shown: late deliveries for another page are
  // dropped.
  std::string pageAssetName;
  double peekPosition() const { return peek_position_; }
  void setPeekPosition(double position);
  double rotation() const { return rotation_; }
  void setRotation(double radians);
  // Where the device is a tablet the image sits lower.
  bool tabletIdiom = false;

  const std::shared_ptr<platform::ui::ImageView>& cellImageView() const { return image_view_; }
  const std::shared_ptr<platform::ui::View>& inProgressOverlay() const { return veil_; }
  const std::shared_ptr<platform::ui::ActivityIndicator>& spinner() const { return spinner_; }
  const platform::ui::Image& image() const { return image_view_->image(); }
  // Shows the image (the border with it), and drops the extra rotation.
  void setImage(const platform::ui::Image& image);
  void setBorderVisible(bool visible);
  void startLoadingAnimation();
  void endLoadingAnimation();
  // The image view's frame in the cell.
  platform::ui::Rect imageViewFrame() const;

  void PrepareForReuse() override;
  void LayoutSubviews() override;
  void positionImageView();
  void updateCenterForPeek();

 private:
  std::shared_ptr<platform::ui::ImageView> image_view_;
  std::shared_ptr<platform::ui::View> veil_;
  std::shared_ptr<platform::ui::ActivityIndicator> spinner_;
  double peek_position_ = 0;
  double rotation_ = 0;
};

}  // namespace pods
