/*
 * Pins the exact values the device, gray, CMYK and Lab converters give, along with the sharing of
 * spaces, the refused pairs, the row loops and the CMYK lattice. The fixture's Bytes and Doubles
 * take one colour through a newly made converter, so most value tests are tables of inputs and
 * expected outputs. Byte results are floored rather than rounded, which is why many expected
 * numbers sit one below the nearest byte. Tests that depend on state kept between calls, such as
 * the Lab memo and the gray curve, hold on to one converter instead.
 */
#include "engine/colour/device_converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/colour/buffer_converters.h"
#include "engine/colour/cmyk_lattice.h"
#include "engine/colour/testing/row_conversions.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::color {
namespace {

using imaging_model::ByteSignal;
using imaging_model::DoubleSignal;

// Every converter a test makes lives on the transient heap, so the raw pointers are not deleted
// and must not be used once scope_ has closed.
class DeviceColour : public ::testing::Test {
 protected:
  // Goes through the context's shared cache, so two calls for a device family give the same
  // object, while two calls for Lab give separate ones.
  std::shared_ptr<UnmanagedColorSpace> Space(std::int32_t family) {
    return GetUnmanagedColorSpace(GetDeviceColorSpaceCache(GetMorvaneContext()), family);
  }
  // Converts a single colour. A caller passes its own source when the space carries state, such as
  // Lab ranges, that a fresh Space(from) would lack; from is then ignored. The output is sized by
  // the target's component count, since Convert is given no length.
  std::vector<std::uint8_t> Bytes(std::int32_t from, std::int32_t to,
                                  std::vector<std::uint8_t> in, bool linear = false,
                                  std::shared_ptr<UnmanagedColorSpace> source = nullptr) {
    if (!source) source = Space(from);
    ByteColorConverter* c = source->MakeByteConverter(*Space(to), 1, 2, linear);
    std::vector<std::uint8_t> out(Space(to)->ComponentCount());
    c->Convert(out.data(), 1, in.data(), 1);
    return out;
  }
  // As Bytes, in double signal. Steps are counted in bytes, not samples, hence 8 for neighbouring
  // doubles.
  std::vector<double> Doubles(std::int32_t from, std::int32_t to, std::vector<double> in,
                              bool linear = false,
                              std::shared_ptr<UnmanagedColorSpace> source = nullptr) {
    if (!source) source = Space(from);
    DoubleColorConverter* c = source->MakeDoubleConverter(*Space(to), 1, 2, linear);
    std::vector<double> out(Space(to)->ComponentCount());
    c->Convert(out.data(), 8, in.data(), 8);
    return out;
  }
  // Open for the whole life of the fixture, so converters made by Bytes, Doubles or a test body
  // have a heap to be made on.
  mvk::transient_heap_scope scope_;
};

using B = std::vector<std::uint8_t>;

TEST_F(DeviceColour, DeviceCacheSharesDeviceSpacesOnly) {
  EXPECT_EQ(Space(kDeviceRGB), Space(kDeviceRGB));
  // These compare pointers, not contents. SetRanges changes a Lab space in place, so a shared one
  // would carry one user's ranges over to the next.
  EXPECT_NE(Space(kLab), Space(kLab));
  EXPECT_TRUE(Space(kDeviceGray)->Equals(*Space(kDeviceGray)));
  auto lab1 = Space(kLab), lab2 = Space(kLab);
  const double ranges[] = {0, 100, -10, 10, -20, 20};
  lab1->SetRanges(ranges, 6);
  EXPECT_TRUE(lab1->Equals(*lab2));  // ranges do not count
  EXPECT_FALSE(Space(kDeviceRGB)->Equals(*Space(kDeviceGray)));
  EXPECT_TRUE(Space(kDeviceCMYK)->IsCMYK());
  EXPECT_FALSE(Space(kDeviceRGB)->IsCMYK());
}

TEST_F(DeviceColour, ComponentCountsAndTheSelectionTable) {
  EXPECT_EQ(Space(kLab)->ComponentCount(), 3u);
  // Families with no components are refused on both sides, as source and as target. The space
  // itself can still be made; the throw comes when a converter is asked for.
  for (std::int32_t family : {std::int32_t{kCalGray}, std::int32_t{kCalRGB}, std::int32_t{kCalCMYK}, 7}) {
    SCOPED_TRACE(family);
    auto odd = Space(family);
    EXPECT_EQ(odd->ComponentCount(), 0u);
    EXPECT_THROW(odd->MakeByteConverter(*Space(kDeviceRGB), 1, 2, false), mvk::unimplemented);
    EXPECT_THROW(Space(kDeviceRGB)->MakeDoubleConverter(*odd, 1, 2, false), mvk::unimplemented);
  }
  // Nothing converts to CMYK but CMYK, nothing to Lab.
  EXPECT_THROW(Space(kDeviceRGB)->MakeByteConverter(*Space(kDeviceCMYK), 1, 2, false),
               mvk::unimplemented);
  EXPECT_THROW(Space(kDeviceGray)->MakeByteConverter(*Space(kDeviceCMYK), 1, 2, false),
               mvk::unimplemented);
  EXPECT_THROW(Space(kDeviceRGB)->MakeByteConverter(*Space(kLab), 1, 2, false),
               mvk::unimplemented);
  EXPECT_THROW(Space(kLab)->MakeByteConverter(*Space(kLab), 1, 2, false), mvk::unimplemented);
  EXPECT_EQ(Bytes(kDeviceCMYK, kDeviceCMYK, {1, 2, 3, 4}), (B{1, 2, 3, 4}));
}

// Values of the converters in both signals, with and without the linear
// flag.
TEST_F(DeviceColour, ByteConverterValues) {
  struct Case {
    std::int32_t from, to;
    B in, out;
    bool linear;
  };
  // Traced: red to gray is 0.3 × 255 = 76.5, floored to 76. White gives 254 because the weighted
  // sum in double is 0.9999999999999999, just short of 1, before the floor. With the linear flag,
  // gray 128 is (128 / 255)^2.2 × 255 = 55.98, floored to 55. Full cyan to gray is half of 255,
  // 127.5, so 127. Changing a floor to a rounding would alter all of these.
  const Case cases[] = {
      {kDeviceCMYK, kDeviceRGB, {0, 0, 0, 0}, {255, 255, 255}, false},
      {kDeviceCMYK, kDeviceRGB, {255, 0, 0, 0}, {0, 174, 239}, false},
      {kDeviceCMYK, kDeviceRGB, {0, 0, 0, 255}, {35, 31, 32}, false},
      {kDeviceCMYK, kDeviceRGB, {255, 255, 255, 255}, {0, 0, 0}, false},
      {kDeviceCMYK, kDeviceRGB, {128, 64, 32, 16}, {123, 158, 186}, false},
      {kDeviceCMYK, kDeviceRGB, {255, 0, 0, 0}, {0, 174, 239}, true},  // flag ignored
      {kDeviceRGB, kDeviceGray, {255, 0, 0}, {76}, false},
      {kDeviceRGB, kDeviceGray, {0, 255, 0}, {150}, false},
      {kDeviceRGB, kDeviceGray, {0, 0, 255}, {28}, false},
      {kDeviceRGB, kDeviceGray, {255, 255, 255}, {254}, false},
      {kDeviceRGB, kDeviceGray, {128, 128, 128}, {128}, false},
      {kDeviceRGB, kDeviceGray, {5, 5, 5}, {4}, false},
      {kDeviceRGB, kDeviceGray, {128, 128, 128}, {54}, true},  // 3 × 55/255 weighted, floored
      {kDeviceCMYK, kDeviceGray, {0, 0, 0, 0}, {255}, false},
      {kDeviceCMYK, kDeviceGray, {0, 0, 0, 255}, {0}, false},
      {kDeviceCMYK, kDeviceGray, {255, 0, 0, 0}, {127}, false},
      {kLab, kDeviceRGB, {255, 128, 128}, {255, 254, 254}, false},
      {kLab, kDeviceRGB, {0, 128, 128}, {0, 0, 0}, false},
      {kLab, kDeviceRGB, {128, 128, 128}, {119, 119, 119}, false},
      {kDeviceGray, kDeviceRGB, {128}, {128, 128, 128}, false},
      {kDeviceGray, kDeviceRGB, {128}, {55, 55, 55}, true},
      {kDeviceGray, kDeviceGray, {200}, {200}, false},
      {kDeviceRGB, kDeviceRGB, {255, 128, 0}, {255, 55, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to << " linear " << c.linear);
    EXPECT_EQ(Bytes(c.from, c.to, c.in, c.linear), c.out);
  }
}

TEST_F(DeviceColour, DoubleConverterValues) {
  struct Case {
    std::int32_t from, to;
    std::vector<double> in, out;
    bool linear;
  };
  // Inputs outside 0 to 1 are clamped: gray 1.5 gives 1 and −0.5 gives 0. The linear cases are
  // 0.5^2.2, and the gray made from RGB differs from it in the last digits only through the
  // weighting.
  const Case cases[] = {
      {kDeviceRGB, kDeviceGray, {1, 1, 1}, {0.9999999999999999}, false},
      {kDeviceRGB, kDeviceGray, {1, 0, 0}, {0.3}, false},
      {kDeviceRGB, kDeviceGray, {0.5, 0.5, 0.5}, {0.21763764082403098}, true},
      {kDeviceGray, kDeviceRGB, {1.5}, {1, 1, 1}, false},
      {kDeviceGray, kDeviceRGB, {0.5}, {0.217637640824031, 0.217637640824031,
                                          0.217637640824031}, true},
      {kDeviceGray, kDeviceGray, {-0.5}, {0}, false},
      {kDeviceCMYK, kDeviceGray, {0, 0, 0, 0}, {1}, false},
      {kDeviceCMYK, kDeviceGray, {1, 0, 0, 0}, {0.5}, false},
      {kLab, kDeviceRGB, {0, 0, 0}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to << " linear " << c.linear);
    const std::vector<double> got = Doubles(c.from, c.to, c.in, c.linear);
    ASSERT_EQ(got.size(), c.out.size());
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the literals need not match bit for
    // bit.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.out[i]) << i;
  }
  // (0.5, 0, 0, 0) must equal the byte path of ink 127, not of 128.
  EXPECT_EQ(Bytes(kDeviceCMYK, kDeviceRGB, {127, 0, 0, 0}),
            (B{static_cast<std::uint8_t>(std::lround(
                   Doubles(kDeviceCMYK, kDeviceRGB, {0.5, 0, 0, 0})[0] * 255)),
               static_cast<std::uint8_t>(std::lround(
                   Doubles(kDeviceCMYK, kDeviceRGB, {0.5, 0, 0, 0})[1] * 255)),
               static_cast<std::uint8_t>(std::lround(
                   Doubles(kDeviceCMYK, kDeviceRGB, {0.5, 0, 0, 0})[2] * 255))}));
}

TEST_F(DeviceColour, DoubleLabReadsItsRangesAndByteLabAgrees) {
  // Default ranges pass a* and b* unchanged: L 50, a 0, b 0 is byte (127.5,
  // 128, 128).
  const std::vector<double> gray = Doubles(kLab, kDeviceRGB, {100, 0, 0});
  // A tolerance is needed because the matrix and curve arithmetic may end just short of 1; in byte
  // signal the same white floors to 254 in green and blue.
  EXPECT_NEAR(gray[0], 1.0, 1e-9);
  // With ranges [-50 50], a = 50 is the top of the byte encoding (127).
  auto lab = Space(kLab);
  const double ranges[] = {0, 100, -50, 50, -50, 50};
  // Must come before Doubles makes the converter, which keeps ranges of its own.
  lab->SetRanges(ranges, 6);
  const std::vector<double> top = Doubles(kLab, kDeviceRGB, {50, 50, -50}, false, lab);
  const std::vector<double> unranged = Doubles(kLab, kDeviceRGB, {50, 127, -128});
  // Here b = −50 is the bottom of its range and stretches to −128, so the colour must match a =
  // 127, b = −128 read through the default ranges.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(top[i], unranged[i], 1e-12);
}

TEST_F(DeviceColour, LabByteMemoAnswersRepeatsAndTheZeroColour) {
  ByteColorConverter* c = Space(kLab)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, false);
  // All of these share memo slot 0, because 0, 128 and 136 have the same low three bits. No colour
  // follows itself, so each one evicts the one before: the first Convert of a pair is a miss that
  // fills the slot and the second is answered from it.
  const B colours[] = {{0, 0, 0}, {128, 128, 128}, {0, 0, 0}, {136, 128, 128}, {128, 128, 128}};
  for (const B& in : colours) {
    std::uint8_t first[3], second[3];
    c->Convert(first, 1, in.data(), 1);
    c->Convert(second, 1, in.data(), 1);
    EXPECT_EQ(B(first, first + 3), B(second, second + 3));
  }
  // Filled with 9 so that a Convert that wrote nothing would show.
  std::uint8_t zero[3] = {9, 9, 9};
  ByteColorConverter* fresh = Space(kLab)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, false);
  const std::uint8_t black[3] = {0, 0, 0};
  fresh->Convert(zero, 1, black, 1);
  // Converted, not a stale empty slot: L 0 with a* = b* = −128 is blue.
  const std::vector<double> exact = Doubles(kLab, kDeviceRGB, {0, -128, -128});
  // The double result times 255, floored, is the byte rule, so the expected colour comes from a
  // path without the memo.
  B expected;
  for (double x : exact) expected.push_back(static_cast<std::uint8_t>(std::floor(255 * x)));
  EXPECT_EQ(B(zero, zero + 3), expected);
  // Guards the check above: were the expected colour black, a slot of zeroes returned by mistake
  // would pass unnoticed.
  EXPECT_NE(expected, (B{0, 0, 0}));
}

TEST_F(DeviceColour, GrayAndCMYKToRGBRowsMatchTheColourByColourPath) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    // The helper gets a factory rather than a converter, so it can start from one whose curve
    // table is not yet made.
    colour_testing::ExpectRowLoopsMatchPerPixel(
        [&] { return Space(kDeviceGray)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, linear); },
        1, 3, 11 + linear);
  }
  // CMYK to RGB a run at a time, the linear flag ignored.
  for (bool linear : {false, true}) {
    colour_testing::ExpectRowLoopsMatchPerPixel(
        [&] { return Space(kDeviceCMYK)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, linear); },
        4, 3, 21 + linear);
  }
  // A converter keeps its curve between calls.
  ByteColorConverter* c = Space(kDeviceGray)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, true);
  const mvk::int_rectangle bounds{0, 0, 2, 1};
  const imaging_model::PlaneDescriptor gray{1, 0, 0, 1, 0, 2}, rgb{3, 0, 1, 3, 0, 6};
  std::uint8_t in[2] = {128, 255};
  // The first pass makes the curve table and the second reads it back. The output is cleared each
  // time, so an old result cannot stand in for a new one.
  for (int i = 0; i < 2; ++i) {
    std::uint8_t out[6] = {};
    c->ConvertRect({&bounds, &rgb, out, 0}, {&bounds, &gray, in, 0}, bounds);
    EXPECT_EQ(B(out, out + 6), (B{55, 55, 55, 255, 255, 255}));
  }
}

TEST_F(DeviceColour, GammaOperationsOnOutputComponents) {
  ByteColorConverter* c = Space(kDeviceGray)->MakeByteConverter(*Space(kDeviceRGB), 1, 2, false);
  // Three values although the source is gray: the gamma operations work on the converter's output
  // components, here RGB.
  const std::uint8_t in[3] = {128, 255, 0};
  std::uint8_t out[3];
  c->LinearToGamma(out, 1, in, 1);
  // (128 / 255)^(1 / 2.2) × 255 is about 186.4, floored to 186. The converter was made without the
  // linear flag, which these operations do not depend on.
  EXPECT_EQ(B(out, out + 3), (B{186, 255, 0}));
  c->GammaToLinear(out, 1, in, 1);
  EXPECT_EQ(B(out, out + 3), (B{55, 255, 0}));
  DoubleColorConverter* d =
      Space(kDeviceGray)->MakeDoubleConverter(*Space(kDeviceRGB), 1, 2, false);
  // The last two values lie outside 0 to 1. The power of a negative number with a fractional
  // exponent is NaN, so the 0 expected for −1 cannot come from std::pow alone.
  const double din[3] = {0.25, 2, -1};
  double dout[3];
  d->LinearToGamma(dout, 8, din, 8);
  EXPECT_DOUBLE_EQ(dout[0], std::pow(0.25, 0.45454545454545453));
  EXPECT_EQ(dout[1], 1);
  EXPECT_EQ(dout[2], 0);
}

TEST(CMYKLattice, NodesAndTheConversionRoutine) {
  struct Node {
    int c, m, y, k;
    std::uint8_t r, g, b;
  };
  const Node nodes[] = {
      {0, 0, 0, 0, 255, 255, 255}, {8, 0, 0, 0, 0, 174, 239},  {0, 8, 0, 0, 236, 0, 140},
      {0, 0, 8, 0, 255, 242, 0},   {0, 0, 0, 8, 35, 31, 32},   {8, 8, 0, 0, 46, 49, 146},
      {0, 8, 8, 0, 237, 28, 36},   {8, 0, 8, 0, 0, 166, 81},   {8, 8, 8, 0, 54, 54, 57},
      {8, 8, 8, 8, 0, 0, 0},       {4, 0, 0, 0, 109, 207, 246}, {0, 0, 0, 4, 147, 149, 152},
      {4, 4, 4, 4, 82, 75, 72},
  };
  for (const Node& n : nodes) {
    // Nine nodes on each axis with K varying fastest, four bytes to a node. Node (4, 4, 4, 4) is
    // number 4 × (729 + 81 + 9 + 1) = 3280, at byte 13120. The fourth byte is always 0 in the
    // nodes checked.
    const std::uint8_t* p = &color_detail::kCMYKLattice[(((n.c * 9 + n.m) * 9 + n.y) * 9 + n.k) * 4];
    EXPECT_EQ(B(p, p + 4), (B{n.r, n.g, n.b, 0})) << n.c << n.m << n.y << n.k;
  }
  using color_detail::ConvertCMYKToRGB;
  // Cyan is the low byte and black the high one, so 0x10204080 is C 128, M 64, Y 32, K 16, the
  // same ink as a case in ByteConverterValues. The result holds red in bits 8 to 15, green above
  // it and blue on top, with the low byte 0: 123, 158, 186 again.
  const std::uint32_t in[] = {0, 0xFFFFFFFF, 0xFF, 0xFF, 0x10204080};
  std::uint32_t out[5] = {};
  EXPECT_EQ(ConvertCMYKToRGB(in, out, 5), 0);
  EXPECT_EQ(out[0], 0xFFFFFF00u);
  EXPECT_EQ(out[1], 0x00000000u);
  EXPECT_EQ(out[2], (239u << 24) | (174u << 16));
  EXPECT_EQ(out[3], out[2]);
  EXPECT_EQ(out[4], (186u << 24) | (158u << 16) | (123u << 8));
  // A null pointer on either side or a count of 0 returns an error code instead of 0, and nothing
  // is written to the output.
  std::uint32_t untouched = 7;
  EXPECT_EQ(ConvertCMYKToRGB(in, nullptr, 1), color_detail::kCMYKParameterError);
  EXPECT_EQ(ConvertCMYKToRGB(nullptr, &untouched, 1), 1885434477);
  EXPECT_EQ(ConvertCMYKToRGB(in, &untouched, 0), 1885434477);
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace morvane::color
