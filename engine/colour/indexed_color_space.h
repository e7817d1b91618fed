// Indexed colour spaces: one component, an index from 0 to hival, looked up
// in a table of (hival + 1) colours of the base space, one byte per base
// component. Made from the bytes of a PDF string, the data of a PDF stream,
// or the palette of a JPEG 2000 image. Its converter converts the whole
// table into the target space once, when it is made, and then answers each
// pixel by look-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/colour/color_converter_base.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/store/object.h"

namespace morvane::pdf::pdfcolor {

// A palette as image codecs deliver it: E entries of P channels, each
// channel with its bit depth and E bytes (channels narrower than 8 bits
// are taken as they are, not rescaled).
struct Palette {
  std::int32_t entries = 0;
  std::int32_t channels = 0;
  std::vector<std::int32_t> bit_depths;        // P values
  std::vector<const std::uint8_t*> columns;    // P arrays of E bytes
};

class IndexedColorSpace final : public color::ColorSpace {
 public:
  // hival below 256 (else mvk::corrupt_data); the string must hold at least
  // (hival + 1) × m bytes (m the base's component count); more are ignored.
  IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base, std::int32_t hival,
                    const std::uint8_t* first, const std::uint8_t* last);
  // The same over the decoded data of a stream.
  IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base, std::int32_t hival,
                    const store::Object& stream);
  // At most 1,024 entries of channels at most 8 bits deep; at least one
  // entry, and as many channels as the base has components.
  IndexedColorSpace(MorvaneContext* context, color::ColorSpaceRef base, const Palette& palette);

  const color::ColorSpace& base() const { return *base_; }
  const color::ColorSpaceRef& base_ref() const { return base_; }
  std::int64_t hival() const { return hival_; }
  const std::vector<std::uint8_t, mvk::allocator<std::uint8_t>>& table() const { return table_; }

  bool Equals(const color::ColorSpace& other) const override { return &other == this; }
  bool IsIndexed() const override { return true; }
  bool IsCMYK() const override { return base_->IsCMYK(); }
  color::ByteColorConverter* MakeByteConverter(const color::ColorSpace& target,
                                               std::int32_t intent, std::int32_t object_kind,
                                               bool linear) const override;
  color::DoubleColorConverter* MakeDoubleConverter(const color::ColorSpace& target,
                                                   std::int32_t intent, std::int32_t object_kind,
                                                   bool linear) const override;
  std::uint64_t GetMemorySize() const override;

 private:
  // Sizes the table for hival (0 to 255) and answers its byte count.
  std::size_t SizeTable(std::int32_t hival);

  color::ColorSpaceRef base_;
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> table_;
  std::int64_t hival_ = 0;
};

std::shared_ptr<IndexedColorSpace> MakeIndexedColorSpaceFromPalette(MorvaneContext* context,
                                                                   color::ColorSpaceRef base,
                                                                   const Palette& palette);

// The converter: the table converted once; an index above hival takes
// hival, and in double signal the index is floor of the value (negative
// values and NaN give 0). Gamma operations go to the base converter.
template <class ST>
class IndexedColorConverter final : public color::ColorConverterImpl<ST> {
 public:
  IndexedColorConverter(const IndexedColorSpace& space, const color::ColorSpace& target,
                        std::int32_t intent, std::int32_t object_kind, bool linear);
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  // In byte signal, for targets of at most four components, a row loop over
  // a table of all 256 indices (those above hival holding hival's colour),
  // with loops of their own for packed rows of one, three and four
  // components.
  void ConvertRect(const imaging_model::PlaneView& destination,
                   const imaging_model::PlaneView& source,
                   const mvk::int_rectangle& rectangle) override;
  // The same table over two walkers' spans.
  imaging_model::BufferConverter<ST>* MakeBufferConverter(
      const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) override;
  void LinearToGamma(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    base_->LinearToGamma(destination, destination_step, source, source_step);
  }
  void GammaToLinear(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    base_->GammaToLinear(destination, destination_step, source, source_step);
  }

 private:
  using Sample = typename ST::Sample;
  std::uint64_t hival_;
  std::uint64_t target_count_;
  color::ColorConverter<ST>* base_;
  Sample* table_;
  // Byte signal, at most four components: entry i at 4 × i (0 to 255), or
  // null.
  std::uint8_t* lookup_ = nullptr;
};

}  // namespace morvane::pdf::pdfcolor
