// The inline-image abbreviations of the PDF standard: image dictionary keys
// first, then colour-space and filter names. Inline image dictionaries may
// use either form; so may stream dictionaries read with abbreviations
// accepted. The row order is fixed: callers name rows by ImageEntry.
#pragma once

#include <array>
#include <string_view>

namespace morvane::pdf::store {

enum class ImageEntry : int {
  kBitsPerComponent = 0,
  kColorSpace = 1,
  kDecode = 2,
  kDecodeParms = 3,
  kFilter = 4,
  kHeight = 5,
  kImageMask = 6,
  kInterpolate = 7,
  kWidth = 8,
  kDeviceGray = 9,
  kDeviceRGB = 10,
  kDeviceCMYK = 11,
  kIndexed = 12,
  kASCIIHexDecode = 13,
  kASCII85Decode = 14,
  kLZWDecode = 15,
  kFlateDecode = 16,
  kRunLengthDecode = 17,
  kCCITTFaxDecode = 18,
  kDCTDecode = 19,
};

struct InlineImageAbbreviation {
  std::string_view name;
  std::string_view abbreviation;
};

inline constexpr std::array<InlineImageAbbreviation, 20> kInlineImageAbbreviations = {{
    {"BitsPerComponent", "BPC"},
    {"ColorSpace", "CS"},
    {"Decode", "D"},
    {"DecodeParms", "DP"},
    {"Filter", "F"},
    {"Height", "H"},
    {"ImageMask", "IM"},
    {"Interpolate", "I"},
    {"Width", "W"},
    {"DeviceGray", "G"},
    {"DeviceRGB", "RGB"},
    {"DeviceCMYK", "CMYK"},
    {"Indexed", "I"},
    {"ASCIIHexDecode", "AHx"},
    {"ASCII85Decode", "A85"},
    {"LZWDecode", "LZW"},
    {"FlateDecode", "Fl"},
    {"RunLengthDecode", "RL"},
    {"CCITTFaxDecode", "CCF"},
    {"DCTDecode", "DCT"},
}};

constexpr const InlineImageAbbreviation& GetInlineImageAbbreviation(ImageEntry row) {
  return kInlineImageAbbreviations[static_cast<int>(row)];
}

}  // namespace morvane::pdf::store
