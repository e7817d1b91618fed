/*
 * Uploads the wrapped file to a back end known by its unique id. The task keeps just the id and
 * looks the back end up at each run, so it can be archived and read back without the back end
 * being present. The base handles state and outcome; this class adds the destination to running,
 * archiving, copying and equality.
 */
#include "services/workflows/kn_outbox_upload_task.h"

#include <mutex>

#include "app/files/kn_file_system_registry.h"

namespace folivo {

namespace {

constexpr const char* kDestinationKey = "destinationFileSystem";

}  // namespace

void KNOutboxUploadTask::registerKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      std::shared_ptr<KNOutboxUploadTask> task(new KNOutboxUploadTask());
      const std::optional<std::string> destination = coder.decodeString(kDestinationKey);
      // Without a destination there is nowhere to upload to, so the entry is dropped just as one
      // without a wrapped file is.
      if (!destination || !task->decodeTaskFields(coder)) return nullptr;
      task->destination_ = *destination;
      return task;
    });
  });
}

KNOutboxUploadTask::KNOutboxUploadTask() : KNOutboxTaskBase(KNOutboxTaskConstants::taskCategoryUpload()) {}

KNOutboxUploadTask::KNOutboxUploadTask(app::PKNFileInfoPtr file_info, std::string destination_file_system)
    : KNOutboxTaskBase(std::move(file_info), KNOutboxTaskConstants::taskCategoryUpload(), KNOutboxTaskStatusPending),
      destination_(std::move(destination_file_system)) {
  setExclusive(true);
}

void KNOutboxUploadTask::executeTaskWithProgressMonitor(app::KNProgressBlock monitor) {
  app::KNProgressBlock progress = beginRun(std::move(monitor));
  const auto destination = app::KNFileSystemRegistry::shared().fileSystemByUniqueId(destination_);
  if (!destination) {
    // The run has already begun, so it must be ended here or the task would stay in progress. The
    // error is neither a cancellation nor a network failure, so the task ends as failed and
    // canExecute turns false.
    finishWithError(app::errorForUnsupportedFeature());
    return;
  }
  std::weak_ptr<KNOutboxUploadTask> weak = std::static_pointer_cast<KNOutboxUploadTask>(shared_from_this());
  destination->uploadFileInfo(
      fileInfo(),
      [weak](const app::PKNFileInfoPtr&, bool, const std::optional<platform::Error>& error) {
        // Only the error decides the outcome; the returned file and the flag are not used.
        if (auto task = weak.lock()) task->finishWithError(error);
      },
      std::move(progress));
}

void KNOutboxUploadTask::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  KNOutboxTaskBase::encodeWithCoder(coder);
  coder.encodeString(kDestinationKey, destination_);
}

std::shared_ptr<app::PKNFileInfo> KNOutboxUploadTask::copy() const {
  std::shared_ptr<KNOutboxUploadTask> other(new KNOutboxUploadTask());
  copyTaskFieldsTo(*other);
  other->destination_ = destination_;
  return other;
}

// One file bound for two destinations makes two different tasks: "/x/a.pdf" to "dropbox:1" does
// not equal "/x/a.pdf" to "d", so queueing one does not replace the other.
bool KNOutboxUploadTask::isEqual(const KNOutboxTaskBase& other) const {
  const auto* upload = dynamic_cast<const KNOutboxUploadTask*>(&other);
  return upload && upload->destination_ == destination_ && KNOutboxTaskBase::isEqual(other);
}

}  // namespace folivo
