// Sets the cloud store up as a source at start: cloud files save back
// through the outbox and open in the viewer, cloud folders open their
// list, and the back end
// registers unless the managed configuration turns the cloud store off.
// Once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/kn_file_system_protocol.h"
#include "platform/error.h"

namespace app {

void installCloudStore();
// The launch's way in: the file kinds, openers and save-back installed
// (once), and a new back end for the launch to register.
std::shared_ptr<KNFileSystemManagerProtocol> makeCloudStoreBackEnd();
// Puts a new version of the file's local copy into the outbox (a file
// without asset id goes up as a new one); none when it is queued.
std::optional<platform::Error> queueSaveBack(const PKNLanthorFileInfo& file, std::int64_t last_viewed_page_index,
                                             const std::optional<std::string>& bookmarks);

}  // namespace app
