// Ranges of a 256-bin histogram that the contrast stretches map to 0..255.
#pragma once

#include <cstdint>

namespace Brightwash {

// The trimmed range: up to 2 % of the n pixels (a = trunc(0.02 n)) are cut
// from the ends, the end whose bin holds fewer pixels first (ties cut the
// bottom), until more than a are cut or the ends meet.
void TrimmedRange(const std::uint64_t histogram[256], std::uint64_t n, std::uint8_t* low,
                  std::uint8_t* high);

// The bottom-first variant: bottom bins are cut while they hold no more
// than the top bin. False when the ends met (nothing to stretch).
bool BottomFirstTrimmedRange(const std::uint64_t histogram[256], std::uint64_t n, std::uint8_t* low,
                             std::uint8_t* high);

// The stretch table: 0 at or below low, 255 at or above high,
// trunc(255 / (high − low) × (v − low)) between (low < high).
void StretchTable(std::uint8_t low, std::uint8_t high, std::uint8_t table[256]);

}  // namespace Brightwash
