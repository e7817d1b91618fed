// The cloud-store identity behind a viewer's file, for the layers that hold
// only the viewer's handle: none unless the handle wraps a cloud file
// information (an outbox entry of the store included). The results belong
// to the handle.
#pragma once

#include <optional>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "viewer/core/pv_file.h"

namespace folivo {

app::PKNLanthorFileInfo* lanthorFileInfoFromPVFile(const PVFile* file);
SVLanthorFileMetadata* lanthorMetadataForPVFile(const PVFile* file);
std::optional<std::string> lanthorAssetIDForPVFile(const PVFile* file);
std::optional<std::string> lanthorSourceForPVFile(const PVFile* file);

}  // namespace folivo
