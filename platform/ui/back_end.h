// What a window needs of the system it is shown on. The recording back end
// (tests) and the GTK back end implement it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

class Window;
class ViewController;
class MenuController;
struct MailMessage;
// A mail hand-over's answer: whether the mail program took the mail, and
// where it did not, the desktop helper's own words on why (may be empty).
using MailDone = std::function<void(bool taken, const std::string& failure)>;
struct DocumentPickRequest;
struct DocumentSaveRequest;
struct SystemNotification;
class PrintOperation;

class BackEnd {
 public:
  virtual ~BackEnd() = default;
  // The window's content changed: it should be drawn again soon.
  virtual void SetNeedsDisplay(Window& window) = 0;
  // Something waits for the window's next display frame: call
  // Window::RunDisplayFrame as it begins, on the display's frame clock,
  // and not while the window is hidden or minimised.
  virtual void RequestDisplayFrame(Window& window) = 0;
  // Opens a URL with the system; false when nothing can open it.
  virtual bool OpenUrl(const std::string& url) = 0;
  // The window's title changed.
  virtual void DidChangeTitle(Window& window) {}
  // The window took a new size, what it presents laid out for it.
  virtual void DidResize(Window& window) {}
  // A controller was presented or dismissed (alerts, sheets, popovers).
  virtual void DidPresent(ViewController& controller) {}
  virtual void DidDismiss(ViewController& controller) {}
  // The edit menu was shown or hidden (a back end may show its own).
  virtual void DidShowMenu(MenuController& menu) {}
  virtual void DidHideMenu(MenuController& menu) {}
  // A text for the screen reader to speak now.
  virtual void Announce(const std::string& text) {}
  // Shows the notification in the desktop's notification area: false when
  // the desktop takes none. A click on it comes back through
  // Application::NotificationClicked with its id.
  virtual bool SendNotification(const SystemNotification& notification) { return false; }
  // Hands a mail to the desktop's mail program: false when none could be
  // asked; else `done` comes later, on the main loop, with whether the mail
  // program took it (a desktop helper may start and then find none, and
  // say why).
  virtual bool ComposeMail(const MailMessage& message, MailDone done) {
    return false;
  }
  // Shows the desktop's chooser of one file to open; done gets the chosen
  // file's URI, or none on a cancel. False when there is no chooser.
  virtual bool PickDocument(const DocumentPickRequest& request,
                            std::function<void(const std::optional<std::string>& uri)> done) {
    return false;
  }
  // Shows the desktop's save chooser; done gets the URI of the file to
  // write, or none on a cancel. False when there is no chooser.
  virtual bool PickSaveLocation(const DocumentSaveRequest& request,
                                std::function<void(const std::optional<std::string>& uri)> done) {
    return false;
  }
  // Offers the file to the applications that open its kind: false when
  // none does; else `done` comes later, on the main loop, with the
  // application chosen and started (its id, empty when unknown) or none
  // when the user picked none.
  virtual bool PresentOpenWith(const std::string& path,
                               std::function<void(const std::optional<std::string>&)> done) {
    return false;
  }
  // Runs the print dialog (or the export) of the operation, which lives
  // until the back end calls its Finish; false when nothing can print.
  virtual bool RunPrintOperation(PrintOperation& operation) { return false; }
};

}  // namespace platform::ui
