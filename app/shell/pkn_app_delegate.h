// The application delegate and the app's hub: it owns the window and the
// root screen and runs the launch, eighteen phases in order on the main
// loop, each starting the next at once unless it waits (the crash report of
// the run before, released after ten seconds at the latest; the first-time
// cards). It also holds the first-run bookkeeping, the Documents folder's
// watcher with its serial purge, the crash report's cleaned breadcrumb log
// and the first-activation gate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/pkn_launch_services.h"
#include "app/shell/pkn_purge_queue.h"
#include "app/shell/pkn_reachability.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/observation.h"
#include "platform/error.h"
#include "platform/settings/value.h"
#include "platform/ui/window.h"
#include "pods/emm/emm_application.h"

namespace app {

class PKNAppDelegate : public std::enable_shared_from_this<PKNAppDelegate>, public pods::EMMApplicationDelegate {
 public:
  // The launch options' key of a URL handed over at start.
  static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
  // How long a crash report may keep the launch waiting.
  static constexpr double kCrashReportTimeout = 10;
  static constexpr std::uint64_t kLastLaunchPhase = 18;

  // window: the toolkit back end's; the delegate of the run until it goes.
  // No reachability: the network layer's monitor.
  PKNAppDelegate(std::shared_ptr<platform::ui::Window> window, std::shared_ptr<PKNLaunchServices> services,
                 std::shared_ptr<PKNReachability> reachability);
  ~PKNAppDelegate() override;
  PKNAppDelegate(const PKNAppDelegate&) = delete;
  PKNAppDelegate& operator=(const PKNAppDelegate&) = delete;

  // The run's delegate; null before one is made.
  static PKNAppDelegate* shared();

  // Starts the launch on the main loop; true. Phases that do not wait run
  // before it returns.
  bool applicationDidFinishLaunchingWithOptions(platform::settings::Dictionary launch_options);
  // Runs the phase numbered launchPhase; a number outside 1 to 18 does nothing.
  void runLaunchPhase();
  void runNextLaunchPhase();
  std::uint64_t launchPhase() const { return launch_phase_; }
  void setLaunchPhase(std::uint64_t phase) { launch_phase_ = phase; }
  // The phases run so far, in order.
  const std::vector<std::uint64_t>& phasesRun() const { return phases_run_; }

  void presentProductDescriptionViewController(std::function<void()> completion) { completion(); }
  // Runs the parked continuation once; later calls do nothing.
  void continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent();
  bool crashReportPending() const { return static_cast<bool>(crash_report_completion_); }
  // The crash service's three callbacks, each resuming the launch.
  void crashReportSendingCancelled() { continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent(); }
  void crashReportSendingFailed(const platform::Error&) { continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent(); }
  void crashReportSendingFinished() { continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent(); }
  // The run before's breadcrumbs, cleaned of names, paths, addresses and
  // tokens; nothing when the log is off, absent or not UTF-8.
  std::optional<std::string> applicationLogForCrashReport() const;

  // The identifier the getting-started document carries in the recents.
  static constexpr const char* kGettingStartedIdentifier = "GettingStartedPDF";

  void handleFirstLaunch(bool launched_with_url);
  // Once per installation: the getting-started document, opened from the
  // resources (nothing is copied into Documents), joins the recents.
  void addGettingStartedToRecents();
  void handleFirstLaunchAfterUpdate();
  void startDocumentsFolderWatcher();
  void folderContentChanged() { handleDocumentsFolderMayHaveChanged(); }
  // Asks the serial queue for a purge (coalesced); returns at once.
  void handleDocumentsFolderMayHaveChanged();
  PKNPurgeQueue& purgeQueue() { return purge_queue_; }
  // Nothing in a release build, which leaves the download out.
  void downloadTestFilesFromAutomationFileServer();
  static bool automationDownloadIsBuiltIn();
  void handleSearchAdAttributionReporting();

  // The app identifier of a crash service: a setting, empty by default.
  std::string crashReportingAppID() const;
  bool runningUIAutomation() const;
  std::optional<std::string> automationTestFileDirectory() const;
  std::optional<std::string> automationTestFileList() const;

  platform::ui::Window* window() const { return window_.get(); }
  platform::ui::ViewController* knRootViewController() const { return root_view_controller_.get(); }
  const platform::settings::Dictionary& launchOptions() const { return launch_options_; }
  bool protectedDataAvailableAtFinishLaunching() const { return protected_data_available_at_finish_launching_; }
  // Waits for the background work the launch started (tests, shut-down).
  void waitUntilIdle();

 private:
  void Phase(std::uint64_t phase);
  void RegisterStorageBackEnds();
  void AskToRestart();
  void WriteEnvironmentBreadcrumbs();
  void ResetToFreshInstall();
  void LeaveFirstActivationGate();

  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<PKNLaunchServices> services_;
  std::shared_ptr<PKNReachability> reachability_;
  platform::settings::Dictionary launch_options_;
  std::uint64_t launch_phase_ = 0;
  std::vector<std::uint64_t> phases_run_;
  std::shared_ptr<platform::ui::ViewController> root_view_controller_;
  std::function<void()> crash_report_completion_;
  platform::dispatch::MainLoop::TaskId crash_report_timeout_ = 0;
  bool protected_data_available_at_finish_launching_ = true;
  int first_activation_gate_ = 0;
  bool activated_once_ = false;
  platform::dispatch::Observation did_become_active_;
  std::vector<pods::EnableStateChangedBlock> storage_switch_blocks_;
  PKNPurgeQueue purge_queue_;
  // The background work the launch started.
  platform::dispatch::DispatchGroup background_;
};

}  // namespace app
