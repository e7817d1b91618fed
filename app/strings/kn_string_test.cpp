/*
 * Checks the shipped strings table against a list of expected placeholders, then the edge cases of
 * the look-up, the order in which the viewer finds its texts, and the filling of placeholders. The
 * first test reads the installed resources, while the fixture's tests read a small table in a
 * temporary folder that FOLIVO_RESOURCES points at. The environment and the viewer's string source
 * belong to the whole process, so what a test changes there is put back or cleared when it ends.
 */
#include "app/strings/kn_string.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "platform/files/files.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/string_source.h"

namespace app {
namespace {

// The environment a test changes, put back after it.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    // Only the first change of a name saves its old value. The fixture changes FOLIVO_RESOURCES
    // twice, once to clear it and once to set it, and the restore has to reach back past both.
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      // Copied, because a later setenv may invalidate the pointer getenv gave. An empty optional
      // records that the variable was not set at all, which is not the same as set to an empty
      // string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The texts in English, whatever the machine's language.
void English(ScopedEnvironment& environment) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) environment.set(name, nullptr);
  // Drops an override of the resources folder as well, so that the next look-up finds the
  // installed texts.
  environment.set("FOLIVO_RESOURCES", nullptr);
}

// One expectation shared by several keys: the dollar tokens their texts hold, and whether they are
// formats with one "%@". The tokens form a set, so their order and repetition in a text do not
// count.
struct PlaceholderRow {
  std::vector<std::string> keys;
  std::set<std::string> tokens;
  bool format;
};

// Which keys hold which placeholders; every other key holds none.
const std::vector<PlaceholderRow>& PlaceholderTable() {
  // Changing a placeholder in a shipped text means changing its row here too. The sets are
  // compared for equality, so an extra token fails just as a lost one does.
  static const std::vector<PlaceholderRow> rows = {
      {{"IDS_CLOUD_CLEAR_RECENT_FILES_OFFLINE", "IDS_CONNECTOR_THROUGH_STORE", "IDS_CLOUD_DELETE_FILE_OFFLINE", "IDS_CLOUD_DELETE_FOLDER_OFFLINE", "IDS_CLOUD_EMPTY_OUTBOX_STR", "IDS_CLOUD_FILES_UPDATING", "IDS_CLOUD_FILE_NOT_FOUND", "IDS_CLOUD_FILE_UPDATE_ERROR_QUOTA_EXCEEDED", "IDS_CLOUD_FILE_UPDATING", "IDS_CLOUD_FOLDER_CREATE_GENERIC_ERROR", "IDS_CLOUD_MOVE_FILES_OFFLINE", "IDS_CLOUD_MOVE_FILE_NOT_FOUND_ERROR", "IDS_CLOUD_OFFLINE", "IDS_CLOUD_REMOVE_RECENT_FILE_OFFLINE", "IDS_CLOUD_RENAME_ERROR_DIR_NOT_FOUND", "IDS_CLOUD_RENAME_ERROR_FILE_NOT_FOUND", "IDS_CLOUD_RENAME_FILE_OFFLINE", "IDS_CLOUD_RENAME_FOLDER_OFFLINE", "IDS_CLOUD_UPLOADING_STR", "IDS_CLOUD_UPLOAD_COMMAND", "IDS_CLOUD_UPLOAD_QUOTA_ERROR", "IDS_CLOUD_UPLOAD_VIRUS_ERROR", "IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL", "IDS_STORE_SIGN_IN_STR", "IDS_UNSPECIFIED_ERROR"}, {"$CONNECTOR_NAME$"}, false},
      {{"IDS_CLOUD_UPLOAD_DUPLICATE_ERROR", "IDS_CLOUD_UPLOAD_FILENAME_ERROR"}, {"$CONNECTOR_NAME$"}, true},
      {{"IDS_CLOUD_FILE_UPDATE_ERROR", "IDS_CLOUD_UPLOADED_STR"}, {"$CONNECTOR_NAME$", "$FILE_NAME$"}, false},
      {{"IDS_CLOUD_FOLDER_CREATE_OFFLINE"}, {"$CONNECTOR_NAME$", "$FOLDER_NAME$"}, false},
      {{"IDS_CLOUD_UPDATING_STR"}, {"$CONNECTOR_NAME$", "$SIZE$"}, false},
      {{"IDS_CREATE_SERVICE_COMPLETED", "IDS_EXPORT_SERVICE_COMPLETED"}, {"$NEW_FILENAME$", "$CONNECTOR_NAME$"}, false},
      {{"IDS_CLOUD_DELETE_FILE_FORBIDDEN", "IDS_CLOUD_DELETE_FILE_GENERIC_ERROR", "IDS_CLOUD_FILE_UPDATE_ERROR_FILE_NOT_FOUND", "IDS_CLOUD_MOVE_FILE_DUPLICATE_ERROR", "IDS_CLOUD_RENAME_FILE_DUPLICATE_ERROR"}, {"$FILE_NAME$"}, false},
      {{"IDS_CLOUD_DELETE_DIR_GENERIC_ERROR", "IDS_CLOUD_DELETE_FOLDER_FORBIDDEN", "IDS_DRAVO_CHOOSE_FILE_IN_FOLDER", "IDS_DRAVO_NO_FILE_IN_FOLDER", "IDS_CLOUD_FOLDER_CREATE_DUPLICATE_ERROR", "IDS_CLOUD_RENAME_FOLDER_DUPLICATE_ERROR"}, {"$FOLDER_NAME$"}, false},
      {{"IDS_FOLDER_ACCESSIBILITY_LABEL"}, {"$FOLDERNAME$"}, false},
      {{"IDS_CREATE_SERVICE_UNREACHABLE"}, {"$HOST$"}, false},
      {{"IDS_SERVICE_NOT_TRUSTED", "IDS_SERVICE_UNREACHABLE"}, {"$SERVICE$", "$HOST$"}, false},
      {{"IDS_STORE_NOT_SET_UP_STR"}, {"$CONNECTOR_NAME$", "$REASON$"}, false},
      {{"IDS_CLOUD_PENDING_UPDATED_STR", "IDS_CREATING_STR"}, {"$SIZE$"}, false},
      {{"IDS_EXPORTING_STR"}, {"$FORMAT$", "$SIZE$"}, false},
      {{"IDS_EXPORT_ERROR_STR", "IDS_EXPORT_FAILED_STR"}, {"$FORMAT$"}, false},
      {{"IDS_MICROSOFT_EXCEL_DOC_STR", "IDS_MICROSOFT_WORD_DOCX_STR", "IDS_MICROSOFT_WORD_DOC_STR", "IDS_RICH_TEXT_FORMAT_DOC_STR"}, {"$EXTENSION$"}, false},
      {{"IDS_DRAVO_FAILED_UNSUPPORTED_FILE_SYSTEM", "IDS_EXPORT_FAILED_UNSUPPORTED_FILE_SYSTEM"}, {"$FILESYSTEM$"}, false},
      {{"IDS_EXPORT_DOCUMENTS_TITLE", "IDS_FILE_BROWSER_MULTIPLE_FILES_SELECTED"}, {"$NUM_FILES$"}, false},
      {{"IDS_FILE_BROWSER_SINGLE_FILE_SELECTED"}, {"$NUM_FILES$"}, false},
      {{"IDS_CLOUD_ID_LEADS_OUT_STR", "IDS_CLOUD_NAME_LEADS_OUT_STR", "IDS_DELETE_FOR_GOOD_ALERT_MESSAGE", "IDS_DELETE_ITEM_ALERT_TITLE", "IDS_SHARE_NAMED_FILE_STR"}, {"$FILE_NAME$"}, false},
      {{"IDS_COPY_SAVED_TO_STR"}, {"$FILE_NAME$", "$FOLDER_NAME$"}, false},
      {{"IDS_COPY_NOT_SAVED_MESSAGE_STR"}, {"$FOLDER_NAME$", "$REASON$"}, false},
      {{"IDS_FILE_NOT_SHOWN_TITLE"}, {"$FILE_NAME$"}, false},
      {{"IDS_FILE_NOT_SHOWN_MESSAGE"}, {"$REASON$", "$OPEN_NAME$"}, false},
      {{"IDS_DELETE_FOR_GOOD_ITEMS_ALERT_MESSAGE", "IDS_DELETE_ITEMS_ALERT_TITLE"}, {"$NUM_FILES$"}, false},
      {{"IDS_DATE_AND_SIZE_STR"}, {"$DATE$", "$SIZE$"}, false},
      {{"IDS_USER_BOOKMARK_CREATED_TOAST_MESSAGE", "IDS_USER_BOOKMARK_DELETED_TOAST_MESSAGE"}, {"$BOOKMARK_NAME$"}, false},
      {{"IDS_BOOKMARK_NAME_STR"}, {"$PAGE_NUM$"}, false},
      {{"IDS_ENTER_PAGE_NUMBER_STR_HINT"}, {"$FIRST_PAGE_NUM$", "$NUM_PAGES$"}, false},
      {{"IDS_OF_NUMPAGES"}, {"$NUMPAGES$"}, false},
      {{"IDS_DOCUMENT_RESTRICTIONS_TEMPLATE"}, {"$RESTRICTIONS$"}, false},
      {{"IDS_DOCUMENT_RESTRICTIONS_OR"}, {"$FIRST$", "$LAST$"}, false},
      {{"IDS_PAGE_ACCESSIBILITY_TEMPLATE"}, {"$PAGENUM$", "$PAGECOUNT$"}, false},
      {{"IDS_COULD_NOT_SIGN_IN_STR"}, {"$SERVICE$", "$CODE$"}, false},
      {{"IDS_SOCIAL_SIGN_IN_NOT_SET_UP_STR"}, {"$SERVICE$"}, false},
      {{"IDS_SIGN_IN_NOT_KEPT_STR"}, {"$REASON$"}, false},
      {{"IDS_SIGNED_IN_AS_USER_STR"}, {"$USER$"}, false},
      {{"IDS_SUBJECT_SEND_FILE_STR"}, {"$USERNAME$"}, false},
      {{"IDS_CLOUD_LINK_SHARE_EMAIL_SUBJECT"}, {"$USER_NAME$"}, false},
      {{"IDS_CLOUD_DOWNLOADING_DOTTED_STR"}, {}, true},
      {{"IDS_DROPBOX_ACCOUNT_LABEL_WITH_NAME"}, {}, true},
      {{"IDS_BOOKMARK_NEXTLEVEL_OF_ACCESSIBILITY_LABEL"}, {}, true},
      {{"IDS_DUPLICATE_NAME_ALERT_MESSAGE"}, {}, true},
      {{"IDS_EMAILING_STR"}, {}, true},
      {{"IDS_FIND_NO_MATCH_FOUND_STR"}, {}, true},
      {{"IDS_REPLACE_FILE_STR"}, {}, true},
  };
  return rows;
}

// Goes through the getters' whole key list, so a key added without a text fails here, with its
// name in the message.
TEST(KNString, EveryGetterHasTextWithExactlyItsPlaceholders) {
  ScopedEnvironment environment;
  English(environment);
  // Both numbers change together when a key is added or removed; the set's size would fall short
  // if a name were listed twice.
  ASSERT_EQ(KNString::allKeys().size(), 472u);
  EXPECT_EQ(std::set<std::string_view>(KNString::allKeys().begin(), KNString::allKeys().end()).size(), 472u);
  // Points into the static table, whose rows last as long as the process. A key that stands in two
  // rows keeps only the later one.
  std::map<std::string, const PlaceholderRow*> by_key;
  for (const PlaceholderRow& row : PlaceholderTable())
    for (const std::string& key : row.keys) by_key[key] = &row;
  // Matches capitals and underscores between dollar signs, as in "$NUM_FILES$". New tokens have to
  // keep to these characters, or this check does not see them.
  const std::regex token(R"(\$[A-Z_]+\$)");
  for (std::string_view key : KNString::allKeys()) {
    const std::string k(key);
    const std::string text = localizedAppString(k.c_str());
    EXPECT_FALSE(text.empty()) << k;
    // The look-up answers the key itself on a miss, so a text equal to its key means that the
    // table has no entry.
    EXPECT_NE(text, k) << "no text for " << k;
    std::set<std::string> tokens;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
      tokens.insert(it->str());
    // Null stands for a key without a row, which must then have no token and no conversion.
    const PlaceholderRow* row = by_key.count(k) ? by_key[k] : nullptr;
    EXPECT_EQ(tokens, row ? row->tokens : std::set<std::string>()) << k;
    // A format holds one "%@" and writes a percent sign as "%%"; no other
    // text holds a conversion.
    std::size_t conversions = 0;
    // Steps over each pair as a whole, so that the second sign of "%%" is not taken for the start
    // of another pair. "100%% of %@" gives one conversion, while "100%" fails, since compare finds
    // just one character left at the end.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') continue;
      if (text.compare(i, 2, "%@") == 0) ++conversions, ++i;
      else if (text.compare(i, 2, "%%") == 0) ++i;
      else ADD_FAILURE() << "a lone percent sign in " << k;
    }
    EXPECT_EQ(conversions, row && row->format ? 1u : 0u) << k;
  }
  // The getters are the table's texts.
  EXPECT_EQ(KNString::IDS_OPEN_STR(), localizedAppString("IDS_OPEN_STR"));
  EXPECT_EQ(KNString::IDS_POLICY_UPDATE_STR(), localizedAppString("IDS_POLICY_UPDATE_STR"));
  // A text comes back unfilled.
  EXPECT_NE(KNString::IDS_CLOUD_OFFLINE().find("$CONNECTOR_NAME$"), std::string::npos);
}

// Gives each test a resources folder of its own, with a table of five entries and a link to the
// viewer's bundle. The new name each time matters: the look-up keeps its bundles by folder, so a
// path used again would bring back the table read before.
class StringsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    English(environment_);
    // The viewer's installed texts stay reachable from the test's folder:
    // the viewer finds its bundle once, in whatever folder is current then.
    const std::string installed = platform::files::ResourcesFolder() + "/PDFViewerResources.bundle";
    // mkdtemp writes the name it chose over the six X characters, so it needs a buffer it may
    // change.
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-strings-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ + "/strings");
    std::filesystem::create_directory_symlink(installed, root_ + "/PDFViewerResources.bundle");
    std::ofstream(root_ + "/strings/default.json")
        << R"({"IDS_OK_STR": "Fine", "IDS_EMPTY": "", "IDS_ACCENTS": "R\u00e9sum\u00e9 \u2014 \ud83d\udcc4",)"
        << R"( "IDS_CUT": "before\u0000after", "IDS_PASSWORD_DIALOG_TITLE": "Key Needed"})";
    // Comes last, because the installed folder had to be found before this override takes effect.
    environment_.set("FOLIVO_RESOURCES", root_.c_str());
  }
  void TearDown() override {
    // Without this, a later test in the same process would still get the app's table ahead of the
    // viewer's texts.
    folivo::setViewerStringSource(nullptr);
    // Removes the link to the viewer's bundle but not the bundle, since remove_all does not follow
    // symbolic links.
    std::filesystem::remove_all(root_);
  }
  // Restores the variables when the fixture object is destroyed, which comes after TearDown.
  ScopedEnvironment environment_;
  std::string root_;
};

// An empty text counts as found and comes back empty; only a missing key answers itself. The text
// with a NUL after "before" is cut there, so "after" is lost.
TEST_F(StringsTable, EdgeCasesOfTheLookUp) {
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"IDS_OK_STR", "Fine"},
      {"IDS_EMPTY", ""},
      {"IDS_ACCENTS", "R\u00e9sum\u00e9 \u2014 \U0001F4C4"},
      {"IDS_CUT", "before"},
      {"IDS_MISSING_KEY", "IDS_MISSING_KEY"},
  };
  for (const auto& [key, text] : rows) EXPECT_EQ(localizedAppString(key), text) << key;
  EXPECT_EQ(KNString::IDS_OK_STR(), "Fine");
  // The getter exists, but the fixture's table has no such key, so its name comes back.
  EXPECT_EQ(KNString::IDS_CANCEL_STR(), "IDS_CANCEL_STR");
}

// The viewer has to be asked once before the source is installed, to show the same key change from
// "Password" to "Key Needed".
TEST_F(StringsTable, TheViewerAsksTheAppsTableFirst) {
  // Without the app's table the viewer answers its own texts.
  EXPECT_EQ(folivo::viewerString("IDS_PASSWORD_DIALOG_TITLE"), "Password");
  installAppStringSource();
  // The shared keys, and any other the app's table has, answer from it.
  EXPECT_EQ(folivo::viewerString("IDS_OK_STR"), "Fine");
  EXPECT_EQ(folivo::viewerString("IDS_PASSWORD_DIALOG_TITLE"), "Key Needed");
  // A key the app's table lacks: the viewer's text, else the key.
  EXPECT_EQ(folivo::viewerString("IDS_ERROR_TITLE_STR"), "Error");
  // Neither table has this key: the app's look-up answers the key, the source turns that into
  // nullopt, and the viewer ends with the key as well.
  EXPECT_EQ(folivo::viewerString("IDS_NOWHERE"), "IDS_NOWHERE");
}

TEST(KNStringPlaceholders, ValuesAreInsertedAsTheyAreNeverReadAsFormats) {
  struct Row {
    std::string text;
    Tokens tokens;
    // Chooses the function under test: a row with an argument goes through formatWithTokens, one
    // without through replacingTokens.
    std::optional<std::string> argument;
    std::string expected;
  };
  // In the second row the value "$B$" stays although a token has that name, because values are not
  // searched again. In the last row the connector's "50%@ %s %n %%" is escaped to "50%%@ %%s %%n
  // %%%%" and the format step brings it back. The argument goes in last, so its own "%@" and token
  // are left as they are.
  const std::vector<Row> rows = {
      {"$A$ and $A$ and $B$", {{"$A$", "x"}, {"$B$", "y"}}, std::nullopt, "x and x and y"},
      {"$A$ $MISSING$", {{"$A$", "$B$"}, {"$B$", "no"}}, std::nullopt, "$B$ $MISSING$"},
      {"$FOLDER_NAME$", {{"$FOLDERNAME$", "no"}}, std::nullopt, "$FOLDER_NAME$"},
      // A connector named like a format stays its name.
      {"A file named \u201c%@\u201d already exists in $CONNECTOR_NAME$ (100%%).",
       {{"$CONNECTOR_NAME$", "50%@ %s %n %%"}},
       std::string("Report %@ $CONNECTOR_NAME$.pdf"),
       "A file named \u201cReport %@ $CONNECTOR_NAME$.pdf\u201d already exists in 50%@ %s %n %% (100%)."},
  };
  for (const Row& row : rows) {
    const std::string out = row.argument ? formatWithTokens(row.text, row.tokens, *row.argument)
                                         : replacingTokens(row.text, row.tokens);
    EXPECT_EQ(out, row.expected) << row.text;
  }
}

}  // namespace
}  // namespace app
