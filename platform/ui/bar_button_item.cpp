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

void BarButtonItem::set_title(std::string title) {
  title_ = std::move(title);
  if (Button* b = button(); b && image_.empty()) b->SetTitle(title_);
}

void BarButtonItem::set_image(Image image) {
  image_ = std::move(image);
  if (Button* b = button()) b->SetImage(image_);
}

void BarButtonItem::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (Button* b = button()) b->set_enabled(enabled);
}

void BarButtonItem::set_is_accessibility_element(bool value) {
  is_accessibility_element_ = value;
  if (Button* b = button()) b->set_is_accessibility_element(value);
}

void BarButtonItem::Trigger() {
  if (!enabled_ || !action_) return;
  dispatch::RunReportingErrors("bar button " + title_, [&] { action_(*this); });
}

}  // namespace platform::ui
