/*
 * Keeps the recent-entry order as a doubly linked list threaded through byte arrays indexed by
 * slot. The head is the slot to reuse next, the tail the newest. Insert fills unused slots before
 * evicting the head; Touch moves a slot to the tail. Indices stop at 216, leaving 255 free for
 * kNone.
 */
#include "engine/content/dl_format.h"

namespace morvane::pdf::content::dl {

RecentEntryTable::RecentEntryTable() {}

void RecentEntryTable::Unlink(int slot) {
  const std::uint8_t previous = previous_[slot], next = next_[slot];
  (previous == kNone ? head_ : next_[previous]) = next;
  (next == kNone ? tail_ : previous_[next]) = previous;
}

void RecentEntryTable::Append(int slot) {
  previous_[slot] = tail_;
  next_[slot] = kNone;
  (tail_ == kNone ? head_ : next_[tail_]) = static_cast<std::uint8_t>(slot);
  tail_ = static_cast<std::uint8_t>(slot);
}

int RecentEntryTable::Insert(std::uint8_t opcode, const OperandPositions& at) {
  int slot;
  if (count_ < kRecentEntrySlots) {
    slot = count_++;
  } else {
    slot = head_;
    Unlink(slot);
  }
  opcodes_[slot] = opcode;
  at_[slot] = at;
  Append(slot);
  return slot;
}

void RecentEntryTable::Touch(int slot) {
  if (tail_ == slot) return;
  Unlink(slot);
  Append(slot);
}

}  // namespace morvane::pdf::content::dl
