/*
 * Checks strings, UTF-16 strings and the two number scanners, partly through tables whose rows
 * pair an input with the result wanted. Equal word() values stand for the same block, which shows
 * that an operation with nothing to change returned its input. Null and empty strings are kept
 * apart: a null one has length 0, yet joins other text as "null". The scanners return the position
 * after the last byte used, so a result equal to the start means that nothing was read.
 */
#include "docapi/uft/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "docapi/uft/string_buffer.h"

namespace uft {
namespace {

TEST(String, NullAndEmpty) {
  const String null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.length(), 0u);
  EXPECT_STREQ(null.c_str(), "");
  const String empty("");
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(detail::stringLength(empty.block()) + 5, empty.block()->word);
}

TEST(UTF16String, FormsAndTheSharedEmptyString) {
  EXPECT_EQ(UTF16String::empty().length(), 0u);
  EXPECT_EQ(UTF16String::empty().word(), UTF16String::empty().word());
  EXPECT_EQ(UTF16String::empty().kind(), kKindUTF16);
  // Without a length a null pointer gives a null string; with one, as below, it gives that many
  // zero units.
  EXPECT_TRUE(UTF16String::fromUnits(nullptr).isNull());
  EXPECT_TRUE(UTF16String(static_cast<const char*>(nullptr)).isNull());
  const UTF16String zeros = UTF16String::fromUnits(nullptr, 3);
  EXPECT_EQ(zeros.view(), std::u16string_view(u"\0\0\0", 3));
  const UTF16String units = UTF16String::fromUnits(u"ab");
  EXPECT_EQ(units.length(), 2u);
  EXPECT_EQ(units.data()[2], u'\0');
  EXPECT_EQ(units.block()->word, 6u);  // 2 units + the 0 unit, in bytes
}

TEST(String, BytesWithNulAreKept) {
  const String s("a\0b", 3);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.view(), std::string_view("a\0b", 3));
  EXPECT_EQ(s.c_str()[3], '\0');
}

TEST(String, Compare) {
  EXPECT_LT(String("abc").compare("abcd"), 0);
  EXPECT_GT(String("abd").compare("abc"), 0);
  EXPECT_EQ(String("abc").compare("abc"), 0);
  EXPECT_GT(String("\xFF").compare("a"), 0);  // bytes compare unsigned
  EXPECT_TRUE(String("abc") == "abc");
  EXPECT_FALSE(String("abc") == "ab");
}

TEST(String, PrefixesAndSuffixes) {
  const String s("document.pdf");
  EXPECT_TRUE(s.startsWith("doc"));
  EXPECT_TRUE(s.startsWith(String("document.pdf")));
  EXPECT_FALSE(s.startsWith("document.pdf!"));
  EXPECT_TRUE(s.endsWith(".pdf"));
  EXPECT_FALSE(s.endsWith("x.pdf."));
}

TEST(String, Searches) {
  const String s("abcabc");  // indices 0-5
  struct Case {
    const char* what;
    std::ptrdiff_t got, want;
  };
  // A match must lie wholly inside the range: bc at 4 ends at 6, so an end of 5 rules it out and
  // rfind falls back to 1. An end before the start means the length to find, but an empty range to
  // findFirstNotOf.
  const Case cases[] = {
      {"find from 0", s.find("bc"), 1},
      {"find from 2", s.find("bc", 2), 4},
      {"find must fit before end", s.find("bc", 2, 5), -1},
      {"end -1 means length", s.find("c", 3, -1), 5},
      {"end beyond length means length", s.find("c", 3, 100), 5},
      {"end before start means length", s.find("c", 3, 1), 5},
      {"start at end", s.find("a", 6), -1},
      {"find of a byte", s.find('c'), 2},
      {"find of a string", s.find(String("ca")), 2},
      {"missing", s.find("x"), -1},
      {"rfind", s.rfind("bc"), 4},
      {"rfind before end", s.rfind("bc", 5), 1},
      {"rfind above limit", s.rfind("bc", -1, 2), 4},
      {"rfind limit excludes", s.rfind("ab", -1, 1), 3},
      {"rfind byte", s.rfind('a'), 3},
      {"findFirstOf", s.findFirstOf("cb"), 1},
      {"findFirstOf from", s.findFirstOf("a", 1), 3},
      {"findLastOf", s.findLastOf("ab"), 4},
      {"findLastOf in range", s.findLastOf("c", 0, 4), 2},
      {"findFirstNotOf", s.findFirstNotOf("ab"), 2},
      {"findFirstNotOf none", s.findFirstNotOf("abc"), -1},
      {"findFirstNotOf end at start", s.findFirstNotOf("x", 2, 2), -1},
      {"findFirstNotOf end before start", s.findFirstNotOf("x", 3, 1), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(String, ReplaceByteAndAll) {
  const String s("a-b-c");
  // Nothing matches, so the very same string comes back, not an equal copy.
  EXPECT_EQ(s.replaceByte('x', 'y').word(), s.word());
  EXPECT_EQ(s.replaceByte('-', '+'), "a+b+c");
  EXPECT_EQ(s.replaceAll(String("q"), String("z")).word(), s.word());
  // The scan goes on after the inserted text; if it read that again, the new dashes would be
  // replaced without end.
  EXPECT_EQ(s.replaceAll(String("-"), String("--")), "a--b--c");
  // Matches are taken from the left and do not overlap: aa at 0 becomes b and the last a stays.
  EXPECT_EQ(String("aaa").replaceAll(String("aa"), String("b")), "ba");
  EXPECT_EQ(s.replaceAll(String("-"), String()), "anullbnullc");
  EXPECT_EQ(String("file://localhost/x").replaceAll(String("file://localhost/"),
                                                     String("file:///")),
            "file:///x");
}

TEST(String, LowerASCII) {
  const String lower("already lower 123");
  EXPECT_EQ(lower.toLowerASCII().word(), lower.word());
  EXPECT_EQ(String("REPORT.PDF").toLowerASCII(), "report.pdf");
  // Only the T changes. Both bytes of É lie above the ASCII range, so lower-casing must leave them
  // alone.
  EXPECT_EQ(String("\xC3\x89T\xC3\x89").toLowerASCII(), "\xC3\x89t\xC3\x89");
}

TEST(String, NumberForms) {
  // The magnitude 2147483648 does not fit in a signed 32-bit integer, so negating the value in
  // that type would overflow.
  EXPECT_EQ(String::fromInt(INT32_MIN), "-2147483648");
  EXPECT_EQ(String::fromFloat(0.1), "0.1");
  EXPECT_EQ(String::fromFloat(1e21), "1e+21");
  EXPECT_EQ(String::fromInt64(INT64_MAX), "9223372036854775807");
}

TEST(String, Concatenation) {
  EXPECT_EQ((String("a") + String("b")).toString(), "ab");
  EXPECT_EQ((String("page ") + 12).toString(), "page 12");
  EXPECT_EQ((String("x") + "yz").toString(), "xyz");
  EXPECT_EQ((String("x") + String()).toString(), "xnull");
}

TEST(ParseInt, Table) {
  struct Case {
    const char* text;
    std::ptrdiff_t consumed;  // 0: nothing, out untouched
    std::int32_t value;
  };
  // consumed counts the sign and every digit, also those past the point of saturation; a sign with
  // no digit after it is not consumed.
  const Case cases[] = {
      {"12ab", 2, 12},
      {"-7", 2, -7},
      {"+7", 2, 7},
      {"-", 0, 0},
      {"+", 0, 0},
      {"", 0, 0},
      {"x1", 0, 0},
      {"2147483647", 10, INT32_MAX},
      {"-2147483648", 11, INT32_MIN},
      // Beyond 32 bits the value saturates: a typed page number must never
      // wrap round to a small one.
      {"4294967297", 10, INT32_MAX},
      {"2147483648", 10, INT32_MAX},
      {"-2147483649", 11, INT32_MIN},
      {"99999999999999999999999", 23, INT32_MAX},
      {"-99999999999999999999999", 24, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 12345 is a marker: it must still be there when nothing was consumed.
    std::int32_t out = 12345;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(parseInt(c.text, end, &out) - c.text, c.consumed);
    EXPECT_EQ(out, c.consumed ? c.value : 12345);
    // Without an end pointer the scan stops at the first non-digit.
    std::int32_t unbounded = 12345;
    // The NUL that ends the literal counts as a non-digit, so rows made up of digits alone stop
    // there.
    EXPECT_EQ(parseInt(c.text, nullptr, &unbounded) - c.text, c.consumed);
    EXPECT_EQ(unbounded, out);
  }
  // The end pointer bounds the digits.
  std::int32_t out = 0;
  const char* text = "12345";
  EXPECT_EQ(parseInt(text, text + 3, &out), text + 3);
  EXPECT_EQ(out, 123);
}

TEST(ParseNumber, Table) {
  struct Case {
    const char* text;
    std::ptrdiff_t consumed;
    double value;
  };
  // An exponent counts only with a digit in it, so 1e and 1e+ stop after the 1. A second point
  // ends the number, so 1.2.3 gives 1.2. At least one digit is needed, before or after the point.
  const Case cases[] = {
      {".5", 2, 0.5},
      {"5.", 2, 5},
      {"1e", 1, 1},
      {"1e+", 1, 1},
      {"1.5e2", 5, 150},
      {"-2.25", 5, -2.25},
      {"+3", 2, 3},
      {"12345678.5", 10, 12345678.5},  // ten characters: the double path
      {"0.0000000001", 12, 1e-10},
      {"1E-3", 4, 0.001},
      {"7x", 1, 7},
      {"1.2.3", 3, 1.2},
      {".", 0, 0},
      {"-", 0, 0},
      {"e5", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double out = -1;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(parseNumber(c.text, end, &out) - c.text, c.consumed);
    // When nothing was consumed, the table makes no demand on out.
    if (c.consumed) {
      EXPECT_DOUBLE_EQ(out, c.value);
    }
  }
  // Text that holds no number converts to 0.
  EXPECT_DOUBLE_EQ(String("  ").toFloat(), 0);
  EXPECT_DOUBLE_EQ(String("2.5e1").toFloat(), 25);
}

}  // namespace
}  // namespace uft
