/*
 * Keeps a folder's local path as an entry of its dictionary and reads it back from there, and
 * passes a provider's results to its delegate, which is locked for the length of the call so that
 * it cannot go away meanwhile.
 */
#include "app/files/pkn_folder.h"

#include "app/strings/kn_string.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

PKNFolder::PKNFolder(const std::optional<std::string>& path) {
  dict[kPathKey] = path ? *path : pods::stringByStandardizingPath(pods::BBDocumentsDirectoryPath());
}

// Empty when the dictionary has no such entry or holds something other than a string.
std::optional<std::string> PKNFolder::path() const {
  auto it = dict.find(kPathKey);
  const std::string* path = it == dict.end() ? nullptr : it->second.string();
  return path ? std::optional<std::string>(*path) : std::nullopt;
}

std::string PKNFolder::displayNameForPath(const std::string& path) {
  if (path == pods::BBDocumentsDirectoryPath()) return KNString::IDS_LOCAL_LABEL();
  return pods::lastPathComponent(path);
}

void PKNFolderContentsProviderBase::fileListGenerated(const std::vector<PKNFileInfoPtr>& contents) {
  if (auto delegate = delegate_.lock()) delegate->folderContentsProviderContentsAvailable(*this, contents);
}

void PKNFolderContentsProviderBase::fileListGenerationFailed(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->folderContentsProviderFailedToLoad(*this, error);
}

}  // namespace app
