/*
 * Checks the conversions at known colours, over runs of near-equal pixels, along the grey axis,
 * through the bitmap classes and against transicc. ToLab and ToRgb wrap the two converters so that
 * the tests can work with packed triples, and they check the filler or alpha byte on the way. Each
 * oracle test writes its inputs and outputs as PPM images, runs all comparisons in one batch and
 * reads back one result line per image pair, in the order the commands were queued.
 */
#include "pods/image-cleaning/lab_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

// Alpha stays at the 0 the vector is created with, which the converter ignores, and the leading 0
// of each output word is checked before it is dropped.
std::vector<std::uint8_t> ToLab(const std::vector<std::uint8_t>& rgb) {
  const std::size_t n = rgb.size() / 3;
  std::vector<std::uint8_t> rgba(4 * n), words(4 * n), lab;
  for (std::size_t i = 0; i < n; ++i) std::copy_n(&rgb[3 * i], 3, &rgba[4 * i]);
  ConvertRgbToLab(rgba.data(), words.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(words[4 * i], 0);
    lab.insert(lab.end(), &words[4 * i + 1], &words[4 * i + 4]);
  }
  return lab;
}

// The inverse of ToLab: the unused first byte of each word stays 0, and alpha must come back as
// 255 whatever that byte was.
std::vector<std::uint8_t> ToRgb(const std::vector<std::uint8_t>& lab) {
  const std::size_t n = lab.size() / 3;
  std::vector<std::uint8_t> words(4 * n), rgba(4 * n), rgb;
  for (std::size_t i = 0; i < n; ++i) std::copy_n(&lab[3 * i], 3, &words[4 * i + 1]);
  ConvertLabToRgb(words.data(), rgba.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(rgba[4 * i + 3], 255);
    rgb.insert(rgb.end(), &rgba[4 * i], &rgba[4 * i + 3]);
  }
  return rgb;
}

TEST(LabConversion, TheGridCornersAreSRGBInLabD50) {
  // Red, for example, has an L* of about 54.3 under D50, and 54.3 × 255 / 100 rounds to the byte
  // 138.
  const struct {
    std::vector<std::uint8_t> rgb, lab;
  } cases[] = {
      {{255, 255, 255}, {255, 128, 128}}, {{0, 0, 0}, {0, 128, 128}},
      {{255, 0, 0}, {138, 209, 198}},     {{0, 255, 0}, {224, 49, 209}},
      {{0, 0, 255}, {75, 196, 16}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToLab(c.rgb), c.lab);
    // Back: white and black exactly; a primary's Lab bytes lie a rounding
    // away from the gamut's corner, where a small Lab step moves RGB far.
    const auto back = ToRgb(c.lab);
    const bool grey = c.rgb[0] == c.rgb[1] && c.rgb[1] == c.rgb[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.rgb[i], grey ? 0 : 40) << i;
  }
}

TEST(LabConversion, RunsReuseOnlyEqualColours) {
  // Neighbours differing only in red differ; only in alpha, they do not.
  const std::uint8_t rgba[12] = {100, 50, 50, 255, 110, 50, 50, 255, 110, 50, 50, 0};
  // The first comparison catches a reuse that missed the change in red. The second passes whether
  // the third pixel was reused or computed again, since alpha must not matter either way.
  std::uint8_t words[12];
  ConvertRgbToLab(rgba, words, 3);
  EXPECT_NE(std::vector<std::uint8_t>(words, words + 4),
            std::vector<std::uint8_t>(words + 4, words + 8));
  EXPECT_EQ(std::vector<std::uint8_t>(words + 4, words + 8),
            std::vector<std::uint8_t>(words + 8, words + 12));
  // Lab to RGB ignores the first byte likewise.
  const std::uint8_t alab[8] = {0, 120, 140, 100, 77, 120, 140, 100};
  std::uint8_t out[8];
  ConvertLabToRgb(alab, out, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), std::vector<std::uint8_t>(out + 4, out + 8));
}

TEST(LabConversion, GreysKeepNeutralAndRoundTrip) {
  // The 4 levels of tolerance on the way back leave room for interpolation and for rounding to
  // bytes in both directions.
  for (int v = 0; v < 256; ++v) {
    const std::vector<std::uint8_t> grey = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
    const auto lab = ToLab(grey);
    EXPECT_NEAR(lab[1], 128, 1) << v;
    EXPECT_NEAR(lab[2], 128, 1) << v;
    const auto back = ToRgb(lab);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], v, 4) << v;
  }
}

TEST(LabConversion, BitmapsConvertBothWays) {
  constexpr std::uint32_t kWidth = 13, kHeight = 11;
  test_support::SeededBytes random(3);
  const auto rgb = random.Take(3 * kWidth * kHeight);
  CRGBABitmap photo, back;
  test_support::FillRgba(photo, kWidth, kHeight, rgb);
  CALABBitmap lab;
  // The assertions stop the test here on failure, because the loop below indexes the planes.
  ASSERT_EQ(lab.FromRGBA(&photo), kStatusOk);
  ASSERT_EQ(lab.mWidth, kWidth);
  // The expected values come from the converter itself, so this test covers how the bitmap classes
  // split and join planes, not colour accuracy.
  const auto expected = ToLab(rgb);
  for (std::size_t i = 0; i < lab.PlaneSize(); ++i) {
    EXPECT_EQ(lab.mData[i], 0);
    EXPECT_EQ(lab.mLPlane[i], expected[3 * i]);
    EXPECT_EQ(lab.mAPlane[i], expected[3 * i + 1]);
    EXPECT_EQ(lab.mBPlane[i], expected[3 * i + 2]);
  }
  ASSERT_EQ(back.FromALAB(&lab), kStatusOk);
  // The comparison is with ToRgb(expected) and not with the source pixels, since rounding to Lab
  // bytes loses precision.
  EXPECT_EQ(test_support::RgbOf(back), ToRgb(expected));
  CALABBitmap empty;
  EXPECT_EQ(back.FromALAB(&empty), kStatusInvalidArgument);
  EXPECT_EQ(lab.FromRGBA(nullptr), kStatusInvalidArgument);
}

// transicc (Little CMS) as the oracle. The sample of random colours is
// 20,000 here; FOLIVO_FULL_ORACLES=1 takes the 10^6 of the full figure.
struct DeltaE {
  double mean = 0, max = 0;
  std::size_t count = 0;
};

// The line holds three pairs of label and number; labels are read and dropped, so only their order
// matters. On an empty or cut-short line count stays 0, and the callers' checks on it fail instead
// of accepting a mean and maximum of 0.
DeltaE ParseDeltaE(const std::string& out) {
  DeltaE d;
  std::istringstream in(out);
  std::string word;
  in >> word >> d.mean >> word >> d.max >> word >> d.count;
  return d;
}

// Only the presence of the variable counts, so setting it to 0 also selects the million.
std::size_t RandomColours() { return std::getenv("FOLIVO_FULL_ORACLES") ? 1000000 : 20000; }

// Adding 8 before dividing by 16 rounds to the nearest level: steps 0, 1, 8 and 16 become 0, 16,
// 128 and 255. The result is 4913 colours.
std::vector<std::uint8_t> Grid17() {
  std::vector<std::uint8_t> rgb;
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b)
        for (int v : {r, g, b}) rgb.push_back(static_cast<std::uint8_t>((v * 255 + 8) / 16));
  return rgb;
}

TEST(LabConversionOracle, RgbToLabMatchesLittleCms) {
  FOLIVO_PROGRAM_OR_SKIP("transicc");
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  test_support::SeededBytes random(1);
  const std::pair<const char*, std::vector<std::uint8_t>> sets[] = {
      {"17^3 grid", Grid17()}, {"random", random.Take(3 * RandomColours())}};
  std::string commands;
  int i = 0;
  for (const auto& [name, rgb] : sets) {
    const std::uint32_t n = static_cast<std::uint32_t>(rgb.size() / 3);
    // The index keeps the sets' files apart: 0rgb.ppm and 0lab.ppm, then 1rgb.ppm and 1lab.ppm.
    const std::string k = std::to_string(i++);
    commands += " + lab-from-rgb " + oracle.File(k + "rgb.ppm", test_support::Ppm(n, 1, rgb)) +
                " " + oracle.File(k + "lab.ppm", test_support::Ppm(n, 1, ToLab(rgb)));
  }
  std::istringstream lines(oracle.Run(commands));
  for (const auto& [name, rgb] : sets) {
    std::string line;
    std::getline(lines, line);
    const DeltaE d = ParseDeltaE(line);
    std::cout << "RGB to Lab, " << name << ": mean dE " << d.mean << ", max " << d.max << " over "
              << d.count << "\n";
    // Without this, a comparison that covered only part of the pixels could still meet both
    // limits.
    EXPECT_EQ(d.count, rgb.size() / 3);
    EXPECT_LE(d.mean, 1.0) << name;
    EXPECT_LE(d.max, 3.0) << name;
  }
}

TEST(LabConversionOracle, LabToRgbMatchesLittleCmsInGamut) {
  FOLIVO_PROGRAM_OR_SKIP("transicc");
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  test_support::SeededBytes random(2);
  const std::pair<const char*, std::vector<std::uint8_t>> sets[] = {
      {"Lab of the 17^3 grid", ToLab(Grid17())}, {"random Lab", random.Take(3 * RandomColours())}};
  std::string commands;
  int i = 0;
  for (const auto& [name, lab] : sets) {
    const std::uint32_t n = static_cast<std::uint32_t>(lab.size() / 3);
    const std::string k = std::to_string(i++);
    commands += " + rgb-from-lab " + oracle.File(k + "lab.ppm", test_support::Ppm(n, 1, lab)) +
                " " + oracle.File(k + "rgb.ppm", test_support::Ppm(n, 1, ToRgb(lab)));
  }
  std::istringstream lines(oracle.Run(commands));
  for (const auto& [name, lab] : sets) {
    std::string line;
    std::getline(lines, line);
    const DeltaE d = ParseDeltaE(line);
    std::cout << "Lab to RGB, " << name << ": mean dE " << d.mean << ", max " << d.max << " over "
              << d.count << " in gamut\n";
    // Random bytes can name Lab colours outside sRGB, so fewer colours may be compared than were
    // sent. At least one is required, as a count of 0 would meet both limits.
    EXPECT_GT(d.count, 0u);
    EXPECT_LE(d.mean, 1.0) << name;
    EXPECT_LE(d.max, 3.0) << name;
  }
}

}  // namespace
}  // namespace Brightwash
