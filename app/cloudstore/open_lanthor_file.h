// Opening a cloud-store file from a list: the local copy when it is the
// service's latest version, else a download into the asset's cache folder
// (the viewer shows the cloud download screen, told of every report, until
// the file has come; leaving that screen cancels), entered into the
// cached-file list once whole; offline with no current copy, a toast.
#pragma once

#include <functional>
#include <memory>

#include "app/cloudfiles/pkn_lanthor_file_info.h"

namespace app {

struct OpenLanthorFileOptions {
  // Empty: the sign-in manager's network state.
  std::function<bool()> network_reachable;
};

void openLanthorFile(const PKNLanthorFileInfo& file, const OpenLanthorFileOptions& options = {});
// The file's local copy for what reads it whole (mail, print, a
// conversion): the current copy at once, else a download into the asset's
// cache folder, entered into the cached-file list once whole. The copy
// comes to loaded, or none: offline with no current copy (the offline
// toast is shown, nothing is sent), or the download failed or was
// cancelled (failed has the error). What is returned cancels a download
// under way (empty when none started).
using LanthorLocalCopyLoaded = std::function<void(std::shared_ptr<PKNLanthorFileInfo> copy)>;
std::function<void()> loadLanthorLocalCopy(const PKNLanthorFileInfo& file, LanthorLocalCopyLoaded loaded,
                                           std::function<void(const platform::Error&)> failed,
                                           const OpenLanthorFileOptions& options = {});
// Whether the file's local copy is there and of the version the service listed.
bool lanthorLocalCopyIsCurrent(const PKNLanthorFileInfo& file);

}  // namespace app
