/*
 * Drives the export sheet on a recording screen with a hand-run main loop. The fixture puts a
 * window with a plain root controller in place. The tests then post lists through the notification
 * centre, tap rows by screen position and compare the sheet's state, with the completion's results
 * collected as "format|language" strings. Posts, taps and presentations are followed by a wait
 * before their effects are checked. The stored language is process-wide, so it is cleared before
 * and after each test.
 */
#include "app/account/pkn_export_options_view_controller.h"

#include <gtest/gtest.h>

#include "viewer/ui/pkn_base_ui.h"
#include "app/account/pkn_export_options_cell.h"
#include "app/account/pkn_export_options_presenter.h"
#include "app/strings/kn_string.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/ui/pkn_export_options_view_controller_constants.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {
namespace export_options_test {
namespace {

namespace ui = platform::ui;
using app::KNString;
using Keys = PKNExportOptionsViewControllerConstants;

// The positions matter below: fr-fr is row 2 and pt-br is index 3, while en-us is the language
// expected when none is stored.
const std::vector<std::string> kLocales = {"da-dk", "en-us", "fr-fr", "pt-br"};

// One notification name carries both lists; the key in info, formats or locales, tells which one
// is being delivered. Callers wait afterwards before looking at the result.
void Post(platform::dispatch::Notification::UserInfo info) {
  platform::dispatch::NotificationCenter::Default().Post(
      KNDRVServicesManagerConstants::notificationExportOptionsReceived(), nullptr, std::move(info));
}

class ExportSheet : public ::testing::Test {
 protected:
  ExportSheet() {
    // With no language stored the sheet falls back to en-us, which the first test relies on; a
    // value left behind would change its result.
    KNPrefs::shared().set_exportLocale(std::nullopt);
    screen_.window()->set_root_view_controller(root_);
    // presentWithLocales is given no controller to present from and uses the frontmost one, so a
    // window with a root must be in place first.
    ui::Application::Shared().set_key_window(screen_.window());
  }
  ~ExportSheet() override {
    // The application object outlives the fixture, so it lets go of the window here, before
    // screen_ is destroyed along with the other members.
    ui::Application::Shared().set_key_window(nullptr);
    KNPrefs::shared().set_exportLocale(std::nullopt);
  }

  // Returns once the sheet is up but still waiting: the caller has to post formats before there
  // are rows to tap. The completion writes to chosen_, so an empty chosen_ means that it has not
  // run.
  std::shared_ptr<PKNExportOptionsViewController> Present(std::size_t files) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files; ++i) names.push_back("file" + std::to_string(i) + ".pdf");
    auto sheet = PKNExportOptionsViewController::presentWithLocales(
        kLocales, names, [this](const std::string& format, const std::string& language) {
          chosen_.push_back(format + "|" + language);
        });
    screen_.Wait(1);
    return sheet;
  }
  // Taps the row as the user would, at its centre on the screen.
  void TapRow(ui::TableView& table, int section, int item) {
    // The rectangle is measured in the table's own coordinates, after any outstanding layout, and
    // then converted to the window's, because Tap takes a point on the screen.
    table.LayoutIfNeeded();
    const ui::Rect row = table.RectForItem({section, item});
    const ui::Point centre = table.ConvertPointTo({row.MidX(), row.MidY()}, screen_.window().get());
    screen_.Tap(centre);
    screen_.Wait(1);
  }
  // Null when the row has no cell or one of another class, hence the assertions before a cell is
  // first used. Tests fetch the cell again after each tap instead of keeping the pointer across a
  // possible reload.
  PKNExportOptionsCell* Cell(ui::TableView& table, int section, int item) {
    table.LayoutIfNeeded();
    return dynamic_cast<PKNExportOptionsCell*>(table.CellForItem({section, item}));
  }
  bool SheetUp() const { return !screen_.presented().empty(); }

  // Declared ahead of screen_, so the main loop exists before the screen is made and is destroyed
  // after it.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::vector<std::string> chosen_;
};

// A leading "*." is dropped, so "(*.docx)" and "(docx)" both give "docx". Trailing spaces are
// tolerated, but text after the parentheses is not. Nothing is left of "(*.)", and a slash rules
// the name out.
TEST(ExportFormats, TheExtensionIsTheDataInTheLastParentheses) {
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"Word Document (*.docx)", "docx"},
      {"Word Document (docx)", "docx"},
      {"Word 97-2003 Doc. (*.doc)", "doc"},  // two full stops
      {"Excel Workbook (xlsx)  ", "xlsx"},
      {"Plain text", std::nullopt},  // no full stop, no parentheses
      {"Odd (*.)", std::nullopt},
      {"Path (*.d/x)", std::nullopt},
      {"(rtf) first", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [format, extension] : rows)
    EXPECT_EQ(PKNExportOptionsViewController::extensionOfFormat(format), extension) << format;
}

TEST_F(ExportSheet, WaitsForTheFormatsThenConvertsWithTheChosenOne) {
  // This test goes through the installed presenter, the way the services layer reaches the sheet,
  // instead of the fixture's Present.
  PKNExportOptionsPresenter::install();
  auto presented = KNExportOptionsPresenting::installed()->presentWithLocales(kLocales, {"a.pdf"},
      [this](const std::string& format, const std::string& language) { chosen_.push_back(format + "|" + language); });
  screen_.Wait(1);
  auto sheet = std::dynamic_pointer_cast<PKNExportOptionsViewController>(presented);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(SheetUp());
  EXPECT_TRUE(dynamic_cast<ui::NavigationController*>(screen_.presented().back()));
  EXPECT_EQ(sheet->title(), KNString::IDS_OLVEX_COMMAND_LABEL());
  ui::TableView& table = sheet->optionsTableView();
  EXPECT_TRUE(sheet->exportOptionsPending());
  EXPECT_EQ(table.NumberOfSections(), 0) << "no row to tap before the formats";
  ASSERT_TRUE(sheet->progressViewController());
  EXPECT_TRUE(sheet->progressViewController()->visible());

  // The middle entry has no parentheses and is dropped, so the Excel format moves up from index 2
  // to index 1.
  Post({{Keys::exportOptionsFormatsKey,
         std::vector<std::string>{"Word Document (*.docx)", "A format without its extension", "Excel Workbook (xlsx)"}}});
  screen_.Wait(1);
  EXPECT_FALSE(sheet->exportOptionsPending());
  EXPECT_FALSE(sheet->progressViewController()->visible());
  EXPECT_EQ(sheet->formats(), (std::vector<std::string>{"Word Document (*.docx)", "Excel Workbook (xlsx)"}));
  ASSERT_EQ(table.NumberOfSections(), 3);
  EXPECT_EQ(table.NumberOfItems(0), 2);
  EXPECT_EQ(sheet->formatsHeader(), KNString::IDS_EXPORT_DOCUMENT_TITLE());
  ASSERT_TRUE(Cell(table, 0, 0));
  EXPECT_TRUE(Cell(table, 0, 0)->checked());
  EXPECT_EQ(Cell(table, 1, 0)->value(), PKNExportLocaleViewController::displayNameForLocale("en-us"));

  TapRow(table, 0, 1);
  EXPECT_EQ(sheet->formatIndex(), 1u);
  EXPECT_TRUE(Cell(table, 0, 1)->checked());
  EXPECT_FALSE(Cell(table, 0, 0)->checked());
  TapRow(table, 0, 1);  // the checked row again
  EXPECT_EQ(sheet->formatIndex(), 1u);
  EXPECT_TRUE(Cell(table, 0, 1)->checked());

  // Convert yields the extension of format 1 and the fallback language, "xlsx|en-us". Comparing
  // the whole vector also proves that the completion ran just once.
  TapRow(table, 2, 0);
  EXPECT_FALSE(SheetUp());
  EXPECT_EQ(chosen_, std::vector<std::string>{"xlsx|en-us"});
  // The installed presenter is process-wide, so it is removed for the tests that follow.
  KNExportOptionsPresenting::install(nullptr);
}

TEST_F(ExportSheet, HeadersUnusableListsAndNoFormats) {
  for (const auto& [files, header] :
       std::vector<std::pair<std::size_t, std::string>>{{0, KNString::IDS_EXPORT_DOCUMENT_TITLE()},
                                                        {1, KNString::IDS_EXPORT_DOCUMENT_TITLE()},
                                                        {3, app::replacingTokens(KNString::IDS_EXPORT_DOCUMENTS_TITLE(),
                                                                                 {{"$NUM_FILES$", "3"}})}}) {
    // The header depends on the file count alone, so the sheet needs neither presenting nor a
    // completion: 0 and 1 give the singular title, 3 is put into the plural one.
    auto sheet = PKNExportOptionsViewController::initWithLocales(kLocales, std::vector<std::string>(files, "f.pdf"),
                                                                 nullptr);
    EXPECT_EQ(sheet->numFiles(), files);
    EXPECT_EQ(sheet->formatsHeader(), header) << files;
  }
  auto sheet = Present(3);
  // A list of another type leaves the sheet waiting, but takes the overlay away.
  Post({{Keys::exportOptionsFormatsKey, std::string("docx")}});
  screen_.Wait(1);
  EXPECT_TRUE(sheet->exportOptionsPending());
  EXPECT_FALSE(sheet->progressViewController()->visible());
  // No format at all: the rows are there, Convert is disabled.
  Post({{Keys::exportOptionsFormatsKey, std::vector<std::string>{"Nothing to take"}}});
  screen_.Wait(1);
  ui::TableView& table = sheet->optionsTableView();
  ASSERT_EQ(table.NumberOfSections(), 3);
  // Three sections with no format rows show that waiting has ended, unlike the state before a
  // usable list, where there are no sections.
  EXPECT_EQ(table.NumberOfItems(0), 0);
  ASSERT_TRUE(Cell(table, 2, 0));
  EXPECT_FALSE(Cell(table, 2, 0)->enabled());
  TapRow(table, 2, 0);
  EXPECT_TRUE(SheetUp());
  EXPECT_TRUE(chosen_.empty());
  sheet->cancel();
  screen_.Wait(1);
  EXPECT_FALSE(SheetUp());
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(ExportSheet, TheLanguageListComparesIdentifiers) {
  auto sheet = Present(1);
  Post({{Keys::exportOptionsFormatsKey, std::vector<std::string>{"Word Document (*.docx)"}}});
  screen_.Wait(1);
  ui::TableView& table = sheet->optionsTableView();
  TapRow(table, 1, 0);
  auto* navigation = sheet->navigation_controller();
  ASSERT_TRUE(navigation);
  ASSERT_EQ(navigation->top_view_controller(), sheet->detailsViewController().get());
  auto& list = *sheet->detailsViewController();
  EXPECT_EQ(list.title(), KNString::IDS_RECOGNIZE_SCANNED_TEXT_IN_TITLE());
  EXPECT_TRUE(PKNPreventExternalOpen::isPrevented()) << "files handed over wait while the list is up";
  ui::TableView& languages = list.tableView();

  // The stored language written another way is still found.
  KNPrefs::shared().set_exportLocale("pt_BR");
  // "pt_BR" matches "pt-br" although both the separator and the case differ.
  EXPECT_EQ(list.localeIndex(), 3u);
  // Not in the list: the first row is checked, and a tap on it stores nothing.
  KNPrefs::shared().set_exportLocale("xx-yy");
  languages.ReloadData();
  EXPECT_EQ(list.localeIndex(), 0u);
  ASSERT_TRUE(Cell(languages, 0, 0));
  EXPECT_TRUE(Cell(languages, 0, 0)->checked());
  TapRow(languages, 0, 0);
  EXPECT_EQ(KNPrefs::shared().get_exportLocale(), "xx-yy");
  TapRow(languages, 0, 2);
  EXPECT_EQ(KNPrefs::shared().get_exportLocale(), "fr-fr");
  EXPECT_TRUE(Cell(languages, 0, 2)->checked());
  EXPECT_FALSE(Cell(languages, 0, 0)->checked());

  // A newer list replaces it; one of another type changes nothing.
  Post({{Keys::exportOptionsLocalesKey, std::vector<std::string>{"de-de", "fr-fr"}}});
  // Both posts are delivered before the checks, so the number must leave the list from the post
  // before it intact.
  Post({{Keys::exportOptionsLocalesKey, 7}});
  screen_.Wait(1);
  EXPECT_EQ(list.locales(), (std::vector<std::string>{"de-de", "fr-fr"}));
  // The stored language is still fr-fr; its index falls from 2 to 1 because it is looked up in the
  // new list.
  EXPECT_EQ(list.localeIndex(), 1u);

  // Back on the options screen the row names the new language; Cancel on the
  // list closes the whole sheet without a completion.
  navigation->Pop(false);
  screen_.Wait(1);
  EXPECT_FALSE(PKNPreventExternalOpen::isPrevented());
  EXPECT_EQ(Cell(table, 1, 0)->value(), PKNExportLocaleViewController::displayNameForLocale("fr-fr"));
  TapRow(table, 1, 0);
  list.cancel();
  screen_.Wait(1);
  EXPECT_FALSE(SheetUp());
  EXPECT_TRUE(chosen_.empty());
}

}  // namespace
}  // namespace export_options_test
}  // namespace folivo
