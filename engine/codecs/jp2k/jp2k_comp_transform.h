// Inverse component transforms. The fused 8-bit path runs the inverse RCT or
// ICT of the first three components, the level shift and the clamp to 0..255
// in one sweep when an 8-bit image with a component transform is decoded to
// 8 bits; the general path transforms the planes in place before their
// conversion. The transform always applies to codestream components 0, 1 and
// 2, whatever colour channels a JP2 channel definition names.
#pragma once

#include <cstdint>

struct JP2KTile;

void JP2KInverseICTTo8Bit(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int64_t count,
                          const float* y, const float* cb, const float* cr);
void JP2KInverseRCTTo8Bit(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int64_t count,
                          const std::int32_t* y, const std::int32_t* u, const std::int32_t* v);
void JP2KFloatTo8Bit(std::uint8_t* out, std::int64_t count, const float* in);
void JP2KIntTo8Bit(std::uint8_t* out, std::int64_t count, const std::int32_t* in);

// The fused path over a decoded tile: its first three components become
// 8-bit RGB planes, every further one of 8 bits is converted alone. 0 or 10.
int JP2KCompTransformTo8Bit(JP2KTile* tile);
// The inverse transform in place over the first three decoded planes, when
// they agree in size and kind; false when it does not apply.
bool JP2KInverseComponentTransform(JP2KTile* tile);
