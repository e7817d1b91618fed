#include "platform/ui/bar_button_item.h"

#include "platform/dispatch/executor.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::System(SystemItem item, std::function<void(BarButtonItem&)> action) {
  static constexpr const char* kTitles[] = {"", "Done", "Cancel", "Edit", "+", "", ""};
  auto button = std::make_shared<BarButtonItem>(kTitles[static_cast<int>(item)], std::move(action));
  button->system_item_ = item;
  return button;
}

void BarButtonItem::Trigger() {
  if (!enabled_ || !action_) return;
  dispatch::RunReportingErrors("bar button " + title_, [&] { action_(*this); });
}

}  // namespace platform::ui
