/*
 * Reads PDF function dictionaries into objects that map m_ input numbers to n_ output numbers, and
 * runs them on byte or double colour components. MakeFunction picks the class by FunctionType; the
 * constructors check the dictionary, so that Evaluate can index its tables without further checks.
 * Stitching functions build their parts through MakeFunction again, one level deeper.
 * FunctionEvaluator wraps a finished function: it loads the components as doubles, calls Evaluate
 * and stores the results, flooring them when the signal is bytes. A sampled function writes to its
 * own scratch tables while evaluating, so one object cannot serve two threads at once.
 */
#include "engine/colour/function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/colour/color_converter_base.h"
#include "engine/colour/stream_data.h"
#include "engine/colour/type4_function.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::content {

namespace {

// Each stitching level passes depth + 1 to its parts, so a function that lists itself ends in
// corrupt_data instead of endless recursion.
constexpr std::int32_t kDeepestFunction = 9;
// A sampled function takes at most as many inputs as a DeviceN space has
// colourants.
constexpr std::uint64_t kMostSampledInputs = 32;

// Reads count numbers of the array into out.
void ReadNumbers(const store::Array& array, std::uint64_t count, double* out) {
  // A longer array is accepted and its extra numbers are ignored; callers that need an exact
  // length compare it themselves.
  if (array.size() < count) throw mvk::corrupt_data();
  for (std::uint64_t i = 0; i < count; ++i) out[i] = array.GetNumber(i);
}

// NaN passes through unchanged, because both comparisons are false for it. Callers that turn the
// result into an index must handle it.
double ClipTo(double x, double low, double high) { return std::min(std::max(x, low), high); }

// x mapped from [a0, a1] onto [b0, b1]; equal ends leave it unchanged.
double Interpolate(double x, double a0, double a1, double b0, double b1) {
  // Avoids a division by zero. Otherwise 0.75 from [0.5, 1] onto [0, 10] gives 0 + 0.25 × 10 / 0.5
  // = 5. An x outside [a0, a1] is extrapolated, not clipped.
  if (a0 == a1) return x;
  return b0 + (x - a0) * (b1 - b0) / (a1 - a0);
}

// ---- Type 0: sampled.
class Type0Function final : public Function {
 public:
  Type0Function(MorvaneContext* context, const store::Dictionary& stream);
  void Evaluate(const double* in, double* out, bool byte_form) const override;

 private:
  // Grid points along each input, each at least 1.
  std::int32_t* sizes_ = nullptr;
  double* encode_ = nullptr;
  double* decode_ = nullptr;
  // Takes the place of decode_ when evaluating for bytes: the Range pair if both its ends lie in 0
  // to 1, else 0 and 1.
  double* byte_ranges_ = nullptr;
  // Scaled to 0 to 1, n_ values per grid point, with the first input varying fastest.
  double* samples_ = nullptr;
  // Scratch of one evaluation: one thread at a time.
  double* encoded_ = nullptr;
  // Room for 2^m_ grid points of n_ values. Evaluate is const but still writes here, since const
  // does not extend to what a pointer member points at.
  double* corners_ = nullptr;
};

// Unpacks sample j of a big-endian bit stream of the given width.
std::uint32_t UnpackSample(const std::uint8_t* data, std::uint64_t j, std::int32_t bits) {
  switch (bits) {
    case 1:
      // The first sample sits in the highest bits of a byte; the 2-bit and 4-bit cases follow the
      // same order.
      return (data[j / 8] >> (7 - j % 8)) & 1;
    case 2:
      return (data[j / 4] >> (6 - 2 * (j % 4))) & 3;
    case 4:
      return (data[j / 2] >> (j % 2 ? 0 : 4)) & 15;
    case 8:
      return data[j];
    // Two samples share three bytes: AB CD EF (hexadecimal) unpacks to ABC for even j and DEF for
    // odd j.
    case 12: {
      const std::uint8_t* p = data + (j / 2) * 3;
      return j % 2 ? (p[1] & 15) << 8 | p[2] : p[0] << 4 | p[1] >> 4;
    }
    case 16:
      return data[2 * j] << 8 | data[2 * j + 1];
    case 24:
      return data[3 * j] << 16 | data[3 * j + 1] << 8 | data[3 * j + 2];
    default: {  // 32
      const std::uint8_t* p = data + 4 * j;
      // The first byte is widened to unsigned before the shift, since 128 or more shifted by 24
      // does not fit a signed 32-bit int.
      return std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
  }
}

// Returns 1 / (2^bits − 1), so the largest sample becomes 1; for 4 bits that is 1/15. It is also
// the check on BitsPerSample: UnpackSample treats any width it does not list as 32, so this must
// run first.
double SampleScale(std::int32_t bits) {
  switch (bits) {
    case 1:
      return 1;
    case 2:
      return 0.3333333333333333;
    case 4:
      return 0.06666666666666667;
    case 8:
      return 0.00392156862745098;
    case 12:
      return 0.0002442002442002442;
    case 16:
      return 0.000015259021896696422;
    case 24:
      return 5.960464832810452e-8;
    case 32:
      return 2.3283064370807974e-10;
    default:
      throw mvk::corrupt_data();
  }
}

Type0Function::Type0Function(MorvaneContext* context, const store::Dictionary& stream)
    : Function(context, kSampledFunction, 4096, 1024) {
  // Range is required here because it alone gives the number of outputs.
  ReadDomainAndRange(stream, true);
  if (n_ < 1) throw mvk::corrupt_data();
  // Keeps the index arrays in Evaluate within bounds and the shift by m_ below 64.
  if (m_ > kMostSampledInputs) throw mvk::corrupt_data();
  const store::Array size = stream.GetArray("Size");
  const std::int32_t bits = stream.GetRequiredInteger("BitsPerSample");
  if (bits < 0) throw mvk::corrupt_data();
  const double scale = SampleScale(bits);
  if (size.size() < m_) throw mvk::corrupt_data();
  sizes_ = arena_.allocate_array<std::int32_t>(m_);
  std::uint64_t points = 1;
  for (std::uint64_t i = 0; i < m_; ++i) {
    sizes_[i] = size.GetInteger(i);
    if (sizes_[i] <= 0) throw mvk::corrupt_data();
    // Size [4 4] with 3 outputs at 8 bits gives 16 points, 48 values and 384 bits, so 48 bytes.
    points = mvk::checked_size_multiply(points, static_cast<std::uint64_t>(sizes_[i]));
  }
  const std::uint64_t values = mvk::checked_size_multiply(points, n_);
  const std::uint64_t bit_count = mvk::checked_size_multiply(values, static_cast<std::uint64_t>(bits));
  // Rounds up to whole bytes: three 4-bit values are 12 bits and need 2 bytes. Samples run on
  // without padding between rows.
  const std::uint64_t byte_count = mvk::checked_offset_add(bit_count, 7) / 8;
  // A few bytes of Flate can claim gigabytes of samples: the tables of
  // doubles must fit the engine's largest allocation before anything is
  // read or allocated.
  const std::uint64_t corner_count = mvk::checked_size_multiply(n_, std::uint64_t{1} << m_);
  // The corner table needs its own limit: a Size of all ones keeps values at n_, yet 32 inputs
  // still ask for 2^32 corners. Dividing the limit avoids an overflow in the comparison itself.
  if (values > mvk::kMaxAllocation / sizeof(double) ||
      corner_count > mvk::kMaxAllocation / sizeof(double))
    throw mvk::corrupt_data();

  mvk::transient_heap& heap = color::CurrentHeap();
  // Lives to the end of the constructor, so bytes can be read until samples_ has its own copy of
  // the numbers.
  mvk::transient_heap::mark mark(heap);
  data_io::BufferedStream* data =
      data_io::MakeBufferedDataBlockStreamInHeap(heap, pdfcolor::OpenDecodedData(stream));
  const std::uint8_t* bytes = nullptr;
  // The whole table must be available in one piece; a shorter stream is corrupt, and surplus data
  // is ignored.
  if (byte_count > 0 && data->Peek(bytes, byte_count) < byte_count) throw mvk::corrupt_data();

  decode_ = Doubles(2 * n_);
  if (auto decode = stream.GetOptionalArray("Decode"))
    ReadNumbers(*decode, 2 * n_, decode_);
  else
    std::copy(range_, range_ + 2 * n_, decode_);
  byte_ranges_ = Doubles(2 * n_);
  for (std::uint64_t j = 0; j < n_; ++j) {
    const double low = range_[2 * j], high = range_[2 * j + 1];
    const bool fits = low >= 0 && low <= 1 && high >= 0 && high <= 1;
    byte_ranges_[2 * j] = fits ? low : 0;
    byte_ranges_[2 * j + 1] = fits ? high : 1;
  }
  encode_ = Doubles(2 * m_);
  if (auto encode = stream.GetOptionalArray("Encode")) {
    ReadNumbers(*encode, 2 * m_, encode_);
  } else {
    for (std::uint64_t i = 0; i < m_; ++i) {
      encode_[2 * i] = 0;
      // The default spreads the domain over the whole grid: a Size of 5 gives the pair 0 and 4.
      encode_[2 * i + 1] = sizes_[i] - 1;
    }
  }
  samples_ = Doubles(values);
  for (std::uint64_t j = 0; j < values; ++j) samples_[j] = UnpackSample(bytes, j, bits) * scale;
  encoded_ = Doubles(m_);
  corners_ = Doubles(corner_count);
}

// Interpolates linearly between the 2^m_ grid points around the input. With Size [3 2] and encoded
// input (1.5, 0.25), lower is (1, 0), strides are (1, 3) and base is 1, so the corners are points
// 1, 2, 4 and 5. Folding with t = 0.5 and then t = 0.25 leaves one result at the start of
// corners_.
void Type0Function::Evaluate(const double* in, double* out, bool byte_form) const {
  std::uint64_t base = 0, stride = 1;
  std::uint64_t strides[kMostSampledInputs];
  std::uint64_t lower[kMostSampledInputs];
  for (std::uint64_t i = 0; i < m_; ++i) {
    double x = ClipTo(in[i], domain_[2 * i], domain_[2 * i + 1]);
    // Encode may run backwards or past the grid, so the result is limited to the grid afterwards.
    x = Interpolate(x, domain_[2 * i], domain_[2 * i + 1], encode_[2 * i], encode_[2 * i + 1]);
    // NaN falls to the first sample.
    x = x > 0 ? std::min(x, static_cast<double>(sizes_[i] - 1)) : 0;
    encoded_[i] = x;
    lower[i] = static_cast<std::uint64_t>(std::floor(x));
    strides[i] = stride;
    base += lower[i] * stride;
    stride *= static_cast<std::uint64_t>(sizes_[i]);
  }
  const std::uint64_t corner_total = std::uint64_t{1} << m_;
  for (std::uint64_t c = 0; c < corner_total; ++c) {
    std::uint64_t at = base;
    // Bit i of c selects the upper neighbour along input i. At the last grid point there is none,
    // so the lower one is used twice, which keeps the read inside samples_; t is 0 there.
    for (std::uint64_t i = 0; i < m_; ++i)
      if ((c >> i & 1) && lower[i] + 1 < static_cast<std::uint64_t>(sizes_[i])) at += strides[i];
    std::copy(samples_ + at * n_, samples_ + at * n_ + n_, corners_ + c * n_);
  }
  // Fold one dimension at a time, dimension 0 first.
  std::uint64_t blocks = corner_total;
  for (std::uint64_t i = 0; i < m_; ++i) {
    const double t = encoded_[i] - std::floor(encoded_[i]);
    blocks /= 2;
    // Neighbouring blocks differ only in the dimension being folded. Block b is written from
    // blocks 2b and 2b + 1, so working in place never overwrites a block still to be read.
    for (std::uint64_t b = 0; b < blocks; ++b) {
      const double* a = corners_ + 2 * b * n_;
      const double* u = a + n_;
      double* r = corners_ + b * n_;
      for (std::uint64_t j = 0; j < n_; ++j) r[j] = a[j] + t * (u[j] - a[j]);
    }
  }
  const double* map = byte_form ? byte_ranges_ : decode_;
  for (std::uint64_t j = 0; j < n_; ++j) {
    const double y = map[2 * j] + corners_[j] * (map[2 * j + 1] - map[2 * j]);
    // Decode may reach beyond Range, so the result is clipped in both forms.
    out[j] = ClipTo(y, range_[2 * j], range_[2 * j + 1]);
  }
}

// ---- Type 2: exponential.
class Type2Function final : public Function {
 public:
  Type2Function(MorvaneContext* context, const store::Dictionary& dictionary);
  void Evaluate(const double* in, double* out, bool byte_form) const override;

 private:
  double* c0_ = nullptr;
  // C1 − C0, worked out once so that each output takes one multiplication and one addition.
  double* difference_ = nullptr;
  double exponent_ = 1;
  std::uint64_t range_pairs_ = 0;
};

Type2Function::Type2Function(MorvaneContext* context, const store::Dictionary& dictionary)
    : Function(context, kExponentialFunction, 4096, 1024) {
  ReadDomainAndRange(dictionary, false);
  if (m_ != 1) throw mvk::corrupt_data();
  // Must be saved before n_ is replaced by the length of C0: the number of Range pairs can differ
  // from the number of outputs.
  range_pairs_ = n_;
  const std::optional<store::Array> c0 = dictionary.GetOptionalArray("C0");
  const std::optional<store::Array> c1 = dictionary.GetOptionalArray("C1");
  exponent_ = dictionary.GetRequired("N").GetNumber();
  n_ = c0 ? c0->size() : 1;
  c0_ = Doubles(n_);
  difference_ = Doubles(n_);
  if (c0)
    ReadNumbers(*c0, n_, c0_);
  else
    c0_[0] = 0;
  if (c1) {
    if (c1->size() != n_) throw mvk::corrupt_data();
    for (std::uint64_t j = 0; j < n_; ++j) difference_[j] = c1->GetNumber(j) - c0_[j];
  } else {
    // A missing C1 stands for the single value 1, so it fits only a function of one output.
    if (n_ != 1) throw mvk::corrupt_data();
    difference_[0] = 1 - c0_[0];
  }
}

void Type2Function::Evaluate(const double* in, double* out, bool) const {
  // x to the first power is x itself (NaN, zeros and infinities too): the
  // common linear blend skips the call.
  const double power = exponent_ == 1 ? in[0] : std::pow(in[0], exponent_);
  for (std::uint64_t j = 0; j < n_; ++j) {
    // With C0 [0 0], C1 [0 1], N 1 and input 0.25, the outputs are 0 and 0.25.
    double y = c0_[j] + power * difference_[j];
    // Outputs without a Range pair stay as they are.
    if (range_ && j < range_pairs_) y = ClipTo(y, range_[2 * j], range_[2 * j + 1]);
    out[j] = y;
  }
}

// ---- Type 3: stitching.
class Type3Function final : public Function {
 public:
  Type3Function(MorvaneContext* context, const store::Dictionary& dictionary, std::int32_t depth);
  void Evaluate(const double* in, double* out, bool byte_form) const override;
  // Adds the parts, which are held by reference and are not in the base class's count.
  std::uint64_t GetMemorySize() const override {
    std::uint64_t size = Function::GetMemorySize();
    for (std::uint64_t j = 0; j < k_; ++j) size += functions_[j]->GetMemorySize();
    return size;
  }

 private:
  std::uint64_t k_ = 0;
  FunctionRef* functions_ = nullptr;
  // k_ − 1 bounds are used; the array has k_ entries, so its length is never zero.
  double* bounds_ = nullptr;
  double* encode_ = nullptr;
};

Type3Function::Type3Function(MorvaneContext* context, const store::Dictionary& dictionary,
                             std::int32_t depth)
    : Function(context, kStitchingFunction, 4096, 1024) {
  ReadDomainAndRange(dictionary, false);
  if (m_ != 1) throw mvk::corrupt_data();
  const store::Array functions = dictionary.GetArray("Functions");
  const store::Array bounds = dictionary.GetArray("Bounds");
  const store::Array encode = dictionary.GetArray("Encode");
  k_ = functions.size();
  if (k_ < 1) throw mvk::corrupt_data();
  functions_ = arena_.allocate_array<FunctionRef>(k_);
  // The arena gives raw memory, so empty references are constructed before anything is assigned to
  // them.
  for (std::uint64_t j = 0; j < k_; ++j) new (functions_ + j) FunctionRef();
  // Registered before the parts are made, so that those already built are released if a later one
  // throws.
  arena_.register_destructor(functions_, k_);
  for (std::uint64_t j = 0; j < k_; ++j) {
    functions_[j] = MakeFunction(context, functions.Get(j), depth + 1);
    // Evaluate passes a single number and the caller's output buffer straight to a part, so the
    // parts must agree on both counts.
    if (functions_[j]->InputCount() != 1 ||
        functions_[j]->OutputCount() != functions_[0]->OutputCount())
      throw mvk::corrupt_data();
  }
  n_ = functions_[0]->OutputCount();
  if (bounds.size() != k_ - 1) throw mvk::corrupt_data();
  bounds_ = Doubles(k_);
  ReadNumbers(bounds, k_ - 1, bounds_);
  // Bounds may not descend or start below the domain. Equal bounds are allowed and leave a part
  // that is never selected.
  for (std::uint64_t j = 0; j + 1 < k_; ++j) {
    if ((j > 0 && bounds_[j] < bounds_[j - 1]) || (j == 0 && bounds_[0] < domain_[0]))
      throw mvk::corrupt_data();
  }
  // With a single part there are no bounds, and k_ − 2 would wrap around.
  if (k_ > 1 && bounds_[k_ - 2] > domain_[1]) throw mvk::corrupt_data();
  if (encode.size() != 2 * k_) throw mvk::corrupt_data();
  encode_ = Doubles(2 * k_);
  ReadNumbers(encode, 2 * k_, encode_);
}

void Type3Function::Evaluate(const double* in, double* out, bool byte_form) const {
  double x = ClipTo(in[0], domain_[0], domain_[1]);
  // An x equal to a bound belongs to the part after it. With Domain [0 1], Bounds [0.5] and Encode
  // [0 1 1 0], x = 0.75 selects part 1 and becomes 1 + 0.25 × (0 − 1) / 0.5 = 0.5. NaN fails every
  // comparison and ends in the last part.
  std::uint64_t j = 0;
  while (j + 1 < k_ && !(x < bounds_[j])) ++j;
  const double low = j == 0 ? domain_[0] : bounds_[j - 1];
  const double high = j + 1 == k_ ? domain_[1] : bounds_[j];
  x = Interpolate(x, low, high, encode_[2 * j], encode_[2 * j + 1]);
  // An x of 0.5 becomes byte 127 and enters the part as 127/255, about 0.498.
  if (byte_form) {
    // The sub-function is evaluated in bytes too: its input is the byte of x.
    // Its outputs are floored to bytes by the evaluator, as its own would be.
    const double sub_in = FunctionOutputByte(x) / 255.0;
    functions_[j]->Evaluate(&sub_in, out, true);
  } else {
    functions_[j]->Evaluate(&x, out, false);
  }
}

class IdentityFunction final : public Function {
 public:
  IdentityFunction(MorvaneContext* context, std::uint64_t count)
      : Function(context, kIdentityFunctionCode, 1, 1) {
    m_ = n_ = count;
  }
  void Evaluate(const double* in, double* out, bool) const override {
    std::copy(in, in + n_, out);
  }
};

}  // namespace

Function::Function(MorvaneContext* context, std::int32_t type, std::size_t block_size,
                   std::size_t large_threshold)
    : context_(context), type_(type), arena_(block_size, large_threshold) {}

// Sets m_ from Domain and n_ from Range. Without a Range n_ is 0, and exponential and stitching
// constructors then set n_ themselves.
void Function::ReadDomainAndRange(const store::Dictionary& dictionary, bool range_required) {
  const store::Array domain = dictionary.GetArray("Domain");
  if (domain.size() % 2) throw mvk::corrupt_data();
  m_ = domain.size() / 2;
  domain_ = Doubles(2 * m_);
  ReadNumbers(domain, 2 * m_, domain_);
  const std::optional<store::Array> range = dictionary.GetOptionalArray("Range");
  if (!range) {
    if (range_required) throw mvk::corrupt_data();
    n_ = 0;
    return;
  }
  if (range->size() % 2) throw mvk::corrupt_data();
  n_ = range->size() / 2;
  range_ = Doubles(2 * n_);
  ReadNumbers(*range, 2 * n_, range_);
  // Written as a negated comparison so that a NaN end is refused as well; equal ends are accepted.
  for (std::uint64_t j = 0; j < n_; ++j)
    if (!(range_[2 * j + 1] >= range_[2 * j])) throw mvk::corrupt_data();
}

FunctionRef MakeFunction(MorvaneContext* context, const store::Object& object,
                         std::int32_t depth) {
  if (depth > kDeepestFunction) throw mvk::corrupt_data();
  const store::Dictionary dictionary = object.AsDictionary();
  const std::int32_t type = dictionary.GetRequiredInteger("FunctionType");
  switch (type) {
    case kSampledFunction:
      return mvk::make_engine_shared<Type0Function>(context, dictionary);
    case kExponentialFunction:
      return mvk::make_engine_shared<Type2Function>(context, dictionary);
    case kStitchingFunction:
      return mvk::make_engine_shared<Type3Function>(context, dictionary, depth);
    case kCalculatorFunction:
      return MakeType4Function(context, dictionary);
    default:
      throw mvk::corrupt_data();
  }
}

FunctionRef MakeIdentityFunction(MorvaneContext* context, std::uint64_t count) {
  return mvk::make_engine_shared<IdentityFunction>(context, count);
}

NChannelFunction::NChannelFunction(MorvaneContext* context, std::uint64_t inputs,
                                   std::uint64_t outputs, const std::int32_t* map)
    : Function(context, kNChannelFunctionCode, 1, 1) {
  // Checked before the copy into map_, which follows without a check of its own.
  if (!map || inputs > 4 || outputs > 4) throw mvk::corrupt_data();
  m_ = inputs;
  n_ = outputs;
  std::copy(map, map + outputs, map_);
}

// map_ holds, for each output, the index of the input it copies. Map {0, −1, −1, 1} turns (0.25,
// 0.5) into (0.25, 0, 0, 0.5); a negative or too large index gives 0.
void NChannelFunction::Evaluate(const double* in, double* out, bool) const {
  for (std::uint64_t i = 0; i < n_; ++i)
    out[i] = map_[i] >= 0 && static_cast<std::uint64_t>(map_[i]) < m_ ? in[map_[i]] : 0;
}

std::uint8_t FunctionOutputByte(double y) {
  if (!(y > 0)) return 0;  // NaN too
  // The limit to 1 comes before the cast, as converting a double too large for a byte is
  // undefined. An output of 0.3 gives 76.5 and so 76.
  return static_cast<std::uint8_t>(std::floor(255.0 * std::min(y, 1.0)));
}

template <class ST>
FunctionEvaluator<ST>::FunctionEvaluator(MorvaneContext* context, FunctionRef function)
    : context_(context), function_(std::move(function)) {
  // Reads the member, because the parameter has already been moved from.
  switch (function_->type()) {
    case kSampledFunction:
    case kExponentialFunction:
    case kStitchingFunction:
    case kCalculatorFunction:
    case kIdentityFunctionCode:
    case kNChannelFunctionCode:
      break;
    default:
      throw mvk::corrupt_data();
  }
}

template <class ST>
void FunctionEvaluator<ST>::evaluate(void* destination, std::ptrdiff_t destination_step,
                                     const void* source, std::ptrdiff_t source_step) const {
  const std::uint64_t m = function_->InputCount(), n = function_->OutputCount();
  constexpr std::uint64_t kOnStack = 32;
  double in_stack[kOnStack], out_stack[kOnStack];
  double* in = in_stack;
  double* out = out_stack;
  mvk::transient_heap* heap = nullptr;
  // Set only when the heap is used; it then lasts until the function returns, after the outputs
  // are stored.
  std::optional<mvk::transient_heap::mark> mark;
  if (m > kOnStack || n > kOnStack) {
    heap = &color::CurrentHeap();
    mark.emplace(*heap);
    in = heap->allocate_array<double>(std::max<std::uint64_t>(m, 1));
    out = heap->allocate_array<double>(std::max<std::uint64_t>(n, 1));
  }
  constexpr bool kBytes = color::kIsByteSignal<ST>;
  // All inputs are loaded before any output is stored, so source and destination may be the same
  // memory.
  for (std::uint64_t i = 0; i < m; ++i) {
    const Sample v = color::LoadComponent<Sample>(source, source_step, i);
    in[i] = kBytes ? v / 255.0 : static_cast<double>(v);
  }
  function_->Evaluate(in, out, kBytes);
  for (std::uint64_t j = 0; j < n; ++j) {
    if constexpr (kBytes)
      color::StoreComponent<Sample>(destination, destination_step, j, FunctionOutputByte(out[j]));
    else
      color::StoreComponent<Sample>(destination, destination_step, j, out[j]);
  }
}

// The template bodies are in this source file, so these two signals are the ones other files can
// link against.
template class FunctionEvaluator<imaging_model::ByteSignal>;
template class FunctionEvaluator<imaging_model::DoubleSignal>;

}  // namespace morvane::pdf::content
