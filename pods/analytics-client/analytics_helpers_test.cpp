/*
 * Checks the helpers against answers worked out elsewhere: Python for percent-encoding, Base64,
 * hex and time stamps, sha1sum for the digests, and literals for the rest. The encoder tests share
 * one list of samples, which goes to Python as hex in a temporary file and comes back as one
 * result a line, matched by index. The clock tests share a fixture, because the TZ variable and
 * the settable clock are process-wide and would otherwise leak into later tests.
 */
#include "pods/analytics-client/analytics_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using testing::CommandOutput;

// Texts that stress the encoders: reserved and unreserved characters,
// blanks, controls, UTF-8 of two, three and four bytes.
const std::vector<std::string>& Samples() {
  static const std::vector<std::string> samples = {
      "",  "plain", "a b+c", "!*'();:@&=+$,/?%#[]", "-._~", "caf\xC3\xA9", "\xE2\x82\xAC 5",
      "\xF0\x9F\x98\x80", "tab\tnew\nline", "\x01\x7F", "100%", "a=b&c=d",
  };
  return samples;
}

// Writes the samples one a line as hex, runs a Python oracle over them.
std::vector<std::string> PythonOracle(const std::string& expression) {
  // Declared first so that it outlives the streams and the command that use its paths.
  testing::TestFolders folders;
  const std::string input = folders.root() + "/samples.txt";
  {
    // The inner block closes the stream, so the samples are on disk before Python opens the file.
    std::ofstream out(input);
    // The hex helper gives nothing for empty text, on which value() would throw, so "-" stands for
    // the empty sample. The script turns it back into b''.
    for (const std::string& sample : Samples()) out << (sample.empty() ? "-" : QNLHexStringFromData(sample).value()) << "\n";
  }
  const std::string script =
      "import sys, urllib.parse, base64, hashlib\n"
      "for line in open(sys.argv[1]):\n"
      "    h = line.strip()\n"
      "    s = b'' if h == '-' else bytes.fromhex(h)\n"
      "    print(" + expression + ")\n";
  const std::string script_path = folders.root() + "/oracle.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes the script before
  // it is run.
  std::ofstream(script_path) << script;
  const std::string output = CommandOutput("/usr/bin/python3 " + script_path + " " + input, true);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Two newlines in a row give an empty element, which is how the Base64 of the empty sample
  // arrives. Text after the last newline is dropped, so the callers compare the line count first.
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

TEST(AnalyticsEncoders, PercentEncodingAgreesWithPythonsQuote) {
  // Python's quote leaves "/" alone by default; naming the safe characters makes it escape that
  // too, as QNLURLEncode must.
  const auto expected = PythonOracle("urllib.parse.quote(s, safe='-._~')");
  // Stops the test here on a short answer, since the loop below would index past the end of the
  // vector.
  ASSERT_EQ(expected.size(), Samples().size());
  for (std::size_t i = 0; i < Samples().size(); ++i) {
    EXPECT_EQ(QNLURLEncode(Samples()[i]), expected[i]) << i;
    EXPECT_EQ(QNLURLDecode(expected[i]), Samples()[i]) << i;
  }
}

TEST(AnalyticsEncoders, Base64AndHexAgreeWithPython) {
  const auto base64 = PythonOracle("base64.b64encode(s).decode()");
  // The helper writes upper-case digits, Python lower-case ones. The "-" matches the value_or
  // below for the empty sample.
  const auto hex = PythonOracle("s.hex().upper() or '-'");
  ASSERT_EQ(base64.size(), Samples().size());
  for (std::size_t i = 0; i < Samples().size(); ++i) {
    EXPECT_EQ(QNLBase64String(Samples()[i]), base64[i]) << i;
    // For the empty sample this asks for a present but empty text; nothing would not compare equal
    // to "".
    EXPECT_EQ(QNLDataFromBase64String(base64[i]), Samples()[i]) << i;
    EXPECT_EQ(QNLHexStringFromData(Samples()[i]).value_or("-"), hex[i]) << i;
  }
  // Blanks are skipped; other strangers and misplaced padding refuse.
  EXPECT_EQ(QNLDataFromBase64String("YW Jj\nZA=\t="), "abcd");
  // In turn: a character outside the alphabet, a digit after padding, a lone digit (6 bits, less
  // than a byte), a fifth digit left over after a full group, and one padding sign too many.
  for (const char* bad : {"YW*j", "YQ=a", "Y===", "YWJjZ", "YQ==="})
    EXPECT_EQ(QNLDataFromBase64String(bad), std::nullopt) << bad;
}

TEST(AnalyticsEncoders, HexTextBackToStrings) {
  EXPECT_EQ(QNLStringFromHexString("4142"), "AB");
  EXPECT_EQ(QNLStringFromHexString("c3A9"), "\xC3\xA9");
  // Odd length, empty, a stranger digit, bytes that are not UTF-8.
  for (const char* bad : {"414", "", "4G42", "4 42", "FF"}) EXPECT_EQ(QNLStringFromHexString(bad), std::nullopt) << bad;
}

TEST(AnalyticsEncoders, Sha1AgreesWithSha1sum) {
  // The 1000 characters span many of SHA-1's 64-byte blocks, while the shorter texts fit in one.
  // The second text has bytes outside ASCII and a control character.
  for (const std::string& text : {std::string("folivo"), std::string("caf\xC3\xA9 \x01"), std::string(1000, 'x')}) {
    testing::TestFolders folders;
    const std::string path = folders.root() + "/text";
    std::ofstream(path, std::ios::binary) << text;
    const std::string sum = CommandOutput("sha1sum " + path + " | cut -d' ' -f1");
    EXPECT_EQ(QNLSha1HashedString(text), sum);
  }
  EXPECT_EQ(QNLSha1HashedString(""), std::nullopt);
}

// Puts back the clock and the time zone after each test, whether it passed or failed.
class AnalyticsClock : public ::testing::Test {
 protected:
  void TearDown() override {
    QNLSetClockForTesting(std::nullopt);
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps its own copy of the zone rules; tzset makes it read TZ again.
    tzset();
  }
  void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // Read while the fixture is built, before a test can call Zone. It holds a copy because setenv
  // may invalidate the pointer that getenv returned, and an absent TZ is kept apart from an empty
  // one.
  std::optional<std::string> saved_ = getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

TEST_F(AnalyticsClock, OffsetsAndStampsAgreeWithPythonsDatetime) {
  // Winter and summer in two zones: each stamp and offset is of its moment.
  const struct {
    const char* tz;
    double at;
  } rows[] = {
      {"Europe/Paris", 1799995200},  // January: UTC+1
      {"Europe/Paris", 1815000000},  // July: UTC+2
      {"America/New_York", 1799995200},
      {"America/New_York", 1815000000},
      {"UTC", 1799995200},
  };
  for (const auto& row : rows) {
    Zone(row.tz);
    const std::string stamp = CommandOutput(
        "TZ=" + std::string(row.tz) + " /usr/bin/python3 -c \"import datetime; "
        "print(datetime.datetime.fromtimestamp(" + std::to_string(static_cast<long>(row.at)) +
        ").astimezone().isoformat())\"");
    // The sign is turned round as the helper does it: New York in winter has an offset of -18000
    // seconds, giving 300. The int() also makes UTC's negative zero a plain 0.
    const std::string minutes = CommandOutput(
        "TZ=" + std::string(row.tz) + " /usr/bin/python3 -c \"import datetime; "
        "o = datetime.datetime.fromtimestamp(" + std::to_string(static_cast<long>(row.at)) +
        ").astimezone().utcoffset(); print(int(-o.total_seconds() / 60))\"");
    std::string expected = stamp;
    // Python writes a zero offset as "+00:00", the helper as "Z".
    if (expected.ends_with("+00:00")) expected = expected.substr(0, expected.size() - 6) + "Z";
    EXPECT_EQ(QNLISO8601Timestamp(row.at), expected) << row.tz;
    EXPECT_EQ(QNLTimezoneOffsetString(row.at), "00/00/0000 00:00:00 0 " + minutes) << row.tz;
  }
  Zone("Europe/Paris");
  // These literals pin the sign without leaning on the Python expression above.
  EXPECT_EQ(QNLTimezoneOffsetString(1815000000), "00/00/0000 00:00:00 0 -120");
  Zone("America/New_York");
  EXPECT_EQ(QNLTimezoneOffsetString(1799995200), "00/00/0000 00:00:00 0 300");
}

TEST_F(AnalyticsClock, TheClockIsSettable) {
  QNLSetClockForTesting(100.75);
  EXPECT_EQ(QNLUnixTimeNow(), 100);
  // The fraction survives the advance: 100.75 becomes 110.75, which still reads as 110. With the
  // session started at 90.5 the difference is 20 whole seconds.
  QNLAdvanceClockForTesting(10);
  EXPECT_EQ(QNLUnixTimeNow(), 110);
  QNLSetSessionStartTime(90.5);
  EXPECT_EQ(QNLTimeSinceSessionStart(), 20);
  QNLSetSessionStartTime(std::nullopt);
  // Without a start time the answer is 0, not the seconds since 1970.
  EXPECT_EQ(QNLTimeSinceSessionStart(), 0);
}

TEST(AnalyticsContextData, KeysAreCleaned) {
  // Unwanted characters are removed rather than replaced ("my key" becomes "mykey"), runs of dots
  // shrink to one, and dots at either end go. Letters outside ASCII are dropped too, and a key may
  // end up empty.
  const struct {
    const char* key;
    const char* clean;
  } rows[] = {
      {"..my key!!.name..", "mykey.name"}, {"a...b", "a.b"}, {"a.b", "a.b"},
      {"&&events", "events"},              {"...", ""},       {"\xC3\xA9t\xC3\xA9", "t"},
  };
  for (const auto& row : rows) EXPECT_EQ(QNLCleanContextDataKey(row.key), row.clean) << row.key;
}

TEST(AnalyticsContextData, NestingAndSerialising) {
  QNLVariables variables;
  for (const auto& [name, node] : QNLNestContextData({{"a.b", Value("1")}})) variables.emplace(name, node);
  EXPECT_EQ(QNLSerializeContextData(variables), "&a.&b=1&.a");
  // A variable with empty text writes no pair at all, yet an empty dictionary still writes its
  // opening and closing marks.
  EXPECT_EQ(QNLSerializeContextData(Dictionary{{"k", Value("")}}), "");
  EXPECT_EQ(QNLSerializeContextData(Dictionary{{"k", Value(Dictionary{})}}), "&k.&.k");
  // Names come out sorted, not in the order given. The array is first joined to "x,2" and then
  // encoded, hence the "%2C".
  EXPECT_EQ(QNLSerializeContextData(Dictionary{{"n", Value(3)}, {"l", Value(Array{Value("x"), Value(2)})},
                                               {"s p", Value("a&b")}}),
            "&l=x%2C2&n=3&s%20p=a%26b");
  // A node with a value and children writes both.
  const auto nested = QNLNestContextData({{"x", Value("1")}, {"x.y", Value("2")}});
  QNLVariables both;
  both.emplace("x", nested.at("x"));
  EXPECT_EQ(QNLSerializeContextData(both), "&x=1&x.&y=2&.x");
  EXPECT_EQ(QNLStringFromValue(Value(2.5)), "2.5");
  EXPECT_EQ(QNLStringFromValue(Value()), std::nullopt);
}

TEST(AnalyticsContextData, MergingIntoAHitBody) {
  EXPECT_EQ(QNLMergeContextDataIntoHitURL({{"b", Value("2")}}, "ndh=1&pe=x"), "ndh=1&pe=x");
  // The frame's own pair is kept and the new one joins it before the closing mark.
  EXPECT_EQ(QNLMergeContextDataIntoHitURL({{"b", Value("2")}}, "x&c.&a=1&.c"), "x&c.&a=1&b=2&.c");
  // Nested names come back with their prefixes; new values win; escapes
  // are decoded, then written again.
  EXPECT_EQ(QNLMergeContextDataIntoHitURL({{"a.ltv", Value("9")}, {"q", Value("x y")}},
                                          "ndh=1&c.&a.&ltv=1&k=%26&.a&.c&ce=UTF-8"),
            "ndh=1&c.&a.&k=%26&ltv=9&.a&q=x%20y&.c&ce=UTF-8");
  // An item with two "=" is not a pair and is dropped.
  EXPECT_EQ(QNLMergeContextDataIntoHitURL({}, "&c.&a=1=2&b=3&.c"), "&c.&b=3&.c");
}

TEST(AnalyticsHelpers, RecoverableNetworkErrors) {
  for (int code : {-1001, -1003, -1004, -1005, -1009, -1020}) EXPECT_TRUE(QNLIsRecoverableNetworkError(code)) << code;
  // Neighbours of the accepted codes, such as -1002 between -1001 and -1003, show that the codes
  // are matched singly and not as a range.
  for (int code : {0, -1, -999, -1000, -1002, -1011, -1202}) EXPECT_FALSE(QNLIsRecoverableNetworkError(code)) << code;
}

TEST(AnalyticsHelpers, PageNamesAndApplicationIds) {
  EXPECT_EQ(QNLPageNameOf("folivo", ""), "folivo");
  EXPECT_EQ(QNLPageNameOf("folivo", "7"), "folivo/7");
  EXPECT_EQ(QNLApplicationIDOf("folivo", "1.2", "7"), "folivo 1.2 (7)");
  // Empty parts leave no stray blank or parentheses behind.
  EXPECT_EQ(QNLApplicationIDOf("folivo", "", ""), "folivo");
  EXPECT_TRUE(QNLHasHTTPPrefix("HTTPS://x"));
  EXPECT_FALSE(QNLHasHTTPPrefix("ftp://x"));
  // The replacement contains the token itself, so the inserted text must not be searched again;
  // doing so would never end.
  EXPECT_EQ(QNLReplaceTokens("a{x}b{x}", {{"{x}", "{x}{x}"}}), "a{x}{x}b{x}{x}");
}

TEST(AnalyticsHelpers, DebugLinesOnlyWhenAsked) {
  std::vector<std::string> lines;
  QNLSetLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  QNLLogDebug("one");
  QNLLogWarning("two");
  QNLLogError("three");
  QNLSetDebugLogging(true);
  QNLLogDebug("four");
  QNLSetDebugLogging(false);
  // The sink holds a reference to the local vector, so it has to be removed before the test
  // returns.
  QNLSetLogSinkForTesting(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"QNLMobile Error: three", "QNLMobile Debug: four"}));
}

}  // namespace
}  // namespace pods
