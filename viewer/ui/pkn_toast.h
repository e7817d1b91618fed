// Toasts: a short message in a rounded, translucent label over the current
// screen that fades in, stays for a fixed time and fades out by itself. The
// default style sits at the bottom for 5 seconds; the instructional style
// (hints) sits in the centre for 3. The toasts on screen are kept in one
// list, so that earlier hints can be cleared before a new one is shown. A
// change between portrait and landscape removes every toast at once.
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace folivo {

struct PKNToastConstants {
  static constexpr float fontSize = 17;
  static constexpr float edgeOffset_iPad = 80;
  static constexpr float edgeOffset_iPhone = 10;
  static constexpr float textInsetPadding = 10;
  static platform::ui::Color backgroundColor() { return platform::ui::Color::Rgb(0, 0.1, 0, 0.7); }
  static constexpr float backgroundColorAlpha = 0.7f;
  static constexpr float borderColorAlpha = 0.3f;
  static constexpr float borderWidth = 1.75f;
  static constexpr float cornerRadius = 5;
  static constexpr double longDisplayInterval = 5;
  static constexpr double animateInDuration = 0.35;
  static constexpr double animateOutTimeoutDuration = 0.5;
  static constexpr double animateOutNowDuration = 0.15;
  static constexpr float instructionalToastMessageTextInsetVPadding = 11;
  static constexpr float instructionalToastMessageTextInsetHPadding = 15;
  static constexpr float instructionalToastMessageDisplayInterval = 3;
  static constexpr float instructionalToastMessageCornerRadius = 7;
  static constexpr float statusBarHeight = 20;
  // A toast that offers an action stays long enough to reach it.
  static constexpr double actionDisplayInterval = 10;
  static constexpr float toolbarStandardHeight = 44;
};

// Draws its text one point higher than a plain label.
class PKNToastLabel : public platform::ui::Label {
 public:
  using Label::Label;
  std::string DebugName() const override { return "PKNToastLabel"; }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
};

class PKNToast : public std::enable_shared_from_this<PKNToast> {
 public:
  static constexpr std::int32_t kStyleDefault = 0;
  static constexpr std::int32_t kStyleInstructional = 1;
  static constexpr std::int32_t kGravityTop = 0;
  static constexpr std::int32_t kGravityBottom = 1;
  static constexpr std::int32_t kGravityCenter = 2;
  // The style's own (bottom for the default style, centre for hints).
  static constexpr std::int32_t kGravityOfStyle = -1;

  static std::shared_ptr<PKNToast> initWithText(std::string text);
  // The message of the error ID.
  static std::shared_ptr<PKNToast> initWithErrorID(std::int32_t error_id);
  PKNToast(const PKNToast&) = delete;
  PKNToast& operator=(const PKNToast&) = delete;

  std::int32_t style = kStyleDefault;
  std::int32_t gravity = kGravityOfStyle;
  const std::string& text() const { return text_; }
  // A button at the toast's end (set before it shows): pressed, it hides
  // the toast and runs the handler.
  void setAction(std::string title, std::function<void()> handler);
  // Null until shown.
  const std::shared_ptr<PKNToastLabel>& label() const { return label_; }
  // Null unless shown with an action.
  const std::shared_ptr<platform::ui::Button>& actionButton() const { return action_button_; }
  double duration() const { return duration_; }
  double textInsetVPad() const { return text_inset_v_pad_; }
  double textInsetHPad() const { return text_inset_h_pad_; }

  // Over the key window's root controller's view; nothing without one.
  void show();
  void showInView(platform::ui::View& view);
  // Fades out over seconds, then dismisses.
  void hide(double seconds);
  void hideAfterTimeout();
  void hideNow();
  // Removes the label and the toast from the list at once; harmless twice.
  void dismiss();
  void didChangeOrientation();
  void setupForStyle();

  static std::vector<std::shared_ptr<PKNToast>> activeToasts();
  // Told each toast's text as it shows, before it fades in (the window's
  // report lines for the tests hang here: a toast may be gone before a
  // reader of the screen looks); none unless set.
  static void setShownHook(std::function<void(const std::string& text)> hook);
  // Fades out (hideNow) the toasts that pass, in list order; they leave the
  // list when their fade-out ends.
  static void dismissActiveToastsPassingTest(
      const std::function<bool(const PKNToast& toast, std::size_t index, bool& stop)>& test);
  static void dismissActiveToastsOfStyle(std::int32_t style);
  static void dismissActiveToastsOfAllStyles();

 private:
  explicit PKNToast(std::string text);

  std::string text_;
  std::shared_ptr<PKNToastLabel> label_;
  std::string action_title_;
  std::function<void()> action_;
  std::shared_ptr<platform::ui::Button> action_button_;
  platform::dispatch::Observation orientation_observer_;
  platform::ui::Orientation orientation_;
  double text_inset_v_pad_ = PKNToastConstants::textInsetPadding;
  double text_inset_h_pad_ = PKNToastConstants::textInsetPadding;
  double duration_ = PKNToastConstants::longDisplayInterval;
  bool hiding_ = false;
  bool dismissed_ = false;
};

}  // namespace folivo
