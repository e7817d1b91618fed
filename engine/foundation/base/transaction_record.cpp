/*
 * Keeps an edit's functions as given, in one vector, and picks the one for a phase by index when
 * asked, so the vector's size alone decides which function runs.
 */
#include "engine/foundation/base/transaction_record.h"

#include <stdexcept>

namespace morvane::pdf::transactions {

TransactionRecord::TransactionRecord(std::uint64_t state,
                                     std::vector<TransactionFunction> functions,
                                     TransactionLabels labels)
    : state_(state), functions_(std::move(functions)), labels_(std::move(labels)) {
  // Counts the member, since the parameter has been moved from by now. FunctionFor indexes without
  // bounds checks because of this test.
  if (!IsValidFunctionCount(functions_.size()))
    throw std::invalid_argument("a transaction takes one, two or four functions");
}

TransactionRecord::TransactionRecord(std::uint64_t state, TransactionFunction before,
                                     TransactionFunction after, TransactionLabels labels)
    : TransactionRecord(state, {std::move(before), std::move(after)}, std::move(labels)) {}

const TransactionFunction& TransactionRecord::FunctionFor(std::int32_t phase) const {
  const std::size_t count = functions_.size();
  switch (phase) {
    case TransactionInfo::kAfterUndo:
      return functions_[count >= 2 ? 1 : 0];
    case TransactionInfo::kBeforeRedo:
      return functions_[count == 4 ? 2 : 0];
    case TransactionInfo::kAfterRedo:
      // Index 3 of four, index 1 of two, else the single function at index 0.
      return functions_[count == 4 ? 3 : count == 2 ? 1 : 0];
    default:
      return functions_[0];
  }
}

}  // namespace morvane::pdf::transactions
