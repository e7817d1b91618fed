/*
 * Exercises the ten kernels in two groups. The fixture tests wrap small byte vectors in buffer
 * records, call a kernel and compare its return code, error message or output with values worked
 * out by hand. One of them also makes calls from inside the thread pool that the kernels
 * themselves use. The oracle tests use plain TEST, without message capture: each computes results
 * here, gathers one command string for an outside script, runs it once, then compares the files by
 * index. Buffer records only point at the vectors, so a vector must outlive every call that uses
 * its record.
 */
#include "pods/image-cleaning/pipelines.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/base/thread_pool.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/pipeline_tables.h"

namespace Brightwash {
namespace {

// Captures the messages of failed checks.
std::mutex messages_lock;
// Lives at namespace scope because the handler is a plain function pointer and cannot carry a
// reference to the fixture.
std::vector<std::string> messages;
// Takes the lock because the handler is process-wide and kernels may be called from several
// threads, while push_back on a shared vector needs exclusive access.
void Capture(const char* message) {
  std::lock_guard<std::mutex> guard(messages_lock);
  messages.push_back(message);
}

class Pipelines : public ::testing::Test {
 protected:
  // Messages are cleared before each test so that LastMessage cannot return text left by an
  // earlier one. The handler found here is kept and put back in TearDown, so tests outside the
  // fixture do not inherit Capture.
  void SetUp() override {
    messages.clear();
    previous_ = SetPipelineErrorHandler(Capture);
  }
  void TearDown() override { SetPipelineErrorHandler(previous_); }
  // Returns an empty string when nothing was reported, since back() on an empty vector is
  // undefined; a missing message then shows up as a failed comparison.
  std::string LastMessage() { return messages.empty() ? std::string() : messages.back(); }

 private:
  PipelineErrorHandler previous_ = nullptr;
};

using Bytes = std::vector<std::uint8_t>;

// Takes its input by value because PlaneBuffer wants a non-const pointer; callers can then pass
// temporaries or const vectors. The return code is checked with EXPECT, as ASSERT cannot be used
// in a function that returns a value.
Bytes Sobel(std::int32_t width, std::int32_t height, Bytes in) {
  Bytes out(in.size());
  PipelineBuffer input = PlaneBuffer(in.data(), width, height);
  PipelineBuffer f0 = PlaneBuffer(out.data(), width, height);
  EXPECT_EQ(PipelineInvertedSobel(&input, &f0), 0);
  return out;
}

// Checks run in a fixed order and the first failure decides the code, so a case aimed at a late
// check must pass the earlier ones. Copies of in and out are altered for this, leaving the
// originals valid for the next case.
TEST_F(Pipelines, EntryChecksFailWithTheirArgumentsNames) {
  Bytes a(64), b(64);
  PipelineBuffer in = PlaneBuffer(a.data(), 8, 8);
  PipelineBuffer out = PlaneBuffer(b.data(), 8, 8);
  PipelineBuffer small = PlaneBuffer(a.data(), 7, 8);
  EXPECT_EQ(PipelineInvertedSobel(nullptr, &out), kPipelineNullBuffer);
  EXPECT_EQ(LastMessage(), "Buffer argument input is NULL");
  EXPECT_EQ(PipelineInvertedDifference(&in, nullptr, &out), kPipelineNullBuffer);
  EXPECT_EQ(LastMessage(), "Buffer argument input2 is NULL");

  PipelineBuffer wide = in;
  wide.elem_size = 2;
  EXPECT_EQ(PipelineInvertedSobel(&wide, &out), kPipelineBadElementSize);
  EXPECT_NE(LastMessage().find("Input buffer input has type uint8"), std::string::npos);
  EXPECT_EQ(PipelineInvertedSobel(&in, &wide), kPipelineBadElementSize);
  EXPECT_NE(LastMessage().find("Output buffer f0"), std::string::npos);
  // The counts stay uninitialised here because the call must fail before it touches them: the
  // record claims 1-byte elements where the histogram needs 8.
  std::uint64_t counts[256];
  PipelineBuffer histogram = RunBuffer(reinterpret_cast<std::uint8_t*>(counts), 256, 1);
  PipelineBuffer run = RunBuffer(a.data(), 64);
  EXPECT_EQ(PipelineHistogram(&run, &histogram), kPipelineBadElementSize);
  EXPECT_NE(LastMessage().find("uint64"), std::string::npos);

  // The region read lies outside an input.
  EXPECT_EQ(PipelineNearestUpscale(&small, 1, &out), kPipelineOutOfBounds);
  EXPECT_NE(LastMessage().find("Input buffer input is accessed at 7"), std::string::npos);
  PipelineBuffer run63 = RunBuffer(a.data(), 63);
  PipelineBuffer run64 = RunBuffer(b.data(), 64);
  // The output asks for elements 0 to 63 while run63 ends at 62. Only the code is compared, not
  // which buffer is named.
  EXPECT_EQ(PipelineLUT(&run63, &run64, &run64), kPipelineOutOfBounds);

  // Stride 0 must be 1 (0 is not 1 either).
  for (std::int32_t stride : {0, 2}) {
    PipelineBuffer strided = in;
    strided.stride[0] = stride;
    EXPECT_EQ(PipelineInvertedSobel(&strided, &out), kPipelineConstraintViolated);
    EXPECT_NE(LastMessage().find("input.stride.0"), std::string::npos);
    PipelineBuffer run1 = RunBuffer(a.data(), 64);
    run1.stride[0] = stride;
    EXPECT_EQ(PipelineInvertedDifference(&run1, &run64, &run64), kPipelineConstraintViolated);
    EXPECT_NE(LastMessage().find("input1.stride.0"), std::string::npos);
    PipelineBuffer f0 = out;
    f0.stride[0] = stride;
    EXPECT_EQ(PipelineInvertedSobel(&in, &f0), kPipelineConstraintViolated);
    EXPECT_NE(LastMessage().find("f0.stride.0"), std::string::npos);
  }

  // Extent × stride, and extents' products, from 2^31 on.
  PipelineBuffer tall = in;
  // 8 × 2^28 is exactly 2^31, the first value refused, while the product of the extents is still
  // 64. This isolates the extent × stride rule.
  tall.stride[1] = 1 << 28;
  tall.extent[1] = 8;
  EXPECT_EQ(PipelineInvertedSobel(&tall, &out), kPipelineTooLarge);
  // 65,536 × 32,768 is exactly 2^31. Setting stride 1 to 1 keeps each extent × stride small, so
  // only the product of extents can fail. The 8 × 8 input passes the earlier bounds check because
  // Sobel reads outside pixels from the nearest edge. The record describes far more memory than b
  // owns, so the kernel must fail before writing.
  PipelineBuffer huge_out = PlaneBuffer(b.data(), 65536, 32768);
  huge_out.stride[1] = 1;
  EXPECT_EQ(PipelineInvertedSobel(&in, &huge_out), kPipelineTooLarge);
  EXPECT_NE(LastMessage().find("f0"), std::string::npos);

  // Arguments that are not buffers.
  EXPECT_EQ(PipelineBoxDownscale(&in, 0, &out), kPipelineBadArgument);
  EXPECT_EQ(PipelineNearestUpscale(&in, -2, &out), kPipelineBadArgument);
  EXPECT_EQ(PipelineMonoDilate(&in, -1, &out), kPipelineBadArgument);
}

// Sobel needs one pixel more on each side of its output. Columns 10 to 15 become 9 to 16, an
// extent of 8, and rows 20 to 23 become 19 to 24, an extent of 6; the row stride reported is that
// extent of 8. The output is prefilled with 9 to show that a query writes nothing to it.
TEST_F(Pipelines, ABoundsQueryReportsTheRegionAndComputesNothing) {
  Bytes out(6 * 4, 9);
  PipelineBuffer query;  // no host, no device
  PipelineBuffer f0 = PlaneBuffer(out.data(), 6, 4);
  f0.min[0] = 10;
  f0.min[1] = 20;
  EXPECT_EQ(PipelineInvertedSobel(&query, &f0), 0);
  EXPECT_EQ(query.min[0], 9);
  EXPECT_EQ(query.min[1], 19);
  EXPECT_EQ(query.extent[0], 8);
  EXPECT_EQ(query.extent[1], 6);
  EXPECT_EQ(query.stride[0], 1);
  EXPECT_EQ(query.stride[1], 8);
  EXPECT_EQ(out, Bytes(24, 9));
  PipelineBuffer upscale_query;
  EXPECT_EQ(PipelineNearestUpscale(&upscale_query, 4, &f0), 0);
  EXPECT_EQ(upscale_query.min[0], 2);     // ⌊10 / 4⌋
  EXPECT_EQ(upscale_query.extent[0], 2);  // to ⌊15 / 4⌋
}

// With a single pixel every neighbour read falls back on that pixel. Sobel sees no gradient and
// gives 255, and the 3 × 3 box sums 9 × 77 = 693 and divides by 9 to give 77 again.
TEST_F(Pipelines, AnySizeFromOnePixel) {
  Bytes one = {77}, out = {0};
  PipelineBuffer a = PlaneBuffer(one.data(), 1, 1);
  PipelineBuffer f0 = PlaneBuffer(out.data(), 1, 1);
  EXPECT_EQ(PipelineInvertedSobel(&a, &f0), 0);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(PipelineBoxDownscale(&a, 3, &f0), 0);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(PipelineNearestUpscale(&a, 1, &f0), 0);
  EXPECT_EQ(out[0], 77);
  PipelineBuffer r1 = RunBuffer(one.data(), 1), r2 = RunBuffer(out.data(), 1);
  EXPECT_EQ(PipelineInvertedDifference(&r1, &r1, &r2), 0);
  EXPECT_EQ(out[0], 255);
  // 2,047 and 2,048 elements alike.
  for (std::int32_t n : {2047, 2048}) {
    Bytes x(n, 10), y(n, 30), z(n);
    PipelineBuffer bx = RunBuffer(x.data(), n), by = RunBuffer(y.data(), n),
                   bz = RunBuffer(z.data(), n);
    EXPECT_EQ(PipelineInvertedDifference(&bx, &by, &bz), 0);
    EXPECT_EQ(z, Bytes(n, 235));
  }
}

// A flat image has no gradient, hence 255. Directly above the dot one sum is 2 × 200 / 8 = 50 and
// the other 0, giving 205. At a diagonal both are 200 / 8 = 25, and √1250 ≈ 35.4 rounds to 35,
// giving 220.
TEST_F(Pipelines, InvertedSobelEdgeCases) {
  EXPECT_EQ(Sobel(5, 4, Bytes(20, 77)), Bytes(20, 255));
  Bytes dot(25, 0);
  dot[12] = 200;
  const Bytes got = Sobel(5, 5, dot);
  EXPECT_EQ(got[7], 205);   // above
  EXPECT_EQ(got[11], 205);  // left
  EXPECT_EQ(got[13], 205);
  EXPECT_EQ(got[17], 205);
  EXPECT_EQ(got[6], 220);  // diagonals
  EXPECT_EQ(got[8], 220);
  EXPECT_EQ(got[16], 220);
  EXPECT_EQ(got[18], 220);
  Bytes ramp(6 * 3);
  for (int i = 0; i < 18; ++i) ramp[i] = static_cast<std::uint8_t>(8 * (i % 6));
  // Inside the ramp the columns either side differ by 16, so tx = 4 × 16 / 8 = 8 and the result is
  // 247. At the left and right edges one side repeats the edge pixel, halving the difference: 255
  // − 4 = 251.
  EXPECT_EQ(Sobel(6, 3, ramp), (Bytes{251, 247, 247, 247, 247, 251, 251, 247, 247, 247, 247, 251,
                                      251, 247, 247, 247, 247, 251}));
}

// The width given to PlaneBuffer is in bytes, so 2 means 16 pixels, and the leftmost pixel is a
// byte's high bit. At radius 2 the corner dot covers x 0 to 2 (0xE0) in rows 0 to 2, and the other
// covers x 13 to 15 (0x07) in rows 3 to 5. The output starts as 0xFF, so clear bytes must be
// written as well.
TEST_F(Pipelines, MonoDilateCopiesAtRadiusZeroAndClipsAtTheEdges) {
  Bytes mask(2 * 6, 0), out(2 * 6, 0xFF);
  mask[0] = 0x80;   // (0, 0)
  mask[11] = 0x01;  // (5, 15)
  PipelineBuffer in = PlaneBuffer(mask.data(), 2, 6), f0 = PlaneBuffer(out.data(), 2, 6);
  EXPECT_EQ(PipelineMonoDilate(&in, 0, &f0), 0);
  EXPECT_EQ(out, mask);
  EXPECT_EQ(PipelineMonoDilate(&in, 2, &f0), 0);
  EXPECT_EQ(out, (Bytes{0xE0, 0, 0xE0, 0, 0xE0, 0, 0, 0x07, 0, 0x07, 0, 0x07}));
}

TEST_F(Pipelines, BoxDownscaleMirrorsBeyondTheEdges) {
  // 50 × 30 by 3 into 24 × 16: column 17 averages columns 51 to 53, read as
  // 48, 47 and 46; rows likewise.
  Bytes in(50 * 30), out(24 * 16);
  // The input is linear in x and y and peaks at 49 + 58 = 107, so it never wraps a byte and each
  // block's mean equals the value at its mean position. Column and row terms can therefore be
  // checked separately.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) in[y * 50 + x] = static_cast<std::uint8_t>(x + 2 * y);
  PipelineBuffer input = PlaneBuffer(in.data(), 50, 30), f0 = PlaneBuffer(out.data(), 24, 16);
  ASSERT_EQ(PipelineBoxDownscale(&input, 3, &f0), 0);
  EXPECT_EQ(out[0 * 24 + 17], (48 + 47 + 46) / 3 + 2 * 1);
  // Row 10 averages rows 30 to 32, read as 29, 28 and 27.
  EXPECT_EQ(out[10 * 24 + 0], 1 + 2 * 28);
  // This block lies wholly inside the image, so no mirroring takes part: 4 + 8 = 12.
  EXPECT_EQ(out[1 * 24 + 1], (3 + 4 + 5) / 3 + 2 * 4);
}

TEST_F(Pipelines, RgbaToYAndLookUps) {
  // A white and a pure green pixel. Their alphas, 0 and 9, must not affect the result.
  Bytes rgba = {255, 255, 255, 0, 0, 255, 0, 9}, y(2);
  PipelineBuffer in = InterleavedBuffer(rgba.data(), 2, 1), f0 = PlaneBuffer(y.data(), 2, 1);
  // The casts are needed because RunBuffer takes a non-const pointer; the kernel only reads these
  // tables.
  PipelineBuffer r = RunBuffer(const_cast<std::uint8_t*>(YRIntArray.data()), 256);
  PipelineBuffer g = RunBuffer(const_cast<std::uint8_t*>(YGIntArray.data()), 256);
  PipelineBuffer b = RunBuffer(const_cast<std::uint8_t*>(YBIntArray.data()), 256);
  EXPECT_EQ(PipelineRGBAToY(&in, &r, &g, &b, &f0), 0);
  EXPECT_EQ(y, (Bytes{255, 150}));
  // The output larger than the input: out of bounds.
  Bytes y3(3);
  PipelineBuffer f3 = PlaneBuffer(y3.data(), 3, 1);
  // Unlike Sobel, this kernel has no rule for pixels outside its input, so an output column 2 over
  // a two-column input is refused rather than clamped.
  EXPECT_EQ(PipelineRGBAToY(&in, &r, &g, &b, &f3), kPipelineOutOfBounds);

  Bytes table(256), values = {0, 5, 255}, mapped(3);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  PipelineBuffer t = RunBuffer(table.data(), 256), v = RunBuffer(values.data(), 3),
                 m = RunBuffer(mapped.data(), 3);
  EXPECT_EQ(PipelineLUT(&v, &t, &m), 0);
  EXPECT_EQ(mapped, (Bytes{255, 250, 0}));
  // Left uninitialised on purpose of the check on counts[0]: bins that no byte falls into must
  // still be written as 0. The element size of 8 is passed explicitly because RunBuffer defaults
  // to 1.
  std::uint64_t counts[256];
  PipelineBuffer h = RunBuffer(reinterpret_cast<std::uint8_t*>(counts), 256, 8);
  Bytes run = {1, 1, 7, 255, 1};
  PipelineBuffer rb = RunBuffer(run.data(), 5);
  EXPECT_EQ(PipelineHistogram(&rb, &h), 0);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[7], 1u);
  EXPECT_EQ(counts[255], 1u);
  EXPECT_EQ(counts[0], 0u);
}

// At factor 2, output column 4 reads input column 2, which a 2 × 2 input lacks. Four columns read
// only 0 and 1, and row 2 reads input row 1. The narrower view packs its rows 4 bytes apart, so
// the results fill just the first 12 of the 15 bytes.
TEST_F(Pipelines, NearestUpscaleNeedsItsInputCovered) {
  Bytes in = {1, 2, 3, 4}, out(5 * 3);
  PipelineBuffer input = PlaneBuffer(in.data(), 2, 2), f0 = PlaneBuffer(out.data(), 5, 3);
  EXPECT_EQ(PipelineNearestUpscale(&input, 2, &f0), kPipelineOutOfBounds);  // needs 3 × 2
  PipelineBuffer f4 = PlaneBuffer(out.data(), 4, 3);
  EXPECT_EQ(PipelineNearestUpscale(&input, 2, &f4), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST_F(Pipelines, CleanLRaisesTheLightnessTowardsWhite) {
  // Where the upper surface equals L, L rises by ⌊(255 − L) · CC / 255⌋.
  Bytes l = {100, 100, 100, 200}, ub = {100, 100, 100, 200}, cc = {255, 0, 128, 255}, out(4);
  Bytes lut_a(LutLnUBtoLdiff(), LutLnUBtoLdiff() + 65536);
  Bytes lut_b(LutLdiffnCCtoDiffAdjusted(), LutLdiffnCCtoDiffAdjusted() + 65536);
  PipelineBuffer bl = PlaneBuffer(l.data(), 2, 2), bub = PlaneBuffer(ub.data(), 2, 2),
                 bcc = PlaneBuffer(cc.data(), 2, 2), f0 = PlaneBuffer(out.data(), 2, 2);
  PipelineBuffer ta = SquareTableBuffer(lut_a.data()), tb = SquareTableBuffer(lut_b.data());
  EXPECT_EQ(PipelineCleanL(&bl, &bub, &bcc, &ta, &tb, &f0), 0);
  // The confidences give the full rise to 255, no change, a partial rise, and again the full rise.
  // The partial one is 155 × 128 / 255 = 77 after integer division, so L becomes 177.
  EXPECT_EQ(out, (Bytes{255, 100, 100 + 155 * 128 / 255, 255}));
}

// The warp of one pixel of a 3 × 4 image (rows y, columns x).
std::vector<Bytes> Warp(const Bytes& rgba, int width, int height, const double h[8]) {
  Bytes out(rgba.size());
  PipelineBuffer in = InterleavedBuffer(const_cast<std::uint8_t*>(rgba.data()), width, height);
  PipelineBuffer f0 = InterleavedBuffer(out.data(), width, height);
  EXPECT_EQ(PipelinePerspectiveWarp(&in, &f0, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]), 0);
  std::vector<Bytes> pixels;
  for (std::size_t i = 0; i < out.size(); i += 4)
    pixels.emplace_back(out.begin() + i, out.begin() + i + 4);
  return pixels;
}

TEST_F(Pipelines, PerspectiveWarp) {
  test_support::SeededBytes random(5);
  Bytes rgba = random.Take(4 * 4 * 3);
  // With a = 1 and e = 1, r = y and q = x, so every position is whole and the colours come back
  // exactly. The random input alpha is replaced by 255.
  const double identity[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  const auto copy = Warp(rgba, 4, 3, identity);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(copy[i], (Bytes{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], 255}));
  // c = −1.3, f = 1.7: pixel (0, 0) blends 128 above the image with row 0
  // at column 1.7: 1.3 × 128 − 0.3 × that, truncated.
  const double shifted[8] = {1, 0, -1.3, 0, 1, 1.7, 0, 0};
  const auto got = Warp(rgba, 4, 3, shifted);
  for (int c = 0; c < 3; ++c) {
    const double row0 = 0.3 * rgba[4 * 1 + c] + 0.7 * rgba[4 * 2 + c];
    const int expected = static_cast<int>(1.3 * 128 - 0.3 * row0) & 0xFF;
    // A tolerance of 1 allows for the two expressions rounding differently just before truncation.
    EXPECT_NEAR(got[0][c], expected, 1) << c;
  }
  // Positions that are not finite or far away read 128 in every channel.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // All cases are judged at pixel 1, where x = 1 and y = 0. The first makes r NaN; the third puts
  // r at 2^31. The last gives q = 1 − 1,073,741,825 = −2^30, exactly at the limit, and reads 128
  // under either rule because it lies outside the image anyway.
  const double cases[][8] = {{nan, 0, 0, 0, 1, 0, 0, 0},
                             {1, 0, 0, 0, 1, 0, 0, -1},  // w = 0 at column 1
                             {1, 0, 2147483648.0, 0, 1, 0, 0, 0},
                             {1, 0, 0, 0, 1, -1073741825.0, 0, 0}};
  for (const auto& h : cases) {
    const auto far = Warp(rgba, 4, 3, h);
    EXPECT_EQ(far[1], (Bytes{128, 128, 128, 255}));
  }
}

// Each kernel call splits its rows into tasks on the very pool it is running on. If callers merely
// waited for queued tasks, occupying every worker with calls would leave nobody to run them; the
// calling thread must do work too. Two more calls than workers keep some queued, and 200 rows make
// 25 tasks per call.
TEST_F(Pipelines, CallsFromEveryPoolWorkerAtOnceFinish) {
  mvk::thread_pool& pool = morvane::GetGlobalThreadPool();
  const std::size_t workers = pool.size();
  constexpr int kWidth = 64, kHeight = 200;
  Bytes in(kWidth * kHeight, 50);
  const Bytes expected = Sobel(kWidth, kHeight, in);
  std::vector<Bytes> outs(workers + 2, Bytes(in.size()));
  std::atomic<int> failures{0};
  for (std::size_t i = 0; i < outs.size(); ++i) {
    // The index is captured by value because the loop changes it while tasks run. The input is
    // shared but only read, and each task writes its own output.
    pool.schedule([&, i] {
      PipelineBuffer input = PlaneBuffer(in.data(), kWidth, kHeight);
      PipelineBuffer f0 = PlaneBuffer(outs[i].data(), kWidth, kHeight);
      if (PipelineInvertedSobel(&input, &f0) != 0) ++failures;
    });
  }
  // Must finish before the vectors are read or go out of scope, since the tasks hold references to
  // them.
  pool.wait();
  EXPECT_EQ(failures.load(), 0);
  for (const Bytes& out : outs) EXPECT_EQ(out, expected);
}

// --- Outside oracles (OpenCV, numpy). Each test runs the script once.

TEST(PipelinesOracle, InvertedSobelEqualsOpenCv) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  // The larger size has 61 rows, which is not a multiple of the 8-row task; the smaller is lower
  // than the 3 × 3 kernel. The widths differ because they also name the files and seed the images.
  const std::pair<int, int> sizes[] = {{97, 61}, {3, 2}};
  std::string commands;
  std::vector<Bytes> ours;
  for (auto [width, height] : sizes) {
    const auto plane = test_support::PhotoLikePlane(width, height, width);
    ours.push_back(Sobel(width, height, plane));
    const std::string name = std::to_string(width);
    commands += " + inverted-sobel " +
                oracle.File(name + ".pgm", test_support::Pgm(width, height, plane)) + " " +
                oracle.File(name + "-out.pgm");
  }
  oracle.Run(commands);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const std::string name = std::to_string(sizes[i].first);
    EXPECT_EQ(test_support::ReadPnm(oracle.File(name + "-out.pgm")).pixels, ours[i]) << name;
  }
}

TEST(PipelinesOracle, MonoDilateEqualsOpenCv) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  test_support::SeededBytes random(11);
  constexpr int kRowBytes = 9, kHeight = 37;
  // Each byte gets at most one set bit, which leaves clear pixels for the squares to grow into. A
  // dense mask would come out entirely set at larger radii and reveal little.
  Bytes bits(kRowBytes * kHeight);
  for (auto& b : bits)
    b = (random.Next() < 16) ? static_cast<std::uint8_t>(1u << random.Below(8)) : 0;
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(8 * kRowBytes, kHeight), kStatusOk);
  // A flat copy, so it relies on the bitmap's rows lying exactly kRowBytes apart; the copy back
  // into dilated does too.
  std::copy(bits.begin(), bits.end(), mask.mData);
  const std::string in = oracle.File("in.pbm", test_support::Pbm(mask));
  const std::int32_t radii[] = {0, 1, 2, 5};
  std::string commands;
  std::vector<std::vector<std::uint8_t>> ours;
  for (std::int32_t r : radii) {
    Bytes out(bits.size());
    PipelineBuffer input = PlaneBuffer(bits.data(), kRowBytes, kHeight);
    PipelineBuffer f0 = PlaneBuffer(out.data(), kRowBytes, kHeight);
    ASSERT_EQ(PipelineMonoDilate(&input, r, &f0), 0);
    CMonoBitmap dilated;
    ASSERT_EQ(dilated.Create(8 * kRowBytes, kHeight), kStatusOk);
    std::copy(out.begin(), out.end(), dilated.mData);
    ours.push_back(test_support::BitsOf(dilated));
    commands +=
        " + dilate " + in + " " + std::to_string(r) + " " + oracle.File(std::to_string(r) + ".pbm");
  }
  oracle.Run(commands);
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(test_support::ReadPnm(oracle.File(std::to_string(radii[i]) + ".pbm")).pixels, ours[i])
        << radii[i];
}

TEST(PipelinesOracle, BoxDownscaleEqualsFlooredBlockMeans) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  constexpr int kWidth = 131, kHeight = 77;
  const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 4);
  const std::string in = oracle.File("in.pgm", test_support::Pgm(kWidth, kHeight, plane));
  const int factors[] = {2, 3, 5, 8};
  std::string commands;
  std::vector<Bytes> ours;
  for (int k : factors) {
    // Output sizes are rounded up to a multiple of 8 after dividing, so the kernel reads well past
    // the input. At factor 8, 131 columns give 17, then 24, which covers 192 columns, 61 of them
    // mirrored.
    const int out_w = ((kWidth + k - 1) / k + 7) / 8 * 8,
              out_h = ((kHeight + k - 1) / k + 7) / 8 * 8;
    Bytes out(out_w * out_h);
    PipelineBuffer input = PlaneBuffer(const_cast<std::uint8_t*>(plane.data()), kWidth, kHeight);
    PipelineBuffer f0 = PlaneBuffer(out.data(), out_w, out_h);
    ASSERT_EQ(PipelineBoxDownscale(&input, k, &f0), 0);
    ours.push_back(out);
    commands += " + box-down-mirror " + in + " " + std::to_string(k) + " " +
                oracle.File(std::to_string(k) + ".pgm");
  }
  oracle.Run(commands);
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(test_support::ReadPnm(oracle.File(std::to_string(factors[i]) + ".pgm")).pixels,
              ours[i])
        << factors[i];
}

// Byte differences are formed as int, so they may be negative. Identical inputs return 99,
// avoiding a division by zero. If every byte were off by one, the result would be about 48.1 dB. b
// must be at least as long as a.
double Psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * double(a[i] - b[i]);
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// A random homography of the kind page straightening uses: every output
// pixel maps inside the photo (scale, rotation, shear, perspective).
std::array<double, 8> PageHomography(test_support::SeededBytes& random, int width, int height) {
  for (;;) {
    const double s = 0.5 + 0.4 * random.Unit(), angle = 0.3 * random.Unit() - 0.15;
    const double shear = 0.2 * random.Unit() - 0.1;
    const double g = 0.002 * random.Unit() - 0.001, hh = 0.002 * random.Unit() - 0.001;
    const double c = height * random.Unit() * 0.4, f = width * random.Unit() * 0.4;
    const std::array<double, 8> h = {s * std::cos(angle),
                                     s * std::sin(angle) + shear,
                                     c,
                                     -s * std::sin(angle),
                                     s * std::cos(angle),
                                     f,
                                     g,
                                     hh};
    bool inside = true;
    // Testing the four corners is enough: w is linear, so positive corners make it positive
    // throughout, and the image then lies within the quadrilateral of the mapped corners. The
    // one-pixel margin keeps all four bilinear samples inside the photo, so the fill value 128
    // never enters the comparison.
    for (double y : {0.0, height - 1.0})
      for (double x : {0.0, width - 1.0}) {
        const double w = h[6] * y + h[7] * x + 1;
        const double r = (h[0] * y + h[1] * x + h[2]) / w, q = (h[3] * y + h[4] * x + h[5]) / w;
        inside = inside && w > 0 && r >= 1 && r <= height - 2 && q >= 1 && q <= width - 2;
      }
    if (inside) return h;
  }
}

TEST(PipelinesOracle, PerspectiveWarpMatchesOpenCv) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  constexpr int kWidth = 160, kHeight = 120, kCount = 6;
  test_support::SeededBytes random(21);
  Bytes rgb(3 * kWidth * kHeight);
  for (int c = 0; c < 3; ++c) {
    const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 30 + c);
    // Each channel comes from a differently seeded plane, so swapped channels would show as a low
    // PSNR.
    for (int i = 0; i < kWidth * kHeight; ++i) rgb[3 * i + c] = plane[i];
  }
  CRGBABitmap photo;
  test_support::FillRgba(photo, kWidth, kHeight, rgb);
  const std::string in = oracle.File("in.ppm", test_support::Ppm(kWidth, kHeight, rgb));
  std::string commands;
  std::vector<Bytes> ours;
  for (int n = 0; n < kCount; ++n) {
    const auto h = PageHomography(random, kWidth, kHeight);
    Bytes out(4 * kWidth * kHeight);
    PipelineBuffer input = InterleavedBuffer(photo.mData, kWidth, kHeight);
    PipelineBuffer f0 = InterleavedBuffer(out.data(), kWidth, kHeight);
    ASSERT_EQ(PipelinePerspectiveWarp(&input, &f0, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]),
              0);
    // Drops alpha, since the file from the script is compared as three bytes per pixel.
    Bytes rgb_out;
    for (int i = 0; i < kWidth * kHeight; ++i)
      rgb_out.insert(rgb_out.end(), &out[4 * i], &out[4 * i + 3]);
    ours.push_back(rgb_out);
    commands += " + warp " + in;
    for (double v : h) {
      char number[40];
      // Seventeen significant digits let a double survive the trip through text unchanged, so both
      // sides use the same matrix. The leading space separates the arguments.
      std::snprintf(number, sizeof number, " %.17g", v);
      commands += number;
    }
    commands += " " + oracle.File(std::to_string(n) + ".ppm");
  }
  oracle.Run(commands);
  for (int n = 0; n < kCount; ++n) {
    const double psnr =
        Psnr(test_support::ReadPnm(oracle.File(std::to_string(n) + ".ppm")).pixels, ours[n]);
    std::cout << "warp " << n << ": PSNR " << psnr << " dB\n";
    // A threshold instead of equality lets small interpolation and rounding differences pass. 40
    // dB corresponds to a mean squared error of 65,025 / 10,000, about 6.5, or roughly 2.5 levels
    // per byte.
    EXPECT_GE(psnr, 40.0) << n;
  }
}

}  // namespace
}  // namespace Brightwash
