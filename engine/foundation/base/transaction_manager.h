// TransactionManager: the undo and redo list of one document. Each record
// stands for one object version of the document's store (its position in
// the list), with the functions that undo and redo the edit outside the
// store, two labels and a state number; record 0 is the document as opened
// and is never undone. Recording an edit throws away the redo tail and the
// store's values of those versions, then moves the store to the new version,
// under which the edit's changes are written; an edit that may still be
// refused is recorded pending instead, its redo tail set aside until the
// edit stands or is given up. Undo and redo move the store's
// version record by record and call the records' functions around each step.
//
// The version belongs to the document's own store, so that several
// documents edited at once never see each other's state: every step moves
// the store as it goes, and the document layer has nothing to republish
// before engine work.
//
// An edit that makes no record (a comment) writes under the current
// version all the same. The manager sees such writes by the store's count
// of writes moving between its own steps: from then on no record at or
// after that version is the file as saved, so that undoing or redoing
// another edit never marks a document with such a change as saved.
//
// A failing undo or redo function (an empty one throws
// std::bad_function_call) ends the walk where it stands: a step whose
// before-function failed has not moved, a step whose after-function failed
// has. Either way the modified flag and the client are brought up to date
// before the exception goes on, so that the undo and redo buttons match the
// state the document is really in.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/base/transaction_manager_client.h"
#include "engine/foundation/base/transaction_record.h"
#include "engine/foundation/base/versioned_store.h"

namespace morvane::pdf::transactions {

class TransactionManager;

// Holds the manager's mutex for a piece of edit work. Recording an edit
// needs a lock of mode kRecord; a lock of any other mode only makes sure
// the store reads the manager's current version.
class TransactionLock {
 public:
  static constexpr std::int32_t kRecord = 1;

  TransactionLock(TransactionManager& manager, std::int32_t mode);
  TransactionLock(const TransactionLock&) = delete;
  TransactionLock& operator=(const TransactionLock&) = delete;

  TransactionManager& manager() const { return manager_; }
  std::int32_t mode() const { return mode_; }

 private:
  TransactionManager& manager_;
  std::unique_lock<std::mutex> lock_;
  std::int32_t mode_;
};

class TransactionManager {
 public:
  // An empty list over the store, which it moves to version 0. The store
  // must outlive the manager.
  explicit TransactionManager(VersionedStore& store);
  // An empty list for a document whose store is not open yet: the viewer
  // makes the manager before it asks for the document, which binds its
  // store once the file has opened. Until then edits reach no store.
  TransactionManager();
  TransactionManager(const TransactionManager&) = delete;
  TransactionManager& operator=(const TransactionManager&) = delete;

  // Not owned; may stay unset until the document's view exists.
  void SetClient(TransactionManagerClient* client);
  // The store of a manager made without one, moved to the current version.
  // The store must outlive the manager.
  void BindStore(VersionedStore& store);

  // Records an edit under a lock of mode kRecord on this manager and
  // answers the new current index, the version the edit's changes go
  // under. When the state numbers are exhausted the client hears of it and
  // nothing is recorded. Under a lock of another mode nothing is recorded
  // either: the current version is republished and the index answered.
  // std::logic_error for a lock on another manager.
  std::uint64_t Record(TransactionLock& lock, TransactionFunction before, TransactionFunction after,
                       TransactionLabels labels);
  // The same with one, two or four functions (see TransactionRecord).
  std::uint64_t Record(TransactionLock& lock, std::vector<TransactionFunction> functions,
                       TransactionLabels labels);

  // Records an edit that is still to be made and may be refused, like
  // Record, but keeps the redo records and the store's values of their
  // versions aside: CommitPending, once the edit has been made, drops them;
  // AbandonPending, once it has been refused, takes the new record away
  // with whatever its edit wrote and brings them back, the store as it was
  // before and redo possible again. Whatever else changes the list first
  // (recording, undo, redo, discarding, marking saved) commits the pending
  // edit. The functions are never called for an abandoned edit.
  std::uint64_t RecordPending(TransactionLock& lock, std::vector<TransactionFunction> functions,
                              TransactionLabels labels);
  // Both do nothing when no edit is pending.
  void CommitPending();
  void AbandonPending();

  // Removes the records after index (never the current one) and the
  // store's values of their versions, then tells the client.
  void DiscardAfter(std::uint64_t index);

  // count steps back or forward; steps past either end do nothing.
  void Undo(std::uint64_t count);
  void Redo(std::uint64_t count);

  // {undo label of the current record, or "" at record 0; redo label of
  // the next record, or "" when there is none}.
  TransactionLabels GetLabels();
  std::uint64_t GetCurrentIndex();
  std::uint64_t GetRedoCount();

  // The document was saved in its current state.
  void MarkSaved();

  // Tells the client the current state.
  void NotifyClient();
  // Moves the store to the current index.
  void PublishCurrentVersion();
  void ReportOverflow();

 protected:
  // For tests of exhaustion: the last state number handed out.
  void set_state_counter(std::uint64_t value);

 private:
  friend class TransactionLock;

  void NotifyClientLocked();
  void PublishLocked();
  void DiscardAfterLocked(std::uint64_t index);
  std::uint64_t RecordLocked(TransactionLock& lock, std::vector<TransactionFunction> functions,
                             TransactionLabels labels, bool pending);
  void CommitPendingLocked();
  // Whether the record at index is not the saved state.
  bool IsDirtyAt(std::uint64_t index) const;
  // Takes the writes the store has had since the manager last looked as
  // made under the current version, outside any step of the manager's.
  void NoteWritesLocked();
  // Takes them as the manager's own (a step's functions, a save).
  void SkipWritesLocked();
  // Brings the store's modified flag, its version and the client up to date
  // after undo or redo steps, whether they ended well or not.
  void FinishSteps();

  // Null until bound.
  VersionedStore* store_ = nullptr;
  std::vector<TransactionRecord> records_;
  // While an edit is pending (its record the last): the redo records it
  // would replace.
  bool pending_ = false;
  std::vector<TransactionRecord> set_aside_;
  std::uint64_t current_index_ = 0;
  std::uint64_t state_counter_ = 0;
  // Empty once a write outside the records changed the saved version or
  // one before it: then no record is the file.
  std::optional<std::uint64_t> saved_state_ = 0;
  std::uint64_t writes_seen_ = 0;
  TransactionManagerClient* client_ = nullptr;
  std::mutex mutex_;
};

}  // namespace morvane::pdf::transactions
