// The CheckSum of a cross-reference section's trailer: the MD5 digest of
// the section's bytes, which the reader compares with a fresh digest and
// the file writer records when it saves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

// The 16 bytes of the dictionary's CheckSum string; empty when it has none.
// A CheckSum that is not a string of exactly 16 bytes is mvk::corrupt_data.
std::optional<std::array<std::uint8_t, 16>> GetCheckSum(const Dictionary& dictionary);

// Stores the MD5 digest of the bytes as the dictionary's CheckSum string.
void SetCheckSumFromData(const Dictionary& dictionary, const std::uint8_t* bytes,
                         std::size_t length);

// Stores the 16 bytes as the CheckSum string; any other count is
// std::invalid_argument.
void SetCheckSum(const Dictionary& dictionary, std::span<const std::uint8_t> sum);

}  // namespace morvane::pdf::store
