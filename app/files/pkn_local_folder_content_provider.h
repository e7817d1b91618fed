// The contents of one local folder for a file list: its visible folders,
// then its visible files (but ".form" files), as local file informations,
// listed on a background queue and delivered on the main loop, unsorted.
// Every listing delivers: an entry whose attributes cannot be read is
// listed with what is known, a folder that cannot be read lists as empty.
#pragma once

#include <string>
#include <vector>

#include "app/files/pkn_folder.h"

namespace app {

class PKNLocalFolderContentProvider final : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  std::string folderName() const override;

  // The listing itself (any thread); throws PKNInvalidFilePathException
  // when asked to and an entry cannot be read.
  static std::vector<PKNFileInfoPtr> listFolder(const std::string& folder, bool can_throw_exception);
  // Never throws: with a retry after the file names were normalised, else empty.
  static std::vector<PKNFileInfoPtr> listFolderDelivering(const std::string& folder);
};

}  // namespace app
