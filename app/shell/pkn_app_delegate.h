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

class KNRootViewController;
class KNTool;

class PKNAppDelegate : public std::enable_shared_from_this<PKNAppDelegate>, public pods::EMMApplicationDelegate {
 public:
  // The launch options' key of a URL handed over at start.
  static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
  // How long a crash report may keep the launch waiting.
  static constexpr double kCrashReportTimeout = 10;
  static constexpr std::uint64_t kLastLaunchPhase = 18;
  // How often a request kept behind a modal screen looks again.
  static constexpr double kKeptRequestRetryInterval = 0.5;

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

  void handleFirstLaunch(bool launched_with_url);
  void handleFirstLaunchAfterUpdate();
  void startDocumentsFolderWatcher();
  void sayDocumentsFolderCannotBeMade();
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
  // The root screen when it is the app's frame (the recorder's stand-in
  // is not).
  KNRootViewController* rootViewController() const;

  // ---- Activation
  // Each activation; the first one also leaves the first-activation gate.
  void applicationDidBecomeActive();
  // The session date, the service queues resumed once the launch is over.
  void handleAppDidBecomeActive();
  // Once, when both the launch and the first activation are over: the last
  // document restored unless a URL came, the file browser shown when no
  // screen is.
  void handleFirstAppDidBecomeActive();
  // Runs the block on the main loop once the gate is open (at the next turn
  // when it already is), in the order queued.
  void dispatchPostLaunch(std::function<void()> block);
  bool firstActivationGateOpen() const { return first_activation_gate_ == 0; }
  platform::settings::Date currentSessionDate() const { return current_session_date_; }
  bool protectedDataAvailableAtDidBecomeActivate() const { return protected_data_available_at_activation_; }

  // ---- Open routing
  // A handler offered every URL before the open-file handler: true when it
  // took the URL.
  using URLHandler = std::function<bool(const std::string& url, const std::optional<std::string>& source)>;
  // The handlers in their order (the social network's sign-in, Google
  // sign-in, the app's own schemes, Dropbox): each sign-in takes only the
  // redirect a sign-in screen of its own waits for.
  std::vector<URLHandler>& urlHandlers() { return url_handlers_; }
  // The key of the options naming the application that handed the URL over.
  static constexpr const char* kOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
  // Always true.
  bool applicationOpenURL(const std::string& url, const platform::settings::Dictionary& options);
  // A file handed over stays where it is: opened as a local file under
  // Documents, else in place.
  void handleOpenFileAtURL(const std::string& url, const std::optional<std::string>& source);
  void attemptToOpenFileAtURL(const std::string& url, const std::optional<std::string>& source);
  void openFileAtURL(const std::string& url);
  // Whether a request from outside must wait; when it may go ahead, the
  // screens in its way are closed first. Nothing is closed for a refusal.
  bool shouldSuppressExternalOpenRequests();
  // The request refused last, opened once the screen that held the way
  // lets go; nothing when none waits.
  const std::optional<std::string>& keptOpenRequest() const { return kept_open_request_; }
  bool didReceiveOpenURL() const { return did_receive_open_url_; }
  // The path of a "file" URL (percent-decoded, absolute); nothing for
  // another scheme or a path that is not absolute.
  static std::optional<std::string> filePathForURL(const std::string& url);

  // ---- State restoration (the document screen's record)
  void applicationWillEncodeRestorableState();
  void applicationDidDecodeRestorableState();

  // ---- Services of the delegate
  // A signed-in member of staff with the managed beta switch on. From the
  // first question on, each sign-in and sign-out posts the beta-features
  // notice.
  bool betaFeaturesEnabled();
  // The signed-in user's address, nothing when signed out (tests); by
  // default the services layer's sign-in.
  void setSignedInEmailSource(std::function<std::optional<std::string>()> source);
  // Whether the address is of the domain: "@" and the domain exactly at
  // its end, case-folded.
  static bool isStaffAddress(const std::string& email, const std::string& domain);
  // The staff domain, a setting ("staffMailDomain"), empty by default.
  static std::string staffMailDomain();
  std::shared_ptr<pods::EMMFeature> emmApplicationFeature() override;
  void activateTool(const KNTool& tool);
  void showToolsMenu();
  void hideToolsMenu();
  bool toolsMenuVisible() const;
  double showTopBarAndCalculateOffset();
  double hideTopBarAndCalculateOffset();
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
  // Opens the kept request when nothing holds the way any longer.
  void RetryKeptOpenRequest();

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
  std::vector<std::function<void()>> post_launch_;
  platform::settings::Date current_session_date_{};
  bool protected_data_available_at_activation_ = true;
  std::vector<URLHandler> url_handlers_;
  bool did_receive_open_url_ = false;
  std::optional<std::string> kept_open_request_;
  std::optional<std::string> kept_open_source_;
  platform::dispatch::Observation external_open_end_;
  platform::dispatch::MainLoop::TaskId kept_retry_ = 0;
  std::shared_ptr<class KNShellServices> previous_shell_services_;
  bool shell_services_installed_ = false;
  bool integration_host_installed_ = false;
  std::function<std::optional<std::string>()> signed_in_email_;
  bool beta_observed_ = false;
  platform::dispatch::Observation beta_signed_in_, beta_signed_out_;
  platform::dispatch::Observation did_become_active_;
  std::vector<pods::EnableStateChangedBlock> storage_switch_blocks_;
  PKNPurgeQueue purge_queue_;
  // The background work the launch started.
  platform::dispatch::DispatchGroup background_;
};

}  // namespace app
