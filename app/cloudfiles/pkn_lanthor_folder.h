// The description of a cloud-store folder that the cloud lists, their
// folder chooser and the folder contents provider pass around: the
// folder's record under "kMetaKey" (in its archived form, so the
// description stays a plain dictionary) and its local cache folder under
// "kPathKey". A local folder's description answers none for the record's
// facts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_folder.h"
#include "services/cloud/sv_lanthor_file_metadata.h"

namespace app {

class PKNLanthorFolder {
 public:
  static constexpr const char* kMetaKey = "kMetaKey";

  // Absent values are not stored.
  static std::shared_ptr<PKNFolder> folderWithMetadata(const std::shared_ptr<const folivo::SVLanthorFileMetadata>& metadata,
                                                       const std::optional<std::string>& path);

  // The stored record; none for a folder of another source.
  static std::shared_ptr<folivo::SVLanthorFileMetadata> metadata(const PKNFolder& folder);
  static std::optional<std::string> assetID(const PKNFolder& folder);
  static std::optional<std::string> name(const PKNFolder& folder);
  // The connector the folder belongs to ("native" for the store itself).
  static std::optional<std::string> source(const PKNFolder& folder);
};

}  // namespace app
