/*
 * Checks the BTESS names for the CMYK conversion: known colours through the converter, then the
 * table's byte layout, a repeated word and the refused arguments. Both tests build their input
 * words with the packing helper.
 */
#include "engine/colour/cmyk_table_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace BTESS {
namespace {

// Each ink must be at most 255, or it spills into the next one's bits.
std::uint32_t cmyk(std::uint32_t c, std::uint32_t m, std::uint32_t y, std::uint32_t k) {
  return c | m << 8 | y << 16 | k << 24;
}

TEST(CmykTableNames, ConversionCases) {
  struct Case {
    std::uint32_t in;
    int r, g, b;
    // Largest difference allowed per channel. The last case lies between lattice nodes (128 × 8 /
    // 255 is about 4.02), so it gets 2.
    int slack;
  } cases[] = {
      {0, 255, 255, 255, 0},
      {0xFFFFFFFF, 0, 0, 0, 0},
      {cmyk(255, 0, 0, 0), 0, 174, 239, 0},
      {cmyk(128, 64, 32, 16), 123, 158, 186, 2},
  };
  for (const Case& c : cases) {
    // The low byte starts nonzero, so the check for 0 proves it was written.
    std::uint32_t out = 0xDEADBEEF;
    ASSERT_EQ(convertCmykToRgb(&c.in, &out, 1), 0);
    EXPECT_EQ(out & 0xFF, 0u);
    EXPECT_LE(std::abs(static_cast<int>((out >> 8) & 0xFF) - c.r), c.slack) << std::hex << c.in;
    EXPECT_LE(std::abs(static_cast<int>((out >> 16) & 0xFF) - c.g), c.slack) << std::hex << c.in;
    EXPECT_LE(std::abs(static_cast<int>((out >> 24) & 0xFF) - c.b), c.slack) << std::hex << c.in;
  }
}

TEST(CmykTableNames, TableLayoutRepeatsAndNullPointers) {
  // Node (8, 0, 0, 0) and (0, 0, 0, 8) by the stated byte offsets.
  EXPECT_EQ(kCmykToRgbTable[2916 * 8 + 0], 0);
  EXPECT_EQ(kCmykToRgbTable[2916 * 8 + 1], 174);
  EXPECT_EQ(kCmykToRgbTable[2916 * 8 + 2], 239);
  EXPECT_EQ(kCmykToRgbTable[4 * 8 + 0], 35);
  EXPECT_EQ(kCmykToRgbTable[4 * 8 + 3], 0);
  // The name is a reference to the array, so sizeof gives 6561 × 4 bytes, not a pointer's size.
  EXPECT_EQ(sizeof(kCmykToRgbTable), 26244u);

  const std::uint32_t in[3] = {cmyk(10, 20, 30, 40), cmyk(10, 20, 30, 40), 0};
  std::uint32_t out[3] = {};
  ASSERT_EQ(convertCmykToRgb(in, out, 3), 0);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[2], 0xFFFFFF00u);

  std::uint32_t untouched = 7;
  EXPECT_EQ(convertCmykToRgb(in, nullptr, 1), 0x7061726D);
  EXPECT_EQ(convertCmykToRgb(nullptr, &untouched, 1), 0x7061726D);
  EXPECT_EQ(convertCmykToRgb(in, &untouched, 0), 0x7061726D);
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace BTESS
