/*
 * Carries the state of an outbox task from creation through runs, archiving and copying. Status
 * changes go through setTaskStatus, which also takes or gives back the one reference the task
 * holds on its wrapped file, with referenced_ recording whether it is held. A subclass starts its
 * work with beginRun, hands the returned callback to that work, and reports the outcome to
 * finishWithError, which turns it into a final or retryable status. Decoding and copying fill a
 * bare task in the same order as the public constructor: file first, then status.
 */
#include "services/workflows/kn_outbox_task_base.h"

#include <typeinfo>

#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

namespace {

// These names are in stored archives. Under a changed name an earlier archive would read back
// without that field, and without "fileInfo" it would give no task.
constexpr const char* kFileInfoKey = "fileInfo";
constexpr const char* kTaskStatusKey = "taskStatus";
constexpr const char* kExclusiveKey = "exclusive";
constexpr const char* kRetryCountKey = "retryCount";
constexpr const char* kNextRetryDateKey = "nextRetryDate";

}  // namespace

// Leaves file_info_ null, and the forwarding getters dereference it, so decodeTaskFields or
// copyTaskFieldsTo has to fill the task before it is used as a file.
KNOutboxTaskBase::KNOutboxTaskBase(std::string category) : category_(std::move(category)) {}

KNOutboxTaskBase::KNOutboxTaskBase(app::PKNFileInfoPtr file_info, std::string category, std::int64_t status)
    : category_(std::move(category)) {
  // The file must be in place before the status: setTaskStatus takes the reference from the file
  // it finds, and with none there a pending task would hold nothing.
  setFileInfo(file_info);
  setTaskStatus(status);
}

// A bare task whose decoding failed has no file and skips this; a finished task passes through
// without a second release, because referenced_ is already false.
KNOutboxTaskBase::~KNOutboxTaskBase() {
  // Gives back a reference still held.
  if (file_info_) setTaskStatus(KNOutboxTaskStatusNone);
}

bool KNOutboxTaskBase::errorIsTrainsientNetworkFailure(const platform::Error& error) {
  if (error.domain() == SVServicesConstants::servicesNetworkErrorDomain)
    return error.code() == SVServicesConstants::servicesErrorCode_networkFailure;
  return error.domain() == platform::net::kNetErrorDomain;
}

// Only crossing the edge of this set changes the count: running (1) to network-failed (2) keeps
// the same reference, running to completed (3) gives it back.
bool KNOutboxTaskBase::NeedsReference(std::int64_t status) {
  return status == KNOutboxTaskStatusPending || status == KNOutboxTaskStatusInProgress ||
         status == KNOutboxTaskStatusNetworkFailed || status == KNOutboxTaskStatusInterrupted;
}

// Null both without a file and for a file that does not count, so callers test the result.
app::PKNFileInfoRefCounting* KNOutboxTaskBase::counting() const {
  return dynamic_cast<app::PKNFileInfoRefCounting*>(file_info_.get());
}

void KNOutboxTaskBase::setFileInfo(const app::PKNFileInfoPtr& file_info) {
  if (!file_info) return;
  app::PKNFileInfoPtr copy = file_info->copyWithoutTransientState();
  if (referenced_) {
    auto* fresh = dynamic_cast<app::PKNFileInfoRefCounting*>(copy.get());
    // The new reference is taken before the old one is dropped, so when both copies count on the
    // same file its count does not touch zero in between.
    if (fresh) fresh->addReference();
    if (auto* old = counting()) old->removeReference();
    // A file that does not count leaves nothing to give back later.
    referenced_ = fresh != nullptr;
  }
  file_info_ = std::move(copy);
}

void KNOutboxTaskBase::setTaskStatus(std::int64_t status) {
  const std::int64_t old = status_;
  WillChange(KNOutboxTaskConstants::taskStatusPropertyName());
  status_ = status;
  if (auto* counted = counting()) {
    if (NeedsReference(status) && !NeedsReference(old) && !referenced_) {
      counted->addReference();
      referenced_ = true;
    } else if (!NeedsReference(status) && NeedsReference(old) && referenced_) {
      counted->removeReference();
      referenced_ = false;
    }
  }
  // Sent after the reference is settled, so observers see status and count agree. Setting the same
  // status again still notifies.
  DidChange(KNOutboxTaskConstants::taskStatusPropertyName());
}

// Also answers statusPending, so a network-failed or interrupted task is both pending and a
// recoverable failure.
bool KNOutboxTaskBase::canExecute() const {
  return status_ == KNOutboxTaskStatusPending || status_ == KNOutboxTaskStatusNetworkFailed ||
         status_ == KNOutboxTaskStatusInterrupted;
}

bool KNOutboxTaskBase::statusPermanentFailure() const {
  return status_ == KNOutboxTaskStatusFailed || status_ == KNOutboxTaskStatusCancelled;
}

bool KNOutboxTaskBase::statusRecoverableFailure() const {
  return status_ == KNOutboxTaskStatusNetworkFailed || status_ == KNOutboxTaskStatusInterrupted;
}

// Passed straight on without touching referenced_: references taken here belong to the caller, who
// must balance them, and come on top of the task's own.
void KNOutboxTaskBase::addReference() {
  if (auto* counted = counting()) counted->addReference();
}

void KNOutboxTaskBase::removeReference() {
  if (auto* counted = counting()) counted->removeReference();
}

bool KNOutboxTaskBase::isReferenced() const {
  const auto* counted = counting();
  return counted && counted->isReferenced();
}

bool KNOutboxTaskBase::isEqual(const KNOutboxTaskBase& other) const {
  // A task without a file equals nothing, not even itself.
  return typeid(*this) == typeid(other) && file_info_ && other.file_info_ &&
         file_info_->isSameFileAs(*other.file_info_);
}

void KNOutboxTaskBase::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeObject(kFileInfoKey, file_info_.get());
  coder.encodeInt64(kTaskStatusKey, static_cast<std::int32_t>(status_));
  coder.encodeBool(kExclusiveKey, exclusive_);
  coder.encodeInt64(kRetryCountKey, retry_count_);
  if (next_retry_date_) coder.encodeDate(kNextRetryDateKey, platform::settings::Date{*next_retry_date_});
}

bool KNOutboxTaskBase::decodeTaskFields(pods::BBKeyedUnarchiver& coder) {
  auto file_info = coder.decodeObjectOfKind<app::PKNFileInfo>(kFileInfoKey);
  if (!file_info) return false;
  setFileInfo(file_info);
  setTaskStatus(static_cast<std::int32_t>(coder.decodeInt64(kTaskStatusKey, KNOutboxTaskStatusNone)));
  exclusive_ = coder.decodeBool(kExclusiveKey, true);
  retry_count_ = coder.decodeInt64(kRetryCountKey);
  if (const auto date = coder.decodeDate(kNextRetryDateKey)) next_retry_date_ = date->seconds;
  // The work did not survive the archive, so the task becomes runnable again. Both statuses need
  // the file, so the reference taken above is simply kept.
  if (status_ == KNOutboxTaskStatusInProgress) setTaskStatus(KNOutboxTaskStatusInterrupted);
  return true;
}

// The copy wraps its own copy of the file and takes its own reference if the status needs one. The
// progress object stays behind, so cancelRun on the copy does not reach this task's run.
void KNOutboxTaskBase::copyTaskFieldsTo(KNOutboxTaskBase& other) const {
  other.setFileInfo(file_info_);
  other.setTaskStatus(status_);
  other.category_ = category_;
  other.exclusive_ = exclusive_;
  other.retry_count_ = retry_count_;
  other.next_retry_date_ = next_retry_date_;
}

void KNOutboxTaskBase::cancelRun() {
  // The local pointer keeps the progress object alive if cancelling ends the run at once and
  // finishWithError clears progress_.
  if (std::shared_ptr<app::KNProgress> progress = progress_) progress->cancel();
}

app::KNProgressBlock KNOutboxTaskBase::beginRun(app::KNProgressBlock monitor) {
  // A cancelled progress object left from an earlier run would make a failure of this one look
  // like a cancellation.
  progress_.reset();
  setTaskStatus(KNOutboxTaskStatusInProgress);
  // The task must already be owned by a shared_ptr. The weak pointer keeps the callback from
  // prolonging its life; monitor is still called once the task is gone.
  std::weak_ptr<KNOutboxTaskBase> weak = std::static_pointer_cast<KNOutboxTaskBase>(shared_from_this());
  return [weak, monitor](const std::shared_ptr<app::KNProgress>& progress) {
    if (auto task = weak.lock()) task->progress_ = progress;
    if (monitor) monitor(progress);
  };
}

// Success wins even after a cancel request. A URL-loading cancellation nobody asked for through
// the progress object counts as a network failure and can be retried.
void KNOutboxTaskBase::finishWithError(const std::optional<platform::Error>& error) {
  // A cancellation asked through the progress object is the user's, what
  // ever error the work then reports.
  const bool cancelled = progress_ && progress_->isCancelled();
  progress_.reset();
  if (!error)
    setTaskStatus(KNOutboxTaskStatusCompleted);
  else if (cancelled || (app::isUserCancelled(*error) && error->domain() != platform::net::kNetErrorDomain))
    setTaskStatus(KNOutboxTaskStatusCancelled);
  else if (errorIsTrainsientNetworkFailure(*error))
    setTaskStatus(KNOutboxTaskStatusNetworkFailed);
  else
    setTaskStatus(KNOutboxTaskStatusFailed);
}

std::string KNOutboxTaskBase::transferStatusText() const { return KNOutboxStatusText(*this, status_); }

}  // namespace folivo
