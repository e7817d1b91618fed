// One card of the first-run deck: four layered pictures (a gradient
// filling the card, clouds, circles and the illustration, which shifts
// with the deck's paging by half the card's distance from the visible
// page), a title, a message and, on the card given a button text, a
// pill-shaped button. Narrow cards (320 points or less) use smaller
// fonts in a compact width. The card keeps nothing but its views.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/ui/controls.h"

namespace app {

class KNFTECardViewController : public platform::ui::ViewController {
 public:
  static constexpr double narrowWidth = 320;

  void setGradientImage(const platform::ui::Image& image);
  void setCloudsImage(const platform::ui::Image& image);
  void setCirclesImage(const platform::ui::Image& image);
  void setBobaImage(const platform::ui::Image& image);
  void setTitleText(const std::string& text);
  void setMessageText(const std::string& text);
  // Empty: no button.
  void setButtonText(const std::string& text);
  void setButtonTapped(std::function<void()> block) { button_tapped_block_ = std::move(block); }
  void buttonTapped();
  // The card's distance from the visible page, in points.
  void scrolledOffCenter(double offset);

  platform::ui::View& gradientImageView();
  platform::ui::View& cloudsImageView();
  platform::ui::View& circlesImageView();
  platform::ui::View& bobaImageView();
  platform::ui::Label& titleLabel();
  platform::ui::Label& messageLabel();
  pods::BBRectangleButton& button();
  // The illustration's shift from the card's centre.
  double bobaCenterOffset() const { return boba_center_offset_; }
  bool narrowLayout() const { return narrow_; }

  void LoadView() override;
  void ViewDidLoad() override;
  void layoutCard();

 private:
  std::shared_ptr<platform::ui::View> gradient_, clouds_, circles_, boba_;
  std::shared_ptr<platform::ui::Label> title_, message_;
  std::shared_ptr<pods::BBRectangleButton> button_;
  std::function<void()> button_tapped_block_;
  double boba_center_offset_ = 0;
  bool narrow_ = false;
};

}  // namespace app
