#include "app/files/pkn_local_folder_content_provider.h"

#include "app/files/file_open_utils.h"
#include "app/files/pkn_file_info_utils.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace {

bool IsForm(const std::string& path) {
  static const std::string suffix = ".form";
  if (path.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = path[path.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<PKNFileInfoPtr> PKNLocalFolderContentProvider::listFolder(const std::string& folder, bool can_throw_exception) {
  const FileOpenUtils& utils = FileOpenUtils::shared();
  std::vector<PKNFileInfoPtr> result;
  for (const std::string& path : utils.directoriesInPath(folder)) result.push_back(PKNLocalFileInfo::MakeDirectory(path));
  for (const std::string& path : utils.filesInPath(folder)) {
    if (IsForm(path)) continue;
    result.push_back(PKNFileInfoUtils::fileInfoForPath(path, can_throw_exception));
  }
  return result;
}

std::vector<PKNFileInfoPtr> PKNLocalFolderContentProvider::listFolderDelivering(const std::string& folder) {
  try {
    return listFolder(folder, true);
  } catch (const PKNInvalidFilePathException&) {
    pods::normalizeFilenamesInDirectoryPath(folder);
  } catch (const std::exception&) {
    // Anything else unexpected: listed again without failing on an entry.
  }
  try {
    return listFolder(folder, false);
  } catch (const std::exception&) {
    return {};
  }
}

void PKNLocalFolderContentProvider::generateFileList() {
  const std::string folder = this->folder() && this->folder()->path() ? *this->folder()->path() : std::string();
  std::weak_ptr<PKNFolderContentsProviderBase> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Global().Async(
      [folder, weak] {
        std::vector<PKNFileInfoPtr> contents = listFolderDelivering(folder);
        platform::dispatch::MainLoop::Main().Post(
            [weak, contents = std::move(contents)] {
              if (auto self = weak.lock()) self->fileListGenerated(contents);
            },
            "local folder listed");
      },
      "local folder listing");
}

std::string PKNLocalFolderContentProvider::folderName() const {
  return folder() && folder()->path() ? PKNFolder::displayNameForPath(*folder()->path()) : std::string();
}

}  // namespace app
