/*
 * Checks the three functions on byte strings written as escapes. The first test runs a table
 * through IsWellFormedUtf8, with entries on both sides of several limits; the second compares
 * mended texts and asks Utf8CharacterLength directly.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace platform {
namespace {

TEST(Utf8, WellFormedCharactersAreTheOnlyValidOnes) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps a literal's full length, so the zero byte in a\0b is part of the text. ED
  // 9F BF (U+D7FF) and ED A0 80 (U+D800) are neighbours across the surrogate limit.
  for (const Case& c :
       {Case{""sv, true}, Case{"a\0b"sv, true}, Case{"\x7F"sv, true}, Case{"\xC2\x80"sv, true},
        Case{"\xDF\xBF"sv, true}, Case{"\xE0\xA0\x80"sv, true}, Case{"\xED\x9F\xBF"sv, true},
        Case{"\xEE\x80\x80"sv, true}, Case{"\xEF\xBF\xBF"sv, true},
        Case{"\xF0\x90\x80\x80"sv, true}, Case{"\xF4\x8F\xBF\xBF"sv, true},
        // overlong forms, surrogates, past U+10FFFF, lone or cut bytes
        Case{"\xC0\x80"sv, false}, Case{"\xC1\xBF"sv, false}, Case{"\xE0\x9F\xBF"sv, false},
        Case{"\xF0\x8F\xBF\xBF"sv, false}, Case{"\xED\xA0\x80"sv, false},
        Case{"\xED\xBF\xBF"sv, false}, Case{"\xF4\x90\x80\x80"sv, false},
        Case{"\xF5\x80\x80\x80"sv, false}, Case{"\xFF"sv, false}, Case{"\x80"sv, false},
        Case{"a\xC3"sv, false}, Case{"\xE2\x82"sv, false}, Case{"\xE2\x28\xA1"sv, false},
        Case{"\xF0\x9F\x98"sv, false}}) {
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8, EachByteWhereNoCharacterStartsBecomesOneReplacement) {
  using namespace std::string_view_literals;
  EXPECT_EQ(MendedUtf8(""sv), "");
  EXPECT_EQ(MendedUtf8("a\0b\xC3\xA9"sv), "a\0b\xC3\xA9"sv);
  EXPECT_EQ(MendedUtf8("a\xC3"sv), "a\xEF\xBF\xBD");
  // A cut three-byte character: both of its bytes.
  EXPECT_EQ(MendedUtf8("\xE2\x82z"sv), "\xEF\xBF\xBD\xEF\xBF\xBDz");
  // ED is refused because of its second byte, then A0 and 80 cannot start a character either:
  // three replacements.
  EXPECT_EQ(MendedUtf8("\xED\xA0\x80"sv), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Utf8CharacterLength("\xF0\x9F\x98\x80!"sv), 4u);
  EXPECT_EQ(Utf8CharacterLength("\xF0\x9F\x98"sv), 0u);
}

}  // namespace
}  // namespace platform
