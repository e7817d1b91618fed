// The sibling app's hand-off: the URL, the inbox files and their cleaning.
#include "app/account/kn_pennet_controller.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/account/kn_pennet_controller_constants.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "platform/files/property_list.h"
#include "platform/settings/value.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using Constants = KNPennetControllerConstants;

// A random identifier in the upper-case form with hyphens.
std::string NewIdentifier() {
  std::string text;
  // The kernel hands out a fresh random UUID at each read. If the file can't be read, text stays
  // empty, and the hand-off tests for that before it names any file.
  std::ifstream("/proc/sys/kernel/random/uuid") >> text;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

KNPennetController& KNPennetController::shared() {
  static KNPennetController controller;
  return controller;
}

bool KNPennetController::pennetAppIsInstalled() const {
  if (installed_check_) return installed_check_();
  return platform::files::HasHandlerForURIScheme(Constants::pennetUrlScheme());
}

bool KNPennetController::attemptToOpenPennetApp() { return attemptToOpenPennetAppForDocumentPath(std::nullopt, std::nullopt); }

bool KNPennetController::attemptToOpenPennetAppForDocumentPath(const std::optional<std::string>& path,
                                                               const std::optional<std::string>& display_name) {
  // Cleared at the start of each attempt, so the alert text read afterwards belongs to this
  // attempt and not to an earlier one.
  last_alert_.reset();
  // Nothing goes into the inbox for an app that will never read it.
  if (!pennetAppIsInstalled()) return false;
  std::string url = std::string(Constants::pennetUrlScheme()) + "://";
  const std::string container = platform::files::ApplicationGroupContainer(Constants::appGroupIdentifier());
  // Without a path or a shared container there is nothing to hand over, and the start screen is
  // opened instead.
  if (path && !container.empty()) {
    const fs::path inbox = fs::path(container) / Constants::containerInboxDirectory();
    const std::string identifier = NewIdentifier();
    // An empty identifier would leave the files without a name of their own and the URL without
    // anything to point at.
    if (identifier.empty()) {
      presentError(std::nullopt);
      return false;
    }
    // The extension brings its own dot: Form.pdf becomes the identifier followed by .pdf. Both
    // files share the identifier, the one thing the URL carries to find them.
    const fs::path document = inbox / (identifier + fs::path(*path).extension().string());
    const fs::path metadata = inbox / (identifier + ".plist");
    // Has to come before the writes: it also creates the inbox folder when that is missing.
    cleanUpInbox(inbox.string());
    url += std::string(Constants::pennetCommandOpenDocumentForEdit()) + "/" + identifier + "?plist=1";
    platform::settings::Dictionary info;
    // Without a display name the dictionary stays empty but is still written, since the URL
    // announces a property list either way.
    if (display_name) info[Constants::metadataDisplayNameKey()] = platform::settings::Value(*display_name);
    const bool wrote = platform::files::WritePropertyListAtomically(metadata.string(), platform::settings::Value(info));
    std::error_code copy_error;
    // The copy is tried only once the property list is in place, and it fails rather than replace
    // an existing file.
    if (wrote) fs::copy_file(*path, document, fs::copy_options::none, copy_error);
    if (!wrote || copy_error) {
      // A half hand-off is nobody's: what was written goes now.
      std::error_code ignored;
      fs::remove(metadata, ignored);
      fs::remove(document, ignored);
      presentError(copy_error ? std::optional<std::string>(copy_error.message()) : std::nullopt);
      return false;
    }
  } else {
    url += Constants::pennetCommandGoToHome();
  }
  KNZFKAnalytics::Track(KNZFKAnalytics::PENNET_LAUNCHED());
  // Opened last, when both files are complete, so the receiving app can't be started on a
  // half-written hand-off.
  return opener_ ? opener_(url) : platform::ui::Application::Shared().OpenUrl(url);
}

void KNPennetController::cleanUpInbox(const std::string& inbox) const {
  std::error_code ignored;
  platform::files::PrivateFolder(inbox);
  const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  const auto limit = std::chrono::duration<double>(Constants::transferTimeoutInSeconds());
  // A folder that can't be read makes the iterator equal to its end, and an error while advancing
  // stops the loop, so neither throws.
  for (fs::directory_iterator it(inbox, ignored), end; !ignored && it != end; it.increment(ignored)) {
    struct stat status {};
    // lstat looks at the entry itself and not at a link's target, so a link to a plain file is
    // passed over like a folder.
    if (lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const auto changed = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(status.st_mtim.tv_nsec));
    // The comparison is strict: a file exactly 300 s old stays. One stamped later than now has a
    // negative age and stays too.
    if (now - changed > limit) {
      std::error_code failed;
      fs::remove(it->path(), failed);
    }
  }
}

void KNPennetController::presentError(const std::optional<std::string>& message) {
  // Recorded before the search for a controller to present on, so the message can be read even
  // when no alert could be put up. A missing message is stored as empty text, which still differs
  // from the cleared state.
  last_alert_ = message.value_or("");
  platform::ui::ViewController* front = pods::frontmostPresentedViewController();
  if (!front) return;
  auto alert = platform::ui::AlertController::Make(KNString::IDS_UNSPECIFIED_ERROR(), message.value_or(""));
  alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault, nullptr});
  front->Present(alert, true);
}

}  // namespace app
