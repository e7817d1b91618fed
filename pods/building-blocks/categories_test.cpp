/*
 * Checks the shared value helpers with worked examples and, for dates, against outside judges: the
 * date command for the UTC form and Python's datetime for the ISO form. Time zone and locale are
 * chosen through environment variables of the test process, so the tests that set them restore or
 * clear them before they end. The tests that need localedef or Python skip themselves when a first
 * trial command fails.
 */
#include "pods/building-blocks/categories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <locale.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "pods/building-blocks/test_folders.h"

// glibc keeps the parsed $LOCPATH of a locale loaded from a private
// folder (48 bytes, for ever); the date test below needs one.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace pods {
namespace {

using V = std::vector<std::string>;

TEST(BuildingBlocksArrays, CopiesWithOneEdit) {
  const V abc{"a", "b", "c"};
  EXPECT_EQ(ArrayByInsertingObject(abc, std::string("x"), 3), (V{"a", "b", "c", "x"}));
  // Index 3 equals the count and appends; 4 is the first index that throws.
  EXPECT_THROW(ArrayByInsertingObject(abc, std::string("x"), 4), std::out_of_range);
  EXPECT_EQ(ArrayByRemovingObject(V{"a", "b", "a"}, std::string("a")), V{"b"});
  EXPECT_EQ(ArrayByRemovingObjectAtIndex(abc, 3), abc);
  EXPECT_EQ(ArrayByRemovingObjectAtIndex(abc, 1), (V{"a", "c"}));
  EXPECT_EQ(ArrayByRemovingFirstObject(abc), (V{"b", "c"}));
  EXPECT_EQ(ArrayByRemovingLastObject(abc), (V{"a", "b"}));
  // The empty array is returned before size() - 1 could wrap around to a huge index.
  EXPECT_EQ(ArrayByRemovingLastObject(V{}), V{});
  EXPECT_EQ(ArrayByReplacingObjectsAtIndexes(abc, {0, 2}, V{"x", "y"}), (V{"x", "b", "y"}));
  EXPECT_THROW(ArrayByReplacingObjectsAtIndexes(abc, {3}, V{"x"}), std::out_of_range);
  EXPECT_EQ(ArrayWithoutDuplicates(V{"a", "b", "a", "c", "b"}), abc);
  EXPECT_EQ(ArrayLimitedToCount(abc, 2), (V{"a", "b"}));
  EXPECT_EQ(ArrayLimitedToCount(abc, 9), abc);
  EXPECT_EQ(SubarrayOfObjectsPassingTest<std::string>(abc,
                                                      [](const std::string& s, std::size_t i, bool& stop) {
                                                        // Stop is set at "b", but that element's own result
                                                        // still counts, so "b" is kept and "c" is not
                                                        // visited.
                                                        stop = i == 1;
                                                        return s != "a";
                                                      }),
            V{"b"});
  EXPECT_EQ(ArrayByReplacingOccurencesOfObject(V{"a", "b", "a"}, std::string("a"), std::string("z")),
            (V{"z", "b", "z"}));
  EXPECT_EQ(ArrayByTransformingArrayUsingBlock(abc, [](const std::string& s, std::size_t i) {
              return s + std::to_string(i);
            }),
            (V{"a0", "b1", "c2"}));
}

// What `date -u` writes for a time, in the same form.
std::string DateCommand(long long seconds) {
  return testing::CommandOutput("date -u -d @" + std::to_string(seconds) + " +%Y-%m-%dT%H:%M:%S");
}

TEST(BuildingBlocksDates, TheFixedUtcFormAgreesWithDate) {
  // In order: the epoch, 2000-02-29 (a century year that has a leap day), an ordinary moment, the
  // last second of February 2100 (a century year without one), the last second of 1969-12-30,
  // where the remainder is negative, and the last second of the year 9999.
  for (long long seconds : {0LL, 951782400LL, 1488371400LL, 4107542399LL, -86401LL, 253402300799LL}) {
    const Date date{static_cast<double>(seconds)};
    const std::string text = UtcDateStringWithDate(&date);
    EXPECT_EQ(text, DateCommand(seconds)) << seconds;
    const std::optional<Date> back = DateWithUTCDateString(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->seconds, seconds);
  }
  EXPECT_EQ(DateWithUTCDateString("2017-03-01T12:30:00")->seconds, 1488371400);
  // 2017-02-29 and hour 24 have the right shape and fail on the ranges. The trailing Z makes 20
  // characters, and the full-width digits take three bytes each in UTF-8, so both of those fail on
  // the length.
  for (const char* bad : {"2017-03-01", "2017-02-29T00:00:00", "2017-03-01T24:00:00", "2017-03-01 12:30:00",
                          "2017-03-01T12:30:00Z", "２０１７-03-01T12:30:00"})
    EXPECT_FALSE(DateWithUTCDateString(bad)) << bad;
  EXPECT_THROW(DateWithUTCDateString(""), std::invalid_argument);
  EXPECT_THROW(UtcDateStringWithDate(nullptr), std::invalid_argument);
}

TEST(BuildingBlocksDates, TheUtcTextIgnoresTheUsersLocale) {
  // A locale of another calendar must not change the fixed form (it once
  // did, through a formatter of the user's locale). Thai dates count
  // Buddhist years: the locale is compiled into a private folder.
  testing::TestFolders folders;
  const std::string locales = folders.root() + "/locales";
  const std::string command = "localedef -i th_TH -f UTF-8 " + locales + "/th_TH.UTF-8 >/dev/null 2>&1";
  if (std::system(("mkdir -p " + locales + " && " + command).c_str()) != 0) GTEST_SKIP() << "no localedef";
  // The user's locale as the environment names it (the process's own C
  // locale is left alone: glibc's setlocale keeps a few bytes for ever).
  setenv("LOCPATH", locales.c_str(), 1);
  // LC_ALL outranks the other locale variables, and LOCPATH tells glibc where to look. newlocale
  // reads the environment when it is called, so no setlocale is needed.
  setenv("LC_ALL", "th_TH.UTF-8", 1);
  const Date date{1488371400};
  EXPECT_EQ(UtcDateStringWithDate(&date), "2017-03-01T12:30:00");
  EXPECT_EQ(DateWithUTCDateString("2017-03-01T12:30:00")->seconds, 1488371400);
  // The localized stamp does follow the locale: a Buddhist year (Gregorian + 543).
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // In 2024, for example, the stamp has to contain 2567.
  EXPECT_NE(StringWithCurrentTimeStamp().find(std::to_string(tm.tm_year + 1900 + 543)), std::string::npos)
      << StringWithCurrentTimeStamp();
  // The environment belongs to the whole process; left set, it would give later stamps the Thai
  // form as well.
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
}

// Output of a command (empty when it could not run).
std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // The bytes are kept as they come, final newline included, which is why the last comparison
    // with Python below expects one.
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// Against Python's datetime in three zones, one with a half-hour and one
// with a negative half-hour offset, across a change of summer time.
TEST(BuildingBlocksDates, ISO8601WithTheLocalOffsetAgreesWithPython) {
  // Loading a zone, not just starting Python, also proves that the zoneinfo module and its data
  // are there.
  if (std::system("/usr/bin/python3 -c 'import zoneinfo; zoneinfo.ZoneInfo(\"America/St_Johns\")' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with the time-zone database is not installed";
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer from getenv; after that,
  // saved only tells whether TZ was set at all.
  const std::string saved_tz = saved ? saved : "";
  const long long moments[] = {0, 951782400, 1709826345, 1710054000, 1730613600, 1741500000, 4102444799};
  for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // localtime_r is not required to look at TZ again by itself, so the new zone has to be loaded
    // here.
    tzset();
    std::string script = "import datetime\nfor t in [";
    for (long long t : moments) script += std::to_string(t) + ",";
    script += "]:\n  print(datetime.datetime.fromtimestamp(t).astimezone().isoformat())\n";
    // Python prints one line per moment in the order of the list, so the getline calls below stay
    // in step with the second loop. In America/St_Johns, 1709826345 gives
    // 2024-03-07T12:15:45-03:30.
    const std::string python = CommandOutput("TZ=" + std::string(zone) + " /usr/bin/python3 -c '" + script + "'");
    std::stringstream lines(python);
    for (long long t : moments) {
      std::string expected;
      std::getline(lines, expected);
      // The added 0.75 must be rounded down: the text has to equal Python's for the whole second t
      // and read back as t, not t + 1.
      const std::string ours = ISO8601StringWithDate(Date{static_cast<double>(t) + 0.75});
      EXPECT_EQ(ours, expected) << t;
      EXPECT_EQ(DateWithISO8601String(ours), std::optional(Date{static_cast<double>(t)}));
      EXPECT_EQ(DateWithISO8601String(expected), std::optional(Date{static_cast<double>(t)}));
    }
    // What Python reads back from ours.
    const std::string ours = ISO8601StringWithDate(Date{1709826345});
    // The script stands in single quotes for the shell, so the Python string inside it uses double
    // quotes.
    EXPECT_EQ(CommandOutput("/usr/bin/python3 -c 'import datetime; print(int(datetime.datetime.fromisoformat(\"" + ours +
                            "\").timestamp()))'"),
              "1709826345\n");
  }
  // An unset TZ and an empty one mean different things, so the original state is restored, not
  // just the text.
  if (saved) setenv("TZ", saved_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(BuildingBlocksDates, ISO8601ReadingTable) {
  // The first three rows name one moment: 21:15 less 5:30, 15:45 itself, and 12:15 plus 3:30.
  // "+5:30" has the five characters of the form without a colon, but fails because "5:" is not two
  // digits. The row without a zone is one character too short.
  const std::pair<const char*, std::optional<double>> rows[] = {
      {"2024-03-07T21:15:00+05:30", 1709826300},
      {"2024-03-07T15:45:00Z", 1709826300},
      {"2024-03-07T12:15:00-0330", 1709826300},
      {"2024-03-07T15:45:00.5Z", 1709826300.5},
      {"2024-03-07 15:45:00Z", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-03-07T15:45:00", std::nullopt},
      {"2024-03-07T15:45:00+5:30", std::nullopt},
      {"2024-03-07T15:45:00.Z", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& [text, seconds] : rows) {
    SCOPED_TRACE(text);
    const std::optional<Date> date = DateWithISO8601String(text);
    EXPECT_EQ(date.has_value(), seconds.has_value());
    // Both are tested so that a mismatch, already reported above, does not lead to reading an
    // empty optional.
    if (date && seconds) {
      EXPECT_DOUBLE_EQ(date->seconds, *seconds);
    }
  }
}

TEST(BuildingBlocksStrings, TimeStampsLowercasingAndTokens) {
  const std::string stamp = StringWithCurrentIntegralTimeStamp();
  // Milliseconds since 1970 have had 13 digits since 2001, and they begin with 1 until 2033, which
  // the "scan-1" check below relies on.
  EXPECT_GE(stamp.size(), 13u);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_THAT(StringByAppendingCurrentIntegralTimeStamp("scan-"), ::testing::StartsWith("scan-1"));
  EXPECT_EQ(StringByLowercasingFirstChar("URLString"), "uRLString");
  EXPECT_EQ(StringByLowercasingFirstChar(""), "");
  EXPECT_EQ(StringByReplacingTokensFromDictionary("$SERVICE$ failed ($CODE$)", {{"$SERVICE$", "Dravo"}, {"$CODE$", "42"}}),
            "Dravo failed (42)");
  // A value holding a later key's token is filled again by the later step.
  EXPECT_EQ(StringByReplacingTokensFromDictionary("$A$", {{"$A$", "$B$"}, {"$B$", "b"}}), "b");
  // The step for $A$ runs first and finds nothing; the $A$ put in by the later step for $B$
  // therefore stays.
  EXPECT_EQ(StringByReplacingTokensFromDictionary("$B$", {{"$A$", "a"}, {"$B$", "$A$"}}), "$A$");
  EXPECT_EQ(StringByReplacingTokensFromDictionary("same", {}), "same");
  EXPECT_EQ(StringByReplacingTokensFromDictionary("x", {{"", "y"}}), "x");
}

TEST(BuildingBlocksErrors, UserCancelled) {
  const platform::Error cancel = ErrorForUserCancelled();
  EXPECT_EQ(cancel.domain(), platform::kCocoaErrorDomain);
  EXPECT_EQ(cancel.code(), 3072);
  EXPECT_TRUE(cancel.user_info().empty());
  EXPECT_TRUE(IsUserCancelled(cancel));
  EXPECT_TRUE(IsUserCancelled(platform::Error(kURLErrorDomain, -999)));
  // Each code counts only in its own domain, so the swapped pairs must fail.
  EXPECT_FALSE(IsUserCancelled(platform::Error(kURLErrorDomain, 3072)));
  EXPECT_FALSE(IsUserCancelled(platform::Error(platform::kCocoaErrorDomain, -999)));
}

TEST(BuildingBlocksDefaults, ColoursAreThirtyTwoBytes) {
  testing::TestFolders folders;
  auto& defaults = folders.defaults();
  // Both values are exact in binary, and the alpha differs from the default 1, so a lost component
  // would show in the comparison.
  const Color grey{0.5, 0.5, 0.5, 0.25};
  SetColor(defaults, "ink", grey);
  const auto stored = defaults.ObjectForKey("ink");
  ASSERT_TRUE(stored && stored->bytes());
  ASSERT_EQ(stored->bytes()->size(), 32u);
  // 0.5 is 0x3FE0000000000000, little-endian.
  EXPECT_EQ((*stored->bytes())[7], 0x3f);
  // Bytes 0 to 7 hold red with the lowest byte first, so its top two bytes, 3F and E0, are at 7
  // and 6.
  EXPECT_EQ((*stored->bytes())[6], 0xe0);
  EXPECT_EQ(ColorForKey(defaults, "ink"), grey);
  // Storing no value must leave the key without a colour.
  defaults.SetMaybeNilObject("ink", std::nullopt);
  EXPECT_FALSE(ColorForKey(defaults, "ink"));
  // Here the key does hold bytes, but one too few, so the refusal comes from the size check and
  // not from a missing value.
  defaults.SetObject("ink", platform::settings::Bytes(31));
  EXPECT_FALSE(ColorForKey(defaults, "ink"));
}

}  // namespace
}  // namespace pods
