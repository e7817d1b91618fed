// CMYK to RGB through the engine's built-in press characterisation: a
// 9 × 9 × 9 × 9 lattice of RGB nodes, interpolated over the simplex (five
// nodes) that holds the colour, in 32-bit integer arithmetic. Both the
// DeviceCMYK converters and the GPU path's pixel conversion call it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::color::color_detail {

// Node (c, m, y, k) (grid indices 0 to 8, index n standing for ink
// n × 255 / 8) at ((c × 9 + m) × 9 + y) × 9 + k: red, green, blue and an
// unused zero byte. Full black ink alone is (35, 31, 32), as on a press.
extern const std::uint8_t kCMYKLattice[6561 * 4];

// The error ConvertCMYKToRGB answers for a null pointer or a zero count.
inline constexpr std::int32_t kCMYKParameterError = 0x7061726D;  // 'parm'

// Converts count packed words (cyan in bits 0-7, magenta 8-15, yellow
// 16-23, black 24-31) into packed RGB words (red in bits 8-15, green 16-23,
// blue 24-31, the low byte zero). A word equal to the one before it takes
// the previous result. Answers 0, or kCMYKParameterError having written
// nothing.
std::int32_t ConvertCMYKToRGB(const std::uint32_t* input, std::uint32_t* output,
                              std::size_t count);

}  // namespace morvane::color::color_detail
