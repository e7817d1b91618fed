/*
 * Keeps a list of edit records in step with a versioned store, so that the record at position n
 * stands for store version n. Recording, undo and redo first settle outside writes and any pending
 * edit, then move current_index_, publish it to the store and tell the client. Whether the
 * document is modified is judged by comparing a record's state number with saved_state_. All of
 * this happens under mutex_: methods ending in Locked, and FinishSteps, expect it to be held
 * already.
 */
#include "engine/foundation/base/transaction_manager.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

namespace morvane::pdf::transactions {

// The mutex stays locked for the object's whole life and is not recursive. While one exists, its
// thread may call the Record functions, which take the lock as an argument, but not methods that
// lock for themselves, such as Undo or CommitPending.
TransactionLock::TransactionLock(TransactionManager& manager, std::int32_t mode)
    : manager_(manager), lock_(manager.mutex_), mode_(mode) {
  if (mode_ != kRecord) manager_.PublishLocked();
}

TransactionManager::TransactionManager(VersionedStore& store) : TransactionManager() {
  BindStore(store);
}

TransactionManager::TransactionManager() {
  // State 0 equals the initial saved_state_, so a newly opened document counts as unmodified. This
  // record is never removed, which keeps records_.size() - 1 - current_index_ from underflowing.
  records_.emplace_back(0, std::vector<TransactionFunction>{NullFunctor()}, TransactionLabels());
}

void TransactionManager::BindStore(VersionedStore& store) {
  std::lock_guard<std::mutex> lock(mutex_);
  store_ = &store;
  // Writes the store had before binding become the baseline and are not taken for later changes to
  // the document.
  writes_seen_ = store.WriteCount();
  PublishLocked();
}

void TransactionManager::SetClient(TransactionManagerClient* client) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_ = client;
}

std::uint64_t TransactionManager::Record(TransactionLock& lock, TransactionFunction before,
                                         TransactionFunction after, TransactionLabels labels) {
  return Record(lock, {std::move(before), std::move(after)}, std::move(labels));
}

std::uint64_t TransactionManager::Record(TransactionLock& lock,
                                         std::vector<TransactionFunction> functions,
                                         TransactionLabels labels) {
  return RecordLocked(lock, std::move(functions), std::move(labels), false);
}

std::uint64_t TransactionManager::RecordPending(TransactionLock& lock,
                                                std::vector<TransactionFunction> functions,
                                                TransactionLabels labels) {
  return RecordLocked(lock, std::move(functions), std::move(labels), true);
}

std::uint64_t TransactionManager::RecordLocked(TransactionLock& lock,
                                               std::vector<TransactionFunction> functions,
                                               TransactionLabels labels, bool pending) {
  if (&lock.manager() != this) throw std::logic_error("transaction lock of another manager");
  if (lock.mode() != TransactionLock::kRecord) {
    PublishLocked();
    return current_index_;
  }
  // Refused before anything changes.
  if (!TransactionRecord::IsValidFunctionCount(functions.size()))
    throw std::invalid_argument("a transaction takes one, two or four functions");
  // Must come before the index moves, because the writes are charged to the version that was
  // current when they were made.
  NoteWritesLocked();
  CommitPendingLocked();
  // One more state number would wrap to 0, the state of record 0, and a changed document could
  // pass for the one opened.
  const bool exhausted = state_counter_ == std::numeric_limits<std::uint64_t>::max();
  if (!pending) {
    DiscardAfterLocked(current_index_);
  } else if (!exhausted) {
    // Set aside even when there is no redo record, so that giving the edit
    // up finds what it wrote.
    set_aside_.assign(std::make_move_iterator(records_.begin() + static_cast<std::ptrdiff_t>(current_index_ + 1)),
                      std::make_move_iterator(records_.end()));
    // Removes the moved-from records. With records 0 to 4 and current index 2, records 3 and 4 are
    // now in set_aside_, and the new edit becomes record 3.
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(current_index_ + 1), records_.end());
    if (store_) store_->SetAsideVersionsFrom(current_index_ + 1);
    pending_ = true;
  }
  if (exhausted) {
    ReportOverflow();
    return current_index_;
  }
  // State numbers are not reused, though positions are: after undoing from index 2 to 1, a new
  // edit is again at index 2 but has a higher state, so it is not mistaken for the saved one.
  records_.emplace_back(state_counter_ + 1, std::move(functions), std::move(labels));
  ++state_counter_;
  ++current_index_;
  // The store moves first, so that the client already reads the new state.
  PublishLocked();
  NotifyClientLocked();
  return current_index_;
}

void TransactionManager::CommitPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  CommitPendingLocked();
}

void TransactionManager::CommitPendingLocked() {
  if (!pending_) return;
  pending_ = false;
  set_aside_.clear();
  if (store_) store_->DiscardVersionsSetAside();
}

void TransactionManager::AbandonPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_) return;
  // What the refused edit wrote goes with its version.
  SkipWritesLocked();
  pending_ = false;
  // The pending record is both the last and the current one, since every other change to the list
  // commits it first.
  records_.pop_back();
  // state_counter_ is not wound back, so the abandoned edit's state number is not handed out
  // again.
  --current_index_;
  std::move(set_aside_.begin(), set_aside_.end(), std::back_inserter(records_));
  set_aside_.clear();
  if (store_) store_->RestoreVersionsSetAside();
  FinishSteps();
}

void TransactionManager::DiscardAfter(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  NoteWritesLocked();
  CommitPendingLocked();
  // An index below the current one is raised to it: with current index 3, asking for 1 removes the
  // records from 4 on.
  DiscardAfterLocked(std::max(index, current_index_));
  NotifyClientLocked();
}

void TransactionManager::DiscardAfterLocked(std::uint64_t index) {
  if (index + 1 >= records_.size()) return;
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index + 1), records_.end());
  if (store_) store_->DiscardVersionsFrom(index + 1);
}

bool TransactionManager::IsDirtyAt(std::uint64_t index) const {
  // An empty saved_state_ differs from every number, so each record is then dirty.
  return records_[index].state() != saved_state_;
}

void TransactionManager::NoteWritesLocked() {
  if (!store_) return;
  const std::uint64_t writes = store_->WriteCount();
  if (writes == writes_seen_) return;
  // An edit's own writes, made after Record returned, are counted here too. They do no harm, since
  // its new record has a state that was never saved. If version 2 was saved and a comment is
  // written after undoing to 1, record 2 is found in the loop and the saved mark is dropped.
  writes_seen_ = writes;
  // Every version from the current one on reads those writes; one before
  // it does not, and stays the file if it was.
  for (std::uint64_t index = current_index_; index < records_.size(); ++index)
    if (records_[index].state() == saved_state_) saved_state_.reset();
}

void TransactionManager::SkipWritesLocked() {
  if (store_) writes_seen_ = store_->WriteCount();
}

void TransactionManager::Undo(std::uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  NoteWritesLocked();
  CommitPendingLocked();
  try {
    // With current index 3 and count 5, three steps are taken and the walk stops at record 0. The
    // records' functions run with mutex_ held, so they must not call the manager's locking
    // methods; this also keeps the record reference valid through the step.
    for (std::uint64_t step = 0; step < count && current_index_ != 0; ++step) {
      const TransactionRecord& record = records_[current_index_];
      record.FunctionFor(TransactionInfo::kBeforeUndo)({TransactionInfo::kBeforeUndo, false});
      --current_index_;
      // The store moves between the two calls, so the before-function sees the version being left
      // and the after-function the one reached.
      PublishLocked();
      record.FunctionFor(TransactionInfo::kAfterUndo)(
          {TransactionInfo::kAfterUndo, IsDirtyAt(current_index_)});
    }
  } catch (...) {
    FinishSteps();
    throw;
  }
  FinishSteps();
}

void TransactionManager::Redo(std::uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  NoteWritesLocked();
  CommitPendingLocked();
  try {
    for (std::uint64_t step = 0; step < count && current_index_ + 1 < records_.size(); ++step) {
      // Redo uses the functions of the record being entered, while undo uses those of the record
      // being left.
      const TransactionRecord& record = records_[current_index_ + 1];
      record.FunctionFor(TransactionInfo::kBeforeRedo)({TransactionInfo::kBeforeRedo, false});
      ++current_index_;
      PublishLocked();
      record.FunctionFor(TransactionInfo::kAfterRedo)(
          {TransactionInfo::kAfterRedo, IsDirtyAt(current_index_)});
    }
  } catch (...) {
    FinishSteps();
    throw;
  }
  FinishSteps();
}

void TransactionManager::FinishSteps() {
  // What the steps' functions wrote is the steps' own.
  SkipWritesLocked();
  if (store_) store_->SetModified(IsDirtyAt(current_index_));
  // AbandonPending lowers the index without publishing it and relies on this call; after undo or
  // redo it repeats the last step's version.
  PublishLocked();
  NotifyClientLocked();
}

TransactionLabels TransactionManager::GetLabels() {
  std::lock_guard<std::mutex> lock(mutex_);
  TransactionLabels labels;
  if (current_index_ != 0) labels.first = records_[current_index_].labels().first;
  if (current_index_ + 1 < records_.size())
    labels.second = records_[current_index_ + 1].labels().second;
  return labels;
}

std::uint64_t TransactionManager::GetCurrentIndex() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_index_;
}

std::uint64_t TransactionManager::GetRedoCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size() - 1 - current_index_;
}

void TransactionManager::MarkSaved() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A save settles a pending edit, so the redo records set aside for it are gone and
  // AbandonPending no longer has an effect.
  CommitPendingLocked();
  // The save's own writes (the modification date) are in the file.
  SkipWritesLocked();
  saved_state_ = records_[current_index_].state();
}

void TransactionManager::NotifyClient() {
  std::lock_guard<std::mutex> lock(mutex_);
  NotifyClientLocked();
}

void TransactionManager::NotifyClientLocked() {
  if (!client_) return;
  // An absent label means there is no step to take, which the client can tell from a step whose
  // label is empty; GetLabels gives an empty string for both.
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
  if (current_index_ != 0) undo_label = records_[current_index_].labels().first;
  const std::uint64_t redo_count = records_.size() - 1 - current_index_;
  if (redo_count != 0) redo_label = records_[current_index_ + 1].labels().second;
  // Called with mutex_ held, so the client must use the values passed here and not ask the manager
  // for them.
  client_->StateChanged(current_index_, redo_count, undo_label, redo_label);
}

void TransactionManager::PublishCurrentVersion() {
  std::lock_guard<std::mutex> lock(mutex_);
  PublishLocked();
}

void TransactionManager::PublishLocked() {
  if (store_) store_->SetCurrentVersion(current_index_);
}

void TransactionManager::ReportOverflow() {
  if (client_) client_->OverflowOccurred();
}

void TransactionManager::set_state_counter(std::uint64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The next record gets value + 1. Setting the maximum minus one allows one more record, and the
  // one after it is refused.
  state_counter_ = value;
}

}  // namespace morvane::pdf::transactions
