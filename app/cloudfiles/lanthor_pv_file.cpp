#include "app/cloudfiles/lanthor_pv_file.h"

#include "app/files/kn_file.h"

namespace folivo {

app::PKNLanthorFileInfo* lanthorFileInfoFromPVFile(const PVFile* file) {
  const auto* handle = dynamic_cast<const app::KNFile*>(file);
  if (!handle) return nullptr;
  return dynamic_cast<app::PKNLanthorFileInfo*>(handle->fileInfo().get());
}

SVLanthorFileMetadata* lanthorMetadataForPVFile(const PVFile* file) {
  const app::PKNLanthorFileInfo* info = lanthorFileInfoFromPVFile(file);
  return info ? info->metadata().get() : nullptr;
}

std::optional<std::string> lanthorAssetIDForPVFile(const PVFile* file) {
  const SVLanthorFileMetadata* metadata = lanthorMetadataForPVFile(file);
  if (!metadata) return std::nullopt;
  return metadata->assetID;
}

std::optional<std::string> lanthorSourceForPVFile(const PVFile* file) {
  const SVLanthorFileMetadata* metadata = lanthorMetadataForPVFile(file);
  if (!metadata) return std::nullopt;
  return metadata->source;
}

}  // namespace folivo
