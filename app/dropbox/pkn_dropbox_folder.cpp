/*
 * Packs a Dropbox account id and two optional texts into a PKNFolder's dictionary and reads them
 * back. The three readers share Entry, so an absent key and a value that is not a string both come
 * back as nullopt.
 */
#include "app/dropbox/pkn_dropbox_folder.h"

#include "app/dropbox/kn_dropbox_utils.h"

namespace app {
namespace {

std::optional<std::string> Entry(const PKNFolder& folder, const char* key) {
  const auto it = folder.dict.find(key);
  if (it == folder.dict.end() || !it->second.string()) return std::nullopt;
  return *it->second.string();
}

}  // namespace

std::shared_ptr<PKNFolder> PKNDropboxFolder::folderWithAccountId(
    const std::string& account_id, const std::optional<std::string>& remote_path,
    const std::optional<std::string>& local_path) {
  if (!KNDropboxUtils::shared()) return nullptr;
  auto folder = std::make_shared<PKNFolder>();
  folder->dict[accountIdKey] = platform::settings::Value(account_id);
  // Tests presence, not emptiness: "" (the account's root) is stored and reads back as "", while
  // nullopt leaves no entry.
  if (remote_path) folder->dict[remotePathKey] = platform::settings::Value(*remote_path);
  if (local_path) folder->dict[localPathKey] = platform::settings::Value(*local_path);
  return folder;
}

std::optional<std::string> PKNDropboxFolder::db_accountId(const PKNFolder& folder) {
  return Entry(folder, accountIdKey);
}
std::optional<std::string> PKNDropboxFolder::db_remotePath(const PKNFolder& folder) {
  return Entry(folder, remotePathKey);
}
std::optional<std::string> PKNDropboxFolder::db_localPath(const PKNFolder& folder) {
  return Entry(folder, localPathKey);
}

}  // namespace app
