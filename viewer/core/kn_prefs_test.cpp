// The viewer's preferences in a temporary configuration folder: defaults of
// a fresh store, colours as their 32-byte records, values another store of
// the same file reads, the trimmed author, announcements of every set, the
// migration of old keys, propertyExists.
#include "viewer/core/kn_prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pods/building-blocks/test_folders.h"

namespace folivo {
namespace {

using platform::settings::UserDefaults;
using platform::settings::Value;

// GoogleTest builds a new fixture for each test, so each one starts with its own folders, while
// KNPrefs::shared() hands out one object for the whole run. Values therefore must not outlive a
// test in that object: what the getters report has to come from the store that is standard at the
// moment of the call.
class ViewerPrefs : public ::testing::Test {
 protected:
  pods::testing::TestFolders folders;
  KNPrefs& prefs = KNPrefs::shared();
};

// The three tables run their getters while they are being initialised, so a table's reads are
// finished before its first comparison. No setter is called here, and the closing propertyExists
// check depends on that.
TEST_F(ViewerPrefs, AFreshStoreGivesEveryDefault) {
  // Every key of the table, with the default its users rely on.
  const struct {
    const char* key;
    bool value;
    // Filled by the getter in the row's initialiser. The key beside it is only printed on failure,
    // so a row with a mismatched key and getter would still compile.
    bool got;
  } booleans[] = {
      {"didFirstLaunchScenario", false, prefs.get_didFirstLaunchScenario()},
      {"nightMode", false, prefs.get_nightMode()},
      {"mmapCacheTiles", true, prefs.get_mmapCacheTiles()},
      {"intermediate_feedback", true, prefs.get_intermediate_feedback()},
      {"tile_pre_caching", true, prefs.get_tile_pre_caching()},
      {"screenBrightnessLock", false, prefs.get_screenBrightnessLock()},
      {"allowTracking", false, prefs.get_allowTracking()},
      {"previousAllowTracking", true, prefs.get_previousAllowTracking()},
      {"rfeMarketingBannerShownAnalyticsLogged", false, prefs.get_rfeMarketingBannerShownAnalyticsLogged()},
      {"visualizeTouches", false, prefs.get_visualizeTouches()},
      {"enableEGLRendering", true, prefs.get_enableEGLRendering()},
      {"enableCVBasedTextures", true, prefs.get_enableCVBasedTextures()},
      {"vectorSignatureMKImageRendering", true, prefs.get_vectorSignatureMKImageRendering()},
      {"lastDragGestureIsStylus", false, prefs.get_lastDragGestureIsStylus()},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run reports each default that is off.
  for (const auto& row : booleans) EXPECT_EQ(row.got, row.value) << row.key;
  const struct {
    const char* key;
    // Whole numbers and fractions share one table as double, which is exact for the small integers
    // cast here.
    double value;
    double got;
  } numbers[] = {
      {"pdfViewMode", 0, static_cast<double>(prefs.get_pdfViewMode())},
      {"highlightOpacity", 1, prefs.get_highlightOpacity()},
      {"strikeOutOpacity", 1, prefs.get_strikeOutOpacity()},
      {"underlineOpacity", 1, prefs.get_underlineOpacity()},
      {"freeTextOpacity", 1, prefs.get_freeTextOpacity()},
      {"freeTextFontSize", 16, prefs.get_freeTextFontSize()},
      {"inkOpacity", 1, prefs.get_inkOpacity()},
      {"inkStrokeWidth", 3, prefs.get_inkStrokeWidth()},
      {"autoOption", 0, static_cast<double>(prefs.get_autoOption())},
      {"trimCache", 0, prefs.get_trimCache()},
      {"activateRFEReminderTappedCount", 0, static_cast<double>(prefs.get_activateRFEReminderTappedCount())},
      {"rfeDelayedQueueMaxSizeAnalytics", 0, static_cast<double>(prefs.get_rfeDelayedQueueMaxSizeAnalytics())},
      {"twoFingerScrollCount", 0, static_cast<double>(prefs.get_twoFingerScrollCount())},
      {"oneFingerScrollCount", 0, static_cast<double>(prefs.get_oneFingerScrollCount())},
      {"twoFingerZoomCount", 0, static_cast<double>(prefs.get_twoFingerZoomCount())},
  };
  for (const auto& row : numbers) EXPECT_EQ(row.got, row.value) << row.key;
  const struct {
    const char* key;
    pods::Color value;
    // Optional because the colour getters are compared as optionals: an empty result differs from
    // every row, so a colour key without a default would fail.
    std::optional<pods::Color> got;
  } colours[] = {
      {"stickyNoteColor", {1, 1, 1, 1}, prefs.get_stickyNoteColor()},
      {"highlightColor", {1, 1, 0, 1}, prefs.get_highlightColor()},
      {"strikeOutColor", {1, 0, 0, 1}, prefs.get_strikeOutColor()},
      {"underlineColor", {0, 1, 0, 1}, prefs.get_underlineColor()},
      {"freeTextColor", {0, 0, 1, 1}, prefs.get_freeTextColor()},
      {"inkColor", {1, 0, 0, 1}, prefs.get_inkColor()},
      {"inkSignatureColor", {0, 0, 0, 1}, prefs.get_inkSignatureColor()},
  };
  for (const auto& row : colours) EXPECT_EQ(row.got, std::optional<pods::Color>(row.value)) << row.key;
  EXPECT_EQ(prefs.get_exportLocale(), "en-us");
  // These keys have no default. Absence comes back as nullopt, so a caller can tell "not stored"
  // from an empty text or list.
  EXPECT_EQ(prefs.get_commentAuthor(), std::nullopt);
  EXPECT_EQ(prefs.get_trackingStatus(), std::nullopt);
  EXPECT_EQ(prefs.get_appVersionPref(), std::nullopt);
  EXPECT_EQ(prefs.get_lanthorRFEQueueList(), std::nullopt);
  EXPECT_EQ(prefs.get_PDFOptimiserFileList(), std::nullopt);
  EXPECT_EQ(prefs.get_activateRFEReminderTimeStamp(), std::nullopt);
  EXPECT_EQ(prefs.get_rfeDelayedQueueSizeAnalyticsTimeStamp(), std::nullopt);
  // Reading stores nothing.
  EXPECT_FALSE(KNPrefs::propertyExists("nightMode"));
}

// The values go straight into the store, past the typed setters, which could not write a string
// under a boolean or colour key.
TEST_F(ViewerPrefs, ValuesOfTheWrongKindReadAsTheDefault) {
  folders.defaults().SetObject("nightMode", Value(std::string("a string")));
  folders.defaults().SetObject("inkColor", Value(std::string("red")));
  // A number where a list is expected. The key has no default, so the fallback is nullopt rather
  // than an empty list.
  folders.defaults().SetObject("lanthorRFEQueueList", Value(7L));
  EXPECT_FALSE(prefs.get_nightMode());
  EXPECT_EQ(prefs.get_inkColor(), (pods::Color{1, 0, 0, 1}));
  EXPECT_EQ(prefs.get_lanthorRFEQueueList(), std::nullopt);
}

TEST_F(ViewerPrefs, ColoursRoundTripAsTheir32ByteRecordAndSurviveTheProcess) {
  // Four different components, so a swapped pair would show. Each is a sum of powers of two and
  // exact in binary, which lets the test compare with == instead of a tolerance.
  const pods::Color chosen{0.25, 0.5, 0.75, 0.125};
  prefs.set_inkColor(chosen);
  prefs.set_pdfViewMode(5);
  prefs.set_freeTextFontSize(11.5);
  EXPECT_EQ(prefs.get_inkColor(), chosen);
  const std::optional<Value> record = folders.defaults().ObjectForKey("inkColor");
  // ASSERT, because the next line dereferences both the record and its bytes.
  ASSERT_TRUE(record && record->bytes());
  EXPECT_EQ(record->bytes()->size(), 32u);
  // The second store below reads the file, so the values must be written out before it is
  // constructed.
  ASSERT_TRUE(folders.defaults().Synchronize());
  // Another store over the same file, as the next run opens it.
  UserDefaults next(UserDefaults::DefaultLocation());
  // From here to the end of the test the same prefs object works on the second store. Declared
  // after that store, the guard is destroyed before it, so the standard store does not refer to a
  // dead object.
  UserDefaults::ScopedStandard standard(next);
  EXPECT_EQ(prefs.get_inkColor(), chosen);
  EXPECT_EQ(prefs.get_pdfViewMode(), 5);
  EXPECT_EQ(prefs.get_freeTextFontSize(), 11.5);
  prefs.set_inkColor(std::nullopt);  // no colour removes the key
  EXPECT_FALSE(KNPrefs::propertyExists("inkColor"));
  // With the key removed the getter is back at the table's default, so clearing a colour and never
  // having set one read the same.
  EXPECT_EQ(prefs.get_inkColor(), (pods::Color{1, 0, 0, 1}));
}

// This getter can write: when the stored text has blanks around it, the read stores the trimmed
// text and observers are told. Code that reads the author must expect callbacks during the read.
TEST_F(ViewerPrefs, TheAuthorReadsTrimmedAndIsStoredBackSoAnObserverSeesIt) {
  std::vector<std::string> told;
  // The key arrives as a string_view, so it is copied into a string before being kept beyond the
  // callback.
  auto observation = prefs.Observe("commentAuthor", [&](std::string_view key, auto) { told.emplace_back(key); });
  // Written past set_commentAuthor, so the untrimmed text is what the getter finds.
  folders.defaults().SetObject("commentAuthor", Value(std::string("  Ada Lovelace \t")));
  EXPECT_EQ(prefs.get_commentAuthor(), "Ada Lovelace");
  // Read from the store directly, which shows that the trimmed text was written back and not just
  // returned.
  EXPECT_EQ(folders.defaults().StringForKey("commentAuthor"), "Ada Lovelace");
  EXPECT_EQ(told.size(), 2u);  // will change, did change
  EXPECT_EQ(prefs.get_commentAuthor(), "Ada Lovelace");
  EXPECT_EQ(told.size(), 2u);  // already trimmed: nothing stored
  prefs.set_commentAuthor(std::nullopt);
  EXPECT_FALSE(KNPrefs::propertyExists("commentAuthor"));
}

// Announcements follow the call, not a comparison of values. An observer that does costly work has
// to compare the values itself.
TEST_F(ViewerPrefs, EverySetIsAnnouncedAlsoWhenTheValueDoesNotChange) {
  int night = 0, other = 0;
  auto a = prefs.Observe("nightMode", [&](std::string_view, auto) { ++night; });
  auto b = prefs.Observe("inkOpacity", [&](std::string_view, auto) { ++other; });
  prefs.set_nightMode(true);
  // The repeated true is the case under test: were equal values skipped, the count below would be
  // 4 instead of 6.
  prefs.set_nightMode(true);
  prefs.set_nightMode(false);
  EXPECT_EQ(night, 6);  // before and after each of three
  // Observers are registered for one key, so changes of nightMode do not reach the one on
  // inkOpacity.
  EXPECT_EQ(other, 0);
}

// One old key has a successor and hands over its value, true, to didFirstLaunchScenario. The other
// two are removed together with their values.
TEST_F(ViewerPrefs, TheMigrationMovesOrDropsOldKeysOnce) {
  UserDefaults& store = folders.defaults();
  store.SetObject("kDidFirstLaunchScenario", Value(true));
  store.SetObject("signatureInkList", Value(std::string("ink")));
  store.SetObject("InkSignaturePlist", Value(1L));
  KNPrefs::updatePreviousVersionKeys();
  EXPECT_TRUE(prefs.get_didFirstLaunchScenario());
  // The old key must go as well as being copied. If it stayed, the next run would find it and
  // overwrite the newer value.
  for (const char* gone : {"kDidFirstLaunchScenario", "signatureInkList", "InkSignaturePlist"})
    EXPECT_FALSE(KNPrefs::propertyExists(gone)) << gone;
  // The migration also leaves no signatureBoundingBox entry behind.
  EXPECT_FALSE(KNPrefs::propertyExists("signatureBoundingBox"));
  // A second run changes nothing, even after the new key was set again.
  prefs.set_didFirstLaunchScenario(false);
  // The new key now holds false while the migrated value was true, so a second copy would show as
  // true in the next check.
  KNPrefs::updatePreviousVersionKeys();
  EXPECT_FALSE(prefs.get_didFirstLaunchScenario());
}

// Existence and value are separate questions: the getter answers "en-us" both before the set and
// after the removal, while propertyExists reports just what is stored.
TEST_F(ViewerPrefs, PropertyExistsFollowsWhatIsStored) {
  EXPECT_FALSE(KNPrefs::propertyExists("exportLocale"));
  prefs.set_exportLocale(std::string("de-de"));
  EXPECT_TRUE(KNPrefs::propertyExists("exportLocale"));
  EXPECT_EQ(prefs.get_exportLocale(), "de-de");
  // For an optional setting nullopt means "remove the key", not "store an empty value".
  prefs.set_exportLocale(std::nullopt);
  EXPECT_FALSE(KNPrefs::propertyExists("exportLocale"));
  EXPECT_EQ(prefs.get_exportLocale(), "en-us");
  // Zero is also this counter's default, so the getter could not tell the two states apart.
  // Storing it still creates the key.
  prefs.set_twoFingerScrollCount(0);
  EXPECT_TRUE(KNPrefs::propertyExists("twoFingerScrollCount"));
}

}  // namespace
}  // namespace folivo
