// Lists one Dropbox folder for a file list: every page of the listing, in
// the server's order, delivered once as one list (or one failure) on the
// main queue. Sorting and sections are the list screen's.
#pragma once

#include <string>

#include "app/files/pkn_folder.h"

namespace app {

class PKNDropboxFolderContentProvider : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  // The folder's display name; the Dropbox label for an account's root.
  std::string folderName() const override;
};

}  // namespace app
