// PDF functions: sampled (type 0), exponential (2), stitching (3) and
// calculator (4) functions built from function dictionaries and streams,
// and the engine's own identity and colorant-map functions for Separation
// and DeviceN spaces. A function holds its parsed parameters in its own
// arena; it is evaluated through a FunctionEvaluator made for one signal:
// bytes (0 to 255 per value, for raster work) or doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/color_space.h"
#include "engine/store/object.h"

namespace morvane::pdf::content {

enum FunctionTypeCode : std::int32_t {
  kSampledFunction = 0,
  kExponentialFunction = 2,
  kStitchingFunction = 3,
  kCalculatorFunction = 4,
  kIdentityFunctionCode = -3787,
  kNChannelFunctionCode = -2787,
};

class Function {
 public:
  Function(MorvaneContext* context, std::int32_t type, std::size_t block_size,
           std::size_t large_threshold);
  virtual ~Function() = default;
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  MorvaneContext* context() const { return context_; }
  std::int32_t type() const { return type_; }
  std::uint64_t InputCount() const { return m_; }
  std::uint64_t OutputCount() const { return n_; }
  // Domain pairs (2m values) and Range pairs (2n values); null when absent.
  const double* domain() const { return domain_; }
  const double* range() const { return range_; }

  virtual std::uint64_t GetMemorySize() const { return sizeof(*this) + arena_.bytes_held(); }

  // m inputs to n outputs. In byte form the inputs are the bytes / 255 and
  // the outputs, clamped to [0, 1] by the evaluator, become bytes; the
  // routines that read byte-only parameters (sampled byte ranges, the
  // calculator's normalisation) are told which form runs.
  virtual void Evaluate(const double* in, double* out, bool byte_form) const = 0;

 protected:
  // Reads Domain (required) and Range (required when range_required) as
  // pairs; a Range pair with its maximum below its minimum is corrupt.
  void ReadDomainAndRange(const store::Dictionary& dictionary, bool range_required);
  double* Doubles(std::uint64_t count) { return arena_.allocate_array<double>(count); }
  mvk::transient_heap& arena() { return arena_; }

  MorvaneContext* context_;
  std::uint64_t m_ = 0;
  std::uint64_t n_ = 0;
  std::int32_t type_;
  mutable mvk::transient_heap arena_;
  double* domain_ = nullptr;
  double* range_ = nullptr;
};

using FunctionRef = std::shared_ptr<Function>;

// Builds the function of a dictionary or stream. depth counts enclosing
// stitching functions: more than nine is mvk::corrupt_data.
FunctionRef MakeFunction(MorvaneContext* context, const store::Object& object,
                         std::int32_t depth = 0);

// The identity tint transform of count colorants.
FunctionRef MakeIdentityFunction(MorvaneContext* context, std::uint64_t count);

// Output i is input map[i] (0 when map[i] is -1); at most four inputs and
// outputs.
class NChannelFunction final : public Function {
 public:
  NChannelFunction(MorvaneContext* context, std::uint64_t inputs, std::uint64_t outputs,
                   const std::int32_t* map);
  void Evaluate(const double* in, double* out, bool byte_form) const override;

 private:
  std::int32_t map_[4] = {-1, -1, -1, -1};
};

// Evaluates one function in signal ST: evaluate reads m values (bytes or
// doubles, step bytes apart) and writes n. Byte outputs are
// floor(255 × y) of y clamped to [0, 1], NaN giving 0.
template <class ST>
class FunctionEvaluator {
 public:
  using Sample = typename ST::Sample;
  // mvk::corrupt_data for a function of no known type.
  FunctionEvaluator(MorvaneContext* context, FunctionRef function);
  void evaluate(void* destination, std::ptrdiff_t destination_step, const void* source,
                std::ptrdiff_t source_step) const;
  const Function& function() const { return *function_; }

 private:
  MorvaneContext* context_;
  FunctionRef function_;
};

// A value clamped to [0, 1] as a byte: floor(255 × y), NaN to 0.
std::uint8_t FunctionOutputByte(double y);

}  // namespace morvane::pdf::content
