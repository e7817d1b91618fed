// Coachmarks: a small dark bubble with an arrow pointing at a control and
// explaining it, over the running screen, gone on the next touch, after a
// time-out or by its own button. The controller shows any content view as
// a popover and owns the dismissal rules; the button variant adds a
// full-width dismiss button; the text variant builds its content from a
// text per horizontal size class. The overlay is the transparent window-
// wide view that turns a touch outside the bubble into a dismissal.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_controller.h"

namespace pods {

class BBDismissingOverlayView : public platform::ui::View {
 public:
  // Over the whole window of the root controller's view, its topmost view.
  static std::shared_ptr<BBDismissingOverlayView> overlayViewWithPassThruView(
      const std::shared_ptr<platform::ui::View>& pass_thru, std::function<void()> dismiss_block);
  BBDismissingOverlayView(const std::shared_ptr<platform::ui::View>& pass_thru, std::function<void()> dismiss_block);
  std::string DebugName() const override { return "BBDismissingOverlayView"; }

  bool discardAllTouches = false;
  std::weak_ptr<platform::ui::View> passThruView;
  std::function<void()> dismissBlock;

  // The pass-through view's answer when it has one, else the overlay.
  platform::ui::View* HitTest(platform::ui::Point point) override;
  void TouchesBegan(const platform::ui::TouchEvent& event) override;
  void dismiss() { RemoveFromSuperview(); }
};

class BBCoachmarkController : public platform::ui::ViewController,
                              public platform::ui::PopoverPresentationController::Delegate,
                              public platform::ui::GestureRecognizer::Delegate {
 public:
  static platform::ui::Color defaultPopoverBackgroundColor();
  static constexpr double defaultContentViewMargin = 5;

  static std::shared_ptr<BBCoachmarkController> initWithContentView(std::shared_ptr<platform::ui::View> content);
  static std::shared_ptr<BBCoachmarkController> initWithContentView(std::shared_ptr<platform::ui::View> content,
                                                                    const platform::ui::EdgeInsets& insets);
  BBCoachmarkController();

  bool dismissingTouchPassesThrough = false;
  double autoDismissTimeout = 0;
  platform::ui::Color backgroundOverlayColor = platform::ui::Color::Clear();
  std::function<bool(const platform::ui::Touch&)> shouldAnimateDismissingTouch;
  std::function<void()> dismissComplete;
  unsigned permittedArrowDirections() const { return arrows_; }
  void setPermittedArrowDirections(unsigned directions);
  const platform::ui::Color& popoverBackgroundColor() const { return popover_background_; }
  void setPopoverBackgroundColor(const platform::ui::Color& color);
  std::shared_ptr<platform::ui::View> containerView;
  std::shared_ptr<platform::ui::View> contentView;
  std::shared_ptr<BBDismissingOverlayView> dismissingOverlay;
  std::shared_ptr<platform::ui::TapGestureRecognizer> dismissGesture;

  void presentFromView(const std::shared_ptr<platform::ui::View>& view);
  void presentFromView(const std::shared_ptr<platform::ui::View>& view, const platform::ui::Rect& rect);
  // Anchored at the item's view in its bar.
  void presentFromBarButton(const std::shared_ptr<platform::ui::BarButtonItem>& item);
  virtual void installDismissingOverlay();
  void presentCoachmark();
  void dismissCoachmarkController(bool dismiss_controller, bool animated);
  // Linux is no system before version 10: the left-edge workaround never
  // applies (AdjustRect shows what it did).
  static bool isOSVersionOlderThan10() { return false; }
  platform::ui::Rect adjustRect(const platform::ui::Rect& rect);
  static platform::ui::Rect AdjustRect(const platform::ui::Rect& rect, const platform::ui::Rect& in_window,
                                       bool older_than_10);

  void ViewWillAppear(bool animated) override;
  // The toolkit leaves the arrow's room beside a popover: the coachmark
  // draws its arrow there, pointing at the source.
  const std::shared_ptr<platform::ui::View>& arrowView() const { return arrow_; }
  void PlaceArrow();
  // The popover's delegate.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }
  void DidDismissPopover(platform::ui::PopoverPresentationController&) override { dismissCoachmarkController(false, false); }
  // The gesture delegate: the pass-through recogniser dismisses on the
  // touch it is offered and lets the touch go on.
  bool ShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer&) override {
    return true;
  }
  bool ShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer, const platform::ui::Touch& touch) override;

 protected:
  void Configure(std::shared_ptr<platform::ui::View> content, const platform::ui::EdgeInsets& insets);
  // The size the content needs with its insets.
  platform::ui::Size FittingSize() const;
  platform::ui::EdgeInsets insets_;

 private:
  unsigned arrows_ = 0;
  platform::ui::Color popover_background_;
  std::shared_ptr<platform::ui::View> arrow_;
};

class BBButtonCoachmarkController : public BBCoachmarkController {
 public:
  static platform::ui::Color defaultButtonHighlightColor();
  static constexpr double defaultButtonHeight = 44;
  static platform::ui::Color defaultDividerColor();
  static constexpr double defaultDividerHeight = 0.5;

  static std::shared_ptr<BBButtonCoachmarkController> initWithContentView(
      std::shared_ptr<platform::ui::View> content, const platform::ui::EdgeInsets& insets,
      const std::optional<std::string>& dismiss_button_text);
  bool hasDismissButton = false;
  std::shared_ptr<platform::ui::Button> dismissButton;
  void installDismissingOverlay() override;
  void dismissButtonPressed() { dismissCoachmarkController(true, true); }

 protected:
  void ConfigureWithButton(std::shared_ptr<platform::ui::View> content, const platform::ui::EdgeInsets& insets,
                           const std::optional<std::string>& text);
};

class BBTextCoachmarkController : public BBButtonCoachmarkController {
 public:
  static constexpr double defaultMaxWidthForCompact = 300;
  static constexpr double defaultMaxWidthForRegular = 400;
  static constexpr double contentTopBottomMargins = 15;
  static constexpr double contentLeftRightMargins = 12;
  static constexpr double defaultFontSize = 17;
  static platform::ui::Color defaultTextColor() { return platform::ui::Color::White(); }

  static std::shared_ptr<BBTextCoachmarkController> initWithContentText(
      const std::string& text, const std::optional<std::string>& dismiss_button_text = std::nullopt);

  bool contentTouchWillDismiss = false;
  double maxWidthForCompact = defaultMaxWidthForCompact;
  double maxWidthForRegular = defaultMaxWidthForRegular;
  std::shared_ptr<platform::ui::Label> textLabel;
  // Size class number (compact 1, regular 2) → text.
  std::map<int, std::string> contentTextForSizeClassDictionary;
  std::shared_ptr<platform::ui::TapGestureRecognizer> contentDismissTapGesture;
  // The width the label wraps at.
  double preferredMaxLayoutWidth() const { return preferred_max_width_; }

  void setContentText(const std::string& text, platform::ui::SizeClass size_class);
  void setTextAlignment(platform::ui::TextAlignment alignment) { textLabel->set_alignment(alignment); }
  void setTextColor(const platform::ui::Color& color) { textLabel->set_text_color(color); }
  void setTextFont(const platform::ui::Font& font) { textLabel->set_font(font); }
  void setFontSize(double size) { textLabel->set_font(platform::ui::Font::System(size)); }

  void ViewWillAppear(bool animated) override;
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;
  // The text and width for a horizontal size class.
  void ApplySizeClass(platform::ui::SizeClass size_class);

 private:
  double preferred_max_width_ = 0;
};

}  // namespace pods
