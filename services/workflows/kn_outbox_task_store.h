// The outbox task that stores a file's local contents back to its source
// (a Dropbox file, a picked file) with the viewer's state.
#pragma once

#include <memory>

#include "app/files/kn_persistent_file_metadata.h"
#include "services/workflows/kn_outbox_task_base.h"

namespace folivo {

class KNOutboxTaskStore : public KNOutboxTaskBase {
 public:
  static constexpr const char* kKind = "KNOutboxTaskStore";
  static void registerKind();

  KNOutboxTaskStore(app::PKNFileInfoPtr file_info, std::shared_ptr<const app::KNPersistentFileMetadata> metadata);

  const std::shared_ptr<const app::KNPersistentFileMetadata>& storeMetaData() const { return metadata_; }

  void executeTaskWithProgressMonitor(app::KNProgressBlock monitor) override;
  std::string statusText() const override { return transferStatusText(); }

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  std::shared_ptr<app::PKNFileInfo> copy() const override;

 private:
  KNOutboxTaskStore();
  std::shared_ptr<const app::KNPersistentFileMetadata> metadata_;
};

}  // namespace folivo
