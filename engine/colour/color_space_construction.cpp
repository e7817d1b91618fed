/*
 * Turns a colour-space name or array into a ColorSpaceInfo in two layers. MakeColorSpace
 * classifies the name, handles Pattern, Indexed and resource names itself, recursing for their
 * bases and targets, and leaves the other families to MakeFamilyColorSpace, which picks a factory
 * from kFamilyTable. The kinds are bits, and the mask handed down a recursion bounds how those
 * three may nest. Factories can come back to MakeFamilyColorSpace for an ICC alternate, as
 * DefaultSpace does for a substitute. Malformed input leaves as mvk::corrupt_data. The last
 * functions fill the same structure from an image decoder's data.
 */
#include "engine/colour/color_space_construction.h"

#include <array>
#include <vector>

#include "engine/colour/devicen_color_space.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document_caches.h"
#include "engine/foundation/base/engine_pointers.h"

namespace morvane::pdf::pdfcolor {

// Entries and infos keep a pointer to this array, not a copy of its values, so it has to have
// static storage.
const double kInitialColour[5] = {0, 0, 0, 1, 0};

namespace {

struct NameRow {
  std::string_view name;
  std::int32_t kind;
  bool abbreviation;
};

// A name that matches no usable row counts as a resource name. With abbreviations off, "G" is
// therefore looked up in the ColorSpace resources instead of meaning DeviceGray.
constexpr NameRow kNameTable[] = {
    {"DeviceGray", kOrdinarySpace, false}, {"DeviceRGB", kOrdinarySpace, false},
    {"ICCBased", kOrdinarySpace, false},   {"CalGray", kOrdinarySpace, false},
    {"CalRGB", kOrdinarySpace, false},     {"Lab", kOrdinarySpace, false},
    {"DeviceCMYK", kOrdinarySpace, false}, {"Pattern", kPatternSpace, false},
    {"Indexed", kIndexedSpace, false},     {"Separation", kSeparationName, false},
    {"DeviceN", kSeparationName, false},   {"CalCMYK", kOrdinarySpace, false},
    {"G", kOrdinarySpace, true},           {"RGB", kOrdinarySpace, true},
    {"CMYK", kOrdinarySpace, true},        {"I", kIndexedSpace, true},
};

using Factory = ColorSpaceEntry (*)(MorvaneContext& holder, const CSArrayBase* array,
                                    const std::optional<store::Dictionary>& resources,
                                    ColorSpaceCache* cache, std::uint32_t options);

// The space comes from the context's device cache and the component count from the space itself,
// so the factories below only choose the family.
ColorSpaceEntry DeviceEntry(MorvaneContext& holder, std::int32_t family) {
  ColorSpaceEntry entry;
  entry.space =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(holder), family);
  entry.component_count = entry.space->ComponentCount();
  entry.initial_colour = kInitialColour;
  return entry;
}

// The unnamed parameters are there to fit Factory, so that the function can sit in kFamilyTable.
// The device space is taken from holder's context even when a cache is passed, unlike in
// MakeCIEBasedColorSpace.
ColorSpaceEntry MakeDeviceGrayColorSpace(MorvaneContext& holder, const CSArrayBase*,
                                         const std::optional<store::Dictionary>&,
                                         ColorSpaceCache*, std::uint32_t) {
  return DeviceEntry(holder, color::kDeviceGray);
}
ColorSpaceEntry MakeDeviceRGBColorSpace(MorvaneContext& holder, const CSArrayBase*,
                                        const std::optional<store::Dictionary>&,
                                        ColorSpaceCache*, std::uint32_t) {
  return DeviceEntry(holder, color::kDeviceRGB);
}
ColorSpaceEntry MakeDeviceCMYKColorSpace(MorvaneContext& holder, const CSArrayBase*,
                                         const std::optional<store::Dictionary>&,
                                         ColorSpaceCache*, std::uint32_t) {
  return DeviceEntry(holder, color::kDeviceCMYK);
}

// CalGray and CalRGB are the device spaces (calibration is not read); Lab
// is a new space with the dictionary's Range, halved for 16-bit samples and
// ICCBased alternates.
ColorSpaceEntry MakeCIEBasedColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                       ColorSpaceCache* cache, std::uint32_t options,
                                       std::int32_t family) {
  // The parameters are element 1, so a CalGray, CalRGB or Lab given as a bare name, with no array,
  // is refused here.
  if (!array || array->GetLength() < 2) throw mvk::corrupt_data();
  const store::Object parameters = array->GetObject(1);
  // The context of the document's cache wins over holder when there is one.
  MorvaneContext& context = cache && cache->context ? *cache->context : holder;
  if (family != color::kLab) return DeviceEntry(context, family);
  ColorSpaceEntry entry;
  auto lab = color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kLab);
  if (std::optional<store::Array> range = parameters.AsDictionary().GetOptionalArray("Range")) {
    if (range->size() < 4) throw mvk::corrupt_data();
    // The first pair is the fixed range of L*, the other two come from Range. With kHalveLabRanges
    // a Range of [-128 127 -128 127] gives {0, 100, -64, 63.5, -64, 63.5}. Without a Range the
    // space keeps the ranges it was made with.
    double values[6] = {0, 100};
    for (std::size_t i = 0; i < 4; ++i)
      values[2 + i] = range->GetNumber(i) * (options & kHalveLabRanges ? 0.5 : 1.0);
    lab->SetRanges(values, 6);
  }
  entry.space = lab;
  entry.component_count = lab->ComponentCount();
  entry.initial_colour = kInitialColour;
  return entry;
}

// This and the two wrappers after it fix the family argument, since kFamilyTable needs functions
// with the Factory signature.
ColorSpaceEntry MakeCalGrayColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                      const std::optional<store::Dictionary>&,
                                      ColorSpaceCache* cache, std::uint32_t options) {
  return MakeCIEBasedColorSpace(holder, array, cache, options, color::kDeviceGray);
}
ColorSpaceEntry MakeCalRGBColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                     const std::optional<store::Dictionary>&,
                                     ColorSpaceCache* cache, std::uint32_t options) {
  return MakeCIEBasedColorSpace(holder, array, cache, options, color::kDeviceRGB);
}
ColorSpaceEntry MakeLabColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                  const std::optional<store::Dictionary>&, ColorSpaceCache* cache,
                                  std::uint32_t options) {
  return MakeCIEBasedColorSpace(holder, array, cache, options, color::kLab);
}

// ICCBased: the alternate (or the device space of N) stands in for the
// profile, which is never read.
ColorSpaceEntry MakeICCBasedColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                       const std::optional<store::Dictionary>& resources,
                                       ColorSpaceCache* cache, std::uint32_t options) {
  if (!array || array->GetLength() < 2) throw mvk::corrupt_data();
  // Reached when a Default space is itself ICCBased. DefaultSpace catches this exception and
  // reports no substitute, so the device space is used.
  if (options & kBuildingDefaultSpace) throw mvk::unimplemented();
  const store::Dictionary stream = array->GetObject(1).AsDictionary();
  const store::Object alternate = stream.Get("Alternate");
  ColorSpaceEntry entry;
  if (alternate.IsNull()) {
    // The device factories are called directly, not through MakeFamilyColorSpace, so a space
    // chosen by N gets no Default substitution. A given alternate goes through the table below and
    // can get one.
    switch (stream.GetRequiredInteger("N")) {
      case 1:
        entry = MakeDeviceGrayColorSpace(holder, array, resources, cache, options);
        break;
      case 3:
        entry = MakeDeviceRGBColorSpace(holder, array, resources, cache, options);
        break;
      case 4:
        entry = MakeDeviceCMYKColorSpace(holder, array, resources, cache, options);
        break;
      default:
        throw mvk::corrupt_data();
    }
  } else {
    // An alternate that is itself ICCBased could lead back here without
    // end: refused.
    if (alternate.GetKind() == store::ObjectKind::kName) {
      if (alternate.GetBytes() == "ICCBased") throw mvk::corrupt_data();
      // The options are replaced, not extended: abbreviations and separations are off for an
      // alternate, so "G" or "Separation" finds no usable row and ends in mvk::corrupt_data.
      // Ranges of a Lab alternate are halved whatever the caller asked for.
      entry = MakeFamilyColorSpace(holder, alternate.GetBytes(), array, resources, cache,
                                   kHalveLabRanges);
    } else if (alternate.GetKind() == store::ObjectKind::kArray) {
      const CSArray nested(alternate.AsArray());
      if (nested.GetLength() < 1) throw mvk::corrupt_data();
      const std::string_view family = nested.GetName(0);
      if (family == "ICCBased") throw mvk::corrupt_data();
      entry = MakeFamilyColorSpace(holder, family, &nested, resources, cache, kHalveLabRanges);
    } else {
      throw mvk::corrupt_data();
    }
    // N must agree with the alternate, since samples are read by that count: N 4 over a DeviceRGB
    // alternate of 3 components is refused. The sign is tested first because a negative n would
    // turn into a huge unsigned value in the comparison.
    const std::int32_t n = stream.GetRequiredInteger("N");
    if (n < 0 || !entry.space || static_cast<std::uint64_t>(n) != entry.space->ComponentCount())
      throw mvk::corrupt_data();
  }
  entry.icc_based = true;
  return entry;
}

// One family and how it is built. The row's separation flag makes it depend on kAllowSeparations,
// and default_count is the component count a space found under default_name must have to replace
// the family.
struct FamilyRow {
  std::string_view family;
  Factory factory;
  bool abbreviation;
  bool separation;
  std::int32_t default_count;  // -1: no default space
  std::string_view default_name;
};

// Pattern and Indexed have no row because MakeColorSpace builds them itself. Where a family is
// looked up here directly, as for an ICC alternate or a Default space, naming either one ends in
// mvk::corrupt_data.
constexpr FamilyRow kFamilyTable[] = {
    {"DeviceGray", MakeDeviceGrayColorSpace, false, false, 1, "DefaultGray"},
    {"DeviceRGB", MakeDeviceRGBColorSpace, false, false, 3, "DefaultRGB"},
    {"DeviceCMYK", MakeDeviceCMYKColorSpace, false, false, 4, "DefaultCMYK"},
    {"CalGray", MakeCalGrayColorSpace, false, false, -1, ""},
    {"CalRGB", MakeCalRGBColorSpace, false, false, -1, ""},
    {"CalCMYK", MakeDeviceCMYKColorSpace, false, false, 0, "DefaultCMYK"},
    {"Lab", MakeLabColorSpace, false, false, -1, ""},
    {"ICCBased", MakeICCBasedColorSpace, false, false, -1, ""},
    {"Separation", MakeSeparationColorSpace, false, true, -1, ""},
    {"DeviceN", MakeSeparationColorSpace, false, true, -1, ""},
    {"G", MakeDeviceGrayColorSpace, true, false, 1, "DefaultGray"},
    {"RGB", MakeDeviceRGBColorSpace, true, false, 3, "DefaultRGB"},
    {"CMYK", MakeDeviceCMYKColorSpace, true, false, 4, "DefaultCMYK"},
};

// The Default space of the row, built without substitution of its own; a
// failure of its own data leaves the device space.
std::optional<ColorSpaceEntry> DefaultSpace(MorvaneContext& holder, const FamilyRow& row,
                                            const store::Dictionary& resources,
                                            ColorSpaceCache* cache, std::uint32_t options) {
  const std::optional<store::Dictionary> spaces = resources.GetOptionalDictionary("ColorSpace");
  if (!spaces) return std::nullopt;
  const store::Object value = spaces->Get(row.default_name);
  // Only an array can substitute; a Default entry that is a plain name, or is absent, leaves the
  // device space.
  if (value.GetKind() != store::ObjectKind::kArray) return std::nullopt;
  const CSArray array(value.AsArray());
  if (array.GetLength() < 1) throw mvk::corrupt_data();
  const std::string_view name = array.GetName(0);
  // A DefaultRGB of [/DeviceRGB] names the family being replaced, so there is nothing to
  // substitute.
  if (name == row.family) return std::nullopt;
  try {
    // Clearing kAllowSeparations makes a Separation or DeviceN default fail the table lookup, and
    // kBuildingDefaultSpace stops a second substitution. Both failures that the handlers below
    // catch mean "no substitute", not a failed construction.
    ColorSpaceEntry entry =
        MakeFamilyColorSpace(holder, name, &array, resources, cache,
                             (options & ~std::uint32_t{kAllowSeparations}) | kBuildingDefaultSpace);
    // The operands and samples are already laid out for the replaced family, so the counts must
    // match: a DefaultRGB of [/CalGray ...] has 1 component, not 3, and is passed over.
    if (static_cast<std::int64_t>(entry.component_count) != row.default_count) return std::nullopt;
    return entry;
  } catch (const mvk::unimplemented&) {
    return std::nullopt;
  } catch (const mvk::corrupt_data&) {
    return std::nullopt;
  }
}

// A Separation paints nothing when its one colorant is None, a DeviceN when all of its colorants
// are. A DeviceN with an empty colorant list also gives true, as the loop finds no other name.
bool SeparationPaintsNothing(std::string_view name, const CSArrayBase* array) {
  if (!array) return false;
  if (name == "Separation") return array->GetLength() > 1 && array->GetName(1) == "None";
  const std::size_t colorants = array->GetArrayLength(1);
  for (std::size_t j = 0; j < colorants; ++j)
    if (array->GetArrayName(1, j) != "None") return false;
  return true;
}

}  // namespace

ColorSpaceInfo MakeColorSpaceOfElement(MorvaneContext& holder, const CSArrayBase& array,
                                       std::size_t element,
                                       const std::optional<store::Dictionary>& resources,
                                       ColorSpaceCache* cache, bool abbreviations,
                                       bool separations, std::int32_t mask, bool sixteen_bit) {
  const store::ObjectKind kind = array.GetKind(element);
  if (kind == store::ObjectKind::kName)
    return MakeColorSpace(holder, array.GetName(element), resources, cache, abbreviations,
                          separations, nullptr, mask, sixteen_bit);
  if (kind != store::ObjectKind::kArray) throw mvk::corrupt_data();
  // nested owns the view that both the name and the array argument below refer to, so it has to
  // live until MakeColorSpace returns.
  const std::unique_ptr<CSArrayBase> nested = array.GetArray(element);
  if (nested->GetLength() < 1) throw mvk::corrupt_data();
  return MakeColorSpace(holder, nested->GetName(0), resources, cache, abbreviations, separations,
                        nested.get(), mask, sixteen_bit);
}

// ---- CSArray.

void CSArray::Check(std::size_t i) const {
  // Turns an index past the end, such as element 3 of a three-element array, into
  // mvk::corrupt_data before the stored array is asked. The accessors call it first, so callers
  // may read an optional tail without testing the length.
  if (i >= array_.size()) throw mvk::corrupt_data();
}
std::string_view CSArray::GetName(std::size_t i) const {
  Check(i);
  return array_.GetName(i).GetBytes();
}
std::int32_t CSArray::GetInteger(std::size_t i) const {
  Check(i);
  return array_.GetInteger(i);
}
std::unique_ptr<CSArrayBase> CSArray::GetArray(std::size_t i) const {
  Check(i);
  return std::make_unique<CSArray>(array_.GetArray(i));
}
std::string_view CSArray::GetArrayName(std::size_t i, std::size_t j) const {
  Check(i);
  const store::Array inner = array_.GetArray(i);
  // Check covers the outer index only, so the inner one is tested here.
  if (j >= inner.size()) throw mvk::corrupt_data();
  return inner.GetName(j).GetBytes();
}
std::size_t CSArray::GetArrayLength(std::size_t i) const {
  Check(i);
  return array_.GetArray(i).size();
}
store::ObjectKind CSArray::GetKind(std::size_t i) const {
  Check(i);
  return array_.Get(i).GetKind();
}
store::Object CSArray::GetObject(std::size_t i) const {
  Check(i);
  return array_.Get(i);
}
std::string_view CSArray::GetString(std::size_t i) const {
  Check(i);
  return array_.GetString(i).GetBytes();
}

// The cache is created on the first call for a document, with the context current at that time,
// and later calls return the same one. The document's appendages own it, so the pointer must not
// be deleted or kept beyond the document's caches.
ColorSpaceCache* GetColorSpaceCache(document::DocumentCaches& owner) {
  return &owner.appendages().get_or_create<ColorSpaceCache>([] {
    return std::make_unique<mvk::appendage_detail::node<ColorSpaceCache>>(&GetMorvaneContext());
  });
}

std::int32_t ClassifyColorSpaceName(std::string_view name, bool abbreviations) {
  for (const NameRow& row : kNameTable)
    if ((!row.abbreviation || abbreviations) && row.name == name) return row.kind;
  return kResourceName;
}

ColorSpaceEntry MakeFamilyColorSpace(MorvaneContext& holder, std::string_view family,
                                     const CSArrayBase* array,
                                     const std::optional<store::Dictionary>& resources,
                                     ColorSpaceCache* cache, std::uint32_t options) {
  for (const FamilyRow& row : kFamilyTable) {
    // An abbreviated row counts only with kAllowAbbreviations; otherwise the search goes on and a
    // name like "CMYK" ends at the throw below.
    if (row.family != family || (row.abbreviation && !(options & kAllowAbbreviations))) continue;
    // A default space is built without substitution of its own, so that
    // defaults naming each other's families end.
    if (resources && row.default_count >= 0 && !(options & kBuildingDefaultSpace)) {
      // For DeviceRGB with a DefaultRGB of [/CalRGB ...], DefaultSpace calls this function again
      // for CalRGB with kBuildingDefaultSpace set, gets 3 components, and that entry is returned
      // in place of the row's own factory result.
      if (std::optional<ColorSpaceEntry> substitute =
              DefaultSpace(holder, row, *resources, cache, options))
        return *substitute;
    }
    // A separation family that is not allowed is treated as unknown and ends in mvk::corrupt_data.
    if (row.separation && !(options & kAllowSeparations)) continue;
    return row.factory(holder, array, resources, cache, options);
  }
  throw mvk::corrupt_data();
}

ColorSpaceInfo MakeColorSpace(MorvaneContext& holder, std::string_view name,
                              const std::optional<store::Dictionary>& resources,
                              ColorSpaceCache* cache, bool abbreviations, bool separations,
                              const CSArrayBase* array, std::int32_t disallowed_kinds,
                              bool sixteen_bit) {
  const std::int32_t kind = ClassifyColorSpaceName(name, abbreviations);
  // Kinds are single bits, so one mask can refuse several: an Indexed base has mask 2 | 4 = 6, and
  // a base that is Indexed again gives 4 & 6 = 4 and is refused.
  if (kind & disallowed_kinds) throw mvk::corrupt_data();
  ColorSpaceInfo info;
  switch (kind) {
    case kPatternSpace: {
      info.kind = kPatternSpace;
      // A Pattern without a base is complete as it stands: the space stays empty, the component
      // count 0 and pattern_has_base false.
      if (!array || array->GetLength() == 1) return info;
      // The base gets a fresh mask that refuses only another Pattern. It may be Indexed, or a
      // resource name even when the caller's mask had refused one.
      const ColorSpaceInfo base = MakeColorSpaceOfElement(holder, *array, 1, resources, cache, abbreviations,
                                           separations, kPatternSpace, sixteen_bit);
      // A Separation or DeviceN base passes this test, since its info reports kOrdinarySpace.
      if (base.kind != kOrdinarySpace && base.kind != kIndexedSpace) throw mvk::corrupt_data();
      info.space = base.space;
      info.component_count = base.component_count;
      info.initial_colour = base.initial_colour;
      info.paints_nothing = base.paints_nothing;
      info.icc_based = base.icc_based;
      info.pattern_has_base = true;
      return info;
    }
    case kIndexedSpace: {
      if (!array || array->GetLength() < 2) throw mvk::corrupt_data();
      info.kind = kIndexedSpace;
      // A colour of an Indexed space is one index, whatever the component count of its base.
      info.component_count = 1;
      const ColorSpaceInfo base =
          MakeColorSpaceOfElement(holder, *array, 1, resources, cache, abbreviations, separations,
                   kPatternSpace | kIndexedSpace, sixteen_bit);
      if (base.kind != kOrdinarySpace) throw mvk::corrupt_data();
      if (base.space) {
        const std::int32_t hival = array->GetInteger(2);
        // A lookup table given as a string is handed over as a byte range, and anything else as
        // the object itself. Elements 2 and 3 have not been tested for presence before; the
        // array's own accessors refuse a missing one.
        if (array->GetKind(3) == store::ObjectKind::kString) {
          const std::string_view table = array->GetString(3);
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(table.data());
          info.space = mvk::make_engine_shared<IndexedColorSpace>(&holder, base.space, hival,
                                                                 bytes, bytes + table.size());
        } else {
          info.space = mvk::make_engine_shared<IndexedColorSpace>(&holder, base.space, hival,
                                                                 array->GetObject(3));
        }
      }
      // With one component only the first value is used, so the initial colour is index 0.
      info.initial_colour = kInitialColour;
      info.paints_nothing = base.paints_nothing;
      info.icc_based = base.icc_based;
      return info;
    }
    case kSeparationName:
    case kOrdinarySpace: {
      // Decided from the name and array because the entry a factory returns does not carry it. The
      // name's kind is needed too, as the info below reports a separation as ordinary.
      const bool nothing = kind == kSeparationName && SeparationPaintsNothing(name, array);
      std::uint32_t options = 0;
      if (abbreviations) options |= kAllowAbbreviations;
      if (separations) options |= kAllowSeparations;
      if (sixteen_bit) options |= kHalveLabRanges;
      const ColorSpaceEntry entry =
          MakeFamilyColorSpace(holder, name, array, resources, cache, options);
      info.kind = kOrdinarySpace;
      info.space = entry.space;
      info.component_count = entry.component_count;
      info.initial_colour = entry.initial_colour;
      info.paints_nothing = nothing;
      info.icc_based = entry.icc_based;
      return info;
    }
    default: {  // a resource name
      // Without resources an unknown name cannot be resolved, so it is an error and not an empty
      // space.
      if (!resources) throw mvk::corrupt_data();
      const store::Object value = resources->GetDictionary("ColorSpace").GetRequired(name);
      // Adding kResourceName lets a resource be resolved only once: CS0 defined as the name CS1
      // gives 16 & 16 and is refused, so names cannot lead in a circle. The caller's bits stay, so
      // as the base of an Indexed space the mask is 6 | 16 = 22 and a resource holding an Indexed
      // array still fails.
      const std::int32_t mask = disallowed_kinds | kResourceName;
      if (value.GetKind() == store::ObjectKind::kName)
        return MakeColorSpace(holder, value.GetBytes(), resources, cache, abbreviations,
                              separations, nullptr, mask, sixteen_bit);
      if (value.GetKind() != store::ObjectKind::kArray) throw mvk::corrupt_data();
      const CSArray resolved(value.AsArray());
      return MakeColorSpace(holder, resolved.GetName(0), resources, cache, abbreviations,
                            separations, &resolved, mask, sixteen_bit);
    }
  }
}

ColorSpaceInfo MakeColorSpaceFromObject(const store::Object& object,
                                        const std::optional<store::Dictionary>& resources,
                                        ColorSpaceCache* cache) {
  // The object's own context is preferred; the global one serves objects that carry none.
  MorvaneContext& holder = object.context() ? *object.context() : GetMorvaneContext();
  if (object.GetKind() == store::ObjectKind::kName)
    return MakeColorSpace(holder, object.GetBytes(), resources, cache, true, true, nullptr, 0,
                          false);
  if (object.GetKind() != store::ObjectKind::kArray) throw mvk::corrupt_data();
  const CSArray array(object.AsArray());
  // Both tests come before GetName(0), so an empty array or one that starts with something other
  // than a name is refused here. The mask of 0 below refuses no kind, so a Pattern can come out as
  // well.
  if (array.GetLength() < 1 || array.GetKind(0) != store::ObjectKind::kName)
    throw mvk::corrupt_data();
  return MakeColorSpace(holder, array.GetName(0), resources, cache, true, true, &array, 0, false);
}

color::ColorSpaceRef GetColorSpaceFromObject(const store::Object& object,
                                             const std::optional<store::Dictionary>& resources,
                                             ColorSpaceCache* cache) {
  // Only the space is kept, so a Pattern without a base gives an empty reference here.
  return MakeColorSpaceFromObject(object, resources, cache).space;
}

color::ColorSpaceRef GetTransparencyGroupColorSpace(
    ColorSpaceCache* cache, const store::Dictionary& group,
    const std::optional<store::Dictionary>& resources) {
  if (group.GetName("S").GetBytes() != "Transparency") return nullptr;
  const store::Object cs = group.Get("CS");
  // A missing CS is not an error: the empty reference tells the caller that the group names no
  // space of its own.
  if (cs.IsNull()) return nullptr;
  return GetColorSpaceFromObject(cs, resources, cache);
}

void FillPlainColorSpaceInfo(std::optional<ColorSpaceInfo>& holder, color::ColorSpaceRef space,
                             std::uint64_t component_count, bool paints_nothing) {
  // The holder is emptied first and then given a fresh info, so nothing of an earlier space
  // survives. The initial colour stays null and icc_based false.
  holder.reset();
  ColorSpaceInfo info;
  info.kind = kOrdinarySpace;
  info.space = std::move(space);
  info.component_count = component_count;
  info.paints_nothing = paints_nothing;
  holder = std::move(info);
}

void FillPaletteColorSpaceInfo(std::optional<ColorSpaceInfo>& holder, MorvaneContext& context,
                               color::ColorSpaceRef base, const Palette& palette) {
  // Emptied before the palette space is built, so if that throws, the holder is left empty and not
  // with its former value.
  holder.reset();
  ColorSpaceInfo info;
  info.kind = kIndexedSpace;
  info.space = MakeIndexedColorSpaceFromPalette(&context, std::move(base), palette);
  info.component_count = 1;
  holder = std::move(info);
}

std::optional<ColorSpaceInfo> MakeImageColorSpaceInfo(MorvaneContext& context,
                                                      const render::ImageColorSpace& coded) {
  // Gray is the fallback for any family other than the two tested below.
  std::int32_t family = color::kDeviceGray;
  if (coded.family == render::ImageColorSpace::Family::kDeviceRGB) family = color::kDeviceRGB;
  if (coded.family == render::ImageColorSpace::Family::kDeviceCMYK) family = color::kDeviceCMYK;
  color::ColorSpaceRef device =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), family);
  std::optional<ColorSpaceInfo> info;
  // Only when both are unset is the space plain. A table with 0 entries, or entries without a
  // table, goes on to the size check and fails there unless the product happens to match.
  if (coded.lookup.empty() && coded.entries == 0) {
    FillPlainColorSpaceInfo(info, device, device->ComponentCount(), false);
  } else {
    // The decoder's table holds entries × components bytes, entry by entry.
    if (coded.components < 0 || coded.entries < 0 ||
        coded.lookup.size() !=
            static_cast<std::size_t>(coded.entries) * static_cast<std::size_t>(coded.components))
      throw mvk::corrupt_data();
    // Turns the table from entry order into one column per component, as Palette takes it. With 2
    // entries of 3 components, byte 5 of the lookup is e = 1, c = 2, as 1 × 3 + 2 = 5, and goes to
    // columns[2][1].
    std::vector<std::vector<std::uint8_t>> columns(coded.components,
                                                   std::vector<std::uint8_t>(coded.entries));
    for (int e = 0; e < coded.entries; ++e)
      for (int c = 0; c < coded.components; ++c)
        columns[c][e] = coded.lookup[static_cast<std::size_t>(e) * coded.components + c];
    Palette palette;
    palette.entries = coded.entries;
    palette.channels = coded.components;
    palette.bit_depths.assign(coded.components, 8);
    // The palette holds bare pointers into columns, so columns must not be resized after this and
    // has to outlive the call that follows.
    for (const auto& column : columns) palette.columns.push_back(column.data());
    FillPaletteColorSpaceInfo(info, context, device, palette);
  }
  // Must come after the fillers: they replace the whole info, which would drop the mark. Both
  // branches have set info by now, so the access is valid.
  info->icc_based = !coded.icc_profile.empty();
  return info;
}

}  // namespace morvane::pdf::pdfcolor
