// Sets the cloud store up as a source at start: cloud files save back
// through the outbox, cloud folders open their list, and the back end
// registers unless the managed configuration turns the cloud store off.
// Once per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/error.h"

namespace app {

void installCloudStore();
// Puts a new version of the file's local copy into the outbox (a file
// without asset id goes up as a new one); none when it is queued.
std::optional<platform::Error> queueSaveBack(const PKNLanthorFileInfo& file, std::int64_t last_viewed_page_index,
                                             const std::optional<std::string>& bookmarks);

}  // namespace app
