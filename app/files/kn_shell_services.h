// What the file model asks of the app shell, as an interface the shell
// installs at start. Until it does, a recorder answers: it notes each
// request and gives the answers of a shell that has finished launching
// and hands nothing back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "platform/settings/value.h"

namespace platform::ui {
class ViewController;
}

namespace app {

class KNShellServices {
 public:
  virtual ~KNShellServices() = default;
  // The installed services, else the recorder.
  static KNShellServices& shared();
  // Installs them (null: the recorder again); answers the previous ones.
  static std::shared_ptr<KNShellServices> install(std::shared_ptr<KNShellServices> services);

  // When the app last became active: equal dates mean the same session.
  virtual platform::settings::Date currentSessionDate() = 0;
  // Runs the block on the main loop once the first activation is over.
  virtual void dispatchPostLaunch(std::function<void()> block) = 0;
  // Whether another application's request to open a file must be refused now.
  virtual bool shouldSuppressExternalOpenRequests() = 0;
  // "UIAutomationRunning" in the environment holds a true value.
  virtual bool runningUIAutomation() = 0;
  virtual void returnToSourceAppForFile(const std::string& file_name) = 0;

  // ---- What the document screen asks of the shell. Each does nothing
  // (and answers no, or 0) unless the shell takes it.
  // Shows a tool's primary screen; transition as the tool protocol's
  // (0 none, 1 cross-dissolve, 2 slide from the right, 3 from the left,
  // which leads back to the file browser).
  virtual void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                             long transition) {}
  // Whether the shell has a tool switcher (yes unless it says not: the
  // one-document window has none), and opens it. The bars offer their
  // Tools button only where there is one.
  virtual bool hasToolsMenu() { return true; }
  virtual void showToolsMenu() {}
  // Whether the tool switcher is open now.
  virtual bool toolsMenuVisible() { return false; }
  // The bar back to the app the current file came from, when there is
  // one; whether it shows.
  virtual bool showTopAuxiliaryBarWithAction(std::function<void()> action) { return false; }
  virtual void hideTopAuxiliaryBar() {}
  // Shows or hides the app's top bar; the vertical offset the move causes.
  virtual double showTopBarAndCalculateOffset() { return 0; }
  virtual double hideTopBarAndCalculateOffset() { return 0; }
  // The one-time work after the app's version changed.
  virtual void handleFirstLaunchAfterUpdate() {}
  // Shows the home tool (after the user went back to the app a file came from).
  virtual void activateHomeTool() {}
  // The analytics name of the file browser's source shown ("Local", ...),
  // told with each open; none without a file browser.
  virtual std::optional<std::string> activeFileListAnalyticsType() { return std::nullopt; }
};

class KNShellServicesRecorder final : public KNShellServices {
 public:
  platform::settings::Date currentSessionDate() override;
  // Runs the block at once.
  void dispatchPostLaunch(std::function<void()> block) override;
  bool shouldSuppressExternalOpenRequests() override;
  bool runningUIAutomation() override;
  void returnToSourceAppForFile(const std::string& file_name) override;
  void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                     long transition) override;
  void showToolsMenu() override { requests_.push_back("showToolsMenu"); }
  bool showTopAuxiliaryBarWithAction(std::function<void()> action) override;
  void hideTopAuxiliaryBar() override { requests_.push_back("hideTopAuxiliaryBar"); }
  double showTopBarAndCalculateOffset() override;
  double hideTopBarAndCalculateOffset() override;
  void handleFirstLaunchAfterUpdate() override { requests_.push_back("handleFirstLaunchAfterUpdate"); }
  void activateHomeTool() override { requests_.push_back("activateHomeTool"); }
  // "name" or "name argument", in order.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::vector<std::string> requests_;
  std::optional<platform::settings::Date> session_;
};

}  // namespace app
