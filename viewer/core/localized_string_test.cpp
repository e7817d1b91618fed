// The viewer's key table and its lookup: 304 keys, each undo title beside
// its redo title; the strings files checked against the table; texts in
// the user's language with the English ones behind them and the key
// behind those; the same answers from the engine thread and the UI at
// once (the bundle reads its tables on the first lookup, whichever thread
// makes it).
#include "viewer/core/localized_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "platform/files/files.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using viewer_strings::kKeys;

constexpr const char* kSourceBundle = "resources/PDFViewerResources.bundle";

// An application object holding a bundle read in the language given.
class BundleApp final : public testing::TestApp {
 public:
  explicit BundleApp(std::string folder) : bundle_(std::move(folder)) {}
  const platform::files::ResourceBundle* resourceBundle() const override { return &bundle_; }

 private:
  platform::files::ResourceBundle bundle_;
};

class Language {
 public:
  explicit Language(const char* language) {
    if (const char* was = std::getenv("LANGUAGE")) saved_ = was;
    setenv("LANGUAGE", language, 1);
  }
  ~Language() { saved_ ? setenv("LANGUAGE", saved_->c_str(), 1) : unsetenv("LANGUAGE"); }

 private:
  std::optional<std::string> saved_;
};

// Registers an application object whose bundle is read in the language.
struct AppInLanguage {
  explicit AppInLanguage(const char* language, std::string folder = kSourceBundle) : language(language) {
    KNApp::Register(new BundleApp(std::move(folder)));
  }
  ~AppInLanguage() { KNApp::Destroy(); }
  Language language;
};

TEST(KeyTable, HoldsThe304KeysEachUndoTitleBesideItsRedoTitle) {
  EXPECT_EQ(viewer_strings::kKeyCount, 304u);
  EXPECT_EQ(std::set<std::string_view>(std::begin(kKeys), std::end(kKeys)).size(), 304u);
  int pairs = 0;
  for (std::size_t i = 0; i < viewer_strings::kKeyCount; ++i) {
    const std::string_view key = kKeys[i];
    EXPECT_TRUE(key.starts_with("IDS_")) << key;
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }))
        << key;
    if (key.starts_with("IDS_UNDO_")) {
      ASSERT_LT(i + 1, viewer_strings::kKeyCount);
      EXPECT_EQ(kKeys[i + 1], "IDS_REDO_" + std::string(key.substr(9))) << key;
      ++pairs;
    } else if (key.starts_with("IDS_REDO_")) {
      EXPECT_EQ(kKeys[i - 1], "IDS_UNDO_" + std::string(key.substr(9))) << key;
    }
  }
  EXPECT_EQ(pairs, 71);
  // Rows read against the groups: the first, a group's edges, the last.
  EXPECT_EQ(kKeys[0], "IDS_OK_STR");
  EXPECT_EQ(kKeys[13], "IDS_DELETE_STR");
  EXPECT_EQ(kKeys[14], "IDS_ANALYTICS_TITLE_STR");
  EXPECT_EQ(kKeys[165], "IDS_CANNOT_REFLOW_TOAST");
  EXPECT_EQ(kKeys[166], "IDS_UNDO_DEFAULT_TITLE");
  EXPECT_EQ(kKeys[303], "IDS_REDO_SHORT_STRING_FREEFORM_THICKNESS");
}

TEST(KeyTable, TheEnglishFileHasATextForEachKeyAndEveryLanguageItsPlaceholders) {
  FOLIVO_PYTHON_OR_SKIP(python, "json");
  const testing::CommandResult result = testing::RunCommand(python + " viewer/core/testing/check_strings.py .");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("304 keys, 71 undo and redo pairs"), std::string::npos) << result.out;
}

TEST(LocalizedStrings, TheUsersLanguageThenEnglishThenTheKey) {
  struct Row {
    const char* language;
    const char* key;
    const char* text;
  };
  const Row rows[] = {
      {"en", "IDS_OK_STR", "OK"},
      {"en_GB", "IDS_UNDO_ROTATE_PAGE", "Undo Rotate Page"},
      {"fr", "IDS_DONE_BUTTON", "Terminé"},  // UTF-8 both ways
      {"fr_CA", "IDS_CANCEL_STR", "Annuler"},
      {"de", "IDS_CANCEL_STR", "Cancel"},  // no German table: English
      {"de:fr", "IDS_CANCEL_STR", "Annuler"},
      {"fr", "IDS_NOT_A_KEY", "IDS_NOT_A_KEY"},
      {"en", "IDS_NOT_A_KEY", "IDS_NOT_A_KEY"},
      {"fr", "", ""},
  };
  for (const Row& row : rows) {
    AppInLanguage app(row.language);
    EXPECT_EQ(localizedString(row.key), row.text) << row.language << " " << row.key;
  }
}

TEST(LocalizedStrings, EveryKeyHasItsEnglishTextAndTheErrorMessagesFollowTheLanguage) {
  {
    AppInLanguage app("en");
    for (const std::string_view key : kKeys) EXPECT_NE(localizedString(std::string(key).c_str()), key);
    EXPECT_EQ(errorMessageForID(error_id::kCannotSave).view(), "The document could not be saved.");
  }
  AppInLanguage app("fr");
  EXPECT_EQ(errorMessageForID(error_id::kCannotSave).view(), "Le document n'a pas pu être enregistré.");
  EXPECT_TRUE(errorMessageForID(11).isNull());
}

TEST(LocalizedStrings, AnApplicationBundleWithoutStringsStillGetsTheInstalledTexts) {
  testing::TemporaryDirectory empty;
  AppInLanguage app("en", empty.path().string());
  EXPECT_EQ(localizedString("IDS_OK_STR"), "OK");
  EXPECT_EQ(localizedString("IDS_NOT_A_KEY"), "IDS_NOT_A_KEY");
  EXPECT_EQ(localizedString(nullptr), "");
}

TEST(LocalizedStrings, KeysOutsideTheTableKeepTheirEnglishTexts) {
  AppInLanguage app("fr");
  struct Row {
    const char* key;
    const char* text;
  };
  const Row rows[] = {
      {"IDS_CANCEL_STR", "Annuler"},  // the table's keys as localizedString gives them
      {"IDS_UNDO_REDO_TITLE", "Undo or Redo"},
      {"IDS_PASSWORD_DIALOG_TITLE", "Password"},
      {"IDS_NOT_A_KEY", "IDS_NOT_A_KEY"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(localizedStringOrEnglish(row.key), row.text) << row.key;
    // localizedString itself keeps the platform's rule: the key back.
    if (row.key != std::string_view("IDS_CANCEL_STR")) {
      EXPECT_EQ(localizedString(row.key), row.key);
    }
  }
}

// Run under ThreadSanitizer by `make tsan-test`: the first lookups race
// to read the tables.
TEST(LocalizedStrings, TheEngineThreadAndTheUIAskAtOnce) {
  AppInLanguage app("fr");
  std::vector<std::string> engine_texts, ui_texts;
  std::thread engine([&] {
    for (int round = 0; round < 5; ++round)
      for (const std::string_view key : kKeys) engine_texts.push_back(localizedString(std::string(key).c_str()));
  });
  for (int round = 0; round < 5; ++round)
    for (const std::string_view key : kKeys) ui_texts.push_back(localizedString(std::string(key).c_str()));
  engine.join();
  EXPECT_EQ(engine_texts, ui_texts);
  EXPECT_EQ(ui_texts[1], "Terminé");
}

}  // namespace
}  // namespace folivo
