// The library's ten fixed per-pixel kernels ("pipelines"), each a function
// over buffer records. Every kernel checks its arguments before it computes:
//   1. an absent buffer fails (kPipelineNullBuffer);
//   2. a buffer with neither host pointer nor device handle is a bounds
//      query: its min, extent and stride are filled in with the region the
//      kernel would touch, and the kernel returns 0 without computing;
//   3. then, in this order: the element size of every buffer (1 byte, 8 for
//      the histogram), the region read or written lies inside every buffer,
//      stride 0 of every buffer is 1, and every extent × stride and the
//      product of each buffer's extents lie below 2^31.
// A failed check reports a message naming the argument ("Input buffer
// input", "f0.stride.0", ...) to the error handler and returns a negative
// code. The work runs in tasks of 8 rows (or runs of 2,048 / 256 elements)
// on the engine's thread pool and the calling thread; results do not depend
// on the split. Any size from 1 × 1 is accepted. Element (x, y, z) of a
// buffer lies at host + ((x − min0)·stride0 + (y − min1)·stride1 +
// (z − min2)·stride2) · element size; coordinates are absolute (an
// output's min is where it starts).
#pragma once

#include <cstdint>

namespace Brightwash {

// A kernel's view of a buffer (72 bytes, the legacy buffer record).
struct PipelineBuffer {
  std::uint64_t device = 0;  // always 0 here
  std::uint8_t* host = nullptr;
  std::int32_t extent[4] = {0, 0, 0, 0};
  std::int32_t stride[4] = {0, 0, 0, 0};  // in elements
  std::int32_t min[4] = {0, 0, 0, 0};
  std::int32_t elem_size = 0;  // bytes
  bool host_dirty = false;
  bool dev_dirty = false;
};
static_assert(sizeof(PipelineBuffer) == 72);

// Buffer shapes the wrappers use.
// A plane: extent (width, height), stride (1, width).
PipelineBuffer PlaneBuffer(std::uint8_t* host, std::int32_t width, std::int32_t height);
// Interleaved RGBA: extent (4, width, height), stride (1, 4, 4·width).
PipelineBuffer InterleavedBuffer(std::uint8_t* host, std::int32_t width, std::int32_t height);
// A flat run of n elements of elem_size bytes.
PipelineBuffer RunBuffer(std::uint8_t* host, std::int32_t n, std::int32_t elem_size = 1);
// A table of 256 × 256: entry (i, j) is byte i + 256·j.
PipelineBuffer SquareTableBuffer(const std::uint8_t* host);

// Negative results of a failed check.
enum PipelineError : std::int32_t {
  kPipelineNullBuffer = -1,
  kPipelineBadElementSize = -2,
  kPipelineOutOfBounds = -3,
  kPipelineConstraintViolated = -4,
  kPipelineTooLarge = -5,
  kPipelineBadArgument = -6,  // a factor below 1, a negative radius
  kPipelineTaskFailed = -7,   // a task could not get its scratch memory
};

// Receives each failed check's message; none by default. Returns the
// previous handler.
using PipelineErrorHandler = void (*)(const char* message);
PipelineErrorHandler SetPipelineErrorHandler(PipelineErrorHandler handler);

// f0(i) = 255 − |input1(i) − input2(i)| over flat runs.
std::int32_t PipelineInvertedDifference(PipelineBuffer* input1, PipelineBuffer* input2,
                                        PipelineBuffer* f0);
// Packed mono (extent (row bytes, height)): an output pixel is set when any
// pixel of the (2r + 1)² square centred on it is set in the input; pixels
// outside the input (x at or past 8 × row bytes, y outside) count as clear.
std::int32_t PipelineMonoDilate(PipelineBuffer* input, std::int32_t radius, PipelineBuffer* f0);
// f0(x, y) = ⌊Σ input(k·x + i, k·y + j) / k²⌋ over 0 ≤ i, j < k; positions
// outside the input mirrored with the edge pixel repeated (−1 reads 0,
// width reads width − 1).
std::int32_t PipelineBoxDownscale(PipelineBuffer* input, std::int32_t k, PipelineBuffer* f0);
// 255 − ⌊√(tx² + ty²) + 0.5⌋ with tx, ty the 3 × 3 Sobel sums divided by 8
// (truncated); outside pixels read as the nearest edge pixel of the input.
std::int32_t PipelineInvertedSobel(PipelineBuffer* input, PipelineBuffer* f0);
// f0(x, y) = (YR[R] + YG[G] + YB[B]) mod 256 of an interleaved RGBA input.
std::int32_t PipelineRGBAToY(PipelineBuffer* input, PipelineBuffer* YRIntArray,
                             PipelineBuffer* YGIntArray, PipelineBuffer* YBIntArray,
                             PipelineBuffer* f0);
// f0 (256 uint64 counts) = the histogram of the input's bytes.
std::int32_t PipelineHistogram(PipelineBuffer* input, PipelineBuffer* f0);
// Interleaved RGBA: each output pixel (column x, row y) samples the input at
// row r = (a·y + b·x + c) / w, column q = (d·y + e·x + f) / w,
// w = g·y + h·x + 1, bilinearly from the four pixels around the truncated
// position (128 for pixels outside the input, and for every channel where
// the position is not finite or beyond ±2^30); the value truncated, its low
// 8 bits kept; alpha 255.
std::int32_t PipelinePerspectiveWarp(PipelineBuffer* input, PipelineBuffer* f0, double a, double b,
                                     double c, double d, double e, double f, double g, double h);
// f0 = (L + lutLdiffnCCtoDiffAdjusted(CC, lutLnUBtoLdiff(UB, L))) mod 256.
std::int32_t PipelineCleanL(PipelineBuffer* input, PipelineBuffer* uppersurface,
                            PipelineBuffer* cleaningconfidenceMap, PipelineBuffer* lutLnUBtoLdiff,
                            PipelineBuffer* lutLdiffnCCtoDiffAdjusted, PipelineBuffer* f0);
// f0(i) = lutLToNewL[input(i)].
std::int32_t PipelineLUT(PipelineBuffer* input, PipelineBuffer* lutLToNewL, PipelineBuffer* f0);
// f0(x, y) = input(⌊x / k⌋, ⌊y / k⌋); the input must cover that region.
std::int32_t PipelineNearestUpscale(PipelineBuffer* input, std::int32_t k, PipelineBuffer* f0);

}  // namespace Brightwash
