/*
 * Connects one cloud folder's screen to the loading done by its base class and to events from
 * elsewhere in the app. make() builds the screen and then registers its observers; from then on a
 * sign-out, a landed conversion, a return to the foreground or a change of network reaches it on
 * the main loop. Reloads pass through a single flag, raised in reloadFileList() and lowered by
 * whichever answer comes first: contents, a failure or the notice that the folder's listing is
 * done. Whether rows are present is remembered between answers, because the bar buttons of a
 * connector's folder depend on it.
 */
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/main_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/refresh_control.h"

#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "app/cloudstore/kn_lanthor_file_system.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_bookmark_utils.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_drv_services_manager.h"

namespace app {

using platform::settings::Dictionary;

// The metadata is built anew on each call and stamped with the current time, so signOut() can ask
// for a root without relying on any screen that is already open.
std::shared_ptr<PKNFolder> PKNLanthorFileListViewController::rootFolder() {
  const auto root = std::make_shared<folivo::SVLanthorFileMetadata>(
      folivo::SVLanthorFileMetadata::initAsRootWithName(KNString::IDS_ZEFIRA_SHORT_LABEL(), folivo::SVCurrentTime()));
  return PKNLanthorFolder::folderWithMetadata(root, folivo::SVServices::pathToLanthorRootFolder());
}

std::shared_ptr<PKNFolder> PKNLanthorFileListViewController::rootFolderForConnectorInfo(const Dictionary& connector_info) {
  const std::string name = KNLanthorFileSystem::recordString(connector_info, KNLanthorConnectorKeys::name);
  // A missing name counts as the store itself. With the name "native" or an empty one, the id and
  // label in the dictionary are never read.
  if (name.empty() || name == KNLanthorConnectorKeys::nameNative) return rootFolder();
  // The id serves twice: as the record's own id and as the source of its cache path. Both must
  // come from the same value.
  const std::string id = KNLanthorFileSystem::recordString(connector_info, KNLanthorConnectorKeys::Id);
  const auto record = std::make_shared<folivo::SVLanthorFileMetadata>(
      id, std::nullopt, KNLanthorFileSystem::recordString(connector_info, KNLanthorConnectorKeys::label), std::nullopt, 0, true, -1,
      folivo::SVBookmarkUtils::shared().emptyUserBookmarkString(), false, name, folivo::SVCurrentTime());
  // A connector's id names its cache folder: only one that stays inside the cloud folder.
  return PKNLanthorFolder::folderWithMetadata(record, folivo::SVServices::lanthorCachedPathForAssetID(id, std::nullopt, false));
}

// The folder is copied to the base, not moved, because its name and its source are still read from
// the same pointer in these initializers. A folder without a source counts as the store's own,
// "native".
PKNLanthorFileListViewController::PKNLanthorFileListViewController(std::shared_ptr<PKNFolder> folder)
    : PKNFileListViewController(folder, PKNLanthorFolder::name(*folder).value_or(std::string())),
      connector_name_(PKNLanthorFolder::source(*folder).value_or(KNLanthorConnectorKeys::nameNative)) {}

// Registration is a separate step because observe() calls shared_from_this(), which works only
// once a shared_ptr owns the object, so not in the constructor. A screen constructed directly
// hears none of the notifications.
std::shared_ptr<PKNLanthorFileListViewController> PKNLanthorFileListViewController::make(std::shared_ptr<PKNFolder> folder) {
  auto screen = std::make_shared<PKNLanthorFileListViewController>(std::move(folder));
  screen->observe();
  return screen;
}

void PKNLanthorFileListViewController::observe() {
  auto& center = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<PKNLanthorFileListViewController>(shared_from_this());
  platform::dispatch::Executor* main = &platform::dispatch::MainQueue();
  // The handlers registered with the center receive the screen as an argument and capture nothing.
  // Capturing self would let a registration kept by the screen hold the screen itself alive.
  listed_ = center.AddObserver<PKNLanthorFileListViewController>(
      self, PKNLanthorFileInfoConstants::notificationLanthorFolderListGenerated(), nullptr, main,
      [](PKNLanthorFileListViewController& screen, const platform::dispatch::Notification& note) {
        if (const std::string* id = note.Info<std::string>(PKNLanthorFileInfoConstants::userInfoFolderID))
          screen.folderListGenerated(*id);
      });
  signed_out_ = center.AddObserver<PKNLanthorFileListViewController>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, main,
      [](PKNLanthorFileListViewController& screen, const platform::dispatch::Notification&) { screen.signOut(); });
  // A conversion's result lands in a folder of the store: its list shows
  // it at once (a result the service placed nowhere named, the list shown).
  converted_ = center.AddObserver<PKNLanthorFileListViewController>(
      self, folivo::KNDRVServicesManagerConstants::notificationConversionResultLanded(), nullptr, main,
      [](PKNLanthorFileListViewController& screen, const platform::dispatch::Notification& note) {
        const auto* ids =
            note.Info<std::vector<std::string>>(folivo::KNDRVServicesManagerConstants::userInfoFolderIDs);
        if (!screen.folder()) return;
        const std::optional<std::string> shown = PKNLanthorFolder::assetID(*screen.folder());
        // With ids {A, B}, a screen showing B reloads and one showing C does not; a folder without
        // an asset id does not either. When the note carries no ids, the test is passed over and
        // any screen with a folder reloads.
        if (ids && (!shown || std::find(ids->begin(), ids->end(), *shown) == ids->end())) return;
        screen.reloadFileList();
      });
  foreground_ = center.AddObserver<PKNLanthorFileListViewController>(
      self, platform::ui::kWillEnterForegroundNotification, nullptr, main,
      [](PKNLanthorFileListViewController& screen, const platform::dispatch::Notification&) { screen.reloadFileList(); });
  // The monitor tells on its own thread: the screen hears it on the main loop.
  std::weak_ptr<PKNLanthorFileListViewController> weak = self;
  // Only a weak pointer is captured, since the monitor's call or the posted task may run after the
  // screen is gone. The token is kept for the destructor to remove this observer.
  reachability_token_ = platform::net::Reachability::Shared().AddObserver([weak](bool reachable) {
    platform::dispatch::MainLoop::Main().Post(
        [weak, reachable] {
          // The pointer is locked inside the posted task, so the editing state is read on the main
          // loop at the moment it is applied, not when the monitor called.
          if (auto screen = weak.lock()) screen->setWantsPullToRefresh(reachable && !screen->isEditing());
        },
        "cloud list follows the network");
  });
}

std::shared_ptr<PKNFolderContentsProviderBase> PKNLanthorFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(std::move(folder), std::move(delegate));
}

std::optional<std::string> PKNLanthorFileListViewController::emptyListText() const {
  if (suppressEmptyListText) return std::nullopt;
  return KNString::IDS_CLOUD_EMPTY_FOLDER_STR();
}

PKNLanthorFileListViewController::~PKNLanthorFileListViewController() {
  // The token stays 0 on a screen that was never registered through make(), and then there is
  // nothing to remove.
  if (reachability_token_) platform::net::Reachability::Shared().RemoveObserver(reachability_token_);
}

bool PKNLanthorFileListViewController::networkReachable() const {
  // The hook, when set, replaces the services' answer entirely; the two are not combined.
  return network_reachable ? network_reachable() : folivo::SVServicesAuthManager::shared().networkReachable();
}

void PKNLanthorFileListViewController::ViewWillAppear(bool animated) {
  PKNFileListViewController::ViewWillAppear(animated);
  setWantsPullToRefresh(networkReachable() && !isEditing());
}

void PKNLanthorFileListViewController::enterEditMode() {
  setWantsPullToRefresh(false);
  PKNFileListViewController::enterEditMode();
}

void PKNLanthorFileListViewController::exitEditMode() {
  // isEditing() is not consulted here, unlike in ViewWillAppear(): the base has not yet been told
  // to leave edit mode.
  setWantsPullToRefresh(networkReachable());
  PKNFileListViewController::exitEditMode();
}

void PKNLanthorFileListViewController::reloadFileList() {
  // A request made while another is pending is dropped, not queued. A pull to refresh during the
  // foreground reload therefore starts no second load.
  if (load_request_queued_) return;
  // Raised before the base starts loading, so that an answer arriving within that call can still
  // lower it.
  load_request_queued_ = true;
  PKNFileListViewController::reloadFileList();
}

void PKNLanthorFileListViewController::folderListGenerated(const std::string& folder_id) {
  // The notice reaches every registered screen, so each compares ids. A folder with no asset id
  // never equals a string and is turned away here too.
  if (!folder() || PKNLanthorFolder::assetID(*folder()) != folder_id) return;
  load_request_queued_ = false;
  // Observers are live from make() on, so a listing can finish before the view is loaded, when
  // there is no refresh control to stop.
  if (is_view_loaded())
    if (platform::ui::RefreshControl* refresh = tableView().refresh_control()) refresh->EndRefreshing();
  // A finished operation keeps its display until this listing is in.
  if (taskInProgress() && !editing_request_queued_) hideHud();
}

void PKNLanthorFileListViewController::folderContentsProviderContentsAvailable(
    PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) {
  load_request_queued_ = false;
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, contents);
  // Compares the previous answer with this one, so the bar is rebuilt only on a change between
  // empty and not empty. Going from 0 rows to 3 rebuilds it; going from 3 to 5 does not.
  const bool had_rows = std::exchange(has_rows_, !contents.empty());
  if (had_rows != has_rows_) setupRightBarItems();
}

bool PKNLanthorFileListViewController::offersItsTools() const {
  // has_rows_ starts false, so a connector's folder shows no buttons until its first contents with
  // rows arrive. The store's own folders have them from the start, even when empty.
  return connector_name_ == KNLanthorConnectorKeys::nameNative || has_rows_;
}

std::vector<std::shared_ptr<platform::ui::View>> PKNLanthorFileListViewController::compactRightBarItems() {
  return offersItsTools() ? PKNFileListViewController::compactRightBarItems()
                          : std::vector<std::shared_ptr<platform::ui::View>>{};
}

std::vector<std::shared_ptr<platform::ui::View>> PKNLanthorFileListViewController::regularRightBarItems() {
  return offersItsTools() ? PKNFileListViewController::regularRightBarItems()
                          : std::vector<std::shared_ptr<platform::ui::View>>{};
}

void PKNLanthorFileListViewController::folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider,
                                                                          const platform::Error& error) {
  // Lowered before the early return below, since a lost connection must also leave the screen able
  // to ask again.
  load_request_queued_ = false;
  // A lost connection keeps what is shown. Any other failure of the
  // service empties the list; a refused sign-in is the facade's to act on
  // (it signs out only once a forced refresh of the session fails too).
  if (error.domain() != folivo::SVServicesConstants::servicesNetworkErrorDomain ||
      error.code() == folivo::SVServicesConstants::servicesErrorCode_networkFailure)
    return;
  // While this is set, emptyListText() returns nothing, so the emptied list does not claim that
  // the folder has no files. It is reset at the end so that a later, truly empty listing shows the
  // text again.
  suppressEmptyListText = true;
  // Calls the base version directly with no rows, bypassing this class's override; the row flag
  // and the bar buttons are therefore brought up to date on the next line.
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, {});
  if (std::exchange(has_rows_, false)) setupRightBarItems();
  suppressEmptyListText = false;
}

void PKNLanthorFileListViewController::signOut() {
  platform::ui::NavigationController* navigation = navigation_controller();
  // A screen outside a navigation stack has nothing to replace and ignores the sign-out.
  if (!navigation) return;
  // The new root comes from make(), so it is registered for notifications like any other screen.
  // Keep this the last statement: replacing the stack can release this screen, so no member should
  // be used after it.
  navigation->SetViewControllers({make(rootFolder())}, false);
}

}  // namespace app
