// Progression order changes (POC): each entry names a layer end, a component
// range, a resolution range and the order in which that part of a tile's
// packets follows.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"

struct JP2KProgressionChange {
  std::uint8_t RSpoc = 0;
  std::uint16_t CSpoc = 0;
  std::uint16_t LYEpoc = 0;
  std::uint8_t REpoc = 0;
  std::uint16_t CEpoc = 0;
  std::uint8_t Ppoc = 0;
};

struct JP2KProgressionChanges {
  std::uint8_t present = 0;
  JP2KVector<JP2KProgressionChange> entries;
  std::int32_t Count() const { return static_cast<std::int32_t>(entries.size()); }
};

// Sets present and n zeroed entries: 15 for a null record, 8 for no entries.
int JP2KProgressionChangesCreate(JP2KProgressionChanges* record, std::int32_t n);
// A source that is not present, or has no entries, gives no entries.
int JP2KProgressionChangesCopy(JP2KProgressionChanges* destination,
                               const JP2KProgressionChanges* source);
void JP2KProgressionChangesRelease(JP2KProgressionChanges* record);
