// The outbox task that uploads a file to a storage back end, named by the
// back end's unique id (found in the storage registry when it runs).
#pragma once

#include <string>

#include "services/workflows/kn_outbox_task_base.h"

namespace folivo {

class KNOutboxUploadTask : public KNOutboxTaskBase {
 public:
  static constexpr const char* kKind = "KNOutboxUploadTask";
  static void registerKind();

  KNOutboxUploadTask(app::PKNFileInfoPtr file_info, std::string destination_file_system);

  const std::string& destinationFileSystem() const { return destination_; }
  // The same file sent to another back end is other work: it replaces
  // nothing queued.
  bool isEqual(const KNOutboxTaskBase& other) const override;

  // A back end that is not registered (any more) fails the task.
  void executeTaskWithProgressMonitor(app::KNProgressBlock monitor) override;
  std::string statusText() const override { return transferStatusText(); }

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  std::shared_ptr<app::PKNFileInfo> copy() const override;

 private:
  KNOutboxUploadTask();
  std::string destination_;
};

}  // namespace folivo
