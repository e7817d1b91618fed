// One recorded edit of a document, as the transaction manager keeps it: the
// edit's state number (which tells whether the document differs from its
// saved state), the functions that undo and redo what the edit changed
// outside the object store, and the two labels the user interface shows.
// The store's own changes need no function: they live in the object version
// that the record's position in the manager stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::pdf::transactions {

// The argument of every undo and redo function.
struct TransactionInfo {
  enum Phase : std::int32_t { kBeforeUndo = 0, kAfterUndo = 1, kBeforeRedo = 2, kAfterRedo = 3 };

  std::int32_t phase = kBeforeUndo;
  // False before a step; after it, true when the record that has just
  // become current is not the saved state.
  bool dirty = false;
};

using TransactionFunction = std::function<void(const TransactionInfo&)>;

// The function of a record with nothing to do outside the store.
struct NullFunctor {
  void operator()(const TransactionInfo&) const {}
};

// {undo label, redo label}.
using TransactionLabels = std::pair<std::string, std::string>;

class TransactionRecord {
 public:
  // One function serves all four phases; with two, the first runs before
  // and the second after both undo and redo; with four, the first two serve
  // undo and the last two redo. Another count is std::invalid_argument.
  TransactionRecord(std::uint64_t state, std::vector<TransactionFunction> functions,
                    TransactionLabels labels);
  TransactionRecord(std::uint64_t state, TransactionFunction before, TransactionFunction after,
                    TransactionLabels labels);

  // One, two or four.
  static bool IsValidFunctionCount(std::size_t count) {
    return count == 1 || count == 2 || count == 4;
  }

  std::uint64_t state() const { return state_; }
  const TransactionLabels& labels() const { return labels_; }
  // The function that serves a phase (a TransactionInfo::Phase).
  const TransactionFunction& FunctionFor(std::int32_t phase) const;

 private:
  std::uint64_t state_;
  std::vector<TransactionFunction> functions_;
  TransactionLabels labels_;
};

}  // namespace morvane::pdf::transactions
