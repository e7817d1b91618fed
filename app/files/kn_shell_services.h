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
};

class KNShellServicesRecorder final : public KNShellServices {
 public:
  platform::settings::Date currentSessionDate() override;
  // Runs the block at once.
  void dispatchPostLaunch(std::function<void()> block) override;
  bool shouldSuppressExternalOpenRequests() override;
  bool runningUIAutomation() override;
  void returnToSourceAppForFile(const std::string& file_name) override;
  // "name" or "name argument", in order.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::vector<std::string> requests_;
  std::optional<platform::settings::Date> session_;
};

}  // namespace app
