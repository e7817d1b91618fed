// The field-appearance fuzz harness on hostile seeds: numbers past every
// range and not finite, huge rectangles and MaxLen, many options, old
// content with nested and unended marked content, stray Q, inline images
// and broken strings; each must come back with content that parses.
#include <gtest/gtest.h>

#include <string>

#define FOLIVO_FIELD_APPEARANCE_FUZZ_SEEDS
#include "docapi/empdf/field_appearance_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace empdf {
namespace {

TEST(FieldAppearanceFuzz, TheContentCheckSeesBadContent) {
  EXPECT_TRUE(testing::ParsesAsFiniteContent("/Tx BMC q 1 0 0 RG 0 0 5 5 re s BT /F 1 Tf (a) Tj ET Q EMC"));
  EXPECT_TRUE(testing::ParsesAsFiniteContent(""));
  EXPECT_FALSE(testing::ParsesAsFiniteContent("nan g"));
  EXPECT_FALSE(testing::ParsesAsFiniteContent("(unended"));
  EXPECT_FALSE(testing::ParsesAsFiniteContent("1 2 re"));
}

TEST(FieldAppearanceFuzz, HostileSeedsComeBack) {
  const std::string huge(400, '9');
  std::string options = "[";
  for (int i = 0; i < 20000; ++i) options += "(o)";
  options += "]";
  const std::string seeds[] = {
      "[0 0 100 20]\n<< /BG [1] /BC [1 0 0] /R 90 >>\n<< /W 2 /S /D /D [3 2] >>\n(/Helv 12 Tf 0 g)\n5\n16777216\n[(a) (b)]\n"
      "q 1 0 0 1 0 0 cm /Im Do Q /Tx BMC BT (x) Tj ET EMC",
      "[0 0 " + huge + " -" + huge + "]\n<< /BC [" + huge + "] /R -" + huge + " >>\n<< /W " + huge +
          " >>\n(/Helv " + huge + " Tf nan g)\n2147483647\n4096\n" + options + "\n0 g",
      "[0 0 1e308 1e308]\n\n<< /W -5 >>\n(/F 1 Tf)\n-3\n-1\n[[(e) (d)] 5]\n/Tx BMC /Tx BMC EMC",
      "[5 5 5 5]\n<< /BG [] /BC [0 0 0 0 0] >>\n\n()\n\n4194304\n\nQ Q q q BI /W 1 /H 1 ID Do Q EI Q (unended",
      "[0 0 100 60]\n\n\n(/Helv 12 Tf 0 g)\n\n0\n" + options +
          "\n/Tx BMC q 1 1 98 58 re W n 0.6 0.75 0.85 rg 1 45 98 14 re f BT /Helv 12 Tf 0 g 2 48 Td (a) Tj 0 -14 Td (b) Tj ET Q EMC",
      "[0 0 100 60]\n\n\n(/Helv 0.0001 Tf 0 g)\n\n0\n[(a)]\n/Tx BMC BT /Helv 0.0001 Tf 2 48 Td (a) Tj 0 -0.00001 Td (b) Tj ET EMC",
      "[0 0 100 20]\n\n\n(/Helv 12 Tf 0 g)\n\n4096\n\nBT (a) Tj ET /Tx BMC",
  };
  for (const std::string& seed : seeds)
    EXPECT_EQ(fieldAppearanceFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
}

}  // namespace
}  // namespace empdf
