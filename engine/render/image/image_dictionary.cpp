/*
 * Reads single facts from an image dictionary and checks them on the way, throwing instead of
 * returning a doubtful answer. Nothing is cached, so each call reads the dictionary afresh and the
 * readers can be called in any order. GetImageColorSpace combines the family lookup with the
 * stencil and filter questions, and CompareSMaskSize passes the soft mask through AsImageXObject
 * before it measures it.
 */
#include "engine/render/image/image_dictionary.h"

#include <array>
#include <utility>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace morvane::pdf::render {

namespace image_dictionary_detail {

// Width and height share this check, so both report zero and negative values with the same
// exceptions.
std::int32_t ReadImageDimension(const store::Dictionary& image, std::string_view key) {
  const std::int32_t value = image.GetRequiredInteger(key);
  if (value < 0) mvk::throw_overflow_error();
  if (value == 0) throw mvk::corrupt_data();
  return value;
}

}  // namespace image_dictionary_detail

std::int32_t ImageColorSpaceFamilyOf(std::string_view name) {
  // The array size must equal the number of rows: a spare slot would hold an empty name with code
  // 0, and looking up an empty name would then succeed.
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 12> kFamilies{{
      {"DeviceGray", kImageFamilyDeviceGray},
      {"DeviceRGB", kImageFamilyDeviceRGB},
      {"DeviceCMYK", kImageFamilyDeviceCMYK},
      {"CalCMYK", kImageFamilyDeviceCMYK},
      {"CalGray", kImageFamilyCalGray},
      {"CalRGB", kImageFamilyCalRGB},
      {"Lab", kImageFamilyLab},
      {"ICCBased", kImageFamilyICCBased},
      {"Indexed", kImageFamilyIndexed},
      {"Pattern", kImageFamilyPattern},
      {"Separation", kImageFamilySeparation},
      {"DeviceN", kImageFamilyDeviceN},
  }};
  for (const auto& [family_name, code] : kFamilies)
    if (family_name == name) return code;
  throw mvk::corrupt_data();
}

std::int32_t GetImageWidth(const store::Dictionary& image) {
  return image_dictionary_detail::ReadImageDimension(image, "Width");
}

std::int32_t GetImageHeight(const store::Dictionary& image) {
  return image_dictionary_detail::ReadImageDimension(image, "Height");
}

bool IsImageMask(const store::Dictionary& image) {
  const store::Object flag = image.Get("ImageMask");
  // Returns before Mask is looked at, so a null ImageMask beside a Mask array is simply false.
  if (flag.IsNull()) return false;
  const bool image_mask = flag.AsBool();
  if (!image.Get("Mask").IsNull()) throw mvk::corrupt_data();
  return image_mask;
}

bool FilterListContains(const std::vector<std::string>& filters, std::string_view name) {
  for (const std::string& filter : filters)
    if (filter == name) return true;
  return false;
}

std::optional<ImageColorSpaceInfo> GetColorSpaceFamily(const store::Object& space) {
  if (!space.IsValid() || space.IsNull()) return std::nullopt;
  ImageColorSpaceInfo info;
  switch (space.GetKind()) {
    case store::ObjectKind::kName:
      info.family = ImageColorSpaceFamilyOf(space.GetBytes());
      return info;
    case store::ObjectKind::kArray: {
      const store::Array array = space.AsArray();
      // An empty array has no family name: GetName throws.
      info.family = ImageColorSpaceFamilyOf(array.GetName(0).GetBytes());
      // GetName(0) has already thrown for an empty array, so the subtraction cannot wrap below
      // zero.
      info.elements.reserve(array.size() - 1);
      for (std::size_t i = 1; i < array.size(); ++i) info.elements.push_back(array.Get(i));
      return info;
    }
    default:
      throw mvk::corrupt_data();
  }
}

std::optional<ImageColorSpaceInfo> GetImageColorSpace(const store::Dictionary& image) {
  // Read ahead of the mask question, so a malformed ColorSpace is an error even in a stencil mask.
  std::optional<ImageColorSpaceInfo> info = GetColorSpaceFamily(image.Get("ColorSpace"));
  if (IsImageMask(image)) {
    if (info) throw mvk::corrupt_data();
    return std::nullopt;
  }
  if (!info) {
    // JPXDecode excuses only an absent space; one that is given still has to pass the Pattern test
    // below.
    if (FilterListContains(image.GetFilterNames(), "JPXDecode")) return std::nullopt;
    throw mvk::corrupt_data();
  }
  if (info->family == kImageFamilyPattern) throw mvk::corrupt_data();
  return info;
}

SMaskSizeMatch CompareSMaskSize(const store::Dictionary& image) {
  const std::optional<store::Dictionary> smask = image.GetOptionalDictionary("SMask");
  // Without a soft mask the image's own size is never read.
  if (!smask) return kNoSMask;
  const store::Dictionary mask = AsImageXObject(*smask);
  const bool same =
      GetImageWidth(image) == GetImageWidth(mask) && GetImageHeight(image) == GetImageHeight(mask);
  return same ? kSMaskSameSize : kSMaskOtherSize;
}

store::Dictionary AsImageXObject(const store::Dictionary& dictionary) {
  const std::optional<store::Object> type = dictionary.GetOptionalName("Type");
  // Type may be missing, but Subtype is required.
  if (type && type->GetBytes() != "XObject") throw mvk::corrupt_data();
  if (dictionary.GetName("Subtype").GetBytes() != "Image") throw mvk::corrupt_data();
  return dictionary;
}

ImageInfo::MaskKind ReadImageMaskKind(const store::Dictionary& image,
                                      bool codec_accepts_smask_in_data) {
  // SMaskInData is read only when the codec accepts it; otherwise it has no effect, whatever it
  // holds.
  if (codec_accepts_smask_in_data && image.GetInteger("SMaskInData", 0) != 0)
    return ImageInfo::kSoftMask;
  // Found before Mask is read, so an image with both entries uses the soft mask.
  if (image.GetOptionalDictionary("SMask")) return ImageInfo::kSoftMask;
  const store::Object mask = image.Get("Mask");
  if (mask.IsNull()) return ImageInfo::kNoMask;
  // The kind is not checked further: even a name counts as a stencil mask here.
  return mask.GetKind() == store::ObjectKind::kArray ? ImageInfo::kColorKey
                                                     : ImageInfo::kStencilMask;
}

}  // namespace morvane::pdf::render
