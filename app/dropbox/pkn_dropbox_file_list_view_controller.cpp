#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/dropbox/pkn_dropbox_folder_content_provider.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"

namespace app {
namespace {

std::string SourceNameOf(const PKNFolder& folder) {
  const auto utils = KNDropboxUtils::shared();
  return utils ? utils->sourceNameForAccountId(PKNDropboxFolder::db_accountId(folder).value_or(""))
               : std::string();
}

}  // namespace

std::shared_ptr<PKNFolder> PKNDropboxFileListViewController::rootFolderForAccountId(
    const std::string& account_id) {
  return PKNDropboxFolder::folderWithAccountId(account_id, std::string(), std::string());
}

PKNDropboxFileListViewController::PKNDropboxFileListViewController(
    std::shared_ptr<PKNFolder> folder)
    : PKNFileListViewController(folder, SourceNameOf(*folder)) {}

std::shared_ptr<PKNDropboxFileListViewController> PKNDropboxFileListViewController::make(
    std::shared_ptr<PKNFolder> folder) {
  auto screen = std::make_shared<PKNDropboxFileListViewController>(std::move(folder));
  screen->observeAccount();
  return screen;
}

void PKNDropboxFileListViewController::observeAccount() {
  const auto utils = KNDropboxUtils::shared();
  if (!utils) return;
  account_observation_ =
      platform::dispatch::NotificationCenter::Default()
          .AddObserver<PKNDropboxFileListViewController>(
              std::static_pointer_cast<PKNDropboxFileListViewController>(shared_from_this()),
              KNDropboxUtils::notificationDropboxAccountInfoUpdated(), nullptr, &utils->mainQueue(),
              [](PKNDropboxFileListViewController& screen,
                 const platform::dispatch::Notification&) {
                screen.setSwitcherLabel(SourceNameOf(*screen.folder()));
              });
}

std::shared_ptr<PKNFolderContentsProviderBase>
PKNDropboxFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNDropboxFolderContentProvider>(std::move(folder),
                                                                              std::move(delegate));
}

std::optional<std::string> PKNDropboxFileListViewController::emptyListText() const {
  if (failure_text_) return failure_text_;
  if (suppressEmptyListText) return std::nullopt;
  return KNString::IDS_CLOUD_EMPTY_FOLDER_STR();
}

void PKNDropboxFileListViewController::folderContentsProviderContentsAvailable(
    PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) {
  failure_text_.reset();
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, contents);
}

void PKNDropboxFileListViewController::folderContentsProviderFailedToLoad(
    PKNFolderContentsProvider& provider, const platform::Error& error) {
  const auto* text = error.UserInfoEntry<std::string>("NSLocalizedDescription");
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, {});
  failure_text_ = text ? *text : std::string("The Dropbox folder could not be listed.");
}

}  // namespace app
