// RefreshControl: the spinner above a table's first row. Pulling the
// rows down past kPullDistance (or F5 with the table focused) starts it
// and sends kValueChanged; the owner ends it when the new contents are in.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/control.h"

namespace platform::ui {

class RefreshControl : public Control {
 public:
  static constexpr double kHeight = 60;
  static constexpr double kPullDistance = 60;
  RefreshControl();
  std::string DebugName() const override { return "RefreshControl"; }
  bool refreshing() const { return refreshing_; }
  // Shows the spinner (sends nothing).
  void BeginRefreshing();
  void EndRefreshing();
  // What a pull does: begins and sends kValueChanged (nothing while
  // refreshing).
  void Trigger();
  void LayoutSubviews() override;

 private:
  std::shared_ptr<ActivityIndicator> spinner_;
  bool refreshing_ = false;
};

}  // namespace platform::ui
