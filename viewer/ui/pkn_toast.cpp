/*
 * Carries a toast from creation to removal: it is made and subscribed to orientation changes, then
 * styled, measured, placed and timed as it shows, then faded and dismissed. The shared list holds
 * a reference from showing until dismissal, so a caller may drop its own pointer at once. Style,
 * gravity and action have to be set before showing, because the layout is worked out once.
 */
#include "viewer/ui/pkn_toast.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_errors.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Allocated once and never freed, so toasts still listed at exit are not destroyed among the other
// statics.
std::vector<std::shared_ptr<PKNToast>>& toastList() {
  static auto* list = new std::vector<std::shared_ptr<PKNToast>>;  // main loop only
  return *list;
}

std::function<void(const std::string&)>& toastShownHook() {
  static auto* hook = new std::function<void(const std::string&)>;  // main loop only
  return *hook;
}

bool isPortrait(platform::ui::Orientation orientation) {
  return orientation == platform::ui::Orientation::kPortrait ||
         orientation == platform::ui::Orientation::kPortraitUpsideDown;
}

}  // namespace

void PKNToastLabel::Draw(platform::ui::DrawContext& context, const Rect& rect) {
  context.Save();
  context.Translate(0, -1);
  Label::Draw(context, rect);
  context.Restore();
}

PKNToast::PKNToast(std::string text)
    : text_(std::move(text)), orientation_(platform::ui::Screen::Main().orientation()) {}

// Registration needs a shared_ptr to the toast, which the constructor cannot supply, so both
// factories go through here.
std::shared_ptr<PKNToast> PKNToast::initWithText(std::string text) {
  std::shared_ptr<PKNToast> toast(new PKNToast(std::move(text)));
  toast->orientation_observer_ = platform::dispatch::NotificationCenter::Default().AddObserver<PKNToast>(
      toast, platform::ui::kDidChangeStatusBarOrientationNotification, nullptr, nullptr,
      [](PKNToast& self, const platform::dispatch::Notification&) { self.didChangeOrientation(); });
  return toast;
}

std::shared_ptr<PKNToast> PKNToast::initWithErrorID(std::int32_t error_id) {
  const char* key = errorMessageKeyForID(error_id);
  return initWithText(key ? viewerString(key) : std::string());
}

void PKNToast::setAction(std::string title, std::function<void()> handler) {
  action_title_ = std::move(title);
  action_ = std::move(handler);
}

// Has to run before the label is measured, since font and padding decide its size. A gravity the
// caller chose is kept; only kGravityOfStyle is replaced, so afterwards gravity names the real
// position.
void PKNToast::setupForStyle() {
  label_->set_font(platform::ui::Font::Bold(PKNToastConstants::fontSize));
  if (style == kStyleInstructional) {
    if (gravity == kGravityOfStyle) gravity = kGravityCenter;
    duration_ = PKNToastConstants::instructionalToastMessageDisplayInterval;
    text_inset_v_pad_ = PKNToastConstants::instructionalToastMessageTextInsetVPadding;
    text_inset_h_pad_ = PKNToastConstants::instructionalToastMessageTextInsetHPadding;
    label_->set_background_color(Color::Black().WithAlpha(PKNToastConstants::backgroundColorAlpha));
    label_->set_corner_radius(PKNToastConstants::instructionalToastMessageCornerRadius);
    label_->set_border_color(Color::White().WithAlpha(PKNToastConstants::borderColorAlpha));
    label_->set_border_width(PKNToastConstants::borderWidth);
    label_->set_shadow(Color::Clear(), {0, -1});
  } else {
    if (gravity == kGravityOfStyle) gravity = kGravityBottom;
    duration_ = PKNToastConstants::longDisplayInterval;
    text_inset_v_pad_ = PKNToastConstants::textInsetPadding;
    text_inset_h_pad_ = PKNToastConstants::textInsetPadding;
    label_->set_background_color(PKNToastConstants::backgroundColor());
    label_->set_corner_radius(PKNToastConstants::cornerRadius);
    label_->set_border_width(0);
    // Dark grey, one point right and down.
    label_->set_shadow(Color::Gray(1.0 / 3), {1, 1});
  }
}

void PKNToast::show() {
  platform::ui::ViewController* root = platform::ui::Application::Shared().root_view_controller();
  if (root) showInView(*root->view());
}

void PKNToast::setShownHook(std::function<void(const std::string& text)> hook) { toastShownHook() = std::move(hook); }

void PKNToast::showInView(platform::ui::View& view) {
  // label_ stays set after dismissal, so it also marks a toast that has had its turn.
  if (dismissed_ || label_) return;
  if (const auto& hook = toastShownHook()) hook(text_);
  toastList().push_back(shared_from_this());
  label_ = std::make_shared<PKNToastLabel>();
  label_->set_text_color(Color::White());
  label_->set_text(text_);
  label_->set_alignment(platform::ui::TextAlignment::kCenter);
  label_->set_number_of_lines(0);
  label_->set_accessibility_identifier("ToastMessage");
  setupForStyle();
  view.AddSubview(label_);

  const double width = view.bounds().width();
  const double height = view.bounds().height();
  const bool tablet = KNApp::IsRegistered() && KNApp::Get().isTablet();
  const double edge = tablet ? PKNToastConstants::edgeOffset_iPad : PKNToastConstants::edgeOffset_iPhone;
  // Text wraps at the view's width less margins and padding: 1024 - 2 * 10 - 2 * 10 = 984 on a
  // phone in the default style.
  const platform::ui::Size text_size =
      label_->SizeThatFits({std::max(1.0, width - 2 * edge - 2 * text_inset_h_pad_), 0});
  // The action's button stands in the toast after the text.
  double button_width = 0;
  if (action_) {
    action_button_ = std::make_shared<platform::ui::Button>();
    action_button_->SetTitle(action_title_);
    action_button_->SetTitleColor(Color::Rgb(0.6, 0.8, 1));
    action_button_->set_accessibility_label(action_title_);
    // The toast owns the button and the button owns this handler, so a strong pointer here would
    // keep them alive in a cycle.
    const std::weak_ptr<PKNToast> weak = shared_from_this();
    action_button_->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak](platform::ui::Control&) {
      const std::shared_ptr<PKNToast> self = weak.lock();
      if (!self || self->dismissed_) return;
      // Taken out before the toast hides, so a second press during the fade finds no action and
      // the handler runs at most once.
      const std::function<void()> action = std::move(self->action_);
      self->action_ = nullptr;
      self->hideNow();
      if (action) action();
    });
    button_width = std::max(60.0, action_button_->SizeThatFits({}).width + 2 * text_inset_h_pad_);
    duration_ = std::max(duration_, PKNToastConstants::actionDisplayInterval);
  }
  const double w = text_size.width + 2 * text_inset_h_pad_ + button_width;
  const double h = text_size.height + 2 * text_inset_v_pad_;
  // The centre is chosen so that one edge stays put whatever the height. In a 768-point view with
  // edge 10, a bottom toast ends at 768 - 10 - 44 = 714 and a top one starts at 10 + 44 + 20 = 74.
  double center_y = height / 2;
  if (gravity == kGravityTop)
    center_y = edge + PKNToastConstants::toolbarStandardHeight + PKNToastConstants::statusBarHeight + h / 2;
  else if (gravity == kGravityBottom)
    center_y = height - edge - PKNToastConstants::toolbarStandardHeight - h / 2;
  // Whole points, rounded outwards.
  const double left = std::floor(width / 2 - w / 2);
  const double top = std::floor(center_y - h / 2);
  // The size comes from the rounded edges, not from w. With width 1024 and w 101, left is 461 and
  // the right edge goes from 562.5 to 563, giving 102.
  label_->set_frame({left, top, std::ceil(width / 2 + w / 2) - left, std::ceil(center_y + h / 2) - top});
  label_->set_clips_to_bounds(true);
  label_->set_alpha(0);
  if (action_button_) {
    // The text keeps the toast's start; the button, on the toast's
    // ground, its end.
    const Rect f = label_->frame();
    label_->set_frame({f.x(), f.y(), f.width() - button_width, f.height()});
    action_button_->set_frame({f.MaxX() - button_width, f.y(), button_width, f.height()});
    action_button_->set_background_color(label_->background_color());
    view.AddSubview(action_button_);
  }
  platform::ui::View::Animate(PKNToastConstants::animateInDuration, [label = label_] { label->set_alpha(1); });
  // Time counts from showing, fade-in included: a default toast without an action starts to fade
  // at 5 s and is gone at 5.5. If it is already hiding by then, hide ignores the call.
  platform::dispatch::MainLoop::Main().PostAfterFor(
      duration_, shared_from_this(), [](PKNToast& self) { self.hideAfterTimeout(); }, "toast timeout");
}

void PKNToast::hide(double seconds) {
  // The first hide wins: hideNow during the 0.5 s timeout fade does not shorten it. A toast not
  // yet shown is left alone and can still show.
  if (!label_ || dismissed_ || hiding_) return;
  hiding_ = true;
  std::weak_ptr<PKNToast> weak = shared_from_this();
  platform::ui::View::Animate(
      seconds,
      [label = label_, button = action_button_] {
        label->set_alpha(0);
        if (button) button->set_alpha(0);
      },
      [weak](bool) {
        if (std::shared_ptr<PKNToast> self = weak.lock()) self->dismiss();
      });
}

void PKNToast::hideAfterTimeout() { hide(PKNToastConstants::animateOutTimeoutDuration); }

void PKNToast::hideNow() { hide(PKNToastConstants::animateOutNowDuration); }

void PKNToast::dismiss() {
  // The list may hold the last reference.
  std::shared_ptr<PKNToast> keep = shared_from_this();
  // Set even for a toast that never showed, which then cannot be shown later.
  dismissed_ = true;
  orientation_observer_ = platform::dispatch::Observation();
  if (label_) label_->RemoveFromSuperview();
  if (action_button_) action_button_->RemoveFromSuperview();
  std::vector<std::shared_ptr<PKNToast>>& list = toastList();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

void PKNToast::didChangeOrientation() {
  const platform::ui::Orientation now = platform::ui::Screen::Main().orientation();
  // Compared with the orientation at creation, which is not updated. From landscape left to
  // landscape right both sides are false and the toast stays; to portrait they differ and it goes.
  if (isPortrait(now) != isPortrait(orientation_)) dismiss();
}

std::vector<std::shared_ptr<PKNToast>> PKNToast::activeToasts() { return toastList(); }

void PKNToast::dismissActiveToastsPassingTest(
    const std::function<bool(const PKNToast& toast, std::size_t index, bool& stop)>& test) {
  // Works on a copy and hides only after testing ends, so the test may change the list without
  // upsetting the loop. The toast at which stop is set is still judged by its result: with three
  // toasts and stop set at index 1, index 2 is not asked.
  const std::vector<std::shared_ptr<PKNToast>> toasts = toastList();
  std::vector<std::shared_ptr<PKNToast>> passing;
  bool stop = false;
  for (std::size_t i = 0; i < toasts.size() && !stop; ++i)
    if (test(*toasts[i], i, stop)) passing.push_back(toasts[i]);
  for (const std::shared_ptr<PKNToast>& toast : passing) toast->hideNow();
}

void PKNToast::dismissActiveToastsOfStyle(std::int32_t style) {
  dismissActiveToastsPassingTest([style](const PKNToast& toast, std::size_t, bool&) { return toast.style == style; });
}

void PKNToast::dismissActiveToastsOfAllStyles() {
  dismissActiveToastsPassingTest([](const PKNToast&, std::size_t, bool&) { return true; });
}

}  // namespace folivo
