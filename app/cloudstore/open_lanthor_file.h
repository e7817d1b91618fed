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
// Whether the file's local copy is there and of the version the service listed.
bool lanthorLocalCopyIsCurrent(const PKNLanthorFileInfo& file);

}  // namespace app
