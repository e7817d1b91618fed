// What the owner of a document's transaction manager hears from it: every
// change of the undo and redo state (for the user interface's buttons and
// labels), and the refusal of an edit when the manager has run out of state
// numbers. The document layer implements it, one per open document. Both
// are called with the manager's mutex held: they must not record, undo or
// redo on the same manager.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvane::pdf::transactions {

class TransactionManagerClient {
 public:
  virtual ~TransactionManagerClient() = default;

  // undo_label is present when there is something to undo, redo_label when
  // redo_count is not 0.
  virtual void StateChanged(std::uint64_t current_index, std::uint64_t redo_count,
                            const std::optional<std::string>& undo_label,
                            const std::optional<std::string>& redo_label) = 0;
  // An edit was not recorded: its state number would have overflowed.
  virtual void OverflowOccurred() = 0;
};

}  // namespace morvane::pdf::transactions
