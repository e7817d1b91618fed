// The colour interfaces the compositor calls, declared here so that the
// raster library reaches them without linking the colour library above it:
// the abstract colour space (as far as painting reads it), the converter a
// space makes for a target space, and the buffer converter that converts a
// run of pixels between two plane walkers. engine/colour implements them
// (device, indexed and the other PDF spaces, the device converters); the
// compositor only ever holds these bases.
//
// Converters and buffer converters live on the calling thread's transient
// heap with their destructors registered there: they go with the heap's
// mark and must not be used after it is released. Colour spaces are shared
// (ColorSpaceRef).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/plane.h"

namespace morvane::imaging_model {

// The other signal of the imaging model: one double per component, 0.0 to
// 1.0 (Lab and indexed values in their own units). Constant colours,
// patterns and shadings are converted in it; rasters hold bytes.
template <class AppTraits>
struct DoubleSignalTraits {
  using Sample = double;
  static constexpr Sample kZero = 0.0;
  static constexpr Sample kOne = 1.0;
};
using DoubleSignal = DoubleSignalTraits<MorvaneAppTraits>;

// Converts the pixels x0 <= x < x1 of the current row of its source walker
// into its destination walker; the caller moves both walkers between rows.
template <class ST>
class BufferConverter {
 public:
  virtual ~BufferConverter() = default;
  virtual void ConvertSpan(std::int32_t x0, std::int32_t x1) = 0;
};

}  // namespace morvane::imaging_model

namespace morvane::color {

// Converts colours of one space into another in signal ST. Steps are the
// byte distances between two components of one colour (1 for bytes, 8 for
// adjacent doubles); walkers and views address their planes in bytes too.
template <class ST>
class ColorConverter {
 public:
  using Sample = typename ST::Sample;

  virtual ~ColorConverter() = default;

  // One colour: the source space's components read at source, the target's
  // written at destination.
  virtual void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
                       std::ptrdiff_t source_step) = 0;
  // Every pixel x0 <= x < x1, y0 <= y < y1 of the source view into the same
  // pixel of the destination view.
  virtual void ConvertRect(const imaging_model::PlaneView& destination,
                           const imaging_model::PlaneView& source,
                           const mvk::int_rectangle& rectangle) = 0;
  // Values already in the target space, each output component v to
  // v^(1/2.2) (LinearToGamma) or v^2.2 (GammaToLinear).
  virtual void LinearToGamma(void* destination, std::ptrdiff_t destination_step,
                             const void* source, std::ptrdiff_t source_step) = 0;
  virtual void LinearToGammaSpan(imaging_model::PlaneCursor& destination,
                                 const imaging_model::PlaneCursor& source, std::int32_t x0,
                                 std::int32_t x1) = 0;
  virtual void GammaToLinear(void* destination, std::ptrdiff_t destination_step,
                             const void* source, std::ptrdiff_t source_step) = 0;
  virtual void GammaToLinearSpan(imaging_model::PlaneCursor& destination,
                                 const imaging_model::PlaneCursor& source, std::int32_t x0,
                                 std::int32_t x1) = 0;
  // A buffer converter over the two walkers, on the current thread's
  // transient heap; it must not outlive this converter or the walkers.
  virtual imaging_model::BufferConverter<ST>* MakeBufferConverter(
      const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) = 0;
};

using ByteColorConverter = ColorConverter<imaging_model::ByteSignal>;
using DoubleColorConverter = ColorConverter<imaging_model::DoubleSignal>;

// The rendering intents a graphics state carries (any unrecognised name is
// RelativeColorimetric) and the object kinds converter factories are told.
// No converter of this engine changes colour by them: colour is not managed.
enum RenderingIntent : std::int32_t {
  kPerceptual = 0,
  kRelativeColorimetric = 1,
  kSaturation = 2,
  kAbsoluteColorimetric = 3,
};
enum ConvertedObjectKind : std::int32_t {
  kSoftMaskBackdrop = 0,
  kCompositedPainter = 1,  // the compositor's converted painters, images
  kConstantColor = 2,      // constant colours, pattern colours, shadings
};

// A colour space: its number of components, optional component ranges
// (two values a component; empty means each reader's defaults) and the
// converters it makes for a target space.
class ColorSpace {
 public:
  explicit ColorSpace(MorvaneContext* context) : context_(context) {}
  virtual ~ColorSpace() = default;
  ColorSpace(const ColorSpace&) = delete;
  ColorSpace& operator=(const ColorSpace&) = delete;

  MorvaneContext* context() const { return context_; }
  std::uint64_t ComponentCount() const { return component_count_; }
  const std::vector<double, mvk::allocator<double>>& Ranges() const { return ranges_; }

  // Replaces the ranges; n must be twice the component count, else
  // mvk::corrupt_data and the ranges stay.
  void SetRanges(const double* values, std::size_t n) {
    if (n != 2 * component_count_) throw mvk::corrupt_data();
    ranges_.assign(values, values + n);
  }

  virtual bool Equals(const ColorSpace& other) const = 0;
  virtual bool IsIndexed() const { return false; }
  virtual bool IsDeviceN() const { return false; }
  // Blending in the space works on colourant amounts (CMYK, and spaces
  // whose base or alternate is CMYK).
  virtual bool IsCMYK() const { return false; }
  // A converter to the target space on the current thread's transient heap,
  // never null; mvk::unimplemented for a pair that has none.
  virtual ByteColorConverter* MakeByteConverter(const ColorSpace& target, std::int32_t intent,
                                                std::int32_t object_kind, bool linear) const = 0;
  virtual DoubleColorConverter* MakeDoubleConverter(const ColorSpace& target, std::int32_t intent,
                                                    std::int32_t object_kind,
                                                    bool linear) const = 0;
  // Bytes held: the object and what it owns.
  virtual std::uint64_t GetMemorySize() const {
    return sizeof(*this) + ranges_.capacity() * sizeof(double);
  }

 protected:
  void SetComponentCount(std::uint64_t count) { component_count_ = count; }

 private:
  MorvaneContext* context_;
  std::vector<double, mvk::allocator<double>> ranges_;
  std::uint64_t component_count_ = 0;
};

// The shared handle backdrops, groups and graphics states hold.
using ColorSpaceRef = std::shared_ptr<ColorSpace>;

}  // namespace morvane::color
