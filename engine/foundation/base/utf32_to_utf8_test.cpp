/*
 * Checks the encoding at each sequence length, the stop at U+0000 and the refusal of invalid
 * input.
 */
#include "engine/foundation/base/utf32_to_utf8.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace mvk {
namespace {

TEST(Utf32ToUtf8, EncodesEachLengthOfSequence) {
  // These give one, two, three, three, four and four bytes; 0xFFFF and 0x10FFFF are the largest
  // values of the last two lengths.
  const std::vector<std::int32_t> code_points = {0x48, 0xE9, 0x20AC, 0xFFFF, 0x1F600, 0x10FFFF};
  EXPECT_EQ(utf32_to_utf8(code_points),
            "H\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(utf32_to_utf8({}), "");
}

TEST(Utf32ToUtf8, TheTextEndsAtTheFirstNul) {
  const std::vector<std::int32_t> code_points = {0x48, 0, 0x49};
  EXPECT_EQ(utf32_to_utf8(code_points), "H");
}

TEST(Utf32ToUtf8, InvalidCodePointsThrowRangeError) {
  // One past the largest code point, both ends of the surrogate range, and a negative value.
  for (std::int32_t bad : {0x110000, 0xD800, 0xDFFF, -1}) {
    // Anywhere in the sequence, even after the NUL that ends the text.
    const std::vector<std::int32_t> code_points = {0x41, 0, bad};
    try {
      utf32_to_utf8(code_points);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "wstring_convert: to_bytes error");
    }
  }
}

}  // namespace
}  // namespace mvk
