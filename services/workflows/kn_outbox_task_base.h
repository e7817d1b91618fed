// The common base of the outbox's tasks (uploading a file to a storage
// back end, storing a file back to its source, conversions): a task wraps
// one file information and is one itself, so the outbox screen lists tasks
// like files; every file request goes on to the wrapped file. It keeps
// the task's state and archive, holds one reference on the wrapped file
// while it still needs it (pending, running, network-failed,
// interrupted), and tells transient network errors. Running a task and its
// status text are the subclasses'; each subclass gives its category.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_outbox_task.h"

namespace folivo {

class KNOutboxTaskBase : public app::PKNFileInfo, public KNOutboxTask, public app::PKNFileInfoRefCounting {
 public:
  KNOutboxTaskBase(app::PKNFileInfoPtr file_info, std::string category, std::int64_t status);
  ~KNOutboxTaskBase() override;

  // Network failures worth another attempt: the services' network failure
  // and every error of the URL-loading domain.
  static bool errorIsTrainsientNetworkFailure(const platform::Error& error);

  const app::PKNFileInfoPtr& fileInfo() const { return file_info_; }
  // Keeps a copy without transient state; a held reference moves to it.
  void setFileInfo(const app::PKNFileInfoPtr& file_info);
  void setTaskStatus(std::int64_t status);
  bool fileInfoIsReferenced() const { return referenced_; }
  void setExclusive(bool exclusive) { exclusive_ = exclusive; }
  // Cancels the running work through the progress object it handed out.
  void cancelRun();
  // How far the running work is, by the progress object it handed out (0
  // without one).
  double runFractionCompleted() const {
    const std::shared_ptr<app::KNProgress> progress = progress_;
    return progress ? progress->fractionCompleted() : 0;
  }

  // ---- KNOutboxTask
  std::optional<std::string> taskCategory() const override { return category_; }
  std::int64_t taskStatus() const override { return status_; }
  bool canExecute() const override;
  bool exclusive() const override { return exclusive_; }
  std::int64_t retryCount() const override { return retry_count_; }
  void setRetryCount(std::int64_t count) override { retry_count_ = count; }
  std::optional<double> nextRetryDate() const override { return next_retry_date_; }
  void setNextRetryDate(std::optional<double> date) override { next_retry_date_ = date; }
  bool statusInProgress() const override { return status_ == KNOutboxTaskStatusInProgress; }
  bool statusPending() const override { return canExecute(); }
  bool statusPermanentFailure() const override;
  bool statusRecoverableFailure() const override;

  // ---- PKNFileInfoRefCounting, sent on to a wrapped file that counts
  void addReference() override;
  void removeReference() override;
  bool isReferenced() const override;

  // ---- BBCoding: "fileInfo", "taskStatus", "exclusive", "retryCount", "nextRetryDate"
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // ---- PKNFileInfo, answered by the wrapped file
  std::string fileSystemUniqueId() const override { return file_info_->fileSystemUniqueId(); }
  std::string name() const override { return file_info_->name(); }
  void setName(const std::string& name) override { file_info_->setName(name); }
  std::string displayName() const override { return file_info_->displayName(); }
  std::string path() const override { return file_info_->path(); }
  void setPath(const std::string& path) override { file_info_->setPath(path); }
  platform::settings::Date displayDate() const override { return file_info_->displayDate(); }
  std::uint64_t size() const override { return file_info_->size(); }
  bool isDirectory() const override { return file_info_->isDirectory(); }
  std::shared_ptr<const platform::ui::Image> icon() const override { return file_info_->icon(); }
  std::shared_ptr<const platform::ui::Image> badge() const override { return file_info_->badge(); }
  std::string searchableText() const override { return file_info_->searchableText(); }
  std::string sourceDisplayName() const override { return file_info_->sourceDisplayName(); }
  std::optional<std::string> userDisplayName() const override { return file_info_->userDisplayName(); }
  std::optional<std::string> analyticsFileSourceType() const override { return file_info_->analyticsFileSourceType(); }
  bool credentialsAreValid() const override { return true; }
  bool isReadOnly() const override { return file_info_->isReadOnly(); }
  bool canAddToRecents() const override { return file_info_->canAddToRecents(); }
  bool shouldAddToRoamlink() const override { return file_info_->shouldAddToRoamlink(); }
  bool canSharePublicLink() const override { return file_info_->canSharePublicLink(); }
  bool usesOutbox() const override { return file_info_->usesOutbox(); }
  bool canMail() const override { return file_info_->canMail(); }
  bool canPrint() const override { return file_info_->canPrint(); }
  bool canDelete() const override { return file_info_->canDelete(); }
  bool canRename() const override { return file_info_->canRename(); }
  bool canDuplicate() const override { return file_info_->canDuplicate(); }
  bool canMove() const override { return file_info_->canMove(); }
  bool canMoveToPath(const std::string& folder) const override { return file_info_->canMoveToPath(folder); }
  bool canUploadToFileSystem(const app::KNFileSystemProtocol& fs) const override {
    return file_info_->canUploadToFileSystem(fs);
  }
  bool fileTypeSupportedForService(app::KNFileServiceType service) const override {
    return file_info_->fileTypeSupportedForService(service);
  }
  bool filenameHasValidCharacters(const std::string& name) const override {
    return file_info_->filenameHasValidCharacters(name);
  }
  bool filenameIsValidLength(const std::string& name) const override { return file_info_->filenameIsValidLength(name); }
  bool filenameExists(const std::string& name) const override { return file_info_->filenameExists(name); }
  void deleteWithSuccess(app::KNSuccessBlock success, app::KNFailureBlock failure) override {
    file_info_->deleteWithSuccess(std::move(success), std::move(failure));
  }
  void renameWithFilename(const std::string& name, app::KNSuccessBlock success, app::KNFailureBlock failure) override {
    file_info_->renameWithFilename(name, std::move(success), std::move(failure));
  }
  void duplicateWithSuccess(app::KNSuccessBlock success, app::KNFailureBlock failure) override {
    file_info_->duplicateWithSuccess(std::move(success), std::move(failure));
  }
  bool moveToPath(const std::string& folder) override { return file_info_->moveToPath(folder); }
  void storeWithSuccess(app::KNSuccessBlock success, app::KNFailureBlock failure, app::KNProgressBlock progress,
                        const std::shared_ptr<const app::KNPersistentFileMetadata>& metadata) override {
    file_info_->storeWithSuccess(std::move(success), std::move(failure), std::move(progress), metadata);
  }
  bool loadWithSuccess(app::KNSuccessBlock success, app::KNFailureBlock failure,
                       app::KNProgressBlock progress) override {
    return file_info_->loadWithSuccess(std::move(success), std::move(failure), std::move(progress));
  }
  bool selectFolderWithController(platform::ui::NavigationController& controller) override {
    return file_info_->selectFolderWithController(controller);
  }
  bool selectWithDestination(platform::ui::NavigationController& controller) override {
    return file_info_->selectWithDestination(controller);
  }
  bool isSameFileAs(const app::PKNFileInfo& other) const override { return file_info_->isSameFileAs(other); }
  // Tasks are equal when of the same class over the same file.
  virtual bool isEqual(const KNOutboxTaskBase& other) const;

 protected:
  // For decoding: a bare task of the subclass's category (status -1).
  explicit KNOutboxTaskBase(std::string category);
  // The base's archive fields; false when there is no wrapped file. A task
  // stored while running reads back interrupted.
  bool decodeTaskFields(pods::BBKeyedUnarchiver& coder);
  void copyTaskFieldsTo(KNOutboxTaskBase& other) const;
  // Starts a run (status 1); the progress callback to hand the work: it
  // keeps each progress object for cancelRun and passes it to monitor.
  app::KNProgressBlock beginRun(app::KNProgressBlock monitor);
  // Ends a run: 3 on success, 6 when the user cancelled, 2 on a transient
  // network failure, 4 otherwise.
  void finishWithError(const std::optional<platform::Error>& error);
  // The row texts of a task that sends a file somewhere.
  std::string transferStatusText() const;

 private:
  static bool NeedsReference(std::int64_t status);
  app::PKNFileInfoRefCounting* counting() const;

  app::PKNFileInfoPtr file_info_;
  std::int64_t status_ = KNOutboxTaskStatusNone;
  std::optional<std::string> category_;
  bool exclusive_ = true;
  std::int64_t retry_count_ = 0;
  std::optional<double> next_retry_date_;
  bool referenced_ = false;
  std::shared_ptr<app::KNProgress> progress_;
};

}  // namespace folivo
