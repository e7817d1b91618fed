// libFuzzer harness of what the cloud lists read: the input is taken as a
// folder's cached property list (XML or binary) and as a recents answer of
// the service (JSON). Hostile input must end in a list or in none, never
// in a crash, undefined behaviour or a path outside the cloud folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/cloudfiles/kn_lanthor_recent_files_handler.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "platform/files/property_list.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_services.h"

namespace {

void CheckInside(const app::PKNFileInfoPtr& info) {
  const std::string& root = folivo::SVServices::pathToLanthorRootFolder();
  const std::string path = info->path();
  if (!path.empty() && (path.compare(0, root.size() + 1, root + "/") != 0 || path.find("/..") != std::string::npos))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<platform::settings::Value> plist = platform::files::ValueFromPropertyList(text))
    if (const auto list = app::PKNLanthorFolderContents::cachedMembers(*plist))
      for (const auto& info : *list) CheckInside(info);
  if (const std::optional<platform::settings::Value> answer = platform::settings::ParseJson(text))
    if (const auto* results = answer->array()) {
      for (const auto& entry : app::KNLanthorRecentFilesHandler::entriesForResults(**results))
        CheckInside(entry->fileInfo());
      (void)app::KNLanthorRecentFilesHandler::assetIDsForResults(**results);
    }
  return 0;
}
