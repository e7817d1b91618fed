// The CheckSum of a cross-reference section's trailer: the MD5 digest of
// the section's bytes, which the reader compares with a fresh digest and
// the file writer records when it saves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

// The 16 bytes of the dictionary's CheckSum string; empty when it has none.
// A CheckSum that is not a string of exactly 16 bytes is mvk::corrupt_data.
std::optional<std::array<std::uint8_t, 16>> GetCheckSum(const Dictionary& dictionary);

}  // namespace morvane::pdf::store
