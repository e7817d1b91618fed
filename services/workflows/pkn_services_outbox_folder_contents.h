// What the outbox list shows: the entries of the upload outbox (newest
// first, as it keeps them) followed by the tasks of the queue of outbox
// tasks (in the order they run), less a finished store of a cloud-store
// file whose save-back the upload outbox holds (one row per document).
// Either queue may be missing (not installed yet): it then adds nothing.
// Main loop only.
#pragma once

#include <string>
#include <vector>

#include "app/files/pkn_folder.h"

namespace folivo {

class PKNServicesOutboxFolderContents final : public app::PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  std::string folderName() const override;
  // The two queues' entries as the list shows them.
  static std::vector<app::PKNFileInfoPtr> outboxEntries();
};

}  // namespace folivo
