// Small, strict readers of an image XObject's dictionary: they answer
// questions about an image (its size, whether it is a stencil mask, its
// colour-space family, how it is masked, whether its soft mask matches it)
// without decoding any data. Malformed entries are mvk::corrupt_data, a
// negative size std::overflow_error; no reader answers in part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/image_info.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// The family of a colour space, from its name or the first element of its
// array.
enum ImageColorSpaceFamily : std::int32_t {
  kImageFamilyDeviceGray = 1,
  kImageFamilyDeviceRGB = 2,
  kImageFamilyDeviceCMYK = 3,  // also CalCMYK
  kImageFamilyCalGray = 4,
  kImageFamilyCalRGB = 5,
  kImageFamilyLab = 6,
  kImageFamilyICCBased = 7,
  kImageFamilyIndexed = 8,
  kImageFamilyPattern = 9,
  kImageFamilySeparation = 10,
  kImageFamilyDeviceN = 11,
};

struct ImageColorSpaceInfo {
  std::int32_t family = 0;
  // An array's elements after the family name, references resolved; empty
  // for a plain name.
  std::vector<store::Object> elements;
};

// The family code of a colour-space name; another name is mvk::corrupt_data.
std::int32_t ImageColorSpaceFamilyOf(std::string_view name);

// /Width and /Height: required integers; 0 is mvk::corrupt_data, a
// negative value std::overflow_error.
std::int32_t GetImageWidth(const store::Dictionary& image);
std::int32_t GetImageHeight(const store::Dictionary& image);

// /ImageMask (absent or null: false). A present /ImageMask, true or false,
// forbids a non-null /Mask.
bool IsImageMask(const store::Dictionary& image);

// Whether the filter names (as a stream's GetFilterNames gives them)
// contain the name, byte for byte.
bool FilterListContains(const std::vector<std::string>& filters, std::string_view name);

// A colour-space object's family: nothing for null or absent; a name or an
// array whose first element is a name, else mvk::corrupt_data.
std::optional<ImageColorSpaceInfo> GetColorSpaceFamily(const store::Object& space);

// The family of /ColorSpace: nothing for a stencil mask (which must have
// none) and for a JPXDecode image without one (its data carry their own);
// any other image must have one, and it may not be Pattern.
std::optional<ImageColorSpaceInfo> GetImageColorSpace(const store::Dictionary& image);

enum SMaskSizeMatch : std::int32_t {
  kSMaskSameSize = 0,
  kSMaskOtherSize = 1,
  kNoSMask = 2,
};
// How /SMask's size compares with the image's.
SMaskSizeMatch CompareSMaskSize(const store::Dictionary& image);

// The dictionary, after checking that it is an image XObject: /Type, when
// present, is XObject and /Subtype is Image; else mvk::corrupt_data.
store::Dictionary AsImageXObject(const store::Dictionary& dictionary);

// How an image is masked (never asked of a stencil mask): a non-zero
// /SMaskInData the image's codec accepts wins, then an /SMask dictionary,
// then /Mask (an array is a colour key, any other non-null value a stencil
// mask image).
ImageInfo::MaskKind ReadImageMaskKind(const store::Dictionary& image,
                                      bool codec_accepts_smask_in_data);

}  // namespace morvane::pdf::render
