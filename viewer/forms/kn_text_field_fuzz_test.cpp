// The text-field fuzz harness on hostile seeds: DA operands past every
// range and not finite, operators glued to their operands, MaxLen past 32
// bits and negative, every flag, values and typed text in scripts the
// fonts lack, invalid UTF-8 and NUL; each must come back with an
// appearance that parses.
#include <gtest/gtest.h>

#include <string>

#define FOLIVO_TEXT_FIELD_FUZZ_SEEDS
#include "viewer/forms/kn_text_field_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

TEST(TextFieldFuzz, HostileSeedsComeBack) {
  static mvk::library_scope library;
  const std::string huge(400, '9');
  const std::string seeds[] = {
      "(/Helv 12 Tf 0 0 1 rg)\n1\n5\n0\n(Old)\nHello world",
      "(/Helv " + huge + " Tf 1.5 g /GS0 gs)\n2\n-1\n4096\n(x)\n" + std::string(3000, 'W'),
      "(/Helv nan Tf nan nan nan rg)\n" + huge + "\n2147483648\n16777216\n\n12",
      "(12 Tf g rg Tfx)\n-7\n4\n29360128\n<FEFF00410042>\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
      "(/Helv 0 Tf 0 g)\n0\n0\n8192\n(secret)\nsecret",
      std::string("(/F1 0.0001 Tf)\n1\n3\n4096\n\n") + std::string("a\0b\xFF\xFE\n\r\n\t", 9),
      "(/Helv 0 Tf)\n\n\n\n\nAFDate_FormatEx(\"mm/dd/yyyy\");",
  };
  for (const std::string& seed : seeds)
    EXPECT_EQ(textFieldFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
}

}  // namespace
