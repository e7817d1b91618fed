// The cloud list's conversions, mail and print. A cloud file's path names
// where its local copy goes, which may hold nothing yet (or an older
// version): each action first has the copy made current, then hands the
// copy to what the base list does with a file.
#include <memory>
#include <utility>

#include "app/cloudstore/open_lanthor_file.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/strings/kn_string.h"

namespace app {

void PKNLanthorFileListViewController::withLocalCopy(const PKNFileInfoPtr& file,
                                                     std::function<void(const PKNFileInfoPtr& copy)> action) {
  if (!file) return;
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(file.get());
  if (!cloud) {
    action(file);
    return;
  }
  // One at a time: the progress display of the last one is still up.
  if (cancel_load_ || taskInProgress()) return;
  const auto self = std::static_pointer_cast<PKNLanthorFileListViewController>(shared_from_this());
  std::weak_ptr<PKNLanthorFileListViewController> weak = self;
  OpenLanthorFileOptions options;
  options.network_reachable = [weak] {
    const auto screen = weak.lock();
    return screen && screen->networkReachable();
  };
  // The load's cancel once a download is under way (a current copy, or
  // none offline, comes back before the load returns). A download the
  // display's tap cancelled, or one a later load replaced, ends without a
  // word.
  auto pending = std::make_shared<std::function<void()>>();
  auto cancelled = [weak, pending] {
    const auto screen = weak.lock();
    return !screen || (*pending && screen->cancel_load_ != pending);
  };
  std::function<void()> cancel = loadLanthorLocalCopy(
      *cloud,
      [weak, pending, cancelled, action](std::shared_ptr<PKNLanthorFileInfo> copy) {
        if (cancelled()) return;
        const auto screen = weak.lock();
        if (*pending) {
          screen->cancel_load_ = nullptr;
          screen->editing_request_queued_ = false;
          screen->hideHud();
        }
        if (copy) action(copy);
      },
      [weak, cancelled](const platform::Error&) {
        if (cancelled()) return;
        if (const auto screen = weak.lock()) screen->presentAlert(KNString::IDS_CLOUD_DOWNLOAD_ERROR());
      },
      options);
  if (!cancel) return;
  *pending = std::move(cancel);
  cancel_load_ = pending;
  showHUDWithText(KNString::IDS_CLOUD_DOWNLOADING_STR());
}

void PKNLanthorFileListViewController::exportFile(const PKNFileInfoPtr& file) {
  std::weak_ptr<PKNFileListViewController> weak = self();
  withLocalCopy(file, [weak](const PKNFileInfoPtr& copy) {
    if (const auto screen = weak.lock()) screen->PKNFileListViewController::exportFile(copy);
  });
}

void PKNLanthorFileListViewController::convertFile(const PKNFileInfoPtr& file) {
  std::weak_ptr<PKNFileListViewController> weak = self();
  withLocalCopy(file, [weak](const PKNFileInfoPtr& copy) {
    if (const auto screen = weak.lock()) screen->PKNFileListViewController::convertFile(copy);
  });
}

void PKNLanthorFileListViewController::mailFile(const PKNFileInfoPtr& file) {
  std::weak_ptr<PKNFileListViewController> weak = self();
  withLocalCopy(file, [weak](const PKNFileInfoPtr& copy) {
    if (const auto screen = weak.lock()) screen->PKNFileListViewController::mailFile(copy);
  });
}

void PKNLanthorFileListViewController::printFile(const PKNFileInfoPtr& file) {
  std::weak_ptr<PKNFileListViewController> weak = self();
  withLocalCopy(file, [weak](const PKNFileInfoPtr& copy) {
    if (const auto screen = weak.lock()) screen->PKNFileListViewController::printFile(copy);
  });
}

}  // namespace app
