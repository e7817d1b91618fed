// Lists one Dropbox folder for a file list: every page of the listing, in
// the server's order, delivered once as one list (or one failure) on the
// main queue. Sorting and sections are the list screen's. While Dropbox
// asks the listing to wait (a busy answer), the screen is told how long;
// a provider that goes (a refresh makes a new one) cancels its listing,
// waits included.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/files/pkn_folder.h"

namespace app {

class PKNDropboxFolderContentProvider : public PKNFolderContentsProviderBase {
 public:
  // on_wait: told on the main queue, while this provider lives, the
  // seconds of each wait Dropbox asked for; null: nobody.
  explicit PKNDropboxFolderContentProvider(std::function<void(double seconds)> on_wait = nullptr)
      : on_wait_(std::move(on_wait)) {}
  ~PKNDropboxFolderContentProvider() override { cancel_->store(true); }
  void generateFileList() override;
  // The folder's display name; the Dropbox label for an account's root.
  std::string folderName() const override;

 private:
  std::function<void(double seconds)> on_wait_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace app
