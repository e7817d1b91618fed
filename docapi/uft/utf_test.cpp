/*
 * Checks the UTF-8 and UTF-16 conversions through the runtime's string classes, first against
 * tables of hand-written cases and then against outside programs. The oracle tests write generated
 * input to a temporary file, run iconv or Python on it and compare the output as hex text. iconv
 * covers valid text in both directions, Python the replacement of malformed UTF-8.
 */
#include "docapi/uft/utf.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "docapi/uft/string.h"
#include "tests/support/testing.h"

namespace uft {
namespace {

using folivo::testing::Hex;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;

// The result is a copy because view() refers to a temporary UTF16String that is gone after the
// statement.
std::u16string toUTF16(std::string_view utf8) {
  return std::u16string(UTF16String(utf8.data(), utf8.size()).view());
}

std::string toUTF8(std::u16string_view units) {
  return std::string(String::fromUTF16(UTF16String::fromUnits(units.data(), units.size())).view());
}

// Low byte first, whatever the host's byte order, to match the UTF-16LE that iconv and the Python
// script produce.
std::string unitsAsBytes(std::u16string_view units) {
  std::string bytes;
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// The number of U+FFFD is part of each case: a truncated but valid prefix gives one, while in an
// overlong or surrogate form each byte gives its own, because the second byte is already refused
// and then read as a new start.
TEST(UTF8ToUTF16, ValidAndMalformedSequences) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string units;
  } cases[] = {
      {"ASCII", "ab", u"ab"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"largest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"truncated two-byte at the end", "a\xC3", u"a\xFFFD"},
      {"truncated four-byte at the end", "\xF0\x9F\x98", u"\xFFFD"},
      {"stray continuation", "\x80z", u"\xFFFDz"},
      {"continuation missing mid-text", "\xE2\x82z", u"\xFFFDz"},
      {"lead then lead", "\xC3\xC3\xA9", u"\xFFFD\u00E9"},
      {"overlong two-byte", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"bytes that start nothing", "\xF5\xFF", u"\xFFFD\xFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUTF16(c.utf8), c.units);
  }
}

TEST(UTF8ToUTF16, NeverReadsPastTheEnd) {
  // The text is cut inside a character: the byte after the cut (a valid
  // continuation) must not be read.
  const char bytes[] = "\xE2\x82\xAC";
  // Both cuts give a single U+FFFD: the first after a lead and one valid continuation byte, the
  // second after the lead alone.
  EXPECT_EQ(std::u16string(UTF16String(bytes, 2).view()), u"\xFFFD");
  EXPECT_EQ(std::u16string(UTF16String(bytes, 1).view()), u"\xFFFD");
}

// Where a high surrogate stands decides its fate: before a unit that is not a low surrogate it
// becomes U+FFFD and that unit survives, but at the end of the text it is completed to a real
// character.
TEST(UTF16ToUTF8, SurrogatesJoinOnlyAsPairs) {
  const struct {
    const char* what;
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"e acute", u"\u00E9", "\xC3\xA9"},
      {"high then a letter keeps the letter", u"\xD83Dz", "\xEF\xBF\xBDz"},
      {"high then high then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"lone low", u"a\xDE00", "a\xEF\xBF\xBD"},
      // A high surrogate that ends the text pairs with 0xDC00.
      {"high at the end", u"a\xD83D", "a\xF0\x9F\x90\x80"},  // U+1F400
      {"highest high at the end", u"\xDBFF", "\xF4\x8F\xB0\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUTF8(c.units), c.utf8);
  }
}

// Code points of every length, surrogates left out, as iconv reads them.
std::u32string sampleCodePoints(std::mt19937& random, std::size_t n) {
  // Choosing the encoded length first gives all four lengths an equal share; a single draw over
  // the whole range would yield mostly four-byte characters.
  std::uniform_int_distribution<int> kind(0, 3);
  std::u32string text;
  // The loop runs on the size reached, not on a number of draws, because rejected surrogates add
  // nothing. The result has exactly n code points.
  while (text.size() < n) {
    char32_t c;
    switch (kind(random)) {
      case 0: c = std::uniform_int_distribution<std::uint32_t>(1, 0x7F)(random); break;
      case 1: c = std::uniform_int_distribution<std::uint32_t>(0x80, 0x7FF)(random); break;
      case 2: c = std::uniform_int_distribution<std::uint32_t>(0x800, 0xFFFF)(random); break;
      default: c = std::uniform_int_distribution<std::uint32_t>(0x10000, 0x10FFFF)(random); break;
    }
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    text += c;
  }
  return text;
}

TEST(UTFOracle, ValidTextAgreesWithIconv) {
  FOLIVO_PROGRAM_OR_SKIP("iconv");
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(34);
  const std::u32string text = sampleCodePoints(random, 20000);
  std::string utf32;
  // Each code point is written as four bytes, lowest first, as the UTF-32LE named in the commands
  // below expects.
  for (const char32_t c : text)
    for (int k = 0; k < 4; ++k) utf32 += static_cast<char>((c >> (8 * k)) & 0xFF);
  const TemporaryFile input(".utf32", utf32);
  // This output serves twice: as the input of our UTF-16 conversion and as the expected result of
  // the way back.
  const auto utf8 = RunCommand("iconv -f UTF-32LE -t UTF-8 " + ShellQuote(input.path()));
  const auto utf16 = RunCommand("iconv -f UTF-32LE -t UTF-16LE " + ShellQuote(input.path()));
  ASSERT_EQ(utf8.exit_code, 0);
  ASSERT_EQ(utf16.exit_code, 0);
  // Two empty results would compare equal, so a run that produced nothing must fail here.
  ASSERT_FALSE(utf8.out.empty());

  const std::u16string ours16 = toUTF16(utf8.out);
  EXPECT_EQ(Hex(unitsAsBytes(ours16)), Hex(utf16.out));
  // The way back starts from our own UTF-16, so an error in the first conversion can show up here
  // as well.
  EXPECT_EQ(Hex(toUTF8(ours16)), Hex(utf8.out));
}

TEST(UTFOracle, MalformedUTF8AgreesWithPythonsReplacement) {
  FOLIVO_PROGRAM_OR_SKIP("python3");
  // Python replaces each maximal invalid subpart by one U+FFFD, the rule
  // the runtime follows.
  std::mt19937 random(3434);
  // The values sit on both sides of the limits that decodeUTF8 tests, such as 8F and 90, 9F and
  // A0, C1 and C2, or F4 and F5. Evenly random bytes would seldom hit these edges in sequence.
  const unsigned char interesting[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                       0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0,
                                       0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof interesting - 1);
  // At least one byte per sample, so no input line is blank.
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<std::string> samples;
  std::ostringstream lines;
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    for (int k = length(random); k > 0; --k) bytes += static_cast<char>(interesting[pick(random)]);
    samples.push_back(bytes);
    // Hex keeps each sample on one line whatever bytes it holds, so the script can read the file
    // line by line.
    lines << Hex(bytes) << '\n';
  }
  const TemporaryFile input(".hex", lines.str());
  // Naming utf-16-le explicitly keeps Python from adding a byte order mark, which would differ
  // from our units. The comparison below is textual, so Hex has to write digits the way Python's
  // hex() does.
  const char* script =
      "import sys\n"
      "for line in open(sys.argv[1]):\n"
      "    print(bytes.fromhex(line.strip()).decode('utf-8', 'replace')"
      ".encode('utf-16-le').hex())\n";
  const auto result =
      RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(input.path()));
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream expected(result.out);
  for (const std::string& bytes : samples) {
    std::string want;
    // The script prints one line per sample in input order, which is what pairs them up. A missing
    // line stops the test here instead of being compared as an empty result.
    ASSERT_TRUE(std::getline(expected, want));
    EXPECT_EQ(Hex(unitsAsBytes(toUTF16(bytes))), want) << "input " << Hex(bytes);
  }
}

}  // namespace
}  // namespace uft
