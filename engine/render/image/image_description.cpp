/*
 * Turns an image dictionary, together with its decoder when there is one, into the ImageInfo used
 * for painting. OpenImageData comes first, because the codec it hands back is what
 * ReadImageDescription asks for depth, colour space and opacity. The description is then built in
 * a fixed order: identity and size, masking, depth, colour space, and last the array whose length
 * follows from the component count. Errors leave by exception, so after a throw the record may be
 * partly filled.
 */
#include "engine/render/image/image_description.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/render/image/image_dictionary.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::render {

namespace image_description_detail {

using store::ImageEntry;
using store::ObjectKind;

// A depth from the codec and one from the dictionary both pass this test, so 0, 3 or 32 is refused
// whichever gave it.
bool IsImageDepth(std::int64_t b) { return b == 1 || b == 2 || b == 4 || b == 8 || b == 16; }

// The colour space of ColorSpace (a name, or an array naming its family),
// else the one the coded data define.
pdfcolor::ColorSpaceInfo ReadColorSpace(MorvaneContext& context, const store::Object& value,
                                        const std::optional<store::Dictionary>& resources,
                                        pdfcolor::ColorSpaceCache* cache, ImageStream* codec,
                                        bool sixteen) {
  if (value.GetKind() == ObjectKind::kName)
    return pdfcolor::MakeColorSpace(context, value.GetBytes(), resources, cache, false, true,
                                    nullptr, 0, sixteen);
  if (value.GetKind() == ObjectKind::kArray) {
    const pdfcolor::CSArray array(value.AsArray());
    // Checked before element 0 is read, so that an empty array is reported as corrupt data.
    if (array.GetLength() == 0) throw mvk::corrupt_data();
    return pdfcolor::MakeColorSpace(context, array.GetName(0), resources, cache, false, true,
                                    &array, 0, sixteen);
  }
  // Any value that is neither a name nor an array, null included, ends here and needs a codec that
  // knows its own colour space.
  if (!codec) throw mvk::corrupt_data();
  const std::optional<ImageColorSpace> coded = codec->GetColorSpace();
  if (!coded) throw mvk::corrupt_data();
  std::optional<pdfcolor::ColorSpaceInfo> info = pdfcolor::MakeImageColorSpaceInfo(context, *coded);
  if (!info) throw mvk::corrupt_data();
  return *info;
}

}  // namespace image_description_detail

mvk::owned_data_block_stream OpenImageData(const store::Dictionary& image, ImageStream** codec) {
  *codec = nullptr;
  // Replaced data bypass the filters, so the codec stays null and depth and colour space must then
  // come from the dictionary.
  if (image.payload().HasReplacedData()) return image.OpenReplacedStream();
  return image.OpenStream(false, codec);
}

bool IsJPEG2000Image(const store::Dictionary& image) {
  // The name may stand anywhere in the list, so [/FlateDecode /JPXDecode] counts too.
  return FilterListContains(image.GetFilterNames(), "JPXDecode");
}

ImageIdentity ImageKeyOf(const store::Dictionary& image) {
  const store::IdentityRecord slot = store::ObjectImpl::CurrentVersionSlot(image.payload());
  ImageIdentity key;
  key.object_position = slot.position;
  key.object_tag = slot.tag;
  return key;
}

void ReadImageDescription(ImageInfo& info, MorvaneContext& context, const store::Dictionary& image,
                          const std::optional<store::Dictionary>& resources,
                          mvk::transient_heap& heap, pdfcolor::ColorSpaceCache* cache,
                          ImageStream* codec, bool jpx, std::uint64_t color_key_components) {
  using namespace image_description_detail;
  // Clears a reused record; the stencil branch below relies on it, since it sets only depth and
  // component count.
  info = ImageInfo();
  info.identity = ImageKeyOf(image);
  info.width = GetImageWidth(image);
  info.height = GetImageHeight(image);
  info.image_mask = image.GetBooleanOr(ImageEntry::kImageMask, false, false);

  if (info.image_mask) {
    info.bits_per_component = 1;
    info.components = 1;
  } else {
    // The codec pointer is tested first because it may be null.
    info.mask_kind =
        ReadImageMaskKind(image, codec && jpx && codec->CanDecodeAlpha() && codec->HasAlpha());
    // A depth the codec defines wins, and BitsPerComponent is then not read at all.
    if (codec && codec->DefinesBitsPerComponent()) {
      info.bits_per_component = codec->BitsPerComponent();
    } else {
      const store::Object depth = image.GetImageEntry(ImageEntry::kBitsPerComponent, false);
      if (depth.GetKind() != ObjectKind::kInteger && depth.GetKind() != ObjectKind::kInteger64)
        throw mvk::corrupt_data();
      info.bits_per_component = depth.GetInteger64();
      // Kept apart from the depth test below: -8 is an overflow, 3 is corrupt data.
      if (info.bits_per_component < 0) throw std::overflow_error("");
    }
    // The depth has to be known by now, as 16-bit samples are flagged to the colour space.
    const pdfcolor::ColorSpaceInfo space =
        ReadColorSpace(context, image.GetImageEntry(ImageEntry::kColorSpace, false), resources,
                       cache, codec, info.bits_per_component == 16);
    if (space.kind != pdfcolor::kOrdinarySpace && space.kind != pdfcolor::kIndexedSpace)
      throw mvk::corrupt_data();
    info.color_space_kind = space.kind;
    info.color_space = space.space;
    info.components = space.component_count;
    info.initial_colour = space.initial_colour;
    info.paints_nothing = space.paints_nothing;
    info.icc_based = space.icc_based;
    info.indexed = space.kind == pdfcolor::kIndexedSpace;
    // With a null ColorSpace, ReadColorSpace can only have succeeded through the codec.
    info.decoder_supplied_color = image.GetImageEntry(ImageEntry::kColorSpace, false).IsNull();
    if (!IsImageDepth(info.bits_per_component) || info.components == 0) throw mvk::corrupt_data();
  }

  const std::uint64_t n = 2 * info.components;
  if (color_key_components > 0) {
    // The ranges of a colour-key Mask, in the image's raw sample values.
    if (info.image_mask || info.mask_kind != ImageInfo::kColorKey) return;
    // Counted from the caller's argument, not from info.components: 3 components need exactly 6
    // integers.
    const std::uint64_t count = 2 * color_key_components;
    const store::Array ranges = image.GetArray("Mask");
    if (ranges.size() != count) throw mvk::corrupt_data();
    auto* values = heap.allocate_array<std::int32_t>(count);
    for (std::uint64_t i = 0; i < count; ++i) values[i] = ranges.GetInteger(i);
    // The record keeps a pointer into the heap, so the heap must outlive its use.
    info.color_key_ranges = values;
    info.indexed = false;
    return;
  }

  double* decode = nullptr;
  const store::Object given = image.GetImageEntry(ImageEntry::kDecode, false);
  if (!given.IsNull()) {
    if (given.GetKind() != ObjectKind::kArray) throw mvk::corrupt_data();
    const store::Array values = given.AsArray();
    // Extra numbers are tolerated: for one component, [0 1 0 1] is read as [0 1].
    if (values.size() < n) throw mvk::corrupt_data();
    decode = heap.allocate_array<double>(n);
    for (std::uint64_t i = 0; i < n; ++i) decode[i] = values.GetNumber(i);
  }
  info.SetDecode(heap, decode);
}

}  // namespace morvane::pdf::render
