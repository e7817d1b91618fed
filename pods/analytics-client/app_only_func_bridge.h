// The analytics client's one way to what only an application has
// (background state, background tasks, opening URLs, windows, alerts).
// The application installs its QNLApplicationOnlyFunctionality at start;
// without one, as in an extension, every call gives its neutral answer: an
// extension, no background task, no window, nothing shown or opened. The
// bridge also keeps the process's running-in-the-background flag.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pods {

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
};

}  // namespace pods
