#include "app/files/kn_shell_services.h"

#include <cstdlib>
#include <mutex>

#include "app/files/current_date.h"
#include "platform/settings/value.h"

namespace app {
namespace {

std::mutex& ShellServicesMutex() {
  static auto* mutex = new std::mutex;  // for the whole run
  return *mutex;
}

std::shared_ptr<KNShellServices>& InstalledShellServices() {
  static auto* installed = new std::shared_ptr<KNShellServices>;
  return *installed;
}

}  // namespace

KNShellServices& KNShellServices::shared() {
  std::lock_guard lock(ShellServicesMutex());
  if (!InstalledShellServices()) InstalledShellServices() = std::make_shared<KNShellServicesRecorder>();
  return *InstalledShellServices();
}

std::shared_ptr<KNShellServices> KNShellServices::install(std::shared_ptr<KNShellServices> services) {
  std::lock_guard lock(ShellServicesMutex());
  std::swap(InstalledShellServices(), services);
  return services;
}

platform::settings::Date KNShellServicesRecorder::currentSessionDate() {
  requests_.push_back("currentSessionDate");
  // One session: the first answer stays.
  if (!session_) session_ = KNCurrentDate();
  return *session_;
}

void KNShellServicesRecorder::dispatchPostLaunch(std::function<void()> block) {
  requests_.push_back("dispatchPostLaunch");
  if (block) block();
}

bool KNShellServicesRecorder::shouldSuppressExternalOpenRequests() {
  requests_.push_back("shouldSuppressExternalOpenRequests");
  return false;
}

bool KNShellServicesRecorder::runningUIAutomation() {
  requests_.push_back("runningUIAutomation");
  const char* value = std::getenv("UIAutomationRunning");
  if (!value) return false;
  const std::string v = value;
  return v == "YES" || v == "yes" || v == "true" || v == "TRUE" || platform::settings::LeadingInteger(v) != 0;
}

void KNShellServicesRecorder::returnToSourceAppForFile(const std::string& file_name) {
  requests_.push_back("returnToSourceAppForFile " + file_name);
}

}  // namespace app
