/*
 * Reads and writes typed keys against a temporary store. A BBPref holds just a name and a default;
 * get and set go through BBPrefs::shared() to whichever store is the standard one at that moment.
 * That is why each test builds its TestFolders before touching a key, and why keys at file scope
 * can be shared between tests without carrying values over.
 */
#include "pods/building-blocks/prefs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

using platform::settings::Value;

// The scalar defaults differ from false and zero, so a default can be told from an empty read of
// the store.
const BBPref<PrefKind::kBoolean> kFreshYes{"prefsTestFreshYes", true};
const BBPref<PrefKind::kInteger> kCount{"prefsTestCount", 7};
const BBPref<PrefKind::kReal> kZoom{"prefsTestZoom", 1.5};
// Without a fallback, the optional kinds default to nothing.
const BBPref<PrefKind::kString> kName{"prefsTestName"};
const BBPref<PrefKind::kDictionary> kTable{"prefsTestTable"};
const BBPref<PrefKind::kArray> kList{"prefsTestList"};
const BBPref<PrefKind::kData> kBlob{"prefsTestBlob"};
const BBPref<PrefKind::kDate> kWhen{"prefsTestWhen"};
const BBPref<PrefKind::kColor> kInk{"prefsTestInk"};

TEST(BBPrefs, FreshKeysGiveTheirDefaultsAndWritesReadBack) {
  testing::TestFolders folders;
  EXPECT_TRUE(kFreshYes.get());
  EXPECT_EQ(kCount.get(), 7);
  EXPECT_EQ(kZoom.get(), 1.5);
  EXPECT_FALSE(kName.get());
  EXPECT_FALSE(kInk.get());
  // False is the opposite of this key's default, so reading it back shows that a stored false is
  // not taken for a missing value.
  kFreshYes.set(false);
  kCount.set(-3);
  kZoom.set(2.25);
  kName.set("Ada");
  kTable.set(platform::settings::Dictionary{{"a", 1}});
  kList.set(platform::settings::Array{"x"});
  kBlob.set(platform::settings::Bytes{1, 2});
  kWhen.set(platform::settings::Date{12});
  kInk.set(Color{1, 0, 0, 1});
  EXPECT_FALSE(kFreshYes.get());
  EXPECT_EQ(kCount.get(), -3);
  EXPECT_EQ(kZoom.get(), 2.25);
  EXPECT_EQ(kName.get(), "Ada");
  // Wrapped in Value so that the two dictionaries are compared as stored values.
  EXPECT_EQ(Value(*kTable.get()), Value(platform::settings::Dictionary{{"a", 1}}));
  EXPECT_EQ(kList.get()->size(), 1u);
  EXPECT_EQ(kBlob.get(), (platform::settings::Bytes{1, 2}));
  EXPECT_EQ(kWhen.get()->seconds, 12);
  EXPECT_EQ(kInk.get(), (Color{1, 0, 0, 1}));
  // The stored string is exactly the key's name.
  EXPECT_EQ(folders.defaults().IntegerForKey("prefsTestCount"), -3);
  EXPECT_TRUE(BBPrefs::shared().synchronize());
}

// One stored key is read through seven kinds. Scalar kinds ask first whether a number is stored,
// so text is not parsed: "1" read as an integer gives the default 7, and "NO" read as a boolean
// gives the default true. A stored 0 is a number and does override true with false.
TEST(BBPrefs, StoredValuesOfTheWrongKindReadAsTheDefault) {
  testing::TestFolders folders;
  auto& store = folders.defaults();
  struct Case {
    // Names the row in a failure message.
    const char* what;
    Value stored;
    bool as_bool;
    std::int64_t as_integer;
    std::optional<std::string> as_string;
    // Whether a read through that kind gives anything at all; the contents are not compared.
    bool dictionary, array, data, date;
  };
  const Case cases[] = {
      {"the text 1", Value("1"), true, 7, "1", false, false, false, false},
      {"the text NO", Value("NO"), true, 7, "NO", false, false, false, false},
      {"a number", Value(0), false, 0, "0", false, false, false, false},
      {"a real", Value(3.75), true, 3, "3.75", false, false, false, false},
      {"a date", Value(platform::settings::Date{1}), true, 7, std::nullopt, false, false, false, true},
      {"an array", Value(platform::settings::Array{}), true, 7, std::nullopt, false, true, false, false},
      {"a dictionary", Value(platform::settings::Dictionary{}), true, 7, std::nullopt, true, false, false, false},
      {"bytes", Value(platform::settings::Bytes{1}), true, 7, std::nullopt, false, false, true, false},
  };
  const BBPref<PrefKind::kBoolean> as_bool{"prefsTestMixed", true};
  const BBPref<PrefKind::kInteger> as_integer{"prefsTestMixed", 7};
  const BBPref<PrefKind::kString> as_string{"prefsTestMixed"};
  const BBPref<PrefKind::kDictionary> as_dictionary{"prefsTestMixed"};
  const BBPref<PrefKind::kArray> as_array{"prefsTestMixed"};
  const BBPref<PrefKind::kData> as_data{"prefsTestMixed"};
  const BBPref<PrefKind::kDate> as_date{"prefsTestMixed"};
  for (const Case& c : cases) {
    // Written straight to the store, since a typed key could not put a value of another kind under
    // its name.
    store.SetObject("prefsTestMixed", c.stored);
    EXPECT_EQ(as_bool.get(), c.as_bool) << c.what;
    EXPECT_EQ(as_integer.get(), c.as_integer) << c.what;
    EXPECT_EQ(as_string.get(), c.as_string) << c.what;
    EXPECT_EQ(as_dictionary.get().has_value(), c.dictionary) << c.what;
    EXPECT_EQ(as_array.get().has_value(), c.array) << c.what;
    EXPECT_EQ(as_data.get().has_value(), c.data) << c.what;
    EXPECT_EQ(as_date.get().has_value(), c.date) << c.what;
  }
}

// Strings and colours are both tried because they are removed by different branches of
// BBPref::Write.
TEST(BBPrefs, NothingRemovesTheKey) {
  testing::TestFolders folders;
  kName.set("x");
  kName.set(std::nullopt);
  EXPECT_FALSE(kName.get());
  // Asks the store itself: get() would also give nothing for a value of an unsuitable kind, so it
  // cannot prove that the key is gone.
  EXPECT_FALSE(folders.defaults().ObjectForKey("prefsTestName"));
  kInk.set(Color{});
  kInk.set(std::nullopt);
  EXPECT_FALSE(folders.defaults().ObjectForKey("prefsTestInk"));
}

TEST(BBPrefs, EverySetAnnouncesBothChangesEvenWhenEqual) {
  testing::TestFolders folders;
  std::vector<std::string> heard;
  // Called inside set(), on the same thread, once before the write and once after. The observation
  // is declared after heard and so is destroyed before it.
  auto observation = BBPrefs::shared().Observe("prefsTestCount", [&](std::string_view key, platform::dispatch::Change c) {
    heard.push_back(std::string(c == platform::dispatch::Change::kWill ? "will " : "did ") +
                    std::to_string(kCount.get()));  // re-entrant: the observer reads the key again
  });
  kCount.set(5);
  kCount.set(5);
  kName.set("other key");
  // Nothing is stored at first, so the first "will" reads the default 7. The second set changes
  // nothing yet adds its pair, and the set of kName adds none.
  EXPECT_EQ(heard, (std::vector<std::string>{"will 7", "did 5", "will 5", "did 5"}));
}

TEST(BBPrefs, AccessorsFromManyThreadsShareOneLock) {
  testing::TestFolders folders;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // A key for each thread. The lock is taken separately by get() and by set(), so two threads
      // raising one key could lose a step between the calls.
      const BBPref<PrefKind::kInteger> key{"prefsTestThread" + std::to_string(t)};
      for (int i = 0; i < 50; ++i) key.set(key.get() + 1);
    });
  for (auto& thread : threads) thread.join();
  // An unset integer key reads 0, so fifty steps must end at 50.
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(BBPref<PrefKind::kInteger>("prefsTestThread" + std::to_string(t)).get(), 50);
}

}  // namespace
}  // namespace pods
