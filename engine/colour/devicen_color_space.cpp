/*
 * Builds Separation and DeviceN colour spaces from their PDF arrays and converts their tints.
 * MakeSeparationColorSpace validates the array, resolves the alternate space and settles on a tint
 * transform, then hands both to a DeviceNColorSpace. An ordinary converter runs the tints through
 * that transform into a scratch buffer and lets the alternate's converter finish the job. The
 * single colourant All takes another path: its space has no tint transform, and its converters
 * spread one tint over every target component. Code that uses the transform must therefore deal
 * with the All case first.
 */
#include "engine/colour/devicen_color_space.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/foundation/base/engine_pointers.h"

namespace morvane::pdf::pdfcolor {

namespace {

// Initial tints of a DeviceN space wider than the shared initial colour.
constexpr double kWideDeviceNInitialColour[kMostColorants] = {};

// The colourant map of a space whose colourants are all process colourants
// of its alternate (RGB by Red, Green, Blue; CMYK by Cyan, Magenta, Yellow,
// Black): map[c] is the colourant giving alternate component c, or -1.
// False when some colourant is no process colourant.
bool ProcessColorantMap(const CSArrayBase& array, bool single, std::uint64_t colorants,
                        std::uint64_t alternate_count, std::int32_t map[4]) {
  // Past this test alternate_count is 3 or 4, so every index c written below fits the four entries
  // of map.
  if ((alternate_count != 3 && alternate_count != 4) || alternate_count < colorants) return false;
  static constexpr std::string_view kRGB[] = {"Red", "Green", "Blue"};
  static constexpr std::string_view kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
  const std::string_view* names = alternate_count == 3 ? kRGB : kCMYK;
  for (std::uint64_t i = 0; i < colorants; ++i) {
    // A lone name is element 1 itself; otherwise element 1 is an array and the name is its entry
    // i.
    const std::string_view name = single ? array.GetName(1) : array.GetArrayName(1, i);
    std::uint64_t c = 0;
    while (c < alternate_count && names[c] != name) ++c;
    if (c == alternate_count) return false;
    // Only matched entries are written, so the caller must have filled map with -1. Yellow then
    // Cyan over CMYK gives {1, -1, 0, -1}. A name listed twice keeps its last position. When the
    // function returns false, map may be half filled and must not be used.
    map[c] = static_cast<std::int32_t>(i);
  }
  return true;
}

// Whether the process-colourant check applies: always for Separation; for
// DeviceN only when its attributes dictionary has a Process dictionary.
bool ChecksProcessColorants(const CSArrayBase& array, bool separation) {
  if (separation) return true;
  // Attributes are the optional fifth element, so the length is tested before its kind is read.
  // Without them a DeviceN space keeps its own tint transform.
  if (array.GetLength() < 5 || array.GetKind(4) != store::ObjectKind::kDictionary) return false;
  const store::Object process = array.GetObject(4).AsDictionary().Get("Process");
  if (process.IsNull()) return false;
  // A missing Process entry is ordinary, but one of the wrong kind makes the whole space corrupt.
  if (process.GetKind() != store::ObjectKind::kDictionary) throw mvk::corrupt_data();
  return true;
}

// Reads element 3, either the name Identity or a function dictionary; anything else is corrupt.
// Whether the function's inputs and outputs suit the space is left to the caller to check.
content::FunctionRef TintTransform(MorvaneContext* context, const CSArrayBase& array,
                                   std::uint64_t colorants) {
  switch (array.GetKind(3)) {
    case store::ObjectKind::kName:
      if (array.GetName(3) != "Identity") throw mvk::corrupt_data();
      return content::MakeIdentityFunction(context, colorants);
    case store::ObjectKind::kDictionary:
      return content::MakeFunction(context, array.GetObject(3), 0);
    default:
      throw mvk::corrupt_data();
  }
}

}  // namespace

DeviceNColorSpace::DeviceNColorSpace(MorvaneContext* context, std::uint64_t colorants,
                                     color::ColorSpaceRef alternate,
                                     content::FunctionRef tint_transform, bool all)
    : ColorSpace(context),
      alternate_(std::move(alternate)),
      tint_transform_(std::move(tint_transform)),
      all_(all) {
  // A colour in this space has one value per colourant, whatever the alternate's component count.
  SetComponentCount(colorants);
}

// The transform is null for an All space and then adds nothing. The alternate is counted in full,
// even if others hold it too.
std::uint64_t DeviceNColorSpace::GetMemorySize() const {
  return sizeof(*this) + Ranges().capacity() * sizeof(double) +
         (tint_transform_ ? tint_transform_->GetMemorySize() : 0) + alternate_->GetMemorySize();
}

color::ByteColorConverter* DeviceNColorSpace::MakeByteConverter(const color::ColorSpace& target,
                                                                std::int32_t intent,
                                                                std::int32_t object_kind,
                                                                bool linear) const {
  using Byte = imaging_model::ByteSignal;
  mvk::transient_heap& heap = color::CurrentHeap();
  // Must come before the ordinary converter, whose constructor dereferences the tint transform
  // that an All space lacks. The All converters get neither intent, object kind nor the linear
  // flag; the target only decides the number of components and whether they are inks.
  if (all_) {
    if (target.IsCMYK())
      return heap.create<SeparationAllColorConverter<Byte, true>>(target.ComponentCount());
    return heap.create<SeparationAllColorConverter<Byte, false>>(target.ComponentCount());
  }
  return heap.create<DeviceNColorConverter<Byte>>(context(), *this, target, intent, object_kind,
                                                  linear);
}

// The same choices as MakeByteConverter; the two must change together, or byte and double signal
// would treat the same space differently.
color::DoubleColorConverter* DeviceNColorSpace::MakeDoubleConverter(const color::ColorSpace& target,
                                                                    std::int32_t intent,
                                                                    std::int32_t object_kind,
                                                                    bool linear) const {
  using Double = imaging_model::DoubleSignal;
  mvk::transient_heap& heap = color::CurrentHeap();
  if (all_) {
    if (target.IsCMYK())
      return heap.create<SeparationAllColorConverter<Double, true>>(target.ComponentCount());
    return heap.create<SeparationAllColorConverter<Double, false>>(target.ComponentCount());
  }
  return heap.create<DeviceNColorConverter<Double>>(context(), *this, target, intent, object_kind,
                                                    linear);
}

template <class ST>
DeviceNColorConverter<ST>::DeviceNColorConverter(MorvaneContext* context,
                                                 const DeviceNColorSpace& space,
                                                 const color::ColorSpace& target,
                                                 std::int32_t intent, std::int32_t object_kind,
                                                 bool linear) {
  evaluator_.emplace(context, space.tint_transform());
  // The buffer holds one colour of the alternate space. At least one sample is asked for, so the
  // allocation is never of zero length.
  scratch_length_ = std::max<std::uint64_t>(space.tint_transform()->OutputCount(), 1);
  // Taken from the current transient heap and not freed here. Each Convert overwrites this one
  // buffer, so two threads must not share a converter.
  scratch_ = color::CurrentHeap().allocate_array<Sample>(scratch_length_);
  if constexpr (color::kIsByteSignal<ST>)
    alternate_ = space.alternate().MakeByteConverter(target, intent, object_kind, linear);
  else
    alternate_ = space.alternate().MakeDoubleConverter(target, intent, object_kind, linear);
}

template <class ST>
void DeviceNColorConverter<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                        const void* source, std::ptrdiff_t source_step) {
  constexpr std::ptrdiff_t kStep = sizeof(Sample);
  // The tints are evaluated into scratch_ before anything is written to the destination. scratch_
  // is packed, so its step is the sample size in bytes whatever steps the caller uses.
  evaluator_->evaluate(scratch_, kStep, source, source_step);
  alternate_->Convert(destination, destination_step, scratch_, kStep);
}

template <class ST, bool subtractive>
void SeparationAllColorConverter<ST, subtractive>::Convert(void* destination,
                                                           std::ptrdiff_t destination_step,
                                                           const void* source, std::ptrdiff_t) {
  using Sample = typename ST::Sample;
  // There is only one tint, so the source step goes unused.
  Sample v = color::LoadComponent<Sample>(source, 0, 0);
  if constexpr (color::kIsByteSignal<ST>) {
    // The tint is an amount of ink. For a CMYK target it is stored as it stands, so 255 puts full
    // ink in all four components; for RGB or gray it is inverted, so 255 becomes 0, black.
    if (!subtractive) v = static_cast<Sample>(255 - v);
  } else {
    // Clamped before the inversion, so a tint of 1.2 counts as 1 and gives 0 in an additive
    // target. Bytes cannot leave their range and need no clamp.
    v = color::Clamp01(v);
    if (!subtractive) v = 1 - v;
  }
  for (std::uint64_t i = 0; i < count_; ++i)
    color::StoreComponent<Sample>(destination, destination_step, i, v);
}

namespace {

// Raises each of count samples to the exponent. In double signal the clamp comes after the power,
// so 4 raised to 0.4545 is about 1.88 and is stored as 1.
template <class ST>
void AllPower(void* destination, std::ptrdiff_t destination_step, const void* source,
              std::ptrdiff_t source_step, std::uint64_t count, double exponent) {
  using Sample = typename ST::Sample;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Sample v = color::LoadComponent<Sample>(source, source_step, i);
    if constexpr (color::kIsByteSignal<ST>)
      color::StoreComponent<Sample>(destination, destination_step, i,
                                    color::BytePower(v, exponent));
    else
      color::StoreComponent<Sample>(destination, destination_step, i,
                                    color::Clamp01(std::pow(v, exponent)));
  }
}

}  // namespace

// Both gamma operations cover the count_ output components, not the single tint, so source and
// destination must each hold that many samples.
template <class ST, bool subtractive>
void SeparationAllColorConverter<ST, subtractive>::LinearToGamma(void* destination,
                                                                 std::ptrdiff_t destination_step,
                                                                 const void* source,
                                                                 std::ptrdiff_t source_step) {
  AllPower<ST>(destination, destination_step, source, source_step, count_,
               color::kInverseGammaExponent);
}

template <class ST, bool subtractive>
void SeparationAllColorConverter<ST, subtractive>::GammaToLinear(void* destination,
                                                                 std::ptrdiff_t destination_step,
                                                                 const void* source,
                                                                 std::ptrdiff_t source_step) {
  AllPower<ST>(destination, destination_step, source, source_step, count_, color::kGammaExponent);
}

// The member bodies are templates defined in this .cpp, so other translation units can link only
// to the combinations listed here. A new signal type needs its own lines.
template class DeviceNColorConverter<imaging_model::ByteSignal>;
template class DeviceNColorConverter<imaging_model::DoubleSignal>;
template class SeparationAllColorConverter<imaging_model::ByteSignal, true>;
template class SeparationAllColorConverter<imaging_model::ByteSignal, false>;
template class SeparationAllColorConverter<imaging_model::DoubleSignal, true>;
template class SeparationAllColorConverter<imaging_model::DoubleSignal, false>;

// Malformed input ends in mvk::corrupt_data, never in an entry with a null space. Only the
// kHalveLabRanges bit of options is read, and it is passed on to the making of the alternate.
ColorSpaceEntry MakeSeparationColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                         const std::optional<store::Dictionary>& resources,
                                         ColorSpaceCache* cache, std::uint32_t options) {
  if (!array) throw mvk::corrupt_data();
  // The tint function and the new space are both made with this context, the cache's own when it
  // has one; the alternate is resolved with holder.
  MorvaneContext& context = cache && cache->context ? *cache->context : holder;
  // Any other first name is handled as DeviceN.
  const bool separation = array->GetName(0) == "Separation";

  const ColorSpaceInfo alternate = MakeColorSpaceOfElement(
      holder, *array, 2, resources, cache, false, false,
      kPatternSpace | kIndexedSpace | kSeparationName, (options & kHalveLabRanges) != 0);
  if (!alternate.space) throw mvk::corrupt_data();
  const std::uint64_t alternate_count = alternate.space->ComponentCount();

  std::uint64_t colorants = 0;
  // Either form is accepted for either kind of space: a Separation may list its name in an array
  // and a DeviceN may give a bare name.
  const store::ObjectKind names = array->GetKind(1);
  if (names == store::ObjectKind::kName)
    colorants = 1;
  else if (names == store::ObjectKind::kArray)
    colorants = array->GetArrayLength(1);
  else
    throw mvk::corrupt_data();
  // Converters read one tint per colourant and a tint transform reads as
  // many as it takes inputs: a space of no colourants, or of more than a
  // colour value can hold, is refused.
  if (colorants == 0 || colorants > kMostColorants) throw mvk::corrupt_data();
  const bool single = names == store::ObjectKind::kName;
  // Holds only for a lone colourant, in a DeviceN space as well as a Separation. All listed beside
  // another name is treated as an ordinary colourant.
  const bool all =
      colorants == 1 && (single ? array->GetName(1) : array->GetArrayName(1, 0)) == "All";

  // Stays null for All, whose element 3 is not read, so a bad transform there raises no error.
  content::FunctionRef tint;
  if (!all) {
    std::int32_t map[4] = {-1, -1, -1, -1};
    // When every colourant is a process colourant, the mapping replaces the tint transform in the
    // array, which is not even parsed. A Separation named Black over a four-component alternate
    // gives the map {-1, -1, -1, 0}.
    if (ChecksProcessColorants(*array, separation) &&
        ProcessColorantMap(*array, single, colorants, alternate_count, map))
      tint = mvk::make_engine_shared<content::NChannelFunction>(&context, colorants,
                                                                alternate_count, map);
    else
      tint = TintTransform(&context, *array, colorants);
    // The alternate's converter reads alternate_count values from the scratch buffer, so the
    // outputs must match exactly. A transform may take fewer inputs than there are colourants, but
    // one taking more would read past the tints supplied. Two colourants over CMYK need four
    // outputs and at most two inputs.
    if (tint->OutputCount() != alternate_count || tint->InputCount() > colorants)
      throw mvk::corrupt_data();
  }

  ColorSpaceEntry entry;
  entry.space = mvk::make_engine_shared<DeviceNColorSpace>(&context, colorants, alternate.space,
                                                           std::move(tint), all);
  entry.component_count = colorants;
  // From six colourants up the wide table is used. It has kMostColorants entries, so the limit
  // checked above also keeps readers of the initial colour within it.
  entry.initial_colour = colorants <= 5 ? kInitialColour : kWideDeviceNInitialColour;
  return entry;
}

}  // namespace morvane::pdf::pdfcolor
