/*
 * Draws a dark panel with an indicator and two lines of text over a parent view, and controls when
 * it appears. show() either reveals it at once or books a delayed check, and hide() sets flags
 * that make a pending check do nothing. Layout and drawing both take their geometry from
 * panelFrame(), so text and background stay together.
 */
#include "services/workflows/pkn_modal_progress_hud.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/font.h"
#include "platform/ui/path.h"
#include "platform/ui/window.h"

namespace folivo {

namespace {

using platform::ui::Color;
using platform::ui::Rect;

std::weak_ptr<platform::ui::View>& FullScreenParent() {
  static std::weak_ptr<platform::ui::View> view;
  return view;
}

constexpr double kPanelMinWidth = 160, kPanelHeight = 120, kPanelMargin = 20;

}  // namespace

platform::ui::View* PKNModalProgressHUD::fullScreenParentView() {
  // The pointer returned owns nothing; once the chosen view has been destroyed, the key window
  // takes over again.
  if (auto view = FullScreenParent().lock()) return view.get();
  return platform::ui::Application::Shared().key_window();
}

void PKNModalProgressHUD::setFullScreenParentView(const std::shared_ptr<platform::ui::View>& view) {
  FullScreenParent() = view;
}

bool PKNModalProgressHUD::hideHUDForView(platform::ui::View* view, bool animated) {
  if (!view) return false;
  const auto& subviews = view->subviews();
  // Searched from the back because later subviews lie on top. It returns right after hiding, since
  // hide() may remove the display and change the list being walked.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    if (auto hud = std::dynamic_pointer_cast<PKNModalProgressHUD>(*it)) {
      hud->hide(animated);
      return true;
    }
  }
  return false;
}

// A null view gives an empty rectangle, not a failure.
PKNModalProgressHUD::PKNModalProgressHUD(platform::ui::View* view)
    : View(view ? view->bounds() : Rect()),
      label_(std::make_shared<platform::ui::Label>()),
      details_(std::make_shared<platform::ui::Label>()),
      indicator_(std::make_shared<platform::ui::ActivityIndicator>()) {
  for (const auto& text : {label_, details_}) {
    text->set_text_color(Color::White());
    text->set_alignment(platform::ui::TextAlignment::kCenter);
    AddSubview(text);
  }
  label_->set_font(platform::ui::Font::Bold(16));
  details_->set_font(platform::ui::Font::System(12));
  indicator_->color = Color::White();
  AddSubview(indicator_);
  // Until shown it is there but invisible; it blocks touches from the start.
  set_hidden(true);
  set_is_accessibility_element(true);
  set_accessibility_traits(kAccessibilityTraitButton);
}

void PKNModalProgressHUD::setLabelText(std::string text) {
  label_->set_text(std::move(text));
  // The element is read as a whole, so the label serves as its accessible name and the details as
  // its hint.
  set_accessibility_label(label_->text());
  SetNeedsLayout();
}

void PKNModalProgressHUD::setDetailsText(std::string text) {
  details_->set_text(std::move(text));
  set_accessibility_hint(details_->text());
  SetNeedsLayout();
}

// The grace time counts only if taskInProgress was set beforehand. With graceTime 0.5 and hide()
// after 0.2 seconds, the check at 0.5 finds the flags changed and nothing appears.
void PKNModalProgressHUD::show(bool) {
  hidden_for_good_ = false;
  if (graceTime > 0 && taskInProgress) {
    auto self = std::static_pointer_cast<PKNModalProgressHUD>(shared_from_this());
    platform::dispatch::MainLoop::Main().PostAfterFor(
        graceTime, self,
        [](PKNModalProgressHUD& hud) {
          if (hud.taskInProgress && !hud.hidden_for_good_) hud.Appear();
        },
        "modal hud grace");
    return;
  }
  Appear();
}

void PKNModalProgressHUD::Appear() {
  shown_ = true;
  set_hidden(false);
  indicator_->StartAnimating();
  SetNeedsDisplay();
}

void PKNModalProgressHUD::hide(bool) {
  taskInProgress = false;
  hidden_for_good_ = true;
  shown_ = false;
  indicator_->StopAnimating();
  set_hidden(true);
  if (removeFromSuperViewOnHide) RemoveFromSuperview();
}

Rect PKNModalProgressHUD::panelFrame() const {
  const double text = std::max(label_->font().Width(label_->text()), details_->font().Width(details_->text()));
  // Text plus margins, held to the view's width less margins, but at least 160. In a view 1024
  // wide, text of 50 gives 160, 200 gives 240 and 2000 gives 984.
  const double width = std::max(kPanelMinWidth, std::min(bounds().width() - 2 * kPanelMargin, text + 2 * kPanelMargin));
  return {bounds().MidX() + xOffset - width / 2, bounds().MidY() + yOffset - kPanelHeight / 2, width, kPanelHeight};
}

// Offsets run from the panel's top: the indicator's centre at 32, the label from 56 to 80, the
// details from 84 to 104, all within the height of 120.
void PKNModalProgressHUD::LayoutSubviews() {
  const Rect panel = panelFrame();
  indicator_->set_center({panel.MidX(), panel.MinY() + 32});
  label_->set_frame(Rect(panel.MinX() + 10, panel.MinY() + 56, panel.width() - 20, 24));
  details_->set_frame(Rect(panel.MinX() + 10, panel.MinY() + 84, panel.width() - 20, 20));
}

void PKNModalProgressHUD::Draw(platform::ui::DrawContext& context, const Rect&) {
  // The dimming goes first so that the panel is painted over it.
  if (dimBackground) context.FillPath(platform::ui::Path::Rectangle(bounds()), Color::Gray(0, 0.5));
  context.FillPath(platform::ui::Path::RoundedRectangle(panelFrame(), 10), Color::Gray(0, 0.8));
}

}  // namespace folivo
