#include "services/workflows/pkn_services_outbox_folder_contents.h"

#include "app/strings/kn_string.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo {

std::vector<app::PKNFileInfoPtr> PKNServicesOutboxFolderContents::outboxEntries() {
  std::vector<app::PKNFileInfoPtr> entries;
  if (const auto uploads = KNServicesOutboxQueueManager::shared())
    for (const auto& entry : uploads->filesInQueue())
      if (entry) entries.push_back(entry);
  if (const auto tasks = KNOutboxQueue::shared())
    for (const auto& task : tasks->tasks())
      if (task) entries.push_back(task);
  return entries;
}

void PKNServicesOutboxFolderContents::generateFileList() { fileListGenerated(outboxEntries()); }

std::string PKNServicesOutboxFolderContents::folderName() const { return app::KNString::IDS_OUTBOX_LABEL(); }

}  // namespace folivo
