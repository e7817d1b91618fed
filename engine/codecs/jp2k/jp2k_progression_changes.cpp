/*
 * Creates, copies and releases lists of progression changes; `present` is kept apart from the
 * entries, so a record can be present yet empty.
 */
#include "engine/codecs/jp2k/jp2k_progression_changes.h"

int JP2KProgressionChangesCreate(JP2KProgressionChanges* record, std::int32_t n) {
  if (!record) return kJP2KInvalidArgument;
  record->present = 1;
  record->entries.assign(n > 0 ? n : 0, JP2KProgressionChange{});
  return n > 0 ? kJP2KSuccess : kJP2KOutOfMemory;
}

int JP2KProgressionChangesCopy(JP2KProgressionChanges* destination,
                               const JP2KProgressionChanges* source) {
  if (!destination || !source) return kJP2KInvalidArgument;
  destination->present = source->present;
  if (source->present && !source->entries.empty())
    destination->entries = source->entries;
  else
    destination->entries.clear();
  return kJP2KSuccess;
}

void JP2KProgressionChangesRelease(JP2KProgressionChanges* record) {
  if (!record || !record->present) return;
  // Swapping with an empty vector gives the storage back, which clear() need not do; `present`
  // stays as it was.
  JP2KVector<JP2KProgressionChange>().swap(record->entries);
}
