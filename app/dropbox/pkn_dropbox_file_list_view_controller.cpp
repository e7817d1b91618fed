/*
 * Lists one Dropbox folder on screen, keeps the list current and fetches a file's copy before it
 * is shared. The provider from makeContentsProvider answers with contents, a failure or a wait:
 * the first two take the wait banner down, the third puts it up. failure_text_ outlives a failed
 * listing and decides both what the empty list says and whether a linkage change lists again.
 * Sharing passes through withLocalCopy, where load_ marks the one load whose answers still count.
 * Screens come from make, since the observers need an owning shared pointer.
 */
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"

#include <cmath>

#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/dropbox/pkn_dropbox_folder_content_provider.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/refresh_control.h"
#include "pods/building-blocks/ui/controls.h"
#include "services/workflows/kn_outbox_vrc_conversion_task.h"
#include "viewer/ui/kn_alert.h"

namespace app {
namespace {

// Gives an empty label without the shared utils; a folder that has no account id is looked up
// under the empty id.
std::string SourceNameOf(const PKNFolder& folder) {
  const auto utils = KNDropboxUtils::shared();
  return utils ? utils->sourceNameForAccountId(PKNDropboxFolder::db_accountId(folder).value_or(""))
               : std::string();
}

}  // namespace

PKNDropboxWaitBanner::PKNDropboxWaitBanner(const std::string& text, std::function<void()> try_now)
    : platform::ui::View(platform::ui::Rect(0, 0, 320, kHeight)),
      label_(std::make_shared<platform::ui::Label>()),
      button_([] {
        // Styled here because button_ keeps only the base Button type.
        auto button = std::make_shared<pods::BBRectangleButton>();
        button->setStyle(pods::BBRectangleButton::kFilled);
        return button;
      }()) {
  set_background_color(platform::ui::Color::Rgb(1.0, 0.96, 0.84));
  label_->set_text(text);
  label_->set_accessibility_label(text);
  label_->set_number_of_lines(2);
  label_->set_font(platform::ui::Font(14));
  button_->SetTitle("Try Now");
  button_->set_accessibility_label("Try Now");
  button_->AddAction(platform::ui::ControlEvent::kTouchUpInside,
                     [try_now = std::move(try_now)](platform::ui::Control&) {
                       // Calling an empty std::function would throw, so a banner made without an
                       // action ignores the tap.
                       if (try_now) try_now();
                     });
  AddSubview(label_);
  AddSubview(button_);
}

void PKNDropboxWaitBanner::LayoutSubviews() {
  const platform::ui::Rect b = bounds();
  constexpr double kMargin = 12, kButtonWidth = 96, kButtonHeight = 36;
  // At the right edge, centred in height: in a 375 by 56 banner the button starts at x = 375 - 12
  // - 96 = 267, y = (56 - 36) / 2 = 10.
  button_->set_frame({b.width() - kMargin - kButtonWidth, (b.height() - kButtonHeight) / 2, kButtonWidth,
                      kButtonHeight});
  // Three margins: left edge, gap before the button, right edge. At width 375 the label gets 375 -
  // 36 - 96 = 243 and ends at 255, 12 short of the button. Below 132 the width stays at 0 instead
  // of turning negative.
  label_->set_frame({kMargin, 4, std::max(0.0, b.width() - 3 * kMargin - kButtonWidth), b.height() - 8});
}

std::string PKNDropboxFileListViewController::waitNoticeText(double seconds, std::time_t now) {
  // Rounded up so that the notice never names a time before the wait is over; 0.2 becomes 1, and
  // so does 0.
  const long whole = std::max(1L, static_cast<long>(std::ceil(seconds)));
  std::string span;
  if (whole < 60) {
    span = std::to_string(whole) + (whole == 1 ? " second" : " seconds");
  } else {
    // Minutes round up too: 61 gives 120 / 60 = 2, while 60 gives 119 / 60 = 1. A wait of 59.5 was
    // already made 60 above and reads "1 minute", not "60 seconds".
    const long minutes = (whole + 59) / 60;
    span = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  // Counts the whole seconds, not the rounded minutes: 61 seconds from midnight reads "2 minutes"
  // but 00:01:01.
  const std::time_t at = now + whole;
  std::tm local{};
  // Stays an empty string if the local time can't be had; the format needs 9 bytes with its
  // terminator.
  char clock[16] = "";
  if (localtime_r(&at, &local)) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  return "Dropbox asked to wait " + span + ". The folder is listed again at " + clock + ".";
}

std::shared_ptr<PKNFolder> PKNDropboxFileListViewController::rootFolderForAccountId(
    const std::string& account_id) {
  return PKNDropboxFolder::folderWithAccountId(account_id, std::string(), std::string());
}

// The folder must not be null: it is dereferenced for the label. It is copied and not moved to the
// base, as the order in which the two arguments are evaluated is not fixed.
PKNDropboxFileListViewController::PKNDropboxFileListViewController(
    std::shared_ptr<PKNFolder> folder)
    : PKNFileListViewController(folder, SourceNameOf(*folder)) {}

// Two steps, because shared_from_this works only once a shared_ptr owns the screen; observeAccount
// could not run in the constructor.
std::shared_ptr<PKNDropboxFileListViewController> PKNDropboxFileListViewController::make(
    std::shared_ptr<PKNFolder> folder) {
  auto screen = std::make_shared<PKNDropboxFileListViewController>(std::move(folder));
  screen->observeAccount();
  screen->setWantsPullToRefresh(true);
  return screen;
}

// Registers the three observers, all served on the utils' main queue. Without the utils nothing is
// observed, and the list changes only when it is refreshed.
void PKNDropboxFileListViewController::observeAccount() {
  const auto utils = KNDropboxUtils::shared();
  if (!utils) return;
  // A conversion's result put in this folder by the service is listed at
  // once, without the folder being left.
  result_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<PKNDropboxFileListViewController>(
          std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this()),
          folivo::KNOutboxVRCConversionTaskConstants::notificationResultLanded(), nullptr, &utils->mainQueue(),
          [](PKNDropboxFileListViewController& screen, const platform::dispatch::Notification& note) {
            using Keys = folivo::KNOutboxVRCConversionTaskConstants;
            const auto* id = note.Info<std::string>(Keys::userInfoFileSystemID);
            const auto* folder = note.Info<std::string>(Keys::userInfoFolderURI);
            const std::optional<std::string> account = PKNDropboxFolder::db_accountId(*screen.folder());
            // A post without a file system id, or from another account's storage, is ignored.
            if (!id || !account || *id != KNDropboxFileSystemManager::fileSystemUniqueIdFromAccountId(*account))
              return;
            const std::string shown = PKNDropboxFileInfo::vrcFolderURIForRemotePath(
                PKNDropboxFolder::db_remotePath(*screen.folder()).value_or(""));
            // A post that names no folder counts as being for this one, so it lists again.
            if (folder && *folder != shown) return;
            screen.reloadFileList();
          });
  // The account linked again: a folder whose listing Dropbox refused is
  // listed anew, without waiting for the user to ask.
  linkage_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<PKNDropboxFileListViewController>(
          std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this()),
          KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr, &utils->mainQueue(),
          [](PKNDropboxFileListViewController& screen, const platform::dispatch::Notification& note) {
            const auto* id = note.Info<std::string>(KNDropboxUtils::kAccountIdKey);
            const auto utils = KNDropboxUtils::shared();
            const std::optional<std::string> account = PKNDropboxFolder::db_accountId(*screen.folder());
            // Only a list that shows a failure lists again. A post without an id may concern this
            // account, so it passes; authorization is asked for now, so a change that leaves the
            // account unlinked does not bring another refused listing.
            if (!screen.failure_text_ || !utils || !account || (id && *id != *account) ||
                !utils->client().isAuthorized(*account))
              return;
            screen.reloadFileList();
          });
  account_observation_ =
      platform::dispatch::NotificationCenter::Default()
          .AddObserver<PKNDropboxFileListViewController>(
              std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this()),
              KNDropboxUtils::notificationDropboxAccountInfoUpdated(), nullptr, &utils->mainQueue(),
              [](PKNDropboxFileListViewController& screen,
                 const platform::dispatch::Notification&) {
                // The name is looked up anew, so an update of another account merely sets the same
                // label again.
                screen.setSwitcherLabel(SourceNameOf(*screen.folder()));
              });
}

std::shared_ptr<PKNFolderContentsProviderBase>
PKNDropboxFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  // Weak, so that a provider still waiting does not keep a closed screen alive through this
  // callback.
  const std::weak_ptr<PKNDropboxFileListViewController> weak =
      std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this());
  return PKNFolderContentsProviderBase::Make<PKNDropboxFolderContentProvider>(
      std::move(folder), std::move(delegate), [weak](double seconds) {
        if (auto screen = weak.lock()) screen->showWaitBanner(seconds);
      });
}

// The text is made once, when the wait begins; it does not count down. A later wait replaces the
// banner with a new one.
void PKNDropboxFileListViewController::showWaitBanner(double seconds) {
  // The screen owns the banner, which owns the button and its action; a strong pointer in there
  // would close a cycle.
  const std::weak_ptr<PKNDropboxFileListViewController> weak =
      std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this());
  // Try Now is a refresh: the provider under way goes, and its wait with it.
  wait_banner_ = std::make_shared<PKNDropboxWaitBanner>(
      waitNoticeText(seconds, std::time(nullptr)), [weak] {
        if (auto screen = weak.lock()) screen->userRefresh();
      });
  setTopBannerView(wait_banner_);
  // The banner is the sign now: a pull (F5) may start again, to list at once.
  if (platform::ui::RefreshControl* refresh = tableView().refresh_control()) refresh->EndRefreshing();
}

void PKNDropboxFileListViewController::hideWaitBanner() {
  if (!wait_banner_) return;
  // A different view put in the banner's place since then is left alone.
  if (topBannerView() == wait_banner_.get()) setTopBannerView(nullptr);
  wait_banner_.reset();
}

void PKNDropboxFileListViewController::userRefresh() {
  // Goes first, so that a banner put up by the listing about to start is not the one taken down.
  hideWaitBanner();
  PKNFileListViewController::userRefresh();
}

// Starts the load, then shows the progress display only if no answer has come by the time the call
// returns. The action runs at most once, and not at all after a failure or a cancel.
void PKNDropboxFileListViewController::withLocalCopy(const PKNFileInfoPtr& file,
                                                     std::function<void(const PKNFileInfoPtr&)> action) {
  // One at a time: the display of the last one is still up.
  if (!file || load_) return;
  const std::weak_ptr<PKNDropboxFileListViewController> weak =
      std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this());
  // The same load a click on the row opens the file with; its answers
  // count only while it is the load under way (not cancelled, not ended).
  const auto load = std::make_shared<Load>();
  // Set before the load starts, since an answer may arrive inside that call and would otherwise be
  // taken for a stale one.
  load_ = load;
  // Compares the Load's address. The callbacks hold the Load, so that address can't be reused by a
  // later load while an old answer may still come.
  const auto current = [weak, load]() -> std::shared_ptr<PKNDropboxFileListViewController> {
    auto screen = weak.lock();
    return screen && screen->load_ == load ? screen : nullptr;
  };
  KNSuccessBlock success = [current, file, action] {
    if (const auto screen = current()) {
      // Ended before the action runs; with load_ still set, an action that needs a copy itself
      // would be turned away.
      screen->endLocalCopy();
      action(file);
    }
  };
  KNFailureBlock failure = [current](const platform::Error& error) {
    const auto screen = current();
    if (!screen) return;
    screen->endLocalCopy();
    // The display has gone already; a cancel by the user needs no alert.
    if (isUserCancelled(error)) return;
    const auto* words = error.UserInfoEntry<std::string>("NSLocalizedDescription");
    folivo::presentAlertWithTitle(KNString::IDS_CLOUD_DOWNLOAD_ERROR(), words ? *words : std::string());
  };
  // Kept in the Load, not the screen, so cancelLocalCopy stops the download that belongs to its
  // own load.
  KNProgressBlock progress = [load](const std::shared_ptr<KNProgress>& report) { load->download = report; };
  // False means there is no answer to wait for: the action gets the file as it stands.
  if (!file->loadWithSuccess(success, failure, progress)) {
    endLocalCopy();
    action(file);
    return;
  }
  // Answered at once (a copy in use is used as it is): nothing to show.
  if (load_ != load) return;
  platform::ui::View* parent = folivo::PKNModalProgressHUD::fullScreenParentView();
  // Built on first need and then reused, so the texts and the tap target are set up just once.
  if (!hud_) {
    hud_ = std::make_shared<folivo::PKNModalProgressHUD>(parent);
    hud_->setLabelText(KNString::IDS_CLOUD_DOWNLOADING_STR());
    hud_->setDetailsText(KNString::IDS_TAP_TO_CANCEL_STR());
    hud_->dimBackground = true;
    hud_->removeFromSuperViewOnHide = true;
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    tap->AddTarget<PKNDropboxFileListViewController>(
        std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this()),
        [](PKNDropboxFileListViewController& screen, platform::ui::GestureRecognizer& recognizer) {
          // A click on the panel; the dimmed area around it does nothing.
          platform::ui::View* hud = recognizer.view();
          // The panel's frame and the click are both taken in the superview's coordinates, or the
          // test would compare unlike points.
          if (hud && hud->superview() &&
              hud->ConvertRectTo(screen.hud_->panelFrame(), hud->superview())
                  .Contains(recognizer.LocationIn(hud->superview())))
            screen.cancelLocalCopy();
        });
    hud_->AddGestureRecognizer(tap);
  }
  // Hiding takes the display off its parent, so a reused one has to be added again.
  if (parent && hud_->superview() != parent) parent->AddSubview(hud_);
  hud_->taskInProgress = true;
  hud_->show(true);
}

// Every way out of a load comes through here. Clearing load_ is what makes answers still to come
// count for nothing; the display is kept for the next load.
void PKNDropboxFileListViewController::endLocalCopy() {
  load_.reset();
  if (!hud_) return;
  hud_->taskInProgress = false;
  hud_->hide(true);
}

void PKNDropboxFileListViewController::cancelLocalCopy() {
  // Held on to, because endLocalCopy clears load_ and the download is still to be cancelled.
  const std::shared_ptr<Load> load = load_;
  // Before the cancel: a failure reported from inside cancel() then finds its load no longer
  // current and raises no alert. If no progress was reported yet, ignoring the answers is all that
  // happens.
  endLocalCopy();
  // The download stops and leaves no copy; its answer is no longer heard.
  if (load && load->download) load->download->cancel();
}

void PKNDropboxFileListViewController::shareFile(const PKNFileInfoPtr& file) {
  const std::weak_ptr<PKNFileListViewController> weak = self();
  withLocalCopy(file, [weak](const PKNFileInfoPtr& copy) {
    // The qualified name matters: a plain shareFile would come back to this override and ask for
    // the copy again.
    if (const auto screen = weak.lock()) screen->PKNFileListViewController::shareFile(copy);
  });
}

std::optional<std::string> PKNDropboxFileListViewController::emptyListText() const {
  // A failure goes before suppressEmptyListText, so it is told even where the empty text is
  // switched off.
  if (failure_text_) return failure_text_;
  if (suppressEmptyListText) return std::nullopt;
  return KNString::IDS_CLOUD_EMPTY_FOLDER_STR();
}

void PKNDropboxFileListViewController::folderContentsProviderContentsAvailable(
    PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) {
  // Cleared before the base takes the rows; an empty folder would otherwise still show the last
  // failure.
  failure_text_.reset();
  hideWaitBanner();
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, contents);
}

// Shows a failure as a listing without rows, whose label then gives the reason.
void PKNDropboxFileListViewController::folderContentsProviderFailedToLoad(
    PKNFolderContentsProvider& provider, const platform::Error& error) {
  const auto* text = error.UserInfoEntry<std::string>("NSLocalizedDescription");
  hideWaitBanner();
  // Set first: the empty list's label is read as the rows go.
  failure_text_ = text ? *text : std::string("The Dropbox folder could not be listed.");
  // Calls the base's version directly; this class's own override would clear the text just set.
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, {});
}

}  // namespace app
