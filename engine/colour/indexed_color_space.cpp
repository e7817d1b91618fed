/*
 * Turns colours given as indices into colours of a target space, paying for the base space's
 * conversion once per table entry rather than once per pixel. Three constructors check their input
 * and fill the same interleaved byte table. MakeByteConverter and MakeDoubleConverter then build a
 * converter on the current transient heap, whose constructor sends each entry through the base
 * space's own converter. Afterwards Convert answers single colours from that result, while
 * ConvertRect and MakeBufferConverter run whole rows through a 256-entry byte look-up when one was
 * built, and otherwise fall back to the base class.
 */
#include "engine/colour/indexed_color_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/colour/device_converters.h"
#include "engine/colour/row_converters.h"
#include "engine/colour/stream_data.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"

namespace morvane::pdf::pdfcolor {

namespace {

constexpr std::int32_t kMostPaletteEntries = 1024;

}  // namespace

// Reads base_, so a constructor must have set it before the call. The table holds zeros until the
// caller fills it.
std::size_t IndexedColorSpace::SizeTable(std::int32_t hival) {
  // The cast turns a negative hival into a huge number, so −1 fails the same comparison as 256,
  // and hival + 1 below can't be zero.
  if (static_cast<std::uint32_t>(hival) >= 256) throw mvk::corrupt_data();
  hival_ = hival;
  // For hival 255 over a three-component base this is 256 × 3 = 768 bytes.
  const std::size_t n = static_cast<std::size_t>(hival + 1) * base_->ComponentCount();
  table_.resize(n);
  table_.shrink_to_fit();
  return n;
}

IndexedColorSpace::IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base,
                                     std::int32_t hival, const std::uint8_t* first,
                                     const std::uint8_t* last)
    : ColorSpace(context), base_(std::move(base)) {
  SetComponentCount(1);
  const std::size_t n = SizeTable(hival);
  // Checked before the copy, which reads exactly n bytes whatever the string's length.
  if (static_cast<std::size_t>(last - first) < n) throw mvk::corrupt_data();
  std::copy(first, first + n, table_.begin());
}

IndexedColorSpace::IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base,
                                     std::int32_t hival, const store::Object& stream)
    : ColorSpace(context), base_(std::move(base)) {
  SetComponentCount(1);
  const std::size_t n = SizeTable(hival);
  mvk::transient_heap& heap = color::CurrentHeap();
  mvk::transient_heap::mark mark(heap);
  data_io::BufferedStream* data =
      data_io::MakeBufferedDataBlockStreamInHeap(heap, OpenDecodedData(stream.AsDictionary()));
  const std::uint8_t* bytes = nullptr;
  // With n zero nothing is read and bytes stays null. Otherwise a stream that yields fewer than n
  // bytes is refused before the copy, which takes them into table_, so the space doesn't depend on
  // the stream afterwards.
  if (n > 0 && data->Peek(bytes, n) < n) throw mvk::corrupt_data();
  if (n > 0) std::memcpy(table_.data(), bytes, n);
}

IndexedColorSpace::IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base,
                                     const Palette& palette)
    : ColorSpace(context), base_(std::move(base)) {
  SetComponentCount(1);
  // A palette must fill the table exactly: one channel per base component,
  // at least one entry (else hival would be −1 and the table overrun).
  if (palette.entries < 1 || palette.entries > kMostPaletteEntries) throw mvk::corrupt_data();
  // The sign is tested before the casts, which would turn a negative count into a large one.
  // Matching sizes keep the index c within both vectors below.
  if (palette.channels < 0 || static_cast<std::uint64_t>(palette.channels) != base_->ComponentCount() ||
      palette.bit_depths.size() != static_cast<std::size_t>(palette.channels) ||
      palette.columns.size() != static_cast<std::size_t>(palette.channels))
    throw mvk::corrupt_data();
  // The table has one byte per component, so 8 bits is the deepest channel it can hold.
  for (std::int32_t depth : palette.bit_depths)
    if (depth >= 9) throw mvk::corrupt_data();
  // Set here and not through SizeTable, which refuses anything above 255: a palette of 1024
  // entries gives hival 1023.
  hival_ = palette.entries - 1;
  const std::size_t p = static_cast<std::size_t>(palette.channels);
  table_.resize(static_cast<std::size_t>(palette.entries) * p);
  table_.shrink_to_fit();
  for (std::size_t c = 0; c < p; ++c) {
    if (!palette.columns[c]) throw mvk::corrupt_data();
    // Turns separate channel columns into interleaved entries: with three channels, channel 1 of
    // entry 2 goes to byte 2 × 3 + 1 = 7.
    for (std::int32_t e = 0; e < palette.entries; ++e)
      table_[static_cast<std::size_t>(e) * p + c] = palette.columns[c][e];
  }
}

// Counts the base in full, so two spaces that share one base both include it.
std::uint64_t IndexedColorSpace::GetMemorySize() const {
  return sizeof(*this) + Ranges().capacity() * sizeof(double) + table_.capacity() +
         base_->GetMemorySize();
}

color::ByteColorConverter* IndexedColorSpace::MakeByteConverter(const color::ColorSpace& target,
                                                                std::int32_t intent,
                                                                std::int32_t object_kind,
                                                                bool linear) const {
  return color::CurrentHeap().create<IndexedColorConverter<imaging_model::ByteSignal>>(
      *this, target, intent, object_kind, linear);
}

color::DoubleColorConverter* IndexedColorSpace::MakeDoubleConverter(
    const color::ColorSpace& target, std::int32_t intent, std::int32_t object_kind,
    bool linear) const {
  return color::CurrentHeap().create<IndexedColorConverter<imaging_model::DoubleSignal>>(
      *this, target, intent, object_kind, linear);
}

// A refused palette shows as mvk::corrupt_data thrown by the constructor, not as a null result.
std::shared_ptr<IndexedColorSpace> MakeIndexedColorSpaceFromPalette(MorvaneContext* context,
                                                                   color::ColorSpaceRef base,
                                                                   const Palette& palette) {
  return mvk::make_engine_shared<IndexedColorSpace>(context, std::move(base), palette);
}

template <class ST>
IndexedColorConverter<ST>::IndexedColorConverter(const IndexedColorSpace& space,
                                                  const color::ColorSpace& target,
                                                  std::int32_t intent, std::int32_t object_kind,
                                                  bool linear)
    : hival_(static_cast<std::uint64_t>(space.hival())),
      target_count_(target.ComponentCount()) {
  const color::ColorSpace& base = space.base();
  if constexpr (color::kIsByteSignal<ST>)
    base_ = base.MakeByteConverter(target, intent, object_kind, linear);
  else
    base_ = base.MakeDoubleConverter(target, intent, object_kind, linear);
  mvk::transient_heap& heap = color::CurrentHeap();
  const std::uint64_t m = base.ComponentCount();
  table_ = heap.allocate_array<Sample>(mvk::checked_array_size(hival_ + 1, target_count_));
  // At least one sample, even for a base that reports no components.
  Sample* scratch = heap.allocate_array<Sample>(std::max<std::uint64_t>(m, 1));
  // A Lab base in double signal reads L from 0 to 100 and a, b within its
  // ranges: entries go to it in those units, as the byte path's encoding
  // means them, not as plain fractions (which would come out near black).
  const auto* unmanaged = dynamic_cast<const color::UnmanagedColorSpace*>(&base);
  const bool lab = !color::kIsByteSignal<ST> && unmanaged && unmanaged->family() == color::kLab;
  double lab_ranges[4];
  // Filled only for a Lab base in double signal, the one case that reads it, as minimum and
  // maximum of a, then of b.
  if (lab) color::color_detail::LabRanges(*unmanaged, lab_ranges);
  constexpr std::ptrdiff_t kStep = sizeof(Sample);
  for (std::uint64_t i = 0; i <= hival_; ++i) {
    const std::uint8_t* entry = space.table().data() + i * m;
    for (std::uint64_t c = 0; c < m; ++c) {
      if constexpr (color::kIsByteSignal<ST>) {
        scratch[c] = entry[c];
      } else {
        const double fraction = entry[c] / 255.0;
        // For L, byte 128 becomes 12800 / 255, about 50.2. For a with the range −50 to 50, byte 0
        // becomes −50 and byte 255 becomes 50.
        if (!lab)
          scratch[c] = fraction;
        else if (c == 0)
          scratch[c] = entry[c] * 100.0 / 255.0;
        else
          scratch[c] = lab_ranges[2 * c - 2] + fraction * (lab_ranges[2 * c - 1] - lab_ranges[2 * c - 2]);
      }
    }
    // Steps are in bytes, hence sizeof(Sample), while the pointer arithmetic on table_ counts
    // samples.
    base_->Convert(table_ + i * target_count_, kStep, scratch, kStep);
  }
  if constexpr (color::kIsByteSignal<ST>) {
    // An entry has four bytes, so wider targets don't fit; lookup_ then stays null, which is what
    // the row functions test.
    if (target_count_ >= 1 && target_count_ <= 4) {
      lookup_ = heap.allocate_array<std::uint8_t>(256 * 4);
      // Clears the bytes past target_count_, since the packed three-component loop copies all four
      // bytes of an entry.
      std::memset(lookup_, 0, 256 * 4);
      // With hival 1, indices 2 to 255 all repeat entry 1, so the row loops need no range check.
      // With hival above 255 only the first 256 entries are copied, as a byte can't reach further.
      for (std::uint64_t i = 0; i < 256; ++i)
        std::memcpy(lookup_ + 4 * i, table_ + std::min(i, hival_) * target_count_,
                    target_count_);
    }
  }
}

namespace {

// One row of byte indices through a look-up table of four bytes an entry.
// The packed loops store whole entries: a row of three-component pixels
// stores four bytes a pixel, the fourth overwritten by the next pixel, the
// last pixel's three alone.
void LookUpRow(std::uint8_t* to, std::ptrdiff_t to_x, std::ptrdiff_t to_c, const std::uint8_t* from,
               std::ptrdiff_t from_x, std::size_t n, const std::uint8_t* lookup,
               std::uint64_t components) {
  // The three-component case computes n − 1, which would wrap round for an empty row.
  if (n == 0) return;
  // Packed means adjacent indices and pixels with no gaps. The component step doesn't matter when
  // there is only one component; two packed components take the general loop.
  if (from_x == 1 && to_x == static_cast<std::ptrdiff_t>(components) && (to_c == 1 || components == 1)) {
    switch (components) {
      case 1:
        for (std::size_t i = 0; i < n; ++i) to[i] = lookup[4 * from[i]];
        return;
      case 3:
        // Pixels must be written in ascending order: for two pixels the first store covers bytes 0
        // to 3 and the last covers 3 to 5, replacing the stray byte 3.
        for (std::size_t i = 0; i + 1 < n; ++i) std::memcpy(to + 3 * i, lookup + 4 * from[i], 4);
        std::memcpy(to + 3 * (n - 1), lookup + 4 * from[n - 1], 3);
        return;
      case 4:
        for (std::size_t i = 0; i < n; ++i) std::memcpy(to + 4 * i, lookup + 4 * from[i], 4);
        return;
      default:
        break;
    }
  }
  for (std::size_t i = 0; i < n; ++i, to += to_x, from += from_x) {
    const std::uint8_t* entry = lookup + 4 * *from;
    for (std::uint64_t c = 0; c < components; ++c)
      to[static_cast<std::ptrdiff_t>(c) * to_c] = entry[c];
  }
}

// LookUpRow as a row function of the converter's table.
struct LookUp {
  // Borrowed from the converter's heap table, so it must stay allocated while rows are being
  // converted.
  const std::uint8_t* lookup;
  std::uint64_t components;
  // The unnamed parameter is the source's component step, which a single index has no use for.
  void operator()(std::uint8_t* to, std::ptrdiff_t to_x, std::ptrdiff_t to_c,
                  const std::uint8_t* from, std::ptrdiff_t from_x, std::ptrdiff_t,
                  std::size_t n) const {
    LookUpRow(to, to_x, to_c, from, from_x, n, lookup, components);
  }
};

}  // namespace

template <class ST>
imaging_model::BufferConverter<ST>* IndexedColorConverter<ST>::MakeBufferConverter(
    const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) {
  // lookup_ is null in double signal and for byte targets outside one to four components.
  if (!lookup_) return color::ColorConverterImpl<ST>::MakeBufferConverter(source, destination);
  return color::MakeRowBufferConverter<ST>(source, destination, LookUp{lookup_, target_count_});
}

template <class ST>
void IndexedColorConverter<ST>::ConvertRect(const imaging_model::PlaneView& destination,
                                            const imaging_model::PlaneView& source,
                                            const mvk::int_rectangle& rectangle) {
  if (!lookup_)
    color::ColorConverterImpl<ST>::ConvertRect(destination, source, rectangle);
  else
    color::ConvertRectByRows(destination, source, rectangle, LookUp{lookup_, target_count_});
}

template <class ST>
void IndexedColorConverter<ST>::Convert(void* destination, std::ptrdiff_t destination_step,
                                        const void* source, std::ptrdiff_t) {
  std::uint64_t index;
  if constexpr (color::kIsByteSignal<ST>) {
    index = *static_cast<const std::uint8_t*>(source);
  } else {
    // The bound 1e18 keeps the cast within the integer's range, beyond which its result is
    // undefined. So 2.9 gives 2, and 1e300 goes straight to hival_.
    const double v = color::LoadComponent<double>(source, 0, 0);
    // Negative values and NaN give 0; huge values the top entry.
    index = v >= 1 ? (v < 1e18 ? static_cast<std::uint64_t>(std::floor(v)) : hival_) : 0;
  }
  // Covers both signals: byte 7 with hival 1 reads entry 1 rather than past the table.
  if (index > hival_) index = hival_;
  const Sample* entry = table_ + index * target_count_;
  for (std::uint64_t c = 0; c < target_count_; ++c)
    color::StoreComponent<Sample>(destination, destination_step, c, entry[c]);
}

// The member templates are defined in this source file, so code that includes only the header
// links against these two instantiations.
template class IndexedColorConverter<imaging_model::ByteSignal>;
template class IndexedColorConverter<imaging_model::DoubleSignal>;

}  // namespace morvane::pdf::pdfcolor
