// The coding style of a codestream (COD) or of one component (COC): code-block
// size and style, decomposition levels, wavelet, precinct sizes, and the
// region-of-interest shift a tile-component may carry.
#pragma once

#include <array>
#include <cstdint>

// Decomposition levels a codestream may ask for.
inline constexpr std::int32_t kJP2KMaxLevels = 32;

struct JP2KCodingStyle {
  std::int32_t componentIndex = 0;  // COC only
  // Code-block style flags, in bit order of the style byte.
  std::uint8_t bypass = 0;
  std::uint8_t resetContexts = 0;
  std::uint8_t terminateEachPass = 0;
  std::uint8_t verticallyCausal = 0;
  std::uint8_t predictableTermination = 0;
  std::uint8_t segmentationSymbols = 0;
  std::uint8_t useEPH = 0;            // COD only
  std::uint8_t useSOP = 0;            // COD only
  std::uint8_t precinctsDefined = 0;  // Scod / Scoc bit 0
  std::uint8_t precinctWidthExp0 = 15, precinctHeightExp0 = 15;
  // Per resolution, lowest first.
  std::array<std::uint8_t, kJP2KMaxLevels + 1> precinctWidthExps{};
  std::array<std::uint8_t, kJP2KMaxLevels + 1> precinctHeightExps{};
  std::int32_t codeBlockWidthExp = 6;   // xcb + 2
  std::int32_t codeBlockHeightExp = 6;  // ycb + 2
  std::int32_t decompositionLevels = 0;
  std::uint8_t irreversible = 0;
  // COD values, also carried by each component's style.
  std::uint8_t progressionOrder = 0;
  std::int32_t layerCount = 1;
  std::uint8_t multipleComponentTransform = 0;

  // The code-block style byte as the codestream gives it.
  std::uint8_t StyleByte() const {
    return static_cast<std::uint8_t>(bypass | resetContexts << 1 | terminateEachPass << 2 |
                                     verticallyCausal << 3 | predictableTermination << 4 |
                                     segmentationSymbols << 5);
  }
  void SetStyleByte(std::uint8_t b) {
    bypass = b & 1;
    resetContexts = (b >> 1) & 1;
    terminateEachPass = (b >> 2) & 1;
    verticallyCausal = (b >> 3) & 1;
    predictableTermination = (b >> 4) & 1;
    segmentationSymbols = (b >> 5) & 1;
  }
  void SetDefaultPrecincts() {
    precinctWidthExps.fill(15);
    precinctHeightExps.fill(15);
    precinctWidthExp0 = precinctHeightExp0 = 15;
  }
};

// 15 when either is null, else 0.
int JP2KCodingStyleCopy(JP2KCodingStyle* destination, const JP2KCodingStyle* source);
void JP2KCodingStyleRelease(JP2KCodingStyle* style);
