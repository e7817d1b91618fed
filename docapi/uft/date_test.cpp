/*
 * Tests the calendar conversions in both directions, first on hand-computed dates and then against
 * the system's date program. The fixed cases cover the text forms, the parser's clamping and early
 * stops, years before 0 and the ends of the 64-bit range. The comparison at the end runs thousands
 * of instants through one date command and matches its output line by line. Many checks go through
 * the ISO text, so a failure there may come from the parser, from toMilliseconds() or from
 * fields().
 */
#include "docapi/uft/date.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"

namespace uft {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;

constexpr std::int64_t kHour = 3'600'000;

std::string str(const String& s) { return std::string(s.view()); }

std::int64_t iso(const char* text) { return Date::parseISO(String(text)); }

TEST(Date, EpochAndCycle) {
  EXPECT_EQ(Date::unixEpoch(), Date::kUnixEpoch);
  EXPECT_EQ(Date::toMilliseconds(400, 1, 1, 0, 0, 0, 0), Date::kCycleMilliseconds);
  EXPECT_EQ(Date::toMilliseconds(0, 1, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(Date::toMilliseconds(0, 0, 1, 0, 0, 0, 0), 0);  // month 0 counts as 1
}

TEST(Date, Forms) {
  // The 123 ms show up in fields() but in none of the text forms. November 6 is day 304 + 6 = 310
  // of a common year.
  const std::int64_t t = Date::toMilliseconds(1994, 11, 6, 8, 49, 37, 123);
  EXPECT_EQ(str(Date::toRFC1123String(t)), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(str(Date::toISOString(t)), "1994-11-06T08:49:37Z");
  EXPECT_EQ(str(Date::toShortString(t)), "11/6/1994");
  EXPECT_EQ(str(Date::fromMilliseconds(t).toString()), "Sun, 06 Nov 1994 08:49:37 GMT");
  const Date::Fields f = Date::fields(t);
  EXPECT_EQ(f.millisecond, 123);
  EXPECT_EQ(f.dayOfYear, 310);
  EXPECT_EQ(f.weekday, 1);
  const Date d = Date::fromMilliseconds(t);
  EXPECT_EQ(d.year(), 1994);
  EXPECT_EQ(d.month(), 11);
  EXPECT_EQ(d.day(), 6);
  EXPECT_EQ(Date::fromValue(d).milliseconds(), t);
  EXPECT_TRUE(Date::fromValue(String("x")).isNull());
}

TEST(Date, ParseISO) {
  const struct {
    const char* text;
    const char* iso;
  } cases[] = {
      // Day overflow carries, hour and minute clamp.
      {"2020-02-30T25:61", "2020-03-01T23:59:00Z"},
      {"2001-01-01T00:00:00Z", "2001-01-01T00:00:00Z"},
      {"2001-01-01T00:00:00+01:00", "2000-12-31T23:00:00Z"},
      {"2001-01-01T00:00:00-05:30", "2001-01-01T05:30:00Z"},
      {"2001-01-01T00:00:00+99:99", "2000-12-31T00:01:00Z"},  // the offset clamps to 23:59
      {"2001-13-40", "2001-12-31T00:00:00Z"},                 // month and day clamp
      {"1999", "1999-01-01T00:00:00Z"},
      {"1999-7-04", "1999-01-01T00:00:00Z"},  // a one-digit month ends the parse
      {"1999-07", "1999-07-01T00:00:00Z"},
      {"1999-07-04Tnoon", "1999-07-04T00:00:00Z"},
      {"nonsense", "1970-01-01T00:00:00Z"},
      {"", "1970-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str(Date::toISOString(iso(c.text))), c.iso);
  }
  EXPECT_EQ(iso("2001-01-01T00:00:00+01:00"), iso("2001-01-01T00:00:00") - kHour);
  // One, two and three fraction digits are scaled to milliseconds; a fourth is ignored, not
  // rounded.
  EXPECT_EQ(iso("2001-02-03T04:05:06.7") - iso("2001-02-03T04:05:06"), 700);
  EXPECT_EQ(iso("2001-02-03T04:05:06.78") - iso("2001-02-03T04:05:06"), 780);
  EXPECT_EQ(iso("2001-02-03T04:05:06.789Z") - iso("2001-02-03T04:05:06"), 789);
  EXPECT_EQ(iso("2001-02-03T04:05:06.7891") - iso("2001-02-03T04:05:06"), 789);
}

TEST(Date, BeforeYearZero) {
  // Year 0 is a leap year; year -1 is a common one.
  const struct {
    std::int32_t year, month, day;
    // The expected count is written out independently of the code. Year -4 is leap, so its start
    // lies 4 * 365 + 1 days before year 0, and -401-12-31 is the day before a whole cycle of
    // 146097 days.
    std::int64_t days;  // from 0000-01-01
    const char* iso;
    // 0000-01-01 is a Saturday (7) because 2000-01-01 is one, five cycles of whole weeks later;
    // -400-01-01 is one for the same reason.
    std::int32_t weekday;
  } cases[] = {
      {0, 1, 1, 0, "0-01-01T00:00:00Z", 7},
      {0, 3, 1, 60, "0-03-01T00:00:00Z", 4},
      {-1, 1, 1, -365, "-1-01-01T00:00:00Z", 6},
      {-1, 12, 31, -1, "-1-12-31T00:00:00Z", 6},
      {-4, 1, 1, -4 * 365 - 1, "-4-01-01T00:00:00Z", 2},
      {-400, 1, 1, -146097, "-400-01-01T00:00:00Z", 7},
      {-401, 12, 31, -146098, "-401-12-31T00:00:00Z", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    const std::int64_t t = Date::toMilliseconds(c.year, c.month, c.day, 0, 0, 0, 0);
    EXPECT_EQ(t, c.days * 86'400'000);
    EXPECT_EQ(str(Date::toISOString(t)), c.iso);
    const Date::Fields f = Date::fields(t);
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.weekday, c.weekday);
  }
  // The last millisecond before year 0 must be negative, so the time of day may not carry it over
  // the boundary.
  EXPECT_LT(Date::toMilliseconds(-1, 12, 31, 23, 59, 59, 999), 0);
}

TEST(Date, ExtremeFieldsSaturate) {
  // About 5.4 million cycles of 1.26e13 ms come to some 6.8e19, well past the 64-bit limit of
  // 9.2e18.
  EXPECT_EQ(Date::toMilliseconds(INT32_MAX, 1, 1, 0, 0, 0, 0),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Date::toMilliseconds(INT32_MIN, 1, 1, 0, 0, 0, 0),
            std::numeric_limits<std::int64_t>::min());
  // Fields of the extremes are computed without overflow.
  EXPECT_GT(Date::fields(std::numeric_limits<std::int64_t>::max()).year, 292'000'000);
  // The 64-bit range reaches about 292 million years either way, which still fits the 32-bit year
  // field.
  EXPECT_LT(Date::fields(std::numeric_limits<std::int64_t>::min()).year, -292'000'000);
}

TEST(Date, NowIsISO) {
  const std::string now = str(Date::nowISOString());
  // Four year digits, five two-digit fields, five separators and the Z make 20. This is an ASSERT
  // because the lines below index into the text.
  ASSERT_EQ(now.size(), 20u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now.back(), 'Z');
  // Catches a reading left on the clock's 1970 scale, which would land in the first century.
  EXPECT_GE(iso(now.c_str()), Date::toMilliseconds(2020, 1, 1, 0, 0, 0, 0));
}

TEST(DateOracle, FormsAgreeWithGNUDateFromYear1To9999) {
  FOLIVO_PROGRAM_OR_SKIP("date");
  // Instants spread over years 1 to 9999, with the days around leap rules.
  const std::int64_t first = -62'135'596'800, last = 253'402'300'799;  // seconds
  // Unix seconds: the ends of the range, the epoch and the second before it, then February 29 and
  // March 1 of 2000, March 1 and February 28 of 1900, and March 1 of 2100. Of those three century
  // years only 2000 is leap.
  std::vector<std::int64_t> seconds = {first, last, 0, -1, 951'782'400, 951'868'800,
                                       -2'203'891'200, -2'203'977'600, 4'107'542'400};
  // The fixed seed makes repeated runs draw the same instants, so a failure can be reproduced.
  std::mt19937_64 random(34);
  std::uniform_int_distribution<std::int64_t> pick(first, last);
  while (seconds.size() < 3000) seconds.push_back(pick(random));
  std::string lines;
  // GNU date reads one date per line from the file, and "@" marks a count of seconds since 1970.
  for (const std::int64_t s : seconds) lines += "@" + std::to_string(s) + "\n";
  const TemporaryFile input(".txt", lines);
  // One process handles the whole list. LC_ALL=C gives the English day and month names, and the
  // "-" flag in the format drops padding, to match the plain year and the short form.
  const auto result = RunCommand(
      "LC_ALL=C TZ=UTC date -u -f " + ShellQuote(input.path()) +
      " '+%-Y-%m-%dT%H:%M:%SZ|%a, %d %b %-Y %H:%M:%S GMT|%-m/%-d/%-Y|%-j'");
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream expected(result.out);
  for (const std::int64_t s : seconds) {
    std::string want;
    // Output lines come in input order, so each is paired with its instant; a line too few fails
    // here.
    ASSERT_TRUE(std::getline(expected, want));
    // The extra 250 ms must not appear in any of the forms, so parsing the ISO text back yields t
    // - 250.
    const std::int64_t t = s * 1000 + Date::kUnixEpoch + 250;
    const std::string ours = str(Date::toISOString(t)) + "|" + str(Date::toRFC1123String(t)) +
                             "|" + str(Date::toShortString(t)) + "|" +
                             std::to_string(Date::fields(t).dayOfYear);
    ASSERT_EQ(ours, want) << "@" << s;
    // The ISO form of a four-digit year reads back to the same second.
    if (s >= -30'610'224'000) {
      // The bound above is the start of year 1000. Earlier years print with fewer than four
      // digits, and the parser needs four to accept a year.
      ASSERT_EQ(Date::parseISO(Date::toISOString(t)), t - 250);
    }
  }
}

}  // namespace
}  // namespace uft
