// The analytics client's one way to what only an application has
// (background state, background tasks, opening URLs, windows, alerts).
// The application installs its QNLApplicationOnlyFunctionality at start;
// without one, as in an extension, every call gives its neutral answer: an
// extension, no background task, no window, nothing shown or opened. The
// bridge also keeps the process's running-in-the-background flag.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pods {

// A remote message's alert: the confirm button only when its text is set.
struct QNLMessageAlertContent {
  std::string title, content, cancel, confirm;
};

// A remote message's local notification, fired at a time of the client's
// clock; the user info comes back with a click.
struct QNLLocalNotificationContent {
  std::string text, sound, category;
  std::map<std::string, std::string> userInfo;
  double fireDate = 0;
};

// A full-screen page: the HTML, the folder its cached assets are read
// from, the decision on each navigation it starts (false: consumed), and
// what runs when there turned out to be no screen to show it over.
struct QNLFullScreenPage {
  std::string html;
  std::string assetFolder;
  std::function<bool(const std::string& url)> shouldStartLoad;
  std::function<void()> notShown;
};

// The application's side. Its default answers are those of an application
// without windows (the command line): in the foreground, no background
// tasks, nothing to open or show.
class QNLApplicationOnlyFunctionality {
 public:
  virtual ~QNLApplicationOnlyFunctionality() = default;
  virtual bool isRunningOnBackground() { return false; }
  virtual void openURL(const std::string&) {}
  virtual long initializeBackgroundTaskWithHandler(std::function<void()>) { return 0; }
  virtual void endBackgroundTaskWithIdentifier(long) {}
  virtual void showAlert(const std::string&, const std::string&, const std::string&, const std::string&) {}
  virtual int statusBarOrientation() { return 0; }
  // Whether a screen reader is running (full-screen pages then wait).
  virtual bool isScreenReaderRunning() { return false; }
  // Shows the alert over the frontmost window: presented(true) once it is
  // up, then answer once (true: confirmed); presented(false) and no answer
  // when there is no window to show it over.
  virtual void presentMessageAlert(const QNLMessageAlertContent&, std::function<void(bool shown)> presented,
                                   std::function<void(bool confirmed)>) {
    presented(false);
  }
  // Shows the page over the frontmost window; the answer closes it again
  // (nothing when there is no window).
  virtual std::function<void(bool animated)> presentFullScreenPage(const QNLFullScreenPage&) { return nullptr; }
  virtual void scheduleLocalNotification(const QNLLocalNotificationContent&) {}
};

class QNLAppOnlyFuncBridge {
 public:
  // The application's functionality (none: as in an extension).
  static void install(std::shared_ptr<QNLApplicationOnlyFunctionality> functionality);

  static bool isRunningAsExtension();
  static bool isRunningOnBackgroundPrivate();
  // Refreshes the background flag from the application, then runs the
  // block, on the calling thread (the client's queues ask it there).
  static void runLogicAfterUpdateBackgroundState(const std::function<void()>& logic);
  static bool isRunningOnBackground();
  static void setRunningInBackground(bool background);
  static void openURL(const std::string& url);
  static long initializeBackgroundTaskWithHandler(std::function<void()> handler);
  static void endBackgroundTaskWithIdentifier(long identifier);
  static void showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                        const std::string& confirm);
  static int statusBarOrientation();
  static bool isScreenReaderRunning();
  static void presentMessageAlert(const QNLMessageAlertContent& alert, std::function<void(bool shown)> presented,
                                  std::function<void(bool confirmed)> answer);
  static std::function<void(bool animated)> presentFullScreenPage(const QNLFullScreenPage& page);
  static void scheduleLocalNotification(const QNLLocalNotificationContent& notification);
};

}  // namespace pods
