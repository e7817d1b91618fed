#include "platform/ui/bar_button_item.h"

#include "platform/dispatch/executor.h"
#include "platform/ui/button.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::System(SystemItem item, std::function<void(BarButtonItem&)> action) {
  static constexpr const char* kTitles[] = {"", "Done", "Cancel", "Edit", "+", "", ""};
  auto button = std::make_shared<BarButtonItem>(kTitles[static_cast<int>(item)], std::move(action));
  button->system_item_ = item;
  return button;
}

Button* BarButtonItem::button() const {
  std::shared_ptr<View> view = view_.lock();
  return view && view != custom_view_ ? dynamic_cast<Button*>(view.get()) : nullptr;
}

// The button shows the image, else the title; a screen reader reads the
// label, else the title.
void BarButtonItem::ShowOn(Button& b) const {
  b.SetImage(image_);
  b.SetTitle(image_.empty() ? title_ : std::string());
  b.set_enabled(enabled_);
  b.set_is_accessibility_element(is_accessibility_element_);
  b.set_accessibility_identifier(accessibility_identifier_);
  b.set_accessibility_label(accessibility_label_.empty() ? title_ : accessibility_label_);
  b.set_accessibility_hint(accessibility_hint_);
}

// Each setter tells the button only what it changed: what the bar's owner
// set on the button itself (a name for UI automation) stays.
void BarButtonItem::Changed(const std::function<void(Button&)>& tell, bool resized) {
  Button* b = button();
  if (!b) return;
  tell(*b);
  // What a screen reader is told of the button is told again on the next
  // frame, drawn or not.
  b->SetNeedsDisplay();
  // A new title or image takes another width: the bar places its buttons
  // (and what goes into More) anew.
  if (View* bar = b->superview(); bar && resized) bar->SetNeedsLayout();
}

void BarButtonItem::set_title(std::string title) {
  title_ = std::move(title);
  Changed(
      [this](Button& b) {
        if (image_.empty()) b.SetTitle(title_);
        if (accessibility_label_.empty()) b.set_accessibility_label(title_);
      },
      image_.empty());
}

void BarButtonItem::set_image(Image image) {
  image_ = std::move(image);
  Changed(
      [this](Button& b) {
        b.SetImage(image_);
        b.SetTitle(image_.empty() ? title_ : std::string());
      },
      true);
}

void BarButtonItem::set_accessibility_label(std::string label) {
  accessibility_label_ = std::move(label);
  Changed([this](Button& b) { b.set_accessibility_label(accessibility_label_.empty() ? title_ : accessibility_label_); });
}

void BarButtonItem::set_accessibility_hint(std::string hint) {
  accessibility_hint_ = std::move(hint);
  Changed([this](Button& b) { b.set_accessibility_hint(accessibility_hint_); });
}

void BarButtonItem::set_accessibility_identifier(std::string identifier) {
  accessibility_identifier_ = std::move(identifier);
  Changed([this](Button& b) { b.set_accessibility_identifier(accessibility_identifier_); });
}

void BarButtonItem::set_enabled(bool enabled) {
  enabled_ = enabled;
  Changed([this](Button& b) { b.set_enabled(enabled_); });
}

void BarButtonItem::set_is_accessibility_element(bool value) {
  is_accessibility_element_ = value;
  Changed([this](Button& b) { b.set_is_accessibility_element(is_accessibility_element_); });
}

void BarButtonItem::Trigger() {
  if (!enabled_ || !action_) return;
  dispatch::RunReportingErrors("bar button " + title_, [&] { action_(*this); });
}

}  // namespace platform::ui
