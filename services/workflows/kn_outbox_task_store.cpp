/*
 * Runs a store of the wrapped file with its metadata and feeds the result to the base's
 * finishWithError. The metadata travels with the task through archiving and copying, both of which
 * extend the base's field handling.
 */
#include "services/workflows/kn_outbox_task_store.h"

#include <mutex>

namespace folivo {

namespace {

constexpr const char* kStoreMetaDataKey = "storeMetaData";

}  // namespace

void KNOutboxTaskStore::registerKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The metadata is archived as an object of its own kind, which must be known before a task
    // holding one is decoded.
    app::KNPersistentFileMetadata::registerKind();
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      std::shared_ptr<KNOutboxTaskStore> task(new KNOutboxTaskStore());
      // Null drops the entry. Missing metadata does not: the task is then kept with a null
      // metadata_.
      if (!task->decodeTaskFields(coder)) return nullptr;
      task->metadata_ = coder.decodeObjectOfKind<app::KNPersistentFileMetadata>(kStoreMetaDataKey);
      return task;
    });
  });
}

KNOutboxTaskStore::KNOutboxTaskStore() : KNOutboxTaskBase(KNOutboxTaskConstants::taskCategoryUpload()) {}

KNOutboxTaskStore::KNOutboxTaskStore(app::PKNFileInfoPtr file_info,
                                     std::shared_ptr<const app::KNPersistentFileMetadata> metadata)
    : KNOutboxTaskBase(std::move(file_info), KNOutboxTaskConstants::taskCategoryUpload(), KNOutboxTaskStatusPending),
      metadata_(std::move(metadata)) {
  setExclusive(true);
}

void KNOutboxTaskStore::executeTaskWithProgressMonitor(app::KNProgressBlock monitor) {
  // Must come before the store starts, or a store that finishes at once would have its final
  // status overwritten by running.
  app::KNProgressBlock progress = beginRun(std::move(monitor));
  // The pending work does not keep the task alive; if the task is gone by then, the outcome is
  // ignored.
  std::weak_ptr<KNOutboxTaskStore> weak = std::static_pointer_cast<KNOutboxTaskStore>(shared_from_this());
  fileInfo()->storeWithSuccess(
      [weak] {
        if (auto task = weak.lock()) task->finishWithError(std::nullopt);
      },
      [weak](const platform::Error& error) {
        if (auto task = weak.lock()) task->finishWithError(error);
      },
      std::move(progress), metadata_);
}

void KNOutboxTaskStore::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  KNOutboxTaskBase::encodeWithCoder(coder);
  if (metadata_) coder.encodeObject(kStoreMetaDataKey, metadata_.get());
}

std::shared_ptr<app::PKNFileInfo> KNOutboxTaskStore::copy() const {
  std::shared_ptr<KNOutboxTaskStore> other(new KNOutboxTaskStore());
  copyTaskFieldsTo(*other);
  // Shared rather than duplicated, which works because the metadata is held as const.
  other->metadata_ = metadata_;
  return other;
}

}  // namespace folivo
