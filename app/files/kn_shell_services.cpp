/*
 * Holds the process's shell services and the recorder that answers in a shell's place. Callers
 * reach the services through shared(), and install() swaps them and hands back the previous ones.
 * The recorder's methods here append their name to requests_ before they answer, so the list keeps
 * the order of the calls.
 */
#include "app/files/kn_shell_services.h"

#include <cstdlib>

#include "app/files/current_date.h"
#include "app/files/kn_installed.h"
#include "platform/settings/value.h"

namespace app {
namespace {

KNInstalled<KNShellServices>& InstalledServices() {
  // Allocated once and never freed, so the services stay reachable while other statics are
  // destroyed at exit.
  static auto* installed =
      new KNInstalled<KNShellServices>([]() -> std::shared_ptr<KNShellServices> {
        return std::make_shared<KNShellServicesRecorder>();
      });
  return *installed;
}

}  // namespace

KNShellServices& KNShellServices::shared() { return InstalledServices().get(); }

std::shared_ptr<KNShellServices> KNShellServices::install(std::shared_ptr<KNShellServices> services) {
  return InstalledServices().install(std::move(services));
}

platform::settings::Date KNShellServicesRecorder::currentSessionDate() {
  requests_.push_back("currentSessionDate");
  // One session: the first answer stays.
  if (!session_) session_ = KNCurrentDate();
  return *session_;
}

// The name is noted before the block runs, so whatever the block itself asks comes later in the
// list. A null block is noted and skipped.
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
  // Four spellings match exactly; other text counts by its leading integer, so "1" is true. An
  // unset variable has already answered false.
  return v == "YES" || v == "yes" || v == "true" || v == "TRUE" || platform::settings::LeadingInteger(v) != 0;
}

void KNShellServicesRecorder::returnToSourceAppForFile(const std::string& file_name) {
  requests_.push_back("returnToSourceAppForFile " + file_name);
}

// Only the transition is noted, as in "activatePrimaryViewController 2"; no reference to the
// controller is kept.
void KNShellServicesRecorder::activatePrimaryViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller, long transition) {
  requests_.push_back("activatePrimaryViewController " + std::to_string(transition));
}

bool KNShellServicesRecorder::showTopAuxiliaryBarWithAction(std::function<void()>) {
  requests_.push_back("showTopAuxiliaryBarWithAction");
  return false;
}

double KNShellServicesRecorder::showTopBarAndCalculateOffset() {
  requests_.push_back("showTopBarAndCalculateOffset");
  return 0;
}

double KNShellServicesRecorder::hideTopBarAndCalculateOffset() {
  requests_.push_back("hideTopBarAndCalculateOffset");
  return 0;
}

}  // namespace app
