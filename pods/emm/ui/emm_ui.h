// The alerts of the managed configuration: one for an action the
// organisation forbids, and one asking for a restart after a setting the
// app cannot apply while it runs has changed. On the main thread: the
// configuration's change callbacks, which run on their own queue, must
// move there first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view_controller.h"

namespace pods {

class EMMUI {
 public:
  // An alert with the title, the message and one default button (STR_OK)
  // whose tap runs the handler; presented, animated, from the controller.
  static std::shared_ptr<platform::ui::AlertController> presentFromViewController(
      platform::ui::ViewController& controller, const std::string& title, const std::string& message,
      std::function<void()> handler);
  // Reports the workflow event, then asks for the restart; the button ends
  // the process (nothing under the interface-test marker among the launch
  // arguments).
  static std::shared_ptr<platform::ui::AlertController> presentRestartThenQuitFromViewController(
      platform::ui::ViewController& controller);
  // The forbidden-action title and the error's description, no handler.
  static std::shared_ptr<platform::ui::AlertController> presentEMMErrorFromViewController(
      platform::ui::ViewController& controller, const platform::Error& error);
  // What the restart button does (tests replace it; the default quits).
  static void SetQuitAction(std::function<void()> quit);
};

}  // namespace pods
