// What a mode of the reader's document screen answers: whether it may be
// entered and left (and telling the user why not), what it does on entry
// and exit, and the top bar and toolbar items it shows while it is the
// screen's current mode.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace app {

class KNTool;
class PKNDocumentViewControllerReader;

class KNDocumentModeProtocol {
 public:
  virtual ~KNDocumentModeProtocol() = default;
  virtual bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen) = 0;
  virtual void showCannotEnterModeReason() {}
  virtual void enterMode() = 0;
  virtual bool canExitMode() { return true; }
  virtual void showCannotExitModeReason() {}
  virtual void exitMode() = 0;
  virtual void updateTopBarState() {}
  virtual const KNTool& tool() const = 0;
  virtual std::shared_ptr<platform::ui::View> topBarView() = 0;
  virtual std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() = 0;
};

}  // namespace app
