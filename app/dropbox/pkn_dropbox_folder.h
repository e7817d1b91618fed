// The Dropbox form of a folder descriptor: the linked account, the
// folder's lower-case remote path ("" for the account's root) and the text
// the list's title is made from, in the descriptor's dictionary.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_folder.h"

namespace app {

struct PKNDropboxFolder {
  static constexpr const char* accountIdKey = "PKNFolderaccountIdKey";
  static constexpr const char* remotePathKey = "PKNFolderremotePathKey";
  static constexpr const char* localPathKey = "PKNFolderlocalPathKey";

  // None while the Dropbox integration is unavailable; a missing remote
  // path or text leaves its entry absent.
  static std::shared_ptr<PKNFolder> folderWithAccountId(
      const std::string& account_id, const std::optional<std::string>& remote_path,
      const std::optional<std::string>& local_path);
  static std::optional<std::string> db_accountId(const PKNFolder& folder);
  static std::optional<std::string> db_remotePath(const PKNFolder& folder);
  static std::optional<std::string> db_localPath(const PKNFolder& folder);
};

}  // namespace app
