// Quantisation of a codestream (QCD) or of one component (QCC): the guard bits
// and, per sub-band, the exponent and mantissa of its step size. Sub-band 0 is
// the lowest resolution's LL band; the others follow three per level, coarsest
// level first.
#pragma once

#include <array>
#include <cstdint>

// Sub-bands of the deepest decomposition (3 x 32 + 1), rounded up.
inline constexpr std::int32_t kJP2KMaxSubbands = 100;

struct JP2KQuantization {
  std::int32_t componentIndex = 0;  // QCC only
  std::uint8_t quantized = 0;       // 0: no quantisation (reversible)
  std::uint8_t derived = 0;         // scalar derived: one value for all sub-bands
  std::int32_t guardBits = 0;
  std::array<std::int32_t, kJP2KMaxSubbands> exponents{};
  std::array<std::int32_t, kJP2KMaxSubbands> mantissas{};
  // Sub-band values the segment stored (for reports; the arrays hold them all).
  std::int32_t storedCount = 0;
  std::int32_t decompositionLevels = 0;
};

int JP2KQuantizationCopy(JP2KQuantization* destination, const JP2KQuantization* source);
void JP2KQuantizationRelease(JP2KQuantization* quantization);
