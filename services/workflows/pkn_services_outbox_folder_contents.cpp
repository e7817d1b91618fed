/*
 * Merges the upload outbox and the queue of outbox tasks into the one list that the
 * folder-contents base passes on. outboxEntries collects the uploads first, then appends the
 * tasks, leaving out those that HandedToUploads matches to an upload.
 */
#include "services/workflows/pkn_services_outbox_folder_contents.h"

#include <algorithm>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/strings/kn_string.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo {

namespace {

// A store of a cloud-store file ends as soon as its save-back is queued
// among the uploads; from then on the upload's entry is that document's
// row, in the transfer's own state.
bool HandedToUploads(const KNOutboxTaskBase& task, const std::vector<app::PKNFileInfoPtr>& uploads) {
  // A waiting or failed store keeps its own row; only a completed one can give way to an upload.
  if (!dynamic_cast<const KNOutboxTaskStore*>(&task) || task.taskStatus() != KNOutboxTaskStatusCompleted) return false;
  const auto* file = dynamic_cast<const app::PKNLanthorFileInfo*>(task.fileInfo().get());
  // An empty ID names no document, and it would equal the ID of an upload that has none either.
  if (!file || file->assetID().empty()) return false;
  return std::any_of(uploads.begin(), uploads.end(), [&](const app::PKNFileInfoPtr& entry) {
    const auto* upload = dynamic_cast<const KNServicesOutboxQueueFileInfo*>(entry.get());
    return upload && (upload->assetID() == file->assetID() || upload->uploadedAssetID == file->assetID());
  });
}

}  // namespace

std::vector<app::PKNFileInfoPtr> PKNServicesOutboxFolderContents::outboxEntries() {
  std::vector<app::PKNFileInfoPtr> entries;
  if (const auto uploads = KNServicesOutboxQueueManager::shared())
    for (const auto& entry : uploads->filesInQueue())
      if (entry) entries.push_back(entry);
  // Copied before tasks are appended, so that each task is compared with uploads alone and not
  // with a list that is still growing.
  const std::vector<app::PKNFileInfoPtr> uploads = entries;
  if (const auto tasks = KNOutboxQueue::shared())
    for (const auto& task : tasks->tasks())
      if (task && !HandedToUploads(*task, uploads)) entries.push_back(task);
  return entries;
}

void PKNServicesOutboxFolderContents::generateFileList() { fileListGenerated(outboxEntries()); }

std::string PKNServicesOutboxFolderContents::folderName() const { return app::KNString::IDS_OUTBOX_LABEL(); }

}  // namespace folivo
