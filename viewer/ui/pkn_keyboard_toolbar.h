// The bar that form editing shows above the keyboard area: a toolbar whose
// height follows the device and the screen's orientation (a phone's
// landscape bar is lower), sized again at every turn of the screen. The
// keyboard watcher reads the same height to tell the keyboard from the
// bar alone.
#pragma once

#include <memory>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

namespace folivo {

struct PKNKeyboardToolbarConstants {
  static constexpr double toolbariPhoneLandscapeHeight = 32;
  static constexpr double toolbarStandardHeight = 44;
};

class PKNKeyboardToolbar : public platform::ui::BarView {
 public:
  PKNKeyboardToolbar();
  std::string DebugName() const override { return "PKNKeyboardToolbar"; }

  // 44 on a tablet; on a phone 44 in portrait and 32 in landscape.
  static double toolbarHeight();

  // The width the bar would take, the height of toolbarHeight.
  platform::ui::Size SizeThatFits(platform::ui::Size size) const override;
  void handleOrientationDidChange();

  // The items in order; those after the first flexible space sit at the
  // bar's right end.
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<platform::ui::BarButtonItem>> items);

 private:
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> items_;
  platform::dispatch::Observation orientation_;
};

}  // namespace folivo
