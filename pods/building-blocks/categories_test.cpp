#include "pods/building-blocks/categories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <locale.h>

#include <cstdlib>
#include <ctime>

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
  EXPECT_THROW(ArrayByInsertingObject(abc, std::string("x"), 4), std::out_of_range);
  EXPECT_EQ(ArrayByRemovingObject(V{"a", "b", "a"}, std::string("a")), V{"b"});
  EXPECT_EQ(ArrayByRemovingObjectAtIndex(abc, 3), abc);
  EXPECT_EQ(ArrayByRemovingObjectAtIndex(abc, 1), (V{"a", "c"}));
  EXPECT_EQ(ArrayByRemovingFirstObject(abc), (V{"b", "c"}));
  EXPECT_EQ(ArrayByRemovingLastObject(abc), (V{"a", "b"}));
  EXPECT_EQ(ArrayByRemovingLastObject(V{}), V{});
  EXPECT_EQ(ArrayByReplacingObjectsAtIndexes(abc, {0, 2}, V{"x", "y"}), (V{"x", "b", "y"}));
  EXPECT_THROW(ArrayByReplacingObjectsAtIndexes(abc, {3}, V{"x"}), std::out_of_range);
  EXPECT_EQ(ArrayWithoutDuplicates(V{"a", "b", "a", "c", "b"}), abc);
  EXPECT_EQ(ArrayLimitedToCount(abc, 2), (V{"a", "b"}));
  EXPECT_EQ(ArrayLimitedToCount(abc, 9), abc);
  EXPECT_EQ(SubarrayOfObjectsPassingTest<std::string>(abc,
                                                      [](const std::string& s, std::size_t i, bool& stop) {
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
  for (long long seconds : {0LL, 951782400LL, 1488371400LL, 4107542399LL, -86401LL, 253402300799LL}) {
    const Date date{static_cast<double>(seconds)};
    const std::string text = UtcDateStringWithDate(&date);
    EXPECT_EQ(text, DateCommand(seconds)) << seconds;
    const std::optional<Date> back = DateWithUTCDateString(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->seconds, seconds);
  }
  EXPECT_EQ(DateWithUTCDateString("2017-03-01T12:30:00")->seconds, 1488371400);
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
  setenv("LC_ALL", "th_TH.UTF-8", 1);
  const Date date{1488371400};
  EXPECT_EQ(UtcDateStringWithDate(&date), "2017-03-01T12:30:00");
  EXPECT_EQ(DateWithUTCDateString("2017-03-01T12:30:00")->seconds, 1488371400);
  // The localized stamp does follow the locale: a Buddhist year (Gregorian + 543).
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_NE(StringWithCurrentTimeStamp().find(std::to_string(tm.tm_year + 1900 + 543)), std::string::npos)
      << StringWithCurrentTimeStamp();
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
}

TEST(BuildingBlocksStrings, TimeStampsLowercasingAndTokens) {
  const std::string stamp = StringWithCurrentIntegralTimeStamp();
  EXPECT_GE(stamp.size(), 13u);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_THAT(StringByAppendingCurrentIntegralTimeStamp("scan-"), ::testing::StartsWith("scan-1"));
  EXPECT_EQ(StringByLowercasingFirstChar("URLString"), "uRLString");
  EXPECT_EQ(StringByLowercasingFirstChar(""), "");
  EXPECT_EQ(StringByReplacingTokensFromDictionary("$SERVICE$ failed ($CODE$)", {{"$SERVICE$", "Dravo"}, {"$CODE$", "42"}}),
            "Dravo failed (42)");
  // A value holding a later key's token is filled again by the later step.
  EXPECT_EQ(StringByReplacingTokensFromDictionary("$A$", {{"$A$", "$B$"}, {"$B$", "b"}}), "b");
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
  EXPECT_FALSE(IsUserCancelled(platform::Error(kURLErrorDomain, 3072)));
  EXPECT_FALSE(IsUserCancelled(platform::Error(platform::kCocoaErrorDomain, -999)));
}

TEST(BuildingBlocksDefaults, ColoursAreThirtyTwoBytes) {
  testing::TestFolders folders;
  auto& defaults = folders.defaults();
  const Color grey{0.5, 0.5, 0.5, 0.25};
  SetColor(defaults, "ink", grey);
  const auto stored = defaults.ObjectForKey("ink");
  ASSERT_TRUE(stored && stored->bytes());
  ASSERT_EQ(stored->bytes()->size(), 32u);
  // 0.5 is 0x3FE0000000000000, little-endian.
  EXPECT_EQ((*stored->bytes())[7], 0x3f);
  EXPECT_EQ((*stored->bytes())[6], 0xe0);
  EXPECT_EQ(ColorForKey(defaults, "ink"), grey);
  defaults.SetMaybeNilObject("ink", std::nullopt);
  EXPECT_FALSE(ColorForKey(defaults, "ink"));
  defaults.SetObject("ink", platform::settings::Bytes(31));
  EXPECT_FALSE(ColorForKey(defaults, "ink"));
}

}  // namespace
}  // namespace pods
