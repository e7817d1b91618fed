/*
 * Tests the utility functions against fixed tables and, for base64, against the command-line tool
 * as an independent decoder. The base64 helper runs the decoder twice, first to measure and then
 * to fill, so each case that uses it checks that both passes agree on the length. The property
 * test writes to the process-wide table, so its values remain set for later tests in the same run.
 */
#include "docapi/nq/utilities.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/testing.h"

namespace nq {
namespace {

using folivo::testing::Hex;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;

std::string base64(std::string_view text) {
  // Capacity 0 only measures, so the null output pointer is never written through.
  std::string out(nq::base64Decode(text, nullptr, 0), '\0');
  nq::base64Decode(text, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  return out;
}

TEST(Base64Decode, Table) {
  EXPECT_EQ(base64("TWFu"), "Man");
  EXPECT_EQ(base64("TW\r\nFu"), "Man");
  EXPECT_EQ(base64("TWE="), "Ma");
  EXPECT_EQ(base64("TQ=="), "M");
  EXPECT_EQ(base64("TQ==TWFu"), "M");  // "=" ends the input
  // One character carries 6 bits, too few for a byte.
  EXPECT_EQ(base64("T"), "");
  // The values 62, 63, 62, 63 join to 24 bits, 11111011 11111111 10111111, which covers both
  // symbols of the alphabet that are neither letters nor digits.
  EXPECT_EQ(base64("+/+/"), "\xFB\xFF\xBF");
  EXPECT_EQ(base64(""), "");
  std::uint8_t two[2];
  // The result is the full length 3 although only two bytes fit, which is how a caller notices
  // truncation.
  EXPECT_EQ(nq::base64Decode("TWFu", two, 2), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 2), "Ma");
}

TEST(Base64Decode, AgreesWithTheBase64Tool) {
  FOLIVO_PROGRAM_OR_SKIP("base64");
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(34);
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(random() & 0xFF);
  // Lengths 1, 2 and 3 give two, one and no padding characters. 57 bytes fill exactly one line of
  // 76 characters, and 4999 bytes span many lines and end in padding.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                   std::size_t{3}, std::size_t{57}, std::size_t{4999}}) {
    SCOPED_TRACE(length);
    const TemporaryFile input(".bin", bytes.substr(0, length));
    // The tool's text, with its line breaks every 76 characters.
    const auto encoded = RunCommand("base64 " + ShellQuote(input.path()));
    ASSERT_EQ(encoded.exit_code, 0);
    EXPECT_EQ(Hex(base64(encoded.out)), Hex(bytes.substr(0, length)));
    const TemporaryFile text(".b64", encoded.out);
    const auto decoded = RunCommand("base64 -d " + ShellQuote(text.path()));
    ASSERT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(Hex(base64(encoded.out)), Hex(decoded.out));
  }
}

TEST(PercentDecode, Table) {
  const struct {
    const char* text;
    std::ptrdiff_t length;
    const char* bytes;
  } cases[] = {
      {"A%20B", 3, "A B"},
      {"%41%6a", 2, "Aj"},
      // "+" stays "+" (RFC 3986).
      {"a+b", 3, "a+b"},
      {"100%25+done", 9, "100%+done"},
      // A "%" needs two hexadecimal digits: "%4z" was read as the byte 4.
      {"%4z", -1, ""},
      {"ab%4", -1, ""},
      {"ab%", -1, ""},
      {"%zz", -1, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint8_t out[32];
    const std::ptrdiff_t n = nq::percentDecode(c.text, out, sizeof out);
    EXPECT_EQ(n, c.length);
    // An invalid text gives -1, which as a std::string length would turn into a huge size.
    if (n > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
    }
  }
  std::uint8_t one[1];
  // Only "A" fits, but the count still covers all three decoded bytes.
  EXPECT_EQ(nq::percentDecode("A%20B", one, 1), 3);
  EXPECT_EQ(one[0], 'A');
}

TEST(Utilities, URLEncodeDecodeAndDates) {
  EXPECT_EQ(urlEncode(String("a b/c")).view(), "a%20b/c");
  EXPECT_EQ(urlDecode(String("a%20b+c")).view(), "a b+c");
  EXPECT_TRUE(urlEncode(String()).isNull());
  EXPECT_TRUE(urlDecode(String()).isNull());
  EXPECT_EQ(unixTimeToISOString(0).view(), "1970-01-01T00:00:00Z");
  // A leap day in a century year, which exists because 2000 is divisible by 400. The next case
  // steps one second back before the epoch to cover negative times.
  EXPECT_EQ(unixTimeToISOString(951'782'400'000).view(), "2000-02-29T00:00:00Z");
  EXPECT_EQ(unixTimeToISOString(-1000).view(), "1969-12-31T23:59:59Z");
}

TEST(Utilities, GlobalProperties) {
  EXPECT_TRUE(getGlobalProperty(String("never set")).isNull());
  setGlobalProperty(String("jpeg"), String("90"));
  setGlobalProperty(String("product"), String("first"));
  setGlobalProperty(String("product"), String("second"));
  EXPECT_EQ(getGlobalProperty(String("jpeg")).view(), "90");
  EXPECT_EQ(getGlobalProperty(String("product")).view(), "second");
  EXPECT_TRUE(getGlobalProperty(String()).isNull());
}

TEST(Utilities, UnionRect) {
  DocRect empty{};
  // The edges come out ordered: x from 0 to 10 and y from 5 to 20.
  unionRect(empty, DocRect{10, 20, 0, 5});  // given right to left
  EXPECT_EQ(empty.xMin, 0);
  EXPECT_EQ(empty.xMax, 10);
  EXPECT_EQ(empty.yMin, 5);
  EXPECT_EQ(empty.yMax, 20);
  DocRect target{0, 0, 10, 10};
  unionRect(target, DocRect{5, 5, 5, 50});  // zero width: nothing
  EXPECT_EQ(target.yMax, 10);
  // Each edge moves only outwards: the left one goes from 0 to -5 and the last from 10 to 30,
  // while yMin 0 and xMax 10 already reach further than the other rectangle.
  unionRect(target, DocRect{-5, 2, 3, 30});
  EXPECT_EQ(target.xMin, -5);
  EXPECT_EQ(target.yMin, 0);
  EXPECT_EQ(target.xMax, 10);
  EXPECT_EQ(target.yMax, 30);
}

}  // namespace
}  // namespace nq
