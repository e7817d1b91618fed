// What the commenting mode needs of the document screen it works on: the
// document's comment tools, the file's state, the screen's bars, toasts and
// announcements, the handlers it switches on and off, the other modes it
// hands over to, and the stored signature. The reader's document screen
// answers it; tests answer it with a recording screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace folivo {
class PVCommentManager;
class PVTextSelector;
}  // namespace folivo

namespace app {

class KNTool;
class KNSignatureSync;

class KNCommentingModeScreen {
 public:
  virtual ~KNCommentingModeScreen() = default;

  // ---- The document
  // Null while the screen has none.
  virtual folivo::PVCommentManager* commentManager() = 0;
  virtual folivo::PVTextSelector* textSelector() = 0;
  // The view manager's view mode (3 reflow).
  virtual std::int32_t viewMode() = 0;
  virtual bool fileIsAttachment() = 0;
  virtual bool fileIsWritable() = 0;
  // The alert that offers a writable copy and then the tool again.
  virtual void showReadOnlyAlertForTool(const KNTool& tool) = 0;

  // ---- The screen
  virtual void reloadToolbars() = 0;
  virtual void showToast(const std::string& text, std::int32_t style) = 0;
  virtual void dismissToastsOfStyle(std::int32_t style) = 0;
  virtual void announce(const std::string& text) = 0;
  // The screen's own handler and the view manager's comment gesture, text
  // selection and link handlers.
  virtual void setCommentHandlersEnabled(bool enabled) = 0;
  // The widget handler of the form fields, when the view manager has one.
  virtual void setWidgetHandlerEnabled(bool enabled) = 0;
  virtual void presentTwoFingerHint() = 0;
  // Keeps the tool switcher from opening (begin) until end.
  virtual void preventToolSwitcher(bool prevent) = 0;
  virtual void back(platform::ui::View* sender) = 0;
  virtual void undo(platform::ui::View* sender) = 0;
  virtual void switchToViewer() = 0;
  virtual void showToolsMenu() = 0;
  // The freehand ink mode, returning to the commenting mode.
  virtual void enterFreehandInkMode() = 0;

  // ---- The stored signature
  // The answer comes on the main loop, at once or later.
  virtual void hasSignature(std::function<void(bool)> completion) = 0;
  // The signature menu from the button, its blocks run after it closed.
  virtual void presentSignatureMenu(const std::shared_ptr<platform::ui::BarButtonItem>& from,
                                    bool hasSavedSignature, std::function<void()> create,
                                    std::function<void()> place, std::function<void()> remove) = 0;
  virtual void enterCreateSignatureMode() = 0;
  virtual void enterPlaceSignatureMode() = 0;
  virtual void resetSignatureColorToDefault() = 0;
  virtual void deleteSignature() = 0;
  // The app's signature keeper, whose opportunistic sync the signing modes
  // start; none where signatures are not kept.
  virtual std::shared_ptr<KNSignatureSync> signatureSync() { return nullptr; }
};

}  // namespace app
