#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"

#include <mutex>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/files/current_date.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"

namespace app {
namespace {

std::mutex& ScreenMutex() {
  static std::mutex mutex;
  return mutex;
}

KNDropboxPromptPromotionViewController::Screen& InstalledScreen() {
  static KNDropboxPromptPromotionViewController::Screen screen;
  return screen;
}

bool Ask(const std::function<bool()>& question) {
  std::function<bool()> copy;
  {
    const std::lock_guard lock(ScreenMutex());
    copy = question;
  }
  return copy && copy();
}

void Funnel(const char* event) {
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxFunnelIPMEvent(
        event, KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TYPE_PROMOTION_C(), std::nullopt);
}

}  // namespace

void KNDropboxPromptPromotionViewController::setScreen(Screen screen) {
  const std::lock_guard lock(ScreenMutex());
  InstalledScreen() = std::move(screen);
}

bool KNDropboxPromptPromotionViewController::shouldShow() {
  if (!KNFileSystemRegistry::shared().fileSystemManagerById(
          KNDropboxFileSystemManager::kFileSystemId))
    return false;
  if (dropboxHasAnyAccountEverLinked.get()) return false;
  if (Ask(InstalledScreen().root_presents)) return false;
  if (Ask(InstalledScreen().tools_menu_visible)) return false;
  const platform::settings::Date session = KNShellServices::shared().currentSessionDate();
  if (fileBrowserSourceSwitcherFirstSessionDate.get() == session) return false;
  const auto utils = KNDropboxUtils::shared();
  if (!utils || utils->atLeastOneAccountAuthorized()) return false;
  // Linking needs Dropbox set up here (its app key); the browser does the rest.
  if (!utils->isSetUp()) return false;
  if (dropboxPromptShowRemainingCount.get() < 1) return false;
  if (const auto last = dropboxPromptLastShownDate.get();
      last && last->seconds + kMinimumInterval > KNCurrentDate().seconds)
    return false;
  return !utils->suppressDropboxPromotionalPrompt;
}

void KNDropboxPromptPromotionViewController::viewDidLoad() {
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_SHOWN());
  dropboxPromptLastShownDate.set(KNCurrentDate());
  dropboxPromotionPromptSessionDate.set(KNShellServices::shared().currentSessionDate());
}

bool KNDropboxPromptPromotionViewController::remindButtonShown() const {
  return dropboxPromptShowRemainingCount.get() >= 2;
}

void KNDropboxPromptPromotionViewController::close() {
  dropboxPromptShowRemainingCount.set(0);
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_DISMISSED());
  std::function<void()> show;
  {
    const std::lock_guard lock(ScreenMutex());
    show = InstalledScreen().show_source_switcher;
  }
  if (show) show();
}

void KNDropboxPromptPromotionViewController::addAccount() {
  dropboxPromptShowRemainingCount.set(0);
  analyticsDropboxWorkflow.set(
      std::string(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_PROMO_C()));
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxAccountLinkEvent(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STARTED(),
                                            std::nullopt, std::nullopt, std::nullopt);
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TAPPED());
  if (const auto utils = KNDropboxUtils::shared()) utils->linkNewAccount();
}

void KNDropboxPromptPromotionViewController::remindMeLater() {
  dropboxPromptShowRemainingCount.set(
      std::max<std::int64_t>(dropboxPromptShowRemainingCount.get() - 1, 0));
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_DEFERRED());
}

}  // namespace app
