// A folder of any storage source as a source hands it to a file list (its
// description in a dictionary: a local folder's path under "kPathKey"),
// and the providers of a folder's contents: a provider starts listing the
// moment it is made and delivers through its delegate, on the main loop,
// once or more (a cached list first, the fresh one later), possibly
// before its maker holds it; after detach nothing reaches the delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"
#include "platform/error.h"
#include "platform/settings/value.h"

namespace app {

class PKNFolder {
 public:
  static constexpr const char* kPathKey = "kPathKey";
  PKNFolder() = default;
  // A path, or the Documents folder's.
  explicit PKNFolder(const std::optional<std::string>& path);
  static std::shared_ptr<PKNFolder> folderWithPath(const std::optional<std::string>& path) {
    return std::make_shared<PKNFolder>(path);
  }

  // The local path, when the source stores one.
  std::optional<std::string> path() const;
  // The local-storage label for the Documents folder itself, else the
  // path's last component.
  static std::string displayNameForPath(const std::string& path);

  platform::settings::Dictionary dict;
  std::optional<std::string> etag;
};

class PKNFolderContentsProvider;

class PKNFolderContentsProviderDelegate {
 public:
  virtual ~PKNFolderContentsProviderDelegate() = default;
  virtual void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                                       const std::vector<PKNFileInfoPtr>& contents) = 0;
  virtual void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider, const platform::Error& error) = 0;
};

class PKNFolderContentsProvider {
 public:
  virtual ~PKNFolderContentsProvider() = default;
  virtual void generateFileList() = 0;
  virtual std::string folderName() const = 0;
};

// The common part of every provider: made through Make, which starts the
// listing.
class PKNFolderContentsProviderBase : public PKNFolderContentsProvider,
                                      public std::enable_shared_from_this<PKNFolderContentsProviderBase> {
 public:
  template <class T, class... Args>
  static std::shared_ptr<T> Make(std::shared_ptr<PKNFolder> folder,
                                 std::weak_ptr<PKNFolderContentsProviderDelegate> delegate, Args&&... args) {
    auto provider = std::make_shared<T>(std::forward<Args>(args)...);
    provider->folder_ = std::move(folder);
    provider->delegate_ = std::move(delegate);
    provider->generateFileList();
    return provider;
  }

  const std::shared_ptr<PKNFolder>& folder() const { return folder_; }
  // Main loop: hands the list (or the failure) to the delegate, if it is still there.
  void fileListGenerated(const std::vector<PKNFileInfoPtr>& contents);
  void fileListGenerationFailed(const platform::Error& error);
  // Drops the delegate: later results go nowhere.
  void detach() { delegate_.reset(); }

 private:
  std::shared_ptr<PKNFolder> folder_;
  std::weak_ptr<PKNFolderContentsProviderDelegate> delegate_;
};

}  // namespace app
