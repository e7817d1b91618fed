// The contents of a cloud-store folder: shown at once from the folder's
// cached listing (its plist and Etag beside the cached files), then from
// the service when the folder changed since that Etag. Every finished
// listing is announced, success or not, so waiting screens can stop; a
// failure with nothing cached shown is announced to the source as offline
// without cache (unless it is a sign-in failure).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/pkn_folder.h"
#include "platform/settings/value.h"

namespace app {

struct PKNLanthorFileInfoConstants {
  static std::string notificationLanthorFolderListGenerated() {
    return "PKNLanthorFileInfoConstants.notificationLanthorFolderListGenerated";
  }
  // The listed folder's asset id (a std::string).
  static constexpr const char* userInfoFolderID = "folder_asset_id";
  // Posted with the connector's name as a std::string entry under "source"
  // ("native" for the store itself) when a folder could not be listed and
  // nothing was cached.
  static std::string notificationLanthorOfflineAndNoCache() {
    return "KNLanthorFileSystemManagerConstants.notificationLanthorOfflineAndNoCache";
  }
  static constexpr const char* userInfoSource = "source";
  // Beside it, when the store is not set up on this computer (the service
  // was never asked): the words that say so, shown instead of "offline".
  static constexpr const char* userInfoNotSetUp = "notSetUp";
};

class PKNLanthorFolderContents : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  std::string folderName() const override;
  // Delivers the cached listing when the folder's plist exists and holds
  // a list of records; true when it delivered.
  bool generateFileListFromCache();

  // The file informations of a cached listing; none when the plist is no
  // dictionary or its "members" is not a list of dictionaries (a damaged
  // cache counts as no cache). Absent "members" is an empty folder.
  static std::optional<std::vector<PKNFileInfoPtr>> cachedMembers(const platform::settings::Value& plist);
  // The file information of one member; its local path stays empty when
  // the service's id or name would not make a path inside the cloud folder.
  static std::shared_ptr<PKNLanthorFileInfo> fileInfoForMember(const folivo::SVLanthorFileMetadata& member,
                                                               const std::string& source);

 protected:
  // Which members of a fresh listing show (the chooser keeps folders only).
  virtual bool shows(const PKNLanthorFileInfo& info) const;
  // Which members of the cached listing show (all of them, forms too).
  virtual bool showsCached(const PKNLanthorFileInfo&) const { return true; }
};

}  // namespace app
