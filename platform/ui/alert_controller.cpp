/*
 * Builds an alert or sheet from a list of actions and turns a choice into a dismissal followed by
 * the action's handler. Taps, Escape and TriggerAction all end in Choose, which lets one choice
 * through. Actions are known by their index in actions_, which only grows, so an index held by a
 * button stays valid. Add actions and fields before the view loads, since LoadView builds the rows
 * from what is there then.
 */
#include "platform/ui/alert_controller.h"

#include <algorithm>

#include "platform/dispatch/executor.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/popover_presentation_controller.h"

namespace platform::ui {
namespace {

// The alert's box: "Escape" picks the cancel action.
class AlertView final : public View {
 public:
  explicit AlertView(std::function<bool()> cancel) : cancel_(std::move(cancel)) {}
  std::string DebugName() const override { return "AlertView"; }
  // The callback runs for Escape alone; its false, when no cancel action could be taken, leaves
  // the key unhandled.
  bool KeyPressed(const std::string& key) override { return key == "Escape" && cancel_(); }
  bool CanBecomeFirstResponder() const override { return true; }

 private:
  std::function<bool()> cancel_;
};

}  // namespace

std::shared_ptr<AlertController> AlertController::Make(std::string title, std::string message, Style style) {
  return std::shared_ptr<AlertController>(new AlertController(std::move(title), std::move(message), style));
}

AlertController::AlertController(std::string title, std::string message, Style style)
    : message_(std::move(message)), style_(style) {
  set_title(std::move(title));
  // A sheet is a popover at its source (a full-width sheet in a compact
  // window, as the popover adapts).
  modal_presentation_style = style == Style::kAlert ? PresentationStyle::kFormSheet : PresentationStyle::kPopover;
}

bool AlertController::AddAction(AlertAction action) {
  if (action.style == AlertAction::Style::kCancel &&
      std::any_of(actions_.begin(), actions_.end(), [](const AlertAction& a) { return a.style == AlertAction::Style::kCancel; }))
    return false;
  actions_.push_back(std::move(action));
  return true;
}

// Walks from the back, so the first plain action met is the last one added. Cancel is only
// remembered on the way, as a later step may still find a plain action. With no actions, or
// destructive ones alone, the result is empty.
std::optional<std::size_t> AlertController::DefaultAction() const {
  std::optional<std::size_t> cancel;
  for (std::size_t i = actions_.size(); i-- > 0;) {
    if (actions_[i].style == AlertAction::Style::kDefault) return i;
    if (actions_[i].style == AlertAction::Style::kCancel) cancel = i;
  }
  return cancel;
}

// Added as Delete (destructive), Save (plain), Cancel, Copy (plain), the default is 3 and the
// order is 2, 0, 1, 3. When Cancel is itself the default it is placed once, at the front.
std::vector<std::size_t> AlertController::ShownOrder() const {
  const std::optional<std::size_t> chosen = DefaultAction();
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style == AlertAction::Style::kCancel) order.push_back(i);
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style != AlertAction::Style::kCancel && i != chosen) order.push_back(i);
  if (chosen && actions_[*chosen].style != AlertAction::Style::kCancel) order.push_back(*chosen);
  return order;
}

void AlertController::SetActionEnabled(const std::string& title, bool enabled) {
  for (AlertAction& a : actions_)
    if (a.title == title) a.enabled = enabled;
}

void AlertController::AddTextField(const std::function<void(TextField&)>& configure) {
  if (style_ != Style::kAlert) return;
  // The position is provisional: LoadView places the field below the texts.
  auto field = std::make_shared<TextField>(Rect(0, 0, kAlertWidth - 32, 28));
  field->set_border_width(0.5);
  field->set_border_color(Color::Gray(0.7));
  if (configure) dispatch::RunReportingErrors("alert text field", [&] { configure(*field); });
  text_fields_.push_back(field);
}

void AlertController::LoadView() {
  // The controller owns the view, and the view owns these callbacks; a strong reference in them
  // would be a cycle that keeps both alive.
  std::weak_ptr<ViewController> weak = shared_from_this();
  auto box = std::make_shared<AlertView>([weak] {
    auto self = std::static_pointer_cast<AlertController>(weak.lock());
    if (!self) return false;
    for (const AlertAction& a : self->actions_)
      if (a.style == AlertAction::Style::kCancel) return self->TriggerAction(a.title);
    return false;
  });
  box->set_background_color(Color::Gray(0.97));
  box->set_corner_radius(13);
  box->set_clips_to_bounds(true);
  // The running top of the next row; at the end it is the height of the box. With no texts, no
  // fields and two buttons that is 16 + 12 + 2 * 44 = 116.
  double y = 16;
  const double width = kAlertWidth;
  for (const auto& [text, font] : {std::pair{title(), Font::Bold(17)}, std::pair{message_, Font(13)}}) {
    // An empty title or message takes no row and no gap.
    if (text.empty()) continue;
    auto label = std::make_shared<Label>();
    label->set_text(text);
    label->set_font(font);
    label->set_number_of_lines(0);
    label->set_alignment(TextAlignment::kCenter);
    const Size size = label->SizeThatFits({width - 32, 0});
    label->set_frame(Rect(16, y, width - 32, size.height));
    box->AddSubview(label);
    y += size.height + 4;
  }
  for (const auto& field : text_fields_) {
    field->set_frame(Rect(16, y + 4, width - 32, 28));
    box->AddSubview(field);
    // Each field uses 36: a gap of 4, its height of 28 and 4 below.
    y += 36;
  }
  y += 12;
  // One button a row, in the order they stand in the window.
  for (std::size_t index : ShownOrder()) {
    const AlertAction& action = actions_[index];
    auto button = std::make_shared<Button>(Rect(0, y, width, kButtonHeight));
    button->SetTitle(action.title);
    if (action.style == AlertAction::Style::kDestructive) button->SetTitleColor(Color::Rgb(1, 0.23, 0.19));
    if (action.style == AlertAction::Style::kCancel) button->set_font(Font::Bold(17));
    button->set_enabled(action.enabled);
    button->set_border_width(0.25);
    button->set_border_color(Color::Gray(0.8));
    // Captures the index into actions_, not the row, since ShownOrder may have moved the action.
    button->AddAction(ControlEvent::kTouchUpInside, [weak, index](Control&) {
      if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->Choose(index);
    });
    box->AddSubview(button);
    y += kButtonHeight;
  }
  box->set_frame(Rect(0, 0, width, y));
  set_preferred_content_size({width, y});
  set_view(box);
}

void AlertController::ViewDidAppear(bool animated) {
  // The first field takes the keyboard if there is one; otherwise the box does, so that it can
  // receive Escape.
  if (!text_fields_.empty()) text_fields_.front()->BecomeFirstResponder();
  else view()->BecomeFirstResponder();
}

void AlertController::ViewDidDisappear(bool) {
  if (!on_did_dismiss) return;
  // Moved out and cleared before the call, so the callback runs once and may itself set a new one.
  // The explicit null is needed because a moved-from std::function has an unspecified state.
  std::function<void()> told = std::move(on_did_dismiss);
  on_did_dismiss = nullptr;
  dispatch::RunReportingErrors("alert dismissal", told);
}

bool AlertController::TriggerAction(const std::string& title) {
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    // A disabled action is passed over, and the search goes on to a later one of the same title.
    if (actions_[i].title == title && actions_[i].enabled) {
      Choose(i);
      return true;
    }
  }
  return false;
}

void AlertController::Choose(std::size_t index) {
  if (chosen_ || index >= actions_.size() || !actions_[index].enabled) return;
  chosen_ = true;  // a second tap during the dismissal chooses nothing
  // The completion holds its own copy of the action, so it doesn't depend on the storage of
  // actions_, and a reference to the controller, which therefore lives until the handler has run.
  AlertAction action = actions_[index];
  auto keep = shared_from_this();
  Dismiss(true, [keep, action] {
    if (action.handler) dispatch::RunReportingErrors("alert action " + action.title, [&] { action.handler(action); });
  });
}

}  // namespace platform::ui
