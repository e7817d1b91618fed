/*
 * Computes the pixel operations on raw buffer records, mostly split into parallel tasks. Kernels
 * share one sequence: wrap the arguments as Arg, CheckPresent, derive from the output the region
 * each input must cover, then Prepare, which either answers a bounds query or validates sizes and
 * bounds. Pixels are touched only after Prepare returns 0, and the inner loops rely on what it
 * established instead of testing again. Failures go through Report, which calls the one
 * process-wide error handler and hands back the code.
 */
#include "pods/image-cleaning/pipelines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pods/image-cleaning/parallel_tasks.h"

namespace Brightwash {
namespace pipeline_detail {

// Shared by all threads. Relaxed loads are enough in Report, since the pointer is used by itself
// and publishes no other data.
std::atomic<PipelineErrorHandler> error_handler{nullptr};

// Returns its code so that a check can report and leave in one statement. The text passed to the
// handler lives only until the handler returns, so a handler that keeps it must copy it.
std::int32_t Report(std::int32_t code, const std::string& message) {
  if (PipelineErrorHandler handler = error_handler.load(std::memory_order_relaxed))
    handler(message.c_str());
  return code;
}

// Extents, strides and their products must stay below this, so that they fit in a signed 32-bit
// value.
constexpr std::int64_t kLimit = std::int64_t{1} << 31;

// What a kernel needs of one buffer argument: its element size and the
// region (inclusive bounds a dimension) it reads or writes. An input read
// through a boundary condition is not strict: it must only hold a pixel,
// and its region is only what a bounds query reports.
struct Arg {
  // The bounds are 64-bit because kernels widen them by a radius or multiply them by a factor. The
  // defaults, lo 0 and hi −1, describe an empty region.
  PipelineBuffer* buffer = nullptr;
  const char* name = "";
  bool output = false;
  int dims = 1;
  std::int32_t elem_size = 1;
  bool strict = true;
  std::int64_t lo[4] = {0, 0, 0, 0};
  std::int64_t hi[4] = {-1, -1, -1, -1};

  std::string Label() const {
    return std::string(output ? "Output buffer " : "Input buffer ") + name;
  }
  bool RegionEmpty() const {
    for (int d = 0; d < dims; ++d)
      if (hi[d] < lo[d]) return true;
    return false;
  }
  // The region of an output: its own extent.
  void OwnRegion() {
    // An extent of 5 at min 0 gives 0 to 4, and an extent of 0 gives hi = lo − 1, which
    // RegionEmpty recognises. It reads the buffer, so CheckPresent has to come first.
    for (int d = 0; d < dims; ++d) {
      lo[d] = buffer->min[d];
      hi[d] = std::int64_t{buffer->min[d]} + buffer->extent[d] - 1;
    }
  }
};

std::int32_t CheckPresent(Arg* args, int n) {
  for (int i = 0; i < n; ++i)
    if (args[i].buffer == nullptr)
      return Report(kPipelineNullBuffer,
                    std::string("Buffer argument ") + args[i].name + " is NULL");
  return 0;
}

// A buffer with neither host nor device memory asks which region is needed and offers no pixels.
bool IsQuery(const PipelineBuffer& b) { return b.host == nullptr && b.device == 0; }

// Fills in every bounds-query buffer; true when there was one.
bool AnswerBoundsQuery(Arg* args, int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) {
    PipelineBuffer& b = *args[i].buffer;
    // One query buffer is enough to turn the whole call into a query, even when the others hold
    // pixels; those are left unchanged.
    if (!IsQuery(b)) continue;
    any = true;
    // An output keeps the min and extent its caller set, since they are the question being asked.
    // An input receives the region derived from them.
    if (!args[i].output) {
      for (int d = 0; d < args[i].dims; ++d) {
        b.min[d] = static_cast<std::int32_t>(args[i].lo[d]);
        b.extent[d] =
            static_cast<std::int32_t>(std::max<std::int64_t>(0, args[i].hi[d] - args[i].lo[d] + 1));
      }
    }
    // Strides describe a dense layout: extents 640 and 480 get strides 1 and 640. An extent of 0
    // counts as 1 here, so that later strides do not collapse to 0.
    std::int64_t stride = 1;
    for (int d = 0; d < args[i].dims; ++d) {
      b.stride[d] = static_cast<std::int32_t>(std::min(stride, kLimit - 1));
      stride *= std::max<std::int32_t>(1, b.extent[d]);
    }
  }
  return any;
}

// Goes through all buffers once per kind of check, so with several faults the kind decides first
// which one is reported, and argument order second. Returns 0 when the kernel may compute.
std::int32_t CheckBuffers(Arg* args, int n) {
  for (int i = 0; i < n; ++i) {
    const Arg& a = args[i];
    if (a.buffer->elem_size != a.elem_size)
      return Report(kPipelineBadElementSize, a.Label() + " has type " +
                                                 (a.elem_size == 8 ? "uint64" : "uint8") +
                                                 " but elem_size of the buffer passed in is " +
                                                 std::to_string(a.buffer->elem_size) +
                                                 " instead of " + std::to_string(a.elem_size));
  }
  for (int i = 0; i < n; ++i) {
    const Arg& a = args[i];
    const PipelineBuffer& b = *a.buffer;
    for (int d = 0; d < a.dims; ++d) {
      if (b.extent[d] < 0)
        return Report(kPipelineConstraintViolated, std::string("Constraint violated: ") + a.name +
                                                       ".extent." + std::to_string(d) + " >= 0");
    }
    // An empty region reads or writes nothing, so its bounds cannot be violated. The
    // negative-extent test stands before this line because a negative extent also makes an
    // output's region look empty.
    if (a.RegionEmpty()) continue;
    for (int d = 0; d < a.dims; ++d) {
      const std::int64_t min = b.min[d];
      const std::int64_t max = min + b.extent[d] - 1;
      // Kernels that clamp or mirror coordinates, or substitute a value outside the input, accept
      // a region that sticks out. One pixel in each dimension is still required: Clamp needs a
      // nonempty range and Mirror would divide by zero.
      if (!a.strict) {
        if (b.extent[d] == 0)
          return Report(kPipelineOutOfBounds,
                        a.Label() + " is read but has no pixels in dimension " + std::to_string(d));
        continue;
      }
      if (a.lo[d] < min)
        return Report(kPipelineOutOfBounds,
                      a.Label() + " is accessed at " + std::to_string(a.lo[d]) +
                          ", which is before the min (" + std::to_string(min) + ") in dimension " +
                          std::to_string(d));
      if (a.hi[d] > max)
        return Report(kPipelineOutOfBounds,
                      a.Label() + " is accessed at " + std::to_string(a.hi[d]) +
                          ", which is beyond the max (" + std::to_string(max) + ") in dimension " +
                          std::to_string(d));
    }
  }
  for (int i = 0; i < n; ++i) {
    const Arg& a = args[i];
    // The address helpers leave stride[0] out and the loops step through a row with plain
    // indexing, so elements of dimension 0 must be adjacent.
    if (a.buffer->stride[0] != 1)
      return Report(kPipelineConstraintViolated,
                    std::string("Constraint violated: ") + a.name + ".stride.0 (" +
                        std::to_string(a.buffer->stride[0]) + ") == 1");
  }
  for (int i = 0; i < n; ++i) {
    const Arg& a = args[i];
    const PipelineBuffer& b = *a.buffer;
    std::int64_t product = 1;
    for (int d = 0; d < a.dims; ++d) {
      // Strides may be negative, hence the limit on both sides. The product below is tested after
      // each factor, which keeps it under 2^62 and so inside 64 bits. As an example, 46340 × 46340
      // = 2147395600 passes, while 46341 × 46341 = 2147488281 does not.
      const std::int64_t span = std::int64_t{b.extent[d]} * b.stride[d];
      if (span >= kLimit || span <= -kLimit)
        return Report(kPipelineTooLarge,
                      std::string("Total allocation for buffer ") + a.name + " exceeds 2^31 - 1");
      product *= b.extent[d];
      if (product >= kLimit)
        return Report(kPipelineTooLarge,
                      std::string("Product of extents for buffer ") + a.name + " exceeds 2^31 - 1");
    }
  }
  return 0;
}

// After the regions are set: answers a bounds query (kQueryAnswered) or
// runs the checks (0 to compute, else the failure).
constexpr std::int32_t kQueryAnswered = 1;
// The regions of all arguments must be set before this call. kQueryAnswered has to differ from the
// failure codes, because kernels turn it into 0 and pass other nonzero values on.
std::int32_t Prepare(Arg* args, int n) {
  // An empty output reads nothing.
  for (int i = 0; i < n; ++i) {
    // Emptying dimension 0 is enough to empty a whole input region. This exempts tables and
    // non-strict inputs from the bounds checks as well, so a 0 × 0 output succeeds over a 0 × 0
    // input.
    if (!args[i].output || !args[i].RegionEmpty()) continue;
    for (int j = 0; j < n; ++j)
      if (!args[j].output) args[j].hi[0] = args[j].lo[0] - 1;
  }
  // Queries come first, because a query buffer has no meaningful strides or input extents to check
  // yet.
  if (AnswerBoundsQuery(args, n)) return kQueryAnswered;
  return CheckBuffers(args, n);
}

Arg Input(PipelineBuffer* buffer, const char* name, int dims, bool strict = true,
          std::int32_t elem_size = 1) {
  Arg a;
  a.buffer = buffer;
  a.name = name;
  a.dims = dims;
  a.strict = strict;
  a.elem_size = elem_size;
  return a;
}

Arg Output(PipelineBuffer* buffer, int dims, std::int32_t elem_size = 1) {
  // An output is always strict: it has to contain every element the kernel writes.
  Arg a = Input(buffer, "f0", dims, true, elem_size);
  a.output = true;
  return a;
}

// A table of 256 (dims 1) or 256 × 256 (dims 2), all of it read.
Arg Table(PipelineBuffer* buffer, const char* name, int dims) {
  Arg a = Input(buffer, name, dims);
  for (int d = 0; d < dims; ++d) {
    a.lo[d] = 0;
    a.hi[d] = 255;
  }
  return a;
}

// The input covers the output's region in the dimensions given.
void SameRegion(Arg& input, const Arg& output, int dims) {
  for (int d = 0; d < dims; ++d) {
    input.lo[d] = output.lo[d];
    input.hi[d] = output.hi[d];
  }
}

// Coordinates are absolute, and each buffer subtracts its own min, so the same x names matching
// elements in buffers that begin at different positions.
inline std::uint8_t* At1(const PipelineBuffer& b, std::int64_t x) {
  return b.host + (x - b.min[0]) * b.elem_size;
}
inline std::uint8_t* At2(const PipelineBuffer& b, std::int64_t x, std::int64_t y) {
  return b.host + ((x - b.min[0]) + (y - b.min[1]) * b.stride[1]) * b.elem_size;
}
inline std::uint8_t* At3(const PipelineBuffer& b, std::int64_t c, std::int64_t x, std::int64_t y) {
  return b.host + ((c - b.min[0]) + (x - b.min[1]) * b.stride[1] + (y - b.min[2]) * b.stride[2]) *
                      b.elem_size;
}

// Tasks of rows_per_task rows over an output's rows [min, min + extent).
inline std::uint32_t RowTasks(const PipelineBuffer& out, int row_dim, int rows_per_task) {
  // Rounds up, so 20 rows in tasks of 8 give 27 / 8 = 3 tasks of 8, 8 and 4 rows. Zero rows give
  // zero tasks.
  return static_cast<std::uint32_t>((std::int64_t{out.extent[row_dim]} + rows_per_task - 1) /
                                    rows_per_task);
}

// x clamped into [min, min + extent).
inline std::int64_t Clamp(std::int64_t x, std::int64_t min, std::int64_t extent) {
  // The extent must be at least 1, for std::clamp is undefined when its upper bound is below the
  // lower one.
  return std::clamp(x, min, min + extent - 1);
}

// x mirrored into [min, min + extent), the edge pixel repeated: min − 1
// reads min, min + extent reads min + extent − 1, periodically beyond.
inline std::int64_t Mirror(std::int64_t x, std::int64_t min, std::int64_t extent) {
  // With min 0 and extent 4 the period is 8: x = 5 stays 5 and folds to 7 − 5 = 2, while x = −1
  // leaves the remainder −1, is lifted to 7 and folds to 0. The lift is needed because % keeps the
  // sign of its left operand.
  const std::int64_t period = 2 * extent;
  std::int64_t m = (x - min) % period;
  if (m < 0) m += period;
  if (m >= extent) m = period - 1 - m;
  return min + m;
}

// ⌊a / b⌋ for b > 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // Plain division rounds toward zero and would put −1 / 8 at 0; here it is −((1 + 7) / 8) = −1.
  // Coordinates left of or above the origin depend on this.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

constexpr int kRowsPerTask = 8;
// A run of 100000 elements makes four tasks, the last with the remaining 1696.
constexpr std::int64_t kElementsPerTask = 32768;
// The largest box-downscale factor: the work of one output pixel is k².
constexpr std::int32_t kMaxDownscaleFactor = 4096;

}  // namespace pipeline_detail

PipelineErrorHandler SetPipelineErrorHandler(PipelineErrorHandler handler) {
  // Returns the handler that was in place, so that a caller can restore it later. A null handler
  // silences the messages; the codes are returned all the same.
  return pipeline_detail::error_handler.exchange(handler);
}

PipelineBuffer PlaneBuffer(std::uint8_t* host, std::int32_t width, std::int32_t height) {
  PipelineBuffer b;
  b.host = host;
  b.extent[0] = width;
  b.extent[1] = height;
  b.stride[0] = 1;
  // Rows are one width apart, so the plane must be packed.
  b.stride[1] = width;
  b.elem_size = 1;
  return b;
}

PipelineBuffer InterleavedBuffer(std::uint8_t* host, std::int32_t width, std::int32_t height) {
  PipelineBuffer b;
  b.host = host;
  // Dimension 0 is the channel, 1 the column and 2 the row. The four bytes of a pixel are
  // adjacent, which satisfies the rule that stride[0] is 1.
  b.extent[0] = 4;
  b.extent[1] = width;
  b.extent[2] = height;
  b.stride[0] = 1;
  b.stride[1] = 4;
  // Saturated: a width beyond 2^29 fails the size check instead of wrapping.
  b.stride[2] =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{4} * width, INT32_MAX));
  b.elem_size = 1;
  return b;
}

PipelineBuffer RunBuffer(std::uint8_t* host, std::int32_t n, std::int32_t elem_size) {
  PipelineBuffer b;
  b.host = host;
  b.extent[0] = n;
  b.stride[0] = 1;
  b.elem_size = elem_size;
  return b;
}

PipelineBuffer SquareTableBuffer(const std::uint8_t* host) {
  // Entry (i, j) lies at i + 256 × j, so the first index varies fastest. The host loses its const
  // for the record's sake, and the buffer may serve only as an input.
  return PlaneBuffer(const_cast<std::uint8_t*>(host), 256, 256);
}

std::int32_t PipelineInvertedDifference(PipelineBuffer* input1, PipelineBuffer* input2,
                                        PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input1, "input1", 1), Input(input2, "input2", 1), Output(f0, 1)};
  if (std::int32_t r = CheckPresent(args, 3)) return r;
  // Both inputs must cover the output's run; longer inputs are accepted and their tails ignored.
  args[2].OwnRegion();
  SameRegion(args[0], args[2], 1);
  SameRegion(args[1], args[2], 1);
  if (std::int32_t r = Prepare(args, 3)) return r == kQueryAnswered ? 0 : r;
  const std::int64_t min = f0->min[0];
  const std::int64_t end = min + f0->extent[0];
  // The sum is done in 64 bits because kElementsPerTask is. An empty output gives zero tasks.
  const auto tasks =
      static_cast<std::uint32_t>((f0->extent[0] + kElementsPerTask - 1) / kElementsPerTask);
  return ParallelFor(tasks, [&](std::uint32_t task) {
    const std::int64_t first = min + task * kElementsPerTask;
    const std::int64_t n = std::min(end, first + kElementsPerTask) - first;
    const std::uint8_t* a = At1(*input1, first);
    const std::uint8_t* b = At1(*input2, first);
    std::uint8_t* out = At1(*f0, first);
    for (std::int64_t i = 0; i < n; ++i) {
      // Widened to int so that the difference can go negative: 10 against 14 gives −4 and the
      // output 255 − 4 = 251.
      const int difference = a[i] - b[i];
      out[i] = static_cast<std::uint8_t>(255 - (difference < 0 ? -difference : difference));
    }
    return 0;
  });
}

std::int32_t PipelineMonoDilate(PipelineBuffer* input, std::int32_t radius, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 2, false), Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  if (radius < 0)
    return Report(kPipelineBadArgument, "radius " + std::to_string(radius) + " is negative");
  args[1].OwnRegion();
  // Dimension 0 counts bytes of eight pixels, so the reach is worked out in bits and floored back
  // to bytes. Output bytes 0 to 9 with radius 3 span bits −3 to 82, which lie in input bytes −1 to
  // 10. As the input is not strict, this region matters only to a bounds query.
  args[0].lo[0] = FloorDiv(8 * args[1].lo[0] - radius, 8);
  args[0].hi[0] = FloorDiv(8 * args[1].hi[0] + 7 + radius, 8);
  args[0].lo[1] = args[1].lo[1] - radius;
  args[0].hi[1] = args[1].hi[1] + radius;
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  if (args[1].RegionEmpty()) return 0;
  const std::int64_t in_bytes = input->extent[0];
  const std::int64_t in_first_bit = 8 * std::int64_t{input->min[0]};
  const std::int64_t in_bits = 8 * in_bytes;
  const std::int64_t in_top = input->min[1];
  const std::int64_t in_bottom = in_top + input->extent[1] - 1;
  const std::int64_t r = radius;
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    // The scratch rows belong to one task, so tasks running at once never share them.
    std::vector<std::uint8_t> rows_or(static_cast<std::size_t>(in_bytes));
    std::vector<std::uint32_t> prefix(static_cast<std::size_t>(in_bits) + 1);
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    for (std::int64_t y = y0; y < y1; ++y) {
      // The rows of the window, ORed; then each output bit looks for a set
      // bit within r columns through the running count of set bits.
      std::fill(rows_or.begin(), rows_or.end(), 0);
      // The window is clipped to the input's rows, which makes everything outside count as clear.
      // If no row is left, rows_or stays zero and so does the output row.
      const std::int64_t first_row = std::max(y - r, in_top);
      const std::int64_t last_row = std::min(y + r, in_bottom);
      for (std::int64_t row = first_row; row <= last_row; ++row) {
        const std::uint8_t* p = At2(*input, input->min[0], row);
        for (std::int64_t i = 0; i < in_bytes; ++i) rows_or[i] |= p[i];
      }
      // prefix[n] is the number of set bits among the first n, with the leftmost pixel in the
      // highest bit of a byte. prefix[0] keeps the 0 it was created with.
      for (std::int64_t bit = 0; bit < in_bits; ++bit)
        prefix[bit + 1] = prefix[bit] + ((rows_or[bit >> 3] >> (7 - (bit & 7))) & 1);
      std::uint8_t* out = At2(*f0, f0->min[0], y);
      for (std::int64_t xb = 0; xb < f0->extent[0]; ++xb) {
        std::uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
          // The output bit's position relative to the first input bit, so that the two buffers may
          // begin at different bytes.
          const std::int64_t x = 8 * (f0->min[0] + xb) + k - in_first_bit;
          const std::int64_t lo = std::max<std::int64_t>(x - r, 0);
          const std::int64_t hi = std::min<std::int64_t>(x + r, in_bits - 1);
          // The window lo to hi holds a set bit exactly when the two counts differ, whatever the
          // radius. A row byte of 0x10 has bit 3 set; with radius 1, bits 2, 3 and 4 find it and
          // the output is 0x38. lo > hi means that the window misses the input altogether.
          if (lo <= hi && prefix[hi + 1] != prefix[lo])
            byte |= static_cast<std::uint8_t>(0x80u >> k);
        }
        out[xb] = byte;
      }
    }
    return 0;
  });
}

std::int32_t PipelineBoxDownscale(PipelineBuffer* input, std::int32_t k, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 2, false), Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  // The upper limit also keeps a block row's sum within 32 bits: 4096 × 255 = 1044480.
  if (k < 1 || k > kMaxDownscaleFactor)
    return Report(kPipelineBadArgument, "factor " + std::to_string(k) + " is outside 1 to 4096");
  args[1].OwnRegion();
  for (int d = 0; d < 2; ++d) {
    // Output pixel x covers input columns k × x to k × x + k − 1, so outputs 0 to 9 with k = 3
    // need inputs 0 to 29. What lies past the input's edge is mirrored.
    args[0].lo[d] = k * args[1].lo[d];
    args[0].hi[d] = k * (args[1].hi[d] + 1) - 1;
  }
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  if (args[1].RegionEmpty()) return 0;
  const std::int64_t width = f0->extent[0];
  // Mirroring gives edge blocks their full k² samples, so one divisor serves every block.
  const std::uint64_t area = std::uint64_t(k) * std::uint64_t(k);
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    // Input columns of each output column's block, mirrored into the input.
    std::vector<std::int64_t> columns(static_cast<std::size_t>(width * k));
    // The mirrored columns are the same for every row, so they are worked out once per task and
    // stored in the order in which the summing loop consumes them.
    for (std::int64_t x = 0; x < width; ++x)
      for (std::int64_t i = 0; i < k; ++i)
        columns[x * k + i] =
            Mirror(k * (f0->min[0] + x) + i, input->min[0], input->extent[0]) - input->min[0];
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width));
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    for (std::int64_t y = y0; y < y1; ++y) {
      std::fill(sums.begin(), sums.end(), 0);
      // Adds one input row to all blocks at a time, which reads the input along its rows. The
      // column pointer restarts with each row and then runs straight through the table.
      for (std::int64_t j = 0; j < k; ++j) {
        const std::uint8_t* row =
            At2(*input, input->min[0], Mirror(k * y + j, input->min[1], input->extent[1]));
        const std::int64_t* column = columns.data();
        for (std::int64_t x = 0; x < width; ++x) {
          std::uint32_t agr_x = 0;  // one row of one block
          for (std::int64_t i = 0; i < k; ++i) agr_x += row[*column++];
          sums[x] += agr_x;
        }
      }
      std::uint8_t* out = At2(*f0, f0->min[0], y);
      // The mean is truncated, not rounded: with k = 2, samples 10, 11, 11 and 11 sum to 43 and
      // give 10.
      for (std::int64_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(sums[x] / area);
    }
    return 0;
  });
}

namespace pipeline_detail {

// ⌊√n + 0.5⌋ for the squared magnitudes of two Sobel sums divided by 8.
const std::uint8_t* SobelMagnitudes() {
  // Built once, on first use; C++ makes other threads wait until the initialisation is done. A
  // Sobel sum is at most 4 × 255 = 1020 in size, so a divided one is at most 127 and the largest
  // index is 2 × 127² = 32258, inside the 32768 entries. The roots stay below 182 and fit in a
  // byte.
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(2 * 128 * 128);
    for (std::size_t n = 0; n < t.size(); ++n)
      t[n] = static_cast<std::uint8_t>(std::floor(std::sqrt(static_cast<double>(n)) + 0.5));
    return t;
  }();
  return table.data();
}

// 255 − the magnitude of the Sobel sums of a 3 × 3 neighbourhood.
inline std::uint8_t InvertedSobel(const std::uint8_t* magnitudes, int top_left, int top,
                                  int top_right, int left, int right, int bottom_left, int bottom,
                                  int bottom_right) {
  // The sums are divided by 8 toward zero, so gradients of −7 to 7 count as flat and give 255. A
  // vertical edge from 0 to 200 has sx = 800 and sy = 0, hence tx = 100, magnitude 100 and the
  // result 155.
  const int sx = (top_right + 2 * right + bottom_right) - (top_left + 2 * left + bottom_left);
  const int sy = (bottom_left + 2 * bottom + bottom_right) - (top_left + 2 * top + top_right);
  const int tx = sx / 8;
  const int ty = sy / 8;
  return static_cast<std::uint8_t>(255 - magnitudes[tx * tx + ty * ty]);
}

}  // namespace pipeline_detail

std::int32_t PipelineInvertedSobel(PipelineBuffer* input, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 2, false), Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  args[1].OwnRegion();
  for (int d = 0; d < 2; ++d) {
    // One more pixel on each side for the 3 × 3 window. At the input's border the nearest edge
    // pixel stands in for the missing one.
    args[0].lo[d] = args[1].lo[d] - 1;
    args[0].hi[d] = args[1].hi[d] + 1;
  }
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  if (args[1].RegionEmpty()) return 0;
  // Fetched before the tasks start, so the table is built on the calling thread and the loops use
  // a plain pointer.
  const std::uint8_t* magnitudes = SobelMagnitudes();
  const std::int64_t in_left = input->min[0];
  const std::int64_t in_width = input->extent[0];
  const std::int64_t in_right = in_left + in_width - 1;
  const std::int64_t out_left = f0->min[0];
  const std::int64_t out_right = out_left + f0->extent[0] - 1;
  // Output columns whose three input columns all lie inside the input.
  const std::int64_t inner_first = std::max(out_left, in_left + 1);
  const std::int64_t inner_last = std::min(out_right, in_right - 1);
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    for (std::int64_t y = y0; y < y1; ++y) {
      // Clamping the row repeats the edge row, so at the top of the input up and mid are the same
      // row.
      const std::uint8_t* up = At2(*input, in_left, Clamp(y - 1, input->min[1], input->extent[1]));
      const std::uint8_t* mid = At2(*input, in_left, Clamp(y, input->min[1], input->extent[1]));
      const std::uint8_t* down =
          At2(*input, in_left, Clamp(y + 1, input->min[1], input->extent[1]));
      std::uint8_t* out = At2(*f0, out_left, y);
      // Handles columns whose neighbours may fall outside the input by clamping each of the three
      // separately. It also copes with an input that is one pixel wide.
      auto edge_pixel = [&](std::int64_t x) {
        const std::int64_t l = Clamp(x - 1, in_left, in_width) - in_left;
        const std::int64_t c = Clamp(x, in_left, in_width) - in_left;
        const std::int64_t r = Clamp(x + 1, in_left, in_width) - in_left;
        out[x - out_left] = InvertedSobel(magnitudes, up[l], up[c], up[r], mid[l], mid[r], down[l],
                                          down[c], down[r]);
      };
      // A single x passes through three loops, so each column is written once: clamped columns on
      // the left, interior ones without clamping, then clamped ones on the right. For an input
      // narrower than three pixels the middle loop has nothing to do.
      std::int64_t x = out_left;
      for (; x <= out_right && x < inner_first; ++x) edge_pixel(x);
      for (; x <= inner_last; ++x) {
        const std::int64_t c = x - in_left;
        out[x - out_left] = InvertedSobel(magnitudes, up[c - 1], up[c], up[c + 1], mid[c - 1],
                                          mid[c + 1], down[c - 1], down[c], down[c + 1]);
      }
      for (; x <= out_right; ++x) edge_pixel(x);
    }
    return 0;
  });
}

std::int32_t PipelineRGBAToY(PipelineBuffer* input, PipelineBuffer* YRIntArray,
                             PipelineBuffer* YGIntArray, PipelineBuffer* YBIntArray,
                             PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 3), Table(YRIntArray, "YRIntArray", 1),
                Table(YGIntArray, "YGIntArray", 1), Table(YBIntArray, "YBIntArray", 1),
                Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 5)) return r;
  args[4].OwnRegion();
  // Channels 0 to 2 are read; alpha is neither read nor required to be present. The input is
  // strict, so an output wider or taller than the image is refused.
  args[0].lo[0] = 0;
  args[0].hi[0] = 2;
  for (int d = 0; d < 2; ++d) {
    args[0].lo[d + 1] = args[4].lo[d];
    args[0].hi[d + 1] = args[4].hi[d];
  }
  if (args[4].RegionEmpty()) args[0].hi[0] = -1;
  if (std::int32_t r = Prepare(args, 5)) return r == kQueryAnswered ? 0 : r;
  if (args[4].RegionEmpty()) return 0;
  const std::uint8_t* yr = At1(*YRIntArray, 0);
  const std::uint8_t* yg = At1(*YGIntArray, 0);
  const std::uint8_t* yb = At1(*YBIntArray, 0);
  // The distance between pixels comes from the record, so a layout with a step other than 4 works
  // as well.
  const std::int64_t pixel_step = input->stride[1];
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::uint8_t* p = At3(*input, 0, f0->min[0], y);
      std::uint8_t* out = At2(*f0, f0->min[0], y);
      // The three table entries are added as int and then cut to a byte. The tables must therefore
      // be built so that the entries for a pixel sum to at most 255, or the luma wraps.
      for (std::int64_t x = 0; x < f0->extent[0]; ++x, p += pixel_step)
        out[x] = static_cast<std::uint8_t>(yr[p[0]] + yg[p[1]] + yb[p[2]]);
    }
    return 0;
  });
}

std::int32_t PipelineHistogram(PipelineBuffer* input, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 1), Output(f0, 1, 8)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  // Here the input's own extent decides what is read, while the output must offer entries 0 to
  // 255. The output region is thus never empty, and an empty input still gets its counters written
  // as 0.
  args[0].OwnRegion();
  args[1].lo[0] = 0;
  args[1].hi[0] = 255;
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  // Four partial histograms break the chain of dependent increments.
  std::vector<std::uint64_t> partial(4 * 256);
  const std::uint8_t* p = At1(*input, input->min[0]);
  const std::int64_t n = input->extent[0];
  std::int64_t i = 0;
  // Consecutive bytes go to different partial tables. For 0, 9, 9, 255, 9 the value 9 is counted
  // in the second and third tables, and by the tail loop in the first, which adds up to 3.
  for (; i + 4 <= n; i += 4) {
    ++partial[p[i]];
    ++partial[256 + p[i + 1]];
    ++partial[512 + p[i + 2]];
    ++partial[768 + p[i + 3]];
  }
  for (; i < n; ++i) ++partial[p[i]];
  // The output may extend beyond 0 to 255; entries for values no byte can have are set to 0.
  for (std::int64_t v = f0->min[0]; v < f0->min[0] + std::int64_t{f0->extent[0]}; ++v) {
    std::uint64_t count = 0;
    if (v >= 0 && v < 256)
      count = partial[v] + partial[256 + v] + partial[512 + v] + partial[768 + v];
    // The host is a byte pointer, so the count is copied bytewise and needs no 8-byte alignment.
    std::memcpy(At1(*f0, v), &count, sizeof count);
  }
  return 0;
}

std::int32_t PipelinePerspectiveWarp(PipelineBuffer* input, PipelineBuffer* f0, double a, double b,
                                     double c, double d, double e, double f, double g, double h) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 3, false), Output(f0, 3)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  args[1].OwnRegion();
  // The loops below treat channel 3 as alpha and the rest as colours, so other channel numbers are
  // refused.
  if (!args[1].RegionEmpty() && (args[1].lo[0] < 0 || args[1].hi[0] > 3))
    return Report(kPipelineOutOfBounds, "Output buffer f0 has channels outside 0 to 3");
  // Every channel of the output but alpha is read from the input.
  args[0].lo[0] = args[1].lo[0];
  // Alpha is always written as 255 and never read. An output made of alpha alone gets the range 3
  // to 2, which is empty.
  args[0].hi[0] = std::min<std::int64_t>(args[1].hi[0], 2);
  for (int dim = 1; dim < 3; ++dim) {
    args[0].lo[dim] = args[1].lo[dim];
    args[0].hi[dim] = args[1].hi[dim];
  }
  args[0].strict = false;
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  if (args[1].RegionEmpty()) return 0;
  // The input is not strict, so CheckBuffers did not compare its channels. Positions outside the
  // image have a substitute value, but a missing channel has none and must fail here.
  if (args[0].hi[0] >= args[0].lo[0] &&
      (args[0].lo[0] < input->min[0] ||
       args[0].hi[0] > input->min[0] + std::int64_t{input->extent[0]} - 1))
    return Report(kPipelineOutOfBounds, "Input buffer input lacks a channel the output reads");
  const std::int64_t in_left = input->min[1];
  const std::int64_t in_top = input->min[2];
  const std::int64_t in_width = input->extent[1];
  const std::int64_t in_height = input->extent[2];
  const std::int64_t c_first = args[1].lo[0];
  const std::int64_t c_last = args[1].hi[0];
  constexpr double kFar = 1073741824.0;  // 2^30
  return ParallelFor(RowTasks(*f0, 2, kRowsPerTask), [&](std::uint32_t task) {
    const std::int64_t y0 = f0->min[2] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[2] + std::int64_t{f0->extent[2]});
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = f0->min[1]; x < f0->min[1] + std::int64_t{f0->extent[1]}; ++x) {
        const double yy = static_cast<double>(y);
        const double xx = static_cast<double>(x);
        // r is the source row and q the source column. y comes first in each formula, so the
        // identity has a = 1 and e = 1 with the other six at 0. The division by w gives the
        // perspective.
        const double w = g * yy + h * xx + 1;
        const double r = (a * yy + b * xx + c) / w;
        const double q = (d * yy + e * xx + f) / w;
        std::uint8_t* out = At3(*f0, c_first, x, y);
        // NaN fails both comparisons.
        if (!(r >= -kFar && r <= kFar && q >= -kFar && q <= kFar)) {
          for (std::int64_t ch = c_first; ch <= c_last; ++ch)
            out[ch - c_first] = ch == 3 ? 255 : 128;
          continue;
        }
        const std::int64_t r0 = static_cast<std::int64_t>(r);  // toward zero
        const std::int64_t q0 = static_cast<std::int64_t>(q);
        // Weights of the two rows and two columns around the position. For r = 2.25 the row 2
        // weighs 0.75 and the row 3 weighs 0.25, so samples of 100 and 200 blend to 125.
        const double top = static_cast<double>(r0 + 1) - r;
        const double bottom = r - static_cast<double>(r0);
        const double left = static_cast<double>(q0 + 1) - q;
        const double right = q - static_cast<double>(q0);
        // Each neighbour is tested by itself, so a position on the border blends real pixels with
        // the grey 128 used outside the image.
        const bool row0 = r0 >= in_top && r0 < in_top + in_height;
        const bool row1 = r0 + 1 >= in_top && r0 + 1 < in_top + in_height;
        const bool col0 = q0 >= in_left && q0 < in_left + in_width;
        const bool col1 = q0 + 1 >= in_left && q0 + 1 < in_left + in_width;
        for (std::int64_t ch = c_first; ch <= c_last; ++ch) {
          if (ch == 3) {
            out[ch - c_first] = 255;
            continue;
          }
          auto sample = [&](bool inside, std::int64_t row, std::int64_t column) -> double {
            // The address is formed only for a position inside the image; elsewhere At3 would
            // point out of the buffer.
            return inside ? *At3(*input, ch, column, row) : 128.0;
          };
          const double s00 = sample(row0 && col0, r0, q0);
          const double s01 = sample(row0 && col1, r0, q0 + 1);
          const double s10 = sample(row1 && col0, r0 + 1, q0);
          const double s11 = sample(row1 && col1, r0 + 1, q0 + 1);
          // std::fma rounds once, where a product and a sum would round twice. As the result is
          // truncated afterwards, a difference in the last bit can shift a pixel by one level, so
          // the form and order of these operations affect the output.
          const double left_column = std::fma(bottom, s10, top * s00);
          const double right_column = std::fma(bottom, s11, top * s01);
          const double value = std::fma(right, right_column, left * left_column);
          out[ch - c_first] = static_cast<std::uint8_t>(static_cast<std::int32_t>(value) & 0xFF);
        }
      }
    }
    return 0;
  });
}

std::int32_t PipelineCleanL(PipelineBuffer* input, PipelineBuffer* uppersurface,
                            PipelineBuffer* cleaningconfidenceMap, PipelineBuffer* lutLnUBtoLdiff,
                            PipelineBuffer* lutLdiffnCCtoDiffAdjusted, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 2),
                Input(uppersurface, "uppersurface", 2),
                Input(cleaningconfidenceMap, "cleaningconfidenceMap", 2),
                Table(lutLnUBtoLdiff, "lutLnUBtoLdiff", 2),
                Table(lutLdiffnCCtoDiffAdjusted, "lutLdiffnCCtoDiffAdjusted", 2),
                Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 6)) return r;
  args[5].OwnRegion();
  // The L plane, upper surface and confidence map must each cover the output; the two tables are
  // needed in full whatever its size.
  for (int i = 0; i < 3; ++i) SameRegion(args[i], args[5], 2);
  if (std::int32_t r = Prepare(args, 6)) return r == kQueryAnswered ? 0 : r;
  if (args[5].RegionEmpty()) return 0;
  const PipelineBuffer& to_ldiff = *lutLnUBtoLdiff;
  const PipelineBuffer& to_adjusted = *lutLdiffnCCtoDiffAdjusted;
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    const std::int64_t x0 = f0->min[0];
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::uint8_t* l = At2(*input, x0, y);
      const std::uint8_t* ub = At2(*uppersurface, x0, y);
      const std::uint8_t* cc = At2(*cleaningconfidenceMap, x0, y);
      std::uint8_t* out = At2(*f0, x0, y);
      for (std::int64_t x = 0; x < f0->extent[0]; ++x) {
        // Two chained lookups: upper surface and L give a difference, then confidence and that
        // difference give the adjustment. The pixel-plane value is the fast index, so with a
        // packed table ub = 200 and l = 150 read byte 200 + 256 × 150 = 38600.
        const std::uint8_t ldiff = *At2(to_ldiff, ub[x], l[x]);
        const std::uint8_t adjusted = *At2(to_adjusted, cc[x], ldiff);
        // The sum wraps modulo 256, which lets an adjustment byte lower L: 100 + 250 = 350 is
        // stored as 94, the same as subtracting 6.
        out[x] = static_cast<std::uint8_t>(l[x] + adjusted);
      }
    }
    return 0;
  });
}

std::int32_t PipelineLUT(PipelineBuffer* input, PipelineBuffer* lutLToNewL, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 1), Table(lutLToNewL, "lutLToNewL", 1), Output(f0, 1)};
  if (std::int32_t r = CheckPresent(args, 3)) return r;
  args[2].OwnRegion();
  SameRegion(args[0], args[2], 1);
  if (std::int32_t r = Prepare(args, 3)) return r == kQueryAnswered ? 0 : r;
  // The checks guarantee entries 0 to 255, so any input byte is a valid index.
  const std::uint8_t* table = At1(*lutLToNewL, 0);
  const std::int64_t min = f0->min[0];
  const std::int64_t end = min + f0->extent[0];
  const auto tasks =
      static_cast<std::uint32_t>((f0->extent[0] + kElementsPerTask - 1) / kElementsPerTask);
  return ParallelFor(tasks, [&](std::uint32_t task) {
    const std::int64_t first = min + task * kElementsPerTask;
    const std::int64_t n = std::min(end, first + kElementsPerTask) - first;
    const std::uint8_t* in = At1(*input, first);
    std::uint8_t* out = At1(*f0, first);
    for (std::int64_t i = 0; i < n; ++i) out[i] = table[in[i]];
    return 0;
  });
}

std::int32_t PipelineNearestUpscale(PipelineBuffer* input, std::int32_t k, PipelineBuffer* f0) {
  using namespace pipeline_detail;
  Arg args[] = {Input(input, "input", 2), Output(f0, 2)};
  if (std::int32_t r = CheckPresent(args, 2)) return r;
  if (k < 1) return Report(kPipelineBadArgument, "factor " + std::to_string(k) + " is below 1");
  args[1].OwnRegion();
  for (int d = 0; d < 2; ++d) {
    // Output columns 0 to 9 with k = 3 need input columns 0 to 3. The input is strict, so an
    // output that reaches past k times the input fails instead of repeating the edge.
    args[0].lo[d] = FloorDiv(args[1].lo[d], k);
    args[0].hi[d] = FloorDiv(args[1].hi[d], k);
  }
  // Flooring alone can leave an empty output with a nonempty input region: at min 4 with k = 3 the
  // bounds 4 to 3 both become 1.
  if (args[1].RegionEmpty()) args[0].hi[0] = args[0].lo[0] - 1;
  if (std::int32_t r = Prepare(args, 2)) return r == kQueryAnswered ? 0 : r;
  if (args[1].RegionEmpty()) return 0;
  return ParallelFor(RowTasks(*f0, 1, kRowsPerTask), [&](std::uint32_t task) {
    const std::int64_t y0 = f0->min[1] + std::int64_t{task} * kRowsPerTask;
    const std::int64_t y1 =
        std::min<std::int64_t>(y0 + kRowsPerTask, f0->min[1] + std::int64_t{f0->extent[1]});
    const std::int64_t x0 = f0->min[0];
    const std::int64_t width = f0->extent[0];
    for (std::int64_t y = y0; y < y1; ++y) {
      // The k output rows of a block all read the same input row.
      const std::uint8_t* in = At2(*input, input->min[0], FloorDiv(y, k));
      std::uint8_t* out = At2(*f0, x0, y);
      std::int64_t x = 0;
      while (x < width) {
        // A run of k output pixels (fewer at the ends) shares one input pixel.
        const std::int64_t source = FloorDiv(x0 + x, k);
        // An output that starts at 4 with k = 3 and width 7 gets runs of 2, 3 and 2 pixels: the
        // first ends at 2 × 3 − 4 = 2, the last is cut at the width. The end always lies beyond x,
        // so the loop advances.
        const std::int64_t run_end = std::min(width, (source + 1) * k - x0);
        std::memset(out + x, in[source - input->min[0]], static_cast<std::size_t>(run_end - x));
        x = run_end;
      }
    }
    return 0;
  });
}

}  // namespace Brightwash
