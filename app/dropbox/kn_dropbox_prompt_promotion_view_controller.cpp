/*
 * Decides whether to offer linking a Dropbox account, shows the offer as a card and carries out
 * the user's choice. The persistent settings hold the state: a count of showings left, the date of
 * the last one and whether an account was ever linked. shouldShow reads them, loading the view
 * stores the date, and the buttons change the count. Each button updates the settings and reports
 * its event before the card is dismissed; opening the switcher or starting the link waits until
 * the card is down. The hooks to the screen are shared by the process and kept behind a mutex.
 */
#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"

#include <mutex>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/files/current_date.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {
namespace {

std::mutex& ScreenMutex() {
  static std::mutex mutex;
  return mutex;
}

// The one set of hooks for the process, made on first use. Read or change its content only while
// holding ScreenMutex.
KNDropboxPromptPromotionViewController::Screen& InstalledScreen() {
  static KNDropboxPromptPromotionViewController::Screen screen;
  return screen;
}

// Copies the question under the lock and calls it after the lock is released, since a question
// that itself called setScreen would otherwise block on the same mutex. A question that was not
// installed counts as "no".
bool Ask(const std::function<bool()>& question) {
  std::function<bool()> copy;
  {
    const std::lock_guard lock(ScreenMutex());
    copy = question;
  }
  return copy && copy();
}

void Funnel(const char* event) {
  // Without an analytics object the event is dropped and the prompt works as before.
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxFunnelIPMEvent(
        event, KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TYPE_PROMOTION_C(), std::nullopt);
}

}  // namespace

void KNDropboxPromptPromotionViewController::setScreen(Screen screen) {
  const std::lock_guard lock(ScreenMutex());
  InstalledScreen() = std::move(screen);
}

// Each test can only refuse, and the card shows when none does. The function changes no settings,
// so it can be asked repeatedly.
bool KNDropboxPromptPromotionViewController::shouldShow() {
  if (!KNFileSystemRegistry::shared().fileSystemManagerById(
          KNDropboxFileSystemManager::kFileSystemId))
    return false;
  // Looks at the past, not the present: a user who once linked an account and removed it is not
  // asked again. Accounts authorized now are tested separately below.
  if (dropboxHasAnyAccountEverLinked.get()) return false;
  // Only a reference is passed here; the hook itself is read inside Ask, under the lock.
  if (Ask(InstalledScreen().root_presents)) return false;
  if (KNShellServices::shared().toolsMenuVisible()) return false;
  const platform::settings::Date session = KNShellServices::shared().currentSessionDate();
  // Keeps the offer out of the session stored as the source switcher's first.
  if (fileBrowserSourceSwitcherFirstSessionDate.get() == session) return false;
  const auto utils = KNDropboxUtils::shared();
  if (!utils || utils->atLeastOneAccountAuthorized()) return false;
  // Linking needs Dropbox set up here (its app key); the browser does the rest.
  if (!utils->isSetUp()) return false;
  if (dropboxPromptShowRemainingCount.get() < 1) return false;
  // The interval's end is included: a card shown at second 1000 may return at exactly 1000 +
  // kMinimumInterval. With no stored date this test is passed.
  if (const auto last = dropboxPromptLastShownDate.get();
      last && last->seconds + kMinimumInterval > KNCurrentDate().seconds)
    return false;
  return !utils->suppressDropboxPromotionalPrompt;
}

bool KNDropboxPromptPromotionViewController::displayPromotionPromptIfAppropriate() {
  if (!shouldShow()) return false;
  pods::frontmostPresentViewController(std::make_shared<KNDropboxPromptPromotionViewController>(), false,
                                       __FILE__, __LINE__, true);
  // True means that the card was handed over for presentation, not that the user has answered it.
  return true;
}

void KNDropboxPromptPromotionViewController::ViewDidLoad() {
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_SHOWN());
  // The date is stored once the card's view loads, while the count is left to the buttons. A card
  // taken down by other means therefore uses up no showing, but still starts the waiting time.
  dropboxPromptLastShownDate.set(KNCurrentDate());
  dropboxPromotionPromptSessionDate.set(KNShellServices::shared().currentSessionDate());
  // The card's window is named by its title.
  set_title(KNString::IDS_DROPBOX_PROMO_TITLE());

  // The artwork is one of the app's images; without it the card closes up.
  image_ = std::make_shared<platform::ui::ImageView>();
  image_->set_image(pods::imageNamed("Dropbox_Promotion", KNTool::imagesFolder())
                        .WithRenderingMode(platform::ui::ImageRenderingMode::kAlwaysOriginal));
  // A hidden image gives back its 64 points and the gap of 16, so the card gets 80 points shorter.
  image_->set_hidden(image_->image().empty());
  image_->set_is_accessibility_element(false);
  title_ = makeLabel(KNString::IDS_DROPBOX_PROMO_TITLE(), 20, true);
  add_ = makeFilledButton(KNString::IDS_DROPBOX_PROMO_ADD_ACCOUNT());
  add_->set_accessibility_identifier("DropboxPromotionAddAccount");
  remind_ = std::make_shared<platform::ui::Button>();
  remind_->SetTitle(KNString::IDS_DROPBOX_PROMO_REMIND_ME_LATER());
  remind_->set_accessibility_identifier("DropboxPromotionRemindMeLater");
  // Has to be settled before cardHeight is asked below, because hidden parts are not counted.
  remind_->set_hidden(!remindButtonShown());
  close_ = makeCloseButton(PKNAppDelegateConstants::buttonIconColor());
  close_->set_accessibility_identifier("DropboxPromotionClose");
  for (const auto& part : {std::static_pointer_cast<platform::ui::View>(image_), std::static_pointer_cast<platform::ui::View>(title_),
                           std::static_pointer_cast<platform::ui::View>(add_), std::static_pointer_cast<platform::ui::View>(remind_)})
    view()->AddSubview(part);
  // The close button stays out of the column and is added last, so it lies above the other parts.
  view()->AddSubview(close_);
  // The button spans x from 272 to 316 and its strokes from 287 to 301. The title, 232 wide and
  // centred, ends at 276, so the two stay apart even when the image is missing and the title moves
  // up beside the cross.
  close_->set_frame({kWidth - 44 - 4, 4, 44, 44});
  // With all parts visible the card is 248 points high plus the title's own height; without the
  // remind button, 204 plus the title.
  setColumn({{image_, 16, 64, 64},
             {title_, 24, 0, kWidth - 2 * 44},  // clear of the close cross
             {add_, 8, 44, std::max(add_->IntrinsicContentSize().width, 200.0)},
             {remind_, 0, 44}});
  set_preferred_content_size({kWidth, cardHeight()});

  // The buttons belong to the card's view and keep their handlers, so a strong pointer here would
  // tie the controller to itself and it would never be freed.
  const auto weak = std::weak_ptr<KNDropboxPromptPromotionViewController>(
      std::static_pointer_cast<KNDropboxPromptPromotionViewController>(shared_from_this()));
  auto on_tap = [weak](void (KNDropboxPromptPromotionViewController::*action)()) {
    return [weak, action](platform::ui::Control&) {
      if (auto self = weak.lock()) ((*self).*action)();
    };
  };
  add_->AddAction(platform::ui::ControlEvent::kTouchUpInside, on_tap(&KNDropboxPromptPromotionViewController::addAccount));
  remind_->AddAction(platform::ui::ControlEvent::kTouchUpInside,
                     on_tap(&KNDropboxPromptPromotionViewController::remindMeLater));
  close_->AddAction(platform::ui::ControlEvent::kTouchUpInside, on_tap(&KNDropboxPromptPromotionViewController::close));
}

bool KNDropboxPromptPromotionViewController::remindButtonShown() const {
  // The count still includes the showing in progress. At 1 this is the last one, so there is no
  // later to offer.
  return dropboxPromptShowRemainingCount.get() >= 2;
}

void KNDropboxPromptPromotionViewController::close() {
  // Closing counts as a final no: with 0 showings left, shouldShow refuses from now on.
  dropboxPromptShowRemainingCount.set(0);
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_DISMISSED());
  // Captures nothing, so it does not depend on the controller still being alive. The hook is
  // copied under the lock and called outside it, for the same reason as in Ask.
  Dismiss(true, [] {
    std::function<void()> show;
    {
      const std::lock_guard lock(ScreenMutex());
      show = InstalledScreen().show_source_switcher;
    }
    if (show) show();
  });
}

void KNDropboxPromptPromotionViewController::addAccount() {
  dropboxPromptShowRemainingCount.set(0);
  // Records where the link was started from, and must be stored before linkNewAccount begins the
  // work.
  analyticsDropboxWorkflow.set(
      std::string(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_PROMO_C()));
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxAccountLinkEvent(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STARTED(),
                                            std::nullopt, std::nullopt, std::nullopt);
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TAPPED());
  // Linking brings up its own interface, so it starts once the card has gone. The utilities are
  // looked up again at that point and may be absent, in which case nothing happens.
  Dismiss(true, [] {
    if (const auto utils = KNDropboxUtils::shared()) utils->linkNewAccount();
  });
}

void KNDropboxPromptPromotionViewController::remindMeLater() {
  // Takes one showing away and stops at 0: 3 becomes 2, and 0 stays 0. The card can return after
  // the minimum interval while showings remain.
  dropboxPromptShowRemainingCount.set(
      std::max<std::int64_t>(dropboxPromptShowRemainingCount.get() - 1, 0));
  Funnel(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_DEFERRED());
  Dismiss(true);
}

}  // namespace app
