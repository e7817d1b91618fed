/*
 * Drives the app from launch to running. Numbered launch phases follow one another on the caller's
 * stack, and some park until a callback resumes them. Work that needs both the end of the launch
 * and the first activation waits behind a counted gate and is posted to the main loop when it
 * opens. A URL handed to the app is offered to a list of handlers and, if none takes it, becomes a
 * document open that can be held back and retried. Two adapters let the file model and the
 * scan-app integration reach the delegate through weak pointers.
 */
#include "app/shell/pkn_app_delegate.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browser/kn_file_browser_view_controller.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/current_date.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "app/integration/kn_app_integration_utils.h"
#include "app/shell/pkn_breadcrumb_cleaning.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/shell/pkn_launch_prefs.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/files/folder_problems.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/utf8.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/emm/ui/emm_ui.h"
#include "pods/ims/quendal_social_auth_manager.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {

namespace {

// Not an owner. The constructor points it at the newest delegate, and the destructor clears it
// only if it still points at the one going away, so a later delegate is not lost.
PKNAppDelegate* g_delegate = nullptr;

void Breadcrumb(const std::string& line) { pods::BBBreadcrumbLog::shared().logAsync(false, true, line); }

std::optional<std::string> Environment(const char* name) {
  // An unset variable gives nullopt, one set to nothing gives an empty text. The value is copied
  // because later changes to the environment may overwrite what getenv returned.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// A field of /proc/meminfo in kilobytes; 0 when it is missing.
std::uint64_t MemInfoKilobytes(const std::string& field) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t value = 0;
  std::string unit;
  // A line such as "MemTotal: 16384000 kB" reads as the name with its colon, then the number;
  // hence the compare with field + ":". getline takes the unit, so the next name starts on a fresh
  // line. A line whose second word is no number ends the loop.
  while (in >> name >> value) {
    std::getline(in, unit);
    if (name == field + ":") return value;
  }
  return 0;
}

// The locale's identifier as the environment names it ("fr_FR" of
// "fr_FR.UTF-8"), "en_US_POSIX" for the C locale.
std::string LocaleIdentifier() {
  // The usual precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable that is
  // set but empty is passed over like an unset one.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = Environment(variable);
    if (!value || value->empty()) continue;
    // With neither mark in the text the whole value is kept. "de_DE@euro" becomes "de_DE", and
    // "C.UTF-8" becomes "C", which the next line turns into the POSIX identifier.
    std::string id = value->substr(0, value->find_first_of(".@"));
    if (id == "C" || id == "POSIX") return "en_US_POSIX";
    return id;
  }
  return "en_US_POSIX";
}

// The first of the user's languages the resources have texts for.
std::string PreferredLocalization() {
  const auto bundle = platform::files::ResourceBundle::Main();
  // The user's order decides, not the bundle's: the first language with a strings file wins. With
  // no match the answer is "en", without a look for its file.
  for (const std::string& language : platform::files::PreferredLanguages())
    if (bundle.PathForResource("strings/" + language, "json")) return language;
  return "en";
}

// What the file model asks of the shell, answered by the delegate.
class DelegateShellServices final : public KNShellServices {
 public:
  explicit DelegateShellServices(std::weak_ptr<PKNAppDelegate> delegate) : delegate_(std::move(delegate)) {}
  platform::settings::Date currentSessionDate() override {
    auto d = delegate_.lock();
    return d ? d->currentSessionDate() : platform::settings::Date{};
  }
  void dispatchPostLaunch(std::function<void()> block) override {
    if (auto d = delegate_.lock()) d->dispatchPostLaunch(std::move(block));
  }
  bool shouldSuppressExternalOpenRequests() override {
    auto d = delegate_.lock();
    // Without a delegate the answer is to hold the open back, since nobody is left to carry it
    // out. With one, a false answer has already closed modal screens on its way.
    return !d || d->shouldSuppressExternalOpenRequests();
  }
  bool runningUIAutomation() override {
    auto d = delegate_.lock();
    return d && d->runningUIAutomation();
  }
  // The file model names the file; the way back is kept by the open
  // document's path.
  void returnToSourceAppForFile(const std::string& file_name) override {
    // A name is compared, so the way back is taken only for the document open now; its path then
    // tells apart files that share a name.
    const PKNFileInfoPtr open = KNDocumentViewer::shared().currentDocFileInfo();
    if (open && open->name() == file_name) KNAppIntegrationUtils::shared()->returnToSourceAppForFile(open->path());
  }
  void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                     long transition) override {
    // The transition crosses the interface as a plain number and is cast back unchecked, so
    // callers must pass a value of the enumeration.
    if (auto* root = Root(); root && controller)
      root->activatePrimaryViewController(controller, static_cast<KNPrimaryViewControllerTransition>(transition));
  }
  void showToolsMenu() override {
    if (auto* root = Root()) root->showToolsMenu();
  }
  bool toolsMenuVisible() override {
    auto* root = Root();
    return root && root->toolsMenuVisible();
  }
  void activateHomeTool() override {
    if (auto d = delegate_.lock()) d->activateTool(KNTool::home());
  }
  // The source the file browser shows, by its analytics name.
  std::optional<std::string> activeFileListAnalyticsType() override {
    const std::shared_ptr<KNFileBrowserSourceProtocol> source = KNFileBrowserViewController::shared()->activeSource();
    return source ? std::optional<std::string>(source->analyticsFileListType()) : std::nullopt;
  }
  bool showTopAuxiliaryBarWithAction(std::function<void()> action) override {
    auto* root = Root();
    return root && root->showTopAuxiliaryBarWithAction(std::move(action));
  }
  void hideTopAuxiliaryBar() override {
    if (auto* root = Root()) root->hideTopAuxiliaryBar();
  }
  double showTopBarAndCalculateOffset() override {
    auto* root = Root();
    return root ? root->showTopBarAndCalculateOffset() : 0;
  }
  double hideTopBarAndCalculateOffset() override {
    auto* root = Root();
    return root ? root->hideTopBarAndCalculateOffset() : 0;
  }

 private:
  // Null when the delegate is gone, and also before phase 12 has made the root screen, so the
  // methods above test it. The pointer is borrowed: the lock ends with this call, so use it at
  // once and do not keep it.
  KNRootViewController* Root() const {
    auto d = delegate_.lock();
    return d ? d->rootViewController() : nullptr;
  }
  std::weak_ptr<PKNAppDelegate> delegate_;
};

// What the scan app's requests ask of the app, answered by the delegate.
class DelegateIntegrationHost final : public KNAppIntegrationHost {
 public:
  explicit DelegateIntegrationHost(std::weak_ptr<PKNAppDelegate> delegate) : delegate_(std::move(delegate)) {}
  void dispatchPostLaunch(std::function<void()> block) override {
    if (auto d = delegate_.lock()) d->dispatchPostLaunch(std::move(block));
  }
  bool shouldSuppressExternalOpenRequests() override {
    auto d = delegate_.lock();
    // As in the file model's adapter, a missing delegate means the open is held back.
    return !d || d->shouldSuppressExternalOpenRequests();
  }
  void handleOpenFileAtURL(const std::string& url, const std::optional<std::string>& source) override {
    if (auto d = delegate_.lock()) d->handleOpenFileAtURL(url, source);
  }

 private:
  std::weak_ptr<PKNAppDelegate> delegate_;
};

// Returns 0 to 15, or -1 for a character that is no hex digit; the URL decoder tests for that
// before it uses the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string AsciiLower(std::string text) {
  // Changes A to Z only, whatever the locale, so the bytes of UTF-8 letters outside ASCII pass
  // through unharmed.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Whether path lies inside folder (both absolute, compared by their
// components after the links are followed where they exist).
bool IsInside(const std::string& path, const std::string& folder) {
  std::error_code error;
  // The weak form accepts a path whose last parts do not exist yet. A path that cannot be resolved
  // counts as outside, which makes the caller treat it as a file it does not manage.
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const std::filesystem::path f = std::filesystem::weakly_canonical(folder, error);
  if (error || f.empty()) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    // Whole components are compared, so "/home/a/Documents2/x.pdf" is not inside
    // "/home/a/Documents", although the text begins the same way.
    if (pi == p.end() || *pi != *fi) return false;
  }
  // Something must be left over after the folder's components: the folder is not inside itself.
  return pi != p.end();
}

}  // namespace

// The purge queue's block copies the services_ member, as the parameter has been moved from by
// then; services_ must therefore be declared before purge_queue_ in the class. Without a
// reachability object a network one is made. Observers that need a weak pointer to the delegate
// wait for applicationDidFinishLaunchingWithOptions, because weak_from_this gives an empty pointer
// during construction.
PKNAppDelegate::PKNAppDelegate(std::shared_ptr<platform::ui::Window> window,
                               std::shared_ptr<PKNLaunchServices> services,
                               std::shared_ptr<PKNReachability> reachability)
    : window_(std::move(window)),
      services_(std::move(services)),
      reachability_(reachability ? std::move(reachability) : std::make_shared<PKNNetworkReachability>()),
      purge_queue_([services = services_] { services->purgeOrphanFileInfo(); }) {
  g_delegate = this;
  // The social networks' sign-ins first: a redirect handed to the app goes
  // to the sign-in screen waiting for it. Then the app's own schemes; the
  // Dropbox source adds its handler after them.
  url_handlers_.push_back([](const std::string& url, const std::optional<std::string>&) {
    return pods::QuendalFacebookAuthManager::handleOpenURL(url);
  });
  url_handlers_.push_back([](const std::string& url, const std::optional<std::string>& source) {
    return pods::QuendalGoogleAuthManager::handleURL(url, source);
  });
  url_handlers_.push_back([](const std::string& url, const std::optional<std::string>& source) {
    return KNAppIntegrationUtils::shared()->handleOpenURL(url, source);
  });
}

PKNAppDelegate::~PKNAppDelegate() {
  if (crash_report_timeout_) platform::dispatch::MainLoop::Main().Cancel(crash_report_timeout_);
  auto& enable = pods::EMMApplication::shared().enableStateChanged();
  // The same three switches that RegisterStorageBackEnds watches. A switch added there belongs
  // here too, or its block stays registered after the delegate is gone.
  const std::string keys[] = {KNEMMFeatureTrevix::lanthorStorageFeature, KNEMMFeatureTrevix::dropboxStorageFeature,
                              KNEMMFeatureTrevix::documentPickerFeature};
  for (const auto& block : storage_switch_blocks_)
    for (const auto& key : keys) enable.removeNotifyWhenFeature(key, block);
  // Waits come before the members go: first for the switch notifications, then for the purge queue
  // and the background work.
  enable.WaitUntilIdle();
  waitUntilIdle();
  if (kept_retry_) platform::dispatch::MainLoop::Main().Cancel(kept_retry_);
  // The shell services that were in place before the launch come back. The integration has no
  // saved predecessor, so it gets a plain host. Both steps are skipped when the launch never got
  // as far as installing them.
  if (shell_services_installed_) KNShellServices::install(previous_shell_services_);
  if (integration_host_installed_) KNAppIntegrationUtils::shared()->setHost(std::make_shared<KNAppIntegrationHost>());
  if (g_delegate == this) g_delegate = nullptr;
}

PKNAppDelegate* PKNAppDelegate::shared() { return g_delegate; }

bool PKNAppDelegate::applicationDidFinishLaunchingWithOptions(platform::settings::Dictionary launch_options) {
  // Before the phases: the first-activation gate is entered twice; the
  // end of the launch leaves it once, the first activation once.
  first_activation_gate_ = 2;
  // Observed before the first phase runs, so an activation that arrives while the launch is parked
  // is still counted at the gate.
  did_become_active_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
      [weak = weak_from_this()](const platform::dispatch::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
      });
  // A request kept while the external-open gate was held goes ahead when
  // the gate ends.
  external_open_end_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      folivo::PKNPreventExternalOpen::notificationPreventExternalOpenEnd(), nullptr, nullptr,
      [weak = weak_from_this()](const platform::dispatch::Notification&) {
        if (auto self = weak.lock()) self->RetryKeptOpenRequest();
      });
  // install hands back what it replaces, and that is kept for the destructor to restore.
  previous_shell_services_ = KNShellServices::install(std::make_shared<DelegateShellServices>(weak_from_this()));
  shell_services_installed_ = true;
  KNAppIntegrationUtils::shared()->setHost(std::make_shared<DelegateIntegrationHost>(weak_from_this()));
  integration_host_installed_ = true;
  // Noted before the options are moved away. It stops the restoring of the last state at the first
  // activation, so that the old screen does not compete with the file asked for.
  if (launch_options.count(kLaunchOptionsURLKey)) did_receive_open_url_ = true;
  launch_options_ = std::move(launch_options);
  launch_phase_ = 1;
  // Runs phases until one parks, so this method can return with the launch unfinished. Later work
  // that depends on a finished launch goes through dispatchPostLaunch.
  runLaunchPhase();
  return true;
}

void PKNAppDelegate::LeaveFirstActivationGate() {
  // The count goes 2, 1, 0, and the work below runs on the step to 0. A further call finds 0 and
  // returns, so nothing is posted twice.
  if (first_activation_gate_ <= 0) return;
  if (--first_activation_gate_ != 0) return;
  // Open: the first-activation work, then what waited, in order.
  auto& loop = platform::dispatch::MainLoop::Main();
  // Posted ahead of the waiting blocks, so the first-activation work comes before them. Posting,
  // not calling, keeps all of it out of the launch phase or notification that opened the gate.
  loop.Post(
      [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->handleFirstAppDidBecomeActive();
      },
      "first activation");
  for (auto& block : post_launch_) loop.Post(std::move(block), "post-launch work");
  post_launch_.clear();
}

KNRootViewController* PKNAppDelegate::rootViewController() const {
  // Null before phase 12, and also if the services made a root screen of another class. Callers
  // treat both as having no root screen.
  return dynamic_cast<KNRootViewController*>(root_view_controller_.get());
}

void PKNAppDelegate::applicationDidBecomeActive() {
  // This part runs at each activation; what follows the check below runs at the first one alone.
  handleAppDidBecomeActive();
  if (activated_once_) return;
  activated_once_ = true;
  // Protected data is always readable on the desktop.
  protected_data_available_at_activation_ = true;
  // Phase 18 leaves the gate the other time. The two may come in either order, and whichever is
  // second opens it.
  LeaveFirstActivationGate();
}

void PKNAppDelegate::handleAppDidBecomeActive() {
  // The session date is renewed at each activation and once more at the end of the launch, so one
  // start can set it twice. What is called here must bear being repeated.
  current_session_date_ = KNCurrentDate();
  services_->handleAppDidBecomeActive();
  // The service queues resume once the launch is over.
  dispatchPostLaunch([services = services_] { services->resumeServiceQueues(); });
}

void PKNAppDelegate::handleFirstAppDidBecomeActive() {
  // Runs once, from the block posted when the gate opened. The last state is restored only when no
  // URL has come in, either with the launch options or through applicationOpenURL.
  services_->handleFirstAppDidBecomeActive();
  // No policy-update screen is ever due: analytics ask consent in settings.
  if (!did_receive_open_url_) KNViewerToolScreen::restoreState();
  // Posted again so that it lands behind the post-launch blocks queued with this one. A file
  // handed over at launch has then had its turn to start opening, and the pending check inside can
  // see it.
  platform::dispatch::MainLoop::Main().Post(
      [weak = weak_from_this()] {
        auto self = weak.lock();
        KNRootViewController* root = self ? self->rootViewController() : nullptr;
        // Restored state or an earlier block may have put a screen up already; that one stays.
        if (!root || root->activePrimaryViewController()) return;
        // A document on its way (a file handed over at launch) is the
        // first screen: the browser would only flash up under it.
        if (KNDocumentViewer::shared().documentOpenPending()) return;
        if (auto browser = KNHomeToolScreen::shared())
          root->activatePrimaryViewController(browser, KNPrimaryViewControllerTransition::KNPrimaryViewControllerTransitionNone);
      },
      "file browser at first activation");
}

void PKNAppDelegate::dispatchPostLaunch(std::function<void()> block) {
  if (!block) return;
  // Even with the gate open the block is posted, never run inside this call, so a caller can count
  // on its own code finishing first. An empty block is dropped.
  if (firstActivationGateOpen()) {
    platform::dispatch::MainLoop::Main().Post(std::move(block), "post-launch work");
    return;
  }
  post_launch_.push_back(std::move(block));
}

bool PKNAppDelegate::applicationOpenURL(const std::string& url, const platform::settings::Dictionary& options) {
  // Set whoever ends up taking the URL, so even a sign-in redirect that arrives before the first
  // activation stops the restoring of the last state.
  did_receive_open_url_ = true;
  // Sent before the handlers run, so transient screens can close before a handler or a document
  // open shows something new.
  platform::dispatch::NotificationCenter::Default().Post(PKNAppDelegateConstants::notificationDismissTransientUI(),
                                                         nullptr);
  std::optional<std::string> source;
  if (auto it = options.find(kOpenURLOptionsSourceApplicationKey); it != options.end())
    if (const std::string* text = it->second.string()) source = *text;
  // The first handler to answer true ends the search, so the order of the list matters. What
  // nobody takes is tried as a file, and the answer is true even if that leads to no open.
  for (const auto& handler : url_handlers_)
    if (handler && handler(url, source)) return true;
  handleOpenFileAtURL(url, source);
  return true;
}

std::optional<std::string> PKNAppDelegate::filePathForURL(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || AsciiLower(url.substr(0, colon)) != "file") return std::nullopt;
  std::string rest = url.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = AsciiLower(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Tested on the raw text, so a bare ? or # ends the path, while %3F and %23 are decoded below
    // and stay part of the file name.
    if (rest[i] == '?' || rest[i] == '#') break;
    // Both digits must be there and be hex. A broken escape such as "%zz" or a final "%4" is kept
    // as written, so a name with a loose percent sign still opens.
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the slash.
      const char c = static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      // A zero byte would end the path early in the system's file calls and name another file, so
      // the whole URL is refused.
      if (c == '\0') return std::nullopt;
      path += c;
      // Skips the two digits; the loop's own step passes the last of the three characters.
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // Refuses a relative form such as "file:a.pdf", which would depend on the working folder.
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path;
}

void PKNAppDelegate::handleOpenFileAtURL(const std::string& url, const std::optional<std::string>& source) {
  // Nothing is moved: the file opens where it lies (openFileAtURL).
  attemptToOpenFileAtURL(url, source);
}

void PKNAppDelegate::attemptToOpenFileAtURL(const std::string& url, const std::optional<std::string>& source) {
  // A file handed over during the launch waits behind the gate, until there is a root screen to
  // show it. The URL and source are copied, as the caller's strings may be gone by then.
  dispatchPostLaunch([weak = weak_from_this(), url, source] {
    auto self = weak.lock();
    if (!self) return;
    // Asked when the block runs, not when the URL arrives, because the answer can change in
    // between. A false answer has closed the modal screens, so the open must follow directly.
    if (self->shouldSuppressExternalOpenRequests()) {
      // Kept, the latest only, until what holds the way lets go.
      self->kept_open_request_ = url;
      self->kept_open_source_ = source;
      // The request is stored first because the retry reads it. If a timer is already set it will
      // find the newer URL by itself; if not, the retry asks once more and sets one.
      if (!self->kept_retry_) self->RetryKeptOpenRequest();
      return;
    }
    // A request that goes ahead replaces an older one still kept, which would otherwise open over
    // it later.
    self->kept_open_request_.reset();
    self->openFileAtURL(url);
  });
}

// Reached from the timer, from the end of the external-open gate and from a new request.
// Cancelling first keeps at most one timer pending, and with nothing kept the looking stops.
void PKNAppDelegate::RetryKeptOpenRequest() {
  auto& loop = platform::dispatch::MainLoop::Main();
  if (kept_retry_) loop.Cancel(kept_retry_);
  kept_retry_ = 0;
  if (!kept_open_request_) return;
  if (!shouldSuppressExternalOpenRequests()) {
    // Copied and cleared before the open, so that a notification sent while the file opens cannot
    // start the same request again.
    const std::string url = *kept_open_request_;
    kept_open_request_.reset();
    openFileAtURL(url);
    return;
  }
  // A modal screen that may not be closed tells nobody when it goes: look
  // again a little later.
  kept_retry_ = loop.PostAfter(kKeptRequestRetryInterval, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      // This timer has fired. Its number is forgotten, so the next pass does not cancel a finished
      // task.
      self->kept_retry_ = 0;
      self->RetryKeptOpenRequest();
    }
  }, "kept open request");
}

// More than a question: when it answers false it has also closed the modal screens in the way.
// Call it just before an open and not merely to look. It answers true while the external-open gate
// is held, or while a modal screen other than a popover may not be dismissed.
bool PKNAppDelegate::shouldSuppressExternalOpenRequests() {
  // Decided first; screens are closed only when the open goes ahead.
  if (folivo::PKNPreventExternalOpen::isPrevented()) return true;
  platform::ui::ViewController* presented =
      root_view_controller_ ? root_view_controller_->presented_view_controller() : nullptr;
  if (presented && presented->modal_presentation_style != platform::ui::PresentationStyle::kPopover &&
      !presented->may_be_dismissed())
    return true;
  folivo::UIApplicationKNUtils::forceDismissModals();
  // Read again because the call above may have closed or changed what is presented. What is left
  // and not already on its way out is closed by its own dismissal when it has one, so that it can
  // do its closing work, and directly otherwise.
  presented = root_view_controller_ ? root_view_controller_->presented_view_controller() : nullptr;
  if (presented && !presented->is_being_dismissed()) {
    if (presented->may_be_dismissed_dismissal()) presented->may_be_dismissed_dismissal()();
    else presented->Dismiss(false);
  }
  return false;
}

void PKNAppDelegate::openFileAtURL(const std::string& url) {
  hideToolsMenu();
  const auto path = filePathForURL(url);
  // A URL that names no local file ends here without a message; the tools menu has been closed all
  // the same.
  if (!path) return;
  // A file that can be no PDF is said to be none before its open would
  // take the place of the document on show, which stays.
  if (folivo::isSurelyNotPDF(*path)) {
    folivo::displayErrorDialogIOS(nullptr, folivo::error_id::kNotPDF, folivo::kDisplayAlert,
                                  std::filesystem::path(*path).filename().string());
    return;
  }
  // Under Documents a local file; anywhere else the file in place, which
  // the app never moves, renames or deletes.
  PKNFileInfoPtr info;
  // Links are followed in this test, so a link in Documents that leads to a file elsewhere is
  // treated as a file outside.
  if (IsInside(*path, platform::files::DocumentsFolder())) info = PKNFileInfoUtils::fileInfoForPath(*path, std::nullopt);
  else info = std::make_shared<PKNTempFileInfo>(*path);
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(info, 0);
}

void PKNAppDelegate::applicationWillEncodeRestorableState() { KNViewerToolScreen::encodeStateInfo(); }
void PKNAppDelegate::applicationDidDecodeRestorableState() { KNViewerToolScreen::decodeStateInfo(); }

bool PKNAppDelegate::isStaffAddress(const std::string& email, const std::string& domain) {
  // At least one character must stand before the @, and an empty domain matches nobody.
  if (domain.empty() || email.size() <= domain.size() + 1) return false;
  const std::string tail = AsciiLower(email.substr(email.size() - domain.size() - 1));
  return tail == "@" + AsciiLower(domain);
}

std::string PKNAppDelegate::staffMailDomain() {
  return platform::settings::UserDefaults::Standard().StringForKey("staffMailDomain").value_or("");
}

void PKNAppDelegate::setSignedInEmailSource(std::function<std::optional<std::string>()> source) {
  signed_in_email_ = std::move(source);
}

bool PKNAppDelegate::betaFeaturesEnabled() {
  if (!beta_observed_) {
    // From the first question on, a sign-in or sign-out tells the
    // screens that the answer may have changed.
    beta_observed_ = true;
    // Captures nothing, so it does not depend on the delegate's lifetime. It announces a possible
    // change without working out the answer; listeners ask again.
    const auto changed = [](const platform::dispatch::Notification&) {
      platform::dispatch::NotificationCenter::Default().Post(
          PKNAppDelegateConstants::notificationBetaFeaturesEnabledStateChanged(), nullptr);
    };
    using folivo::SVServicesAuthManagerConstants;
    auto& center = platform::dispatch::NotificationCenter::Default();
    beta_signed_in_ =
        center.AddObserver(SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr, nullptr, changed);
    beta_signed_out_ =
        center.AddObserver(SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, nullptr, changed);
  }
  std::optional<std::string> signed_in_email;
  // A source set by setSignedInEmailSource takes the shared manager's place entirely: when it
  // answers nullopt the user counts as signed out, and the manager is not asked.
  if (signed_in_email_) {
    signed_in_email = signed_in_email_();
  } else if (const auto& auth = folivo::SVServicesAuthManager::shared(); auth.isSignedIn()) {
    signed_in_email = auth.email();
  }
  // Three things must hold: a signed-in staff address, an installed feature set, and the beta
  // switch on. The switch defaults to off.
  if (!signed_in_email || !isStaffAddress(*signed_in_email, staffMailDomain())) return false;
  const KNEMMFeatureTrevix* trevix = KNEMMFeatureTrevix::installed();
  return trevix && trevix->boolFeatureValue(KNEMMFeatureTrevix::betaFeature, false);
}

std::shared_ptr<pods::EMMFeature> PKNAppDelegate::emmApplicationFeature() {
  return std::make_shared<KNEMMFeatureTrevix>();
}

void PKNAppDelegate::activateTool(const KNTool& tool) {
  // This call and the ones below pass straight to the root screen. Until it exists they do
  // nothing, or answer false or 0, so they may be called during the launch.
  if (auto* root = rootViewController()) root->activateTool(tool);
}
void PKNAppDelegate::showToolsMenu() {
  if (auto* root = rootViewController()) root->showToolsMenu();
}
void PKNAppDelegate::hideToolsMenu() {
  if (auto* root = rootViewController()) root->hideToolsMenu();
}
bool PKNAppDelegate::toolsMenuVisible() const {
  auto* root = rootViewController();
  return root && root->toolsMenuVisible();
}
double PKNAppDelegate::showTopBarAndCalculateOffset() {
  auto* root = rootViewController();
  return root ? root->showTopBarAndCalculateOffset() : 0;
}
double PKNAppDelegate::hideTopBarAndCalculateOffset() {
  auto* root = rootViewController();
  return root ? root->hideTopBarAndCalculateOffset() : 0;
}

void PKNAppDelegate::runNextLaunchPhase() {
  // Moves on by exactly one, so a parked phase's callback must call this once; a second call would
  // run later phases twice.
  ++launch_phase_;
  runLaunchPhase();
}

void PKNAppDelegate::runLaunchPhase() {
  // A number outside the range is ignored, so a stray call after the last phase does nothing.
  // Phases are recorded as they start, including those that then park.
  if (launch_phase_ < 1 || launch_phase_ > kLastLaunchPhase) return;
  phases_run_.push_back(launch_phase_);
  Phase(launch_phase_);
}

void PKNAppDelegate::Phase(std::uint64_t phase) {
  // A phase that ends with break falls through to the next one at the bottom. One that returns has
  // parked and its callback carries on, except the last, which ends the sequence.
  switch (phase) {
    case 1: {
      // The window with a placeholder until the root screen comes; and the
      // settings written by other processes are seen from now on.
      window_->set_root_view_controller(std::make_shared<platform::ui::ViewController>());
      platform::ui::Application::Shared().set_key_window(window_);
      window_->set_tint_color(PKNAppDelegateConstants::buttonTextColor());
      platform::settings::UserDefaults::Standard().WatchOnLoop(platform::dispatch::MainLoop::Main());
      break;
    }
    case 2: {
      auto& log = pods::BBBreadcrumbLog::shared();
      log.setEnabled(true);
      Breadcrumb("Application Launched");
      const std::string app_id = crashReportingAppID();
      // Without an id reporting is not started, but the question about the last session is still
      // asked.
      if (!app_id.empty()) services_->startCrashReporting(app_id);
      if (services_->didCrashInLastSession()) {
        // Parked until the report is dealt with, or ten seconds at most: a
        // service that never answers must not keep the app on its
        // placeholder for ever.
        crash_report_completion_ = [weak = weak_from_this()] {
          if (auto self = weak.lock()) self->runNextLaunchPhase();
        };
        // The timeout and the normal answer end in the same method, which runs the completion
        // once. The timer's number is cleared here first, as it has already fired.
        crash_report_timeout_ = platform::dispatch::MainLoop::Main().PostAfter(
            kCrashReportTimeout,
            [weak = weak_from_this()] {
              if (auto self = weak.lock()) {
                self->crash_report_timeout_ = 0;
                self->continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent();
              }
            },
            "crash report timeout");
        return;
      }
      break;
    }
    case 3:
      WriteEnvironmentBreadcrumbs();
      break;
    case 4: {
      // Cleared before the root screen exists, so no document on show can be using these folders.
      const auto& utils = FileOpenUtils::shared();
      utils.deleteTempDirectoryForFlattenedCopies();
      utils.deleteTempDirectoryForOptimisationWhileSharing();
      utils.deleteTempDirectoryForCoordinatedFileCache();
      break;
    }
    case 5:
      // ResetToFreshInstall turns this setting on again after the wipe, so the reset repeats at
      // each launch until someone turns it off.
      if (PKNLaunchPrefs::behaveLikeFreshInstall().get()) ResetToFreshInstall();
      break;
    case 6:
      // The HTTP layer keeps no shared response cache to empty.
      break;
    case 7:
      services_->signOutWithoutDeviceToken();
      services_->makeApplicationObject();
      FileOpenUtils::shared().deleteTempDirectoryForAttachments();
      break;
    case 8:
      // Before the root screen is made in phase 12, so its screens find the storage places already
      // registered.
      RegisterStorageBackEnds();
      break;
    case 9:
      services_->cacheServicesAccountsStatus();
      break;
    case 10:
      services_->resetAndBuildSearchIndex();
      break;
    case 11:
      services_->checkForDropboxOpenWithAtLaunch();
      break;
    case 12:
      // From here on rootViewController can answer and the placeholder is gone. Calls that need
      // the root screen have no effect before this.
      root_view_controller_ = services_->createRootViewController();
      window_->set_root_view_controller(root_view_controller_);
      break;
    case 13:
      // Parks until the screen reports back. The weak pointer lets it report after the delegate is
      // gone without harm.
      presentProductDescriptionViewController([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->runNextLaunchPhase();
      });
      return;
    case 14:
      // A file asked for is shown first: the deck waits for a start
      // without one (its cards stay unshown until then).
      if (launch_options_.count(kLaunchOptionsURLKey) > 0) break;
      services_->presentFirstTimeExperience([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->runNextLaunchPhase();
      });
      return;
    case 15: {
      reachability_->startMonitoring();
      folivo::KNPrefs::updatePreviousVersionKeys();
      // Comes after the phases that show their own screens, because it may have to present an
      // alert over the root screen.
      startDocumentsFolderWatcher();
      handleFirstLaunch(launch_options_.count(kLaunchOptionsURLKey) > 0);
      // A first purge is asked for even if nothing changes, to cover what happened in the folder
      // while the app was not running.
      handleDocumentsFolderMayHaveChanged();
      if (folivo::KNPrefs::shared().get_visualizeTouches()) services_->showTouchVisualizer();
      // The getting-started document is offered by Help, and joins the
      // recents once opened, as every document.
      downloadTestFilesFromAutomationFileServer();
      break;
    }
    case 16:
      services_->updateFeatureSwitchesOnAppLaunch();
      break;
    case 17:
      handleSearchAdAttributionReporting();
      services_->syncVisitorID();
      break;
    case 18:
      // The gate is left before the activation work. If the app is already active, resuming the
      // service queues is then posted behind the blocks that waited; if not, it joins them and
      // waits for the first activation.
      LeaveFirstActivationGate();
      handleAppDidBecomeActive();
      return;  // The sequence ends here.
    default:
      return;
  }
  runNextLaunchPhase();
}

void PKNAppDelegate::continueLaunchingAfterCrashAlertIsCancelledOrCrashlogSent() {
  // Taken out and cleared before it is called. The timeout and the user's answer can both arrive,
  // and the second must find nothing, or the launch would advance twice. The explicit null is
  // needed because a moved-from function has no promised state.
  std::function<void()> completion = std::move(crash_report_completion_);
  crash_report_completion_ = nullptr;
  if (crash_report_timeout_) {
    platform::dispatch::MainLoop::Main().Cancel(crash_report_timeout_);
    crash_report_timeout_ = 0;
  }
  if (completion) completion();
}

// Gives nullopt when logging is off, when there is no log of the previous run, or when that log is
// not valid UTF-8. Otherwise the text goes through cleanedBreadcrumbs before it is handed out.
std::optional<std::string> PKNAppDelegate::applicationLogForCrashReport() const {
  const auto& log = pods::BBBreadcrumbLog::shared();
  if (!log.enabled()) return std::nullopt;
  const auto previous = log.getLogDataForPreviousRun();
  if (!previous || !platform::IsWellFormedUtf8(*previous)) return std::nullopt;
  return cleanedBreadcrumbs(*previous);
}

void PKNAppDelegate::WriteEnvironmentBreadcrumbs() {
  Breadcrumb("Cohort: " + services_->cohortGroup());
  Breadcrumb("Device: " + pods::hardwareModel());
  // The field is in kilobytes: 16384000 * 1024 is 16777216000 bytes, and the shift by 20 bits
  // gives 16000. A missing field is logged as 0.
  Breadcrumb("RAM (MB): " + std::to_string((MemInfoKilobytes("MemTotal") * 1024) >> 20));
  Breadcrumb("Current Memory Usage (MB): " + std::to_string(static_cast<std::uint64_t>(pods::currentMemoryUsage())));
  Breadcrumb("Current Free Memory (MB): " + std::to_string(static_cast<std::uint64_t>(pods::currentFreeMemory())));
  Breadcrumb("Locale: " + LocaleIdentifier());
  Breadcrumb("Language: " + PreferredLocalization());
}

void PKNAppDelegate::ResetToFreshInstall() {
  auto& viewer = folivo::KNPrefs::shared();
  // The values to keep are read before the wipe and written back after it; read later they would
  // be back at their defaults. A setting that must survive the reset needs a line in both groups.
  const bool visualize_touches = viewer.get_visualizeTouches();
  const double trim_cache = viewer.get_trimCache();
  const bool egl = viewer.get_enableEGLRendering();
  const bool cv_textures = viewer.get_enableCVBasedTextures();
  const std::int64_t server = PKNLaunchPrefs::servicesServerOption().get();
  auto& store = platform::settings::UserDefaults::Standard();
  {
    // The lock keeps code that takes the same one from reading or writing settings while they are
    // half removed. It is released before the values are written back.
    std::lock_guard guard(pods::BBPrefs::shared().lock());
    for (const std::string& key : store.ApplicationKeys()) store.RemoveObject(key);
  }
  store.Synchronize();
  viewer.set_visualizeTouches(visualize_touches);
  viewer.set_trimCache(trim_cache);
  viewer.set_enableEGLRendering(egl);
  viewer.set_enableCVBasedTextures(cv_textures);
  PKNLaunchPrefs::servicesServerOption().set(server);
  // The wipe removed this flag as well; without this line the reset would happen once and then
  // stop.
  PKNLaunchPrefs::behaveLikeFreshInstall().set(true);
  store.Synchronize();
}

void PKNAppDelegate::RegisterStorageBackEnds() {
  auto& registry = KNFileSystemRegistry::shared();
  // Held for the whole method, because trevix is a plain pointer into the same object.
  const auto feature = pods::EMMApplication::shared().feature();
  auto* trevix = dynamic_cast<KNEMMFeatureTrevix*>(feature.get());
  // Having no feature set is allowed and leaves the switchable places out. One of another class is
  // an error, as its switches could not be read.
  pods::CheckInvariant(!feature || trevix, "the managed feature set is not the app's own");
  const auto Register = [&](PKNStorageBackEnd kind) {
    // The services may decline to make a kind, and then nothing is registered for it.
    if (auto manager = services_->makeStorageBackEnd(kind)) registry.registerFileSystemManager(std::move(manager));
  };
  // A change of a storage switch is never applied to a running app.
  const auto restart = pods::MakeEnableStateChangedBlock([weak = weak_from_this()](const std::string&) {
    // Posted so that AskToRestart, which shows screens, runs on the main loop whichever thread
    // reports the change.
    platform::dispatch::MainLoop::Main().Post(
        [weak] {
          if (auto self = weak.lock()) self->AskToRestart();
        },
        "storage switch changed");
  });
  // Kept so the destructor can take the same block off the switches again.
  storage_switch_blocks_.push_back(restart);
  auto& enable = pods::EMMApplication::shared().enableStateChanged();

  Register(PKNStorageBackEnd::kLocal);
  if (trevix && trevix->lanthorStorageIsEnabled()) {
    if (auto manager = services_->makeStorageBackEnd(PKNStorageBackEnd::kLanthor)) {
      // The id is read before the manager is moved into the registry two steps on; after that the
      // pointer is empty.
      trevix->registerFileSystemId(manager->fileSystemId(), {KNEMMFeatureTrevix::roamlinkFeature,
                                                             KNEMMFeatureTrevix::olvexFeature,
                                                             KNEMMFeatureTrevix::dravoFeature});
      registry.registerFileSystemManager(std::move(manager));
    }
  }
  // Watched even when the storage is off now, so that turning it on asks for a restart as well.
  // The same holds for the two switches below.
  enable.addNotifyWhenFeature(KNEMMFeatureTrevix::lanthorStorageFeature, restart);
  if (trevix && trevix->dropboxStorageIsEnabled()) Register(PKNStorageBackEnd::kDropbox);
  enable.addNotifyWhenFeature(KNEMMFeatureTrevix::dropboxStorageFeature, restart);
  Register(PKNStorageBackEnd::kTemp);
  if (trevix && trevix->documentPickerIsEnabled()) Register(PKNStorageBackEnd::kDocumentPicker);
  enable.addNotifyWhenFeature(KNEMMFeatureTrevix::documentPickerFeature, restart);
}

void PKNAppDelegate::AskToRestart() {
  // An open document is not interrupted: the wish to quit is noted for when it closes. Otherwise
  // the restart screen is shown at once, provided there is a screen to present it.
  if (KNDocumentViewer::shared().documentOpened()) {
    pods::EMMApplication::shared().setAppNeedsToQuitOnCloseDocument(true);
    return;
  }
  if (auto* presenter = pods::frontmostParentForPresentingViewController())
    pods::EMMUI::presentRestartThenQuitFromViewController(*presenter);
}

void PKNAppDelegate::handleFirstLaunch(bool) {
  auto& viewer = folivo::KNPrefs::shared();
  // The stored flag lets this run once, so the version kept below stays that of the first launch
  // and is not overwritten after an update.
  if (viewer.get_didFirstLaunchScenario()) return;
  viewer.set_didFirstLaunchScenario(true);
  PKNLaunchPrefs::userAcquiredAfterIdentifiablePolicyUpdate().set(true);
  PKNLaunchPrefs::firstInstallAppVersion().set(platform::files::ShortVersion());
}

void PKNAppDelegate::handleFirstLaunchAfterUpdate() {
  auto& viewer = folivo::KNPrefs::shared();
  viewer.set_rfeDelayedQueueSizeAnalyticsTimeStamp(std::nullopt);
  viewer.set_oneFingerScrollCount(0);
  viewer.set_twoFingerScrollCount(0);
  viewer.set_twoFingerZoomCount(0);
}

void PKNAppDelegate::startDocumentsFolderWatcher() {
  const std::string& folder = pods::BBDocumentsDirectoryPath();
  std::error_code error;
  // The error form does not throw, and a folder that cannot be examined counts as missing. In that
  // case no watcher is started and the user is told.
  if (!std::filesystem::is_directory(folder, error)) return sayDocumentsFolderCannotBeMade();
  services_->startFolderWatcher(folder, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->folderContentChanged();
  });
}

// Without its documents folder the app still starts: Recent, the cloud
// and the other places open as ever, and the user reads which folder is
// missing and why.
void PKNAppDelegate::sayDocumentsFolderCannotBeMade() {
  const std::string& wanted = pods::BBDocumentsDirectoryPath();
  std::string why = platform::files::WhyFolderCannotBeMade(wanted);
  // An empty answer gives no cause to print, for example when the obstacle has gone since, so the
  // text falls back on what was seen at the start.
  if (why.empty()) why = "it was not there when the app started";
  auto alert = platform::ui::AlertController::Make(
      "The Documents Folder Cannot Be Used",
      "\u201c" + wanted + "\u201d could not be made: " + why +
          ". Files on this computer are not listed until it can be; Recent and the other places still open.");
  alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault, nullptr});
  // What is on its way out (the welcome cards just closed) or a popover
  // over the screen would keep the alert away: it shows once that has gone.
  platform::ui::ViewController* presenter = pods::frontmostParentForPresentingViewController();
  const platform::ui::ViewController* shown = presenter ? presenter->presented_view_controller() : nullptr;
  if (shown && (shown->is_being_dismissed() || shown->modal_presentation_style == platform::ui::PresentationStyle::kPopover)) {
    // The alert waits for the dismissal to finish, and the block's copy of the pointer keeps it
    // alive until then. It looks for the front screen afresh, since the present one may have
    // changed.
    presenter->Dismiss(false, [alert] { pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true); });
    return;
  }
  pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
}

// Only a request: the block given to the queue in the constructor does the purge, and
// waitUntilIdle waits for it.
void PKNAppDelegate::handleDocumentsFolderMayHaveChanged() { purge_queue_.request(); }

// The macro is used as a value here and in the #if below, so the build must define it, as 0 or 1.
bool PKNAppDelegate::automationDownloadIsBuiltIn() { return FOLIVO_AUTOMATION_DOWNLOAD; }

void PKNAppDelegate::downloadTestFilesFromAutomationFileServer() {
#if FOLIVO_AUTOMATION_DOWNLOAD
  const auto directory = automationTestFileDirectory();
  if (!directory || directory->empty()) return;
  const auto list = automationTestFileList();
  // Off the main loop, so the launch does not wait for the download. The block has its own hold on
  // the services and copies of the texts, and does nothing if the delegate is gone before it
  // starts.
  background_.Async(
      platform::dispatch::DispatchQueue::Global(),
      [weak = weak_from_this(), services = services_, directory = *directory, list] {
        if (weak.expired()) return;
        const std::string base = "com.quendal.trevix/" + directory;
        std::vector<std::string> files;
        if (list && !list->empty()) {
          std::stringstream parts(*list);
          // A list "a.pdf|b.pdf" gives base/a.pdf and base/b.pdf. Without a list the call names
          // the directory alone, under the download prefix.
          for (std::string part; std::getline(parts, part, '|');) files.push_back(base + "/" + part);
          services->downloadTestFiles(base, files);
        } else {
          services->downloadTestFiles("/download/" + base, {});
        }
      },
      "automation download");
#endif
}

void PKNAppDelegate::handleSearchAdAttributionReporting() {
  const std::int64_t count = PKNLaunchPrefs::searchAdAttributionLaunchCount().get() + 1;
  PKNLaunchPrefs::searchAdAttributionLaunchCount().set(count);
  // Reads the stored values when it runs, so it reports what is current even if the details arrive
  // much later. It holds the services and not the delegate.
  const auto report = [services = services_] {
    services->trackSearchAdAttribution(PKNLaunchPrefs::searchAdAttributionDetails().get(),
                                       PKNLaunchPrefs::searchAdAttributionLaunchCount().get());
  };
  // Details once stored are reported at each launch with the new count, and are not requested
  // again.
  if (PKNLaunchPrefs::searchAdAttributionDetails().get()) {
    report();
    return;
  }
  services_->requestAttributionDetails([report](std::optional<platform::settings::Dictionary> details) {
    if (!details) return;  // Asked again at the next launch.
    // Stored before the report, which reads them back from the settings; the other way round it
    // would send none.
    PKNLaunchPrefs::searchAdAttributionDetails().set(details);
    report();
  });
}

std::string PKNAppDelegate::crashReportingAppID() const {
  return platform::settings::UserDefaults::Standard().StringForKey("crashReportingAppID").value_or("");
}

bool PKNAppDelegate::runningUIAutomation() const {
  const auto value = Environment("UIAutomationRunning");
  if (!value) return false;
  // The spellings are matched exactly, so "True" or "on" counts as not running under automation.
  return *value == "1" || *value == "YES" || *value == "yes" || *value == "true" || *value == "TRUE";
}

std::optional<std::string> PKNAppDelegate::automationTestFileDirectory() const {
  return Environment("AutomationTestFileDirectory");
}

std::optional<std::string> PKNAppDelegate::automationTestFileList() const {
  return Environment("AutomationTestFileList");
}

void PKNAppDelegate::waitUntilIdle() {
  // The destructor relies on this: when it returns, neither the purge nor a background download is
  // still at work.
  purge_queue_.waitUntilIdle();
  background_.Wait();
}

}  // namespace app
