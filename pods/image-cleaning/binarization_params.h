// The thresholds of the library's hysteresis binarizations: a pixel darker
// than the low threshold is certain, one darker than the high threshold a
// candidate that joins the mask when connected to a certain pixel.
#pragma once

#include <cstdint>

namespace Brightwash {

struct BinarizationParams {
  std::uint8_t lowThreshold = 152;    // paper map: certain
  std::uint8_t highThreshold = 176;   // paper map: candidate
  std::uint8_t lowThreshold2 = 140;   // edge map: certain
  std::uint8_t highThreshold2 = 160;  // edge map: candidate
  std::uint32_t iterations = 5;       // growth passes
  std::uint16_t eightConnected = 0;   // 1: eight neighbours, 0: four
};

}  // namespace Brightwash
