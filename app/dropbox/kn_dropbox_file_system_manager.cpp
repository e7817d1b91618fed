/*
 * Keeps the list of back ends in step with the client by comparing the old list with the linked
 * ids, first at registration and then at each linkage notification. A back end whose account stays
 * linked is carried over as the same object, so its recents handler and file list survive.
 */
#include "app/dropbox/kn_dropbox_file_system_manager.h"

#include "app/browser/kn_file_browser_source_constants.h"
#include "app/dropbox/kn_dropbox_file_system.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "platform/dispatch/notification_center.h"

namespace app {

void KNDropboxFileSystemManager::managerWasRegistered() {
  const auto utils = KNDropboxUtils::shared();
  sources_.clear();
  updateSourcesAndSelectAccountId(std::nullopt);
  if (!utils) return;
  linkage_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<KNDropboxFileSystemManager>(
          shared_from_this(), KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr,
          &utils->mainQueue(),
          [](KNDropboxFileSystemManager& manager, const platform::dispatch::Notification& note) {
            const std::string* id = note.Info<std::string>(KNDropboxUtils::kAccountIdKey);
            manager.updateSourcesAndSelectAccountId(id ? std::optional<std::string>(*id)
                                                       : std::nullopt);
          });
  // Comes after the observer is in place, so that a linkage change it brings about is seen.
  utils->reauthorize();
}

// With back ends for A and B, linked ids B and C and account_id C, B is kept, C is made and asks
// to be shown, and A is removed. An id that is not linked selects nothing.
void KNDropboxFileSystemManager::updateSourcesAndSelectAccountId(
    const std::optional<std::string>& account_id) {
  const auto utils = KNDropboxUtils::shared();
  const std::vector<std::string> ids =
      utils ? utils->client().linkedAccountIds() : std::vector<std::string>{};
  std::vector<std::shared_ptr<KNFileSystemProtocol>> old_list = sources_, new_list;
  std::shared_ptr<KNDropboxFileSystem> selected;
  for (const std::string& id : ids) {
    std::shared_ptr<KNDropboxFileSystem> back_end;
    for (const auto& old : old_list) {
      auto dropbox = std::dynamic_pointer_cast<KNDropboxFileSystem>(old);
      if (dropbox && dropbox->accountId() == id) {
        back_end = dropbox;
        break;
      }
    }
    if (!back_end) back_end = std::make_shared<KNDropboxFileSystem>(this, id);
    new_list.push_back(back_end);
    if (account_id && *account_id == id) selected = back_end;
  }
  // Set before the posts, so that observers reading the list find the new one; old_list keeps the
  // removed back ends alive until the end.
  sources_ = new_list;
  auto& center = platform::dispatch::NotificationCenter::Default();
  for (const auto& old : old_list) {
    if (std::find(new_list.begin(), new_list.end(), old) != new_list.end()) continue;
    auto dropbox = std::static_pointer_cast<KNDropboxFileSystem>(old);
    // The two protocol bases lie at different addresses in the object, so each notification
    // carries the pointer to its own protocol's part.
    center.Post(KNFileBrowserSourceConstants::notificationSourceRemoved(),
                static_cast<const KNFileBrowserSourceProtocol*>(dropbox.get()));
    center.Post(KNFileSystemProtocolConstants::notificationFileSystemRemoved,
                static_cast<const KNFileSystemProtocol*>(dropbox.get()));
    dropbox->wasUnlinked();
  }
  if (selected)
    center.Post(KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive(),
                static_cast<const KNFileBrowserSourceProtocol*>(selected.get()));
}

}  // namespace app
