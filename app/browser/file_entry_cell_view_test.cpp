/*
 * Checks the file and folder rows against fake files whose fields the tests set and whose changes
 * they announce by hand. The date tests fix the locale, the time zone and the current time, so the
 * expected strings do not depend on the machine or the day. The fixture undoes these settings
 * after each test, because the formatters and the date source are shared state. The accent test
 * draws a row on a recording back end and searches the picture for ink, while the other tests read
 * label texts, frames and observation counts directly.
 */
#include "app/browser/file_entry_cell_view.h"

#include <gtest/gtest.h>

#include <ctime>

#include "app/browser/directory_entry_cell_view.h"
#include "app/browser/kn_cell_date_formatters.h"
#include "app/browser/testing/list_file_info.h"
#include "app/files/current_date.h"
#include "app/files/file_open_utils.h"
#include "platform/image/image.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

using testing::ListFileInfo;

// Takes the month as 1 to 12 and the full year, while std::tm counts months from 0 and years from
// 1900: 14 April 2026 becomes tm_mon 3 and tm_year 126. timegm() reads the fields as UTC, so the
// machine's own zone plays no part. The default hour is noon.
platform::settings::Date Utc(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return {static_cast<double>(timegm(&tm))};
}

// Dates in American English on UTC, "now" from the test's own clock.
class CellDates : public ::testing::Test {
 protected:
  void SetUp() override { KNCellDateFormatters::resetShared("en_US", "UTC"); }
  void TearDown() override {
    KNSetCurrentDateSource(nullptr);
    KNCellDateFormatters::resetShared();
  }
  void SetNow(platform::settings::Date now) {
    // The date is captured by value, so the clock stands still until the next SetNow().
    KNSetCurrentDateSource([now] { return now; });
  }
};

struct DateCase {
  const char* what;
  platform::settings::Date now, date;
  bool recent;
  const char* shown;
};

// The cases tell calendar days from elapsed time: 23:50 and 00:05 are fifteen minutes apart and
// still give "Yesterday". The month and year ends would fail if only day numbers were subtracted,
// since 1 minus 31 is not 1. The date later in the month checks that a negative distance falls
// through to the medium date.
TEST_F(CellDates, RecentCellsShowTimeTodayYesterdayForTheCalendarDayBeforeElseTheMediumDate) {
  // ICU's short time puts a narrow no-break space before the day period.
  const DateCase cases[] = {
      {"today, recent", Utc(2026, 4, 14, 17), Utc(2026, 4, 14, 8, 30), true, "8:30\u202fAM"},
      {"today, general list", Utc(2026, 4, 14, 17), Utc(2026, 4, 14, 8, 30), false, "Apr 14, 2026"},
      {"yesterday in the month", Utc(2026, 4, 14, 0, 5), Utc(2026, 4, 13, 23, 50), true, "Yesterday"},
      {"31 March on 1 April", Utc(2026, 4, 1, 9), Utc(2026, 3, 31, 15), true, "Yesterday"},
      {"31 December on 1 January", Utc(2027, 1, 1, 9), Utc(2026, 12, 31, 23), true, "Yesterday"},
      {"28 February on 1 March", Utc(2026, 3, 1, 9), Utc(2026, 2, 28, 9), true, "Yesterday"},
      {"two days before", Utc(2026, 4, 14, 9), Utc(2026, 4, 12, 9), true, "Apr 12, 2026"},
      {"30 March on 1 April", Utc(2026, 4, 1, 9), Utc(2026, 3, 30, 9), true, "Mar 30, 2026"},
      {"later in the month", Utc(2026, 4, 14, 9), Utc(2026, 4, 20, 9), true, "Apr 20, 2026"},
      {"yesterday, general list", Utc(2026, 4, 1, 9), Utc(2026, 3, 31, 9), false, "Mar 31, 2026"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetNow(c.now);
    // The cell needs no file here: stringWithDate() depends on its argument, the recent flag, the
    // formatters and the clock.
    auto cell = std::make_shared<FileEntryCellView>();
    cell->setIsRecentFile(c.recent);
    EXPECT_EQ(cell->stringWithDate(c.date), c.shown);
  }
}

TEST_F(CellDates, YesterdayFollowsTheZonesCalendarDays) {
  // 23:30 UTC on 31 March is already 1 April in Berlin: "today" there.
  KNCellDateFormatters::resetShared("de_DE", "Europe/Berlin");
  // Berlin is two hours ahead of UTC on these days, so now is 22:00 on 1 April there. 21:30 UTC on
  // 31 March is 23:30 the same day, hence yesterday. That word stays English because it comes from
  // KNString, not from the formatters set to German.
  SetNow(Utc(2026, 4, 1, 20));
  auto cell = std::make_shared<FileEntryCellView>();
  cell->setIsRecentFile(true);
  EXPECT_EQ(cell->stringWithDate(Utc(2026, 3, 31, 23, 30)), "01:30");
  EXPECT_EQ(cell->stringWithDate(Utc(2026, 3, 31, 21, 30)), "Yesterday");
  EXPECT_EQ(cell->stringWithDate(Utc(2026, 3, 29, 12)), "29.03.2026");
}

TEST_F(CellDates, TheLineFillsTheTemplateWithDateAndSizeAndAnEmptyDateWhenThereIsNone) {
  SetNow(Utc(2026, 4, 14));
  auto file = ListFileInfo::File("Report.pdf");
  file->bytes = 2048;
  auto cell = std::make_shared<FileEntryCellView>();
  cell->setFileInfo(file);
  const std::string size = FileOpenUtils::stringForFileSize(2048);
  // No date has been set on the file yet, so the template's separator is left in front of the
  // size.
  EXPECT_EQ(cell->fileDisplayDate().text(), ", " + size);
  file->date = Utc(2026, 4, 2);
  // Setting the fake's date announces nothing, so the refresh is called by hand. The override
  // further down needs no such call, because its setter rebuilds the line.
  cell->update();
  EXPECT_EQ(cell->fileDisplayDate().text(), "Apr 2, 2026, " + size);
  EXPECT_EQ(cell->fileName().text(), "Report.pdf");
  // A screen reader hears the name, the date and the size.
  EXPECT_EQ(cell->accessibility_label(), "Report.pdf, Apr 2, 2026, " + size);
  // The Recent list's own date stands in for the file's.
  cell->setDisplayDateOverride(Utc(2026, 3, 1));
  EXPECT_EQ(cell->fileDisplayDate().text(), "Mar 1, 2026, " + size);
}

TEST_F(CellDates, TheBadgeShowsTintedOnlyInTheRecentList) {
  auto file = ListFileInfo::File("cloud.pdf");
  // 4 by 4 pixels of four bytes each make the 64 bytes.
  file->badge_image = std::make_shared<platform::ui::Image>(platform::Image(4, 4, std::vector<std::uint8_t>(64, 255)));
  auto cell = std::make_shared<FileEntryCellView>();
  cell->setFileInfo(file);
  // The file already has a badge here; the row hides it because the recent flag is still false.
  EXPECT_TRUE(cell->cloudIndicator().hidden());
  cell->setIsRecentFile(true);
  EXPECT_FALSE(cell->cloudIndicator().hidden());
  EXPECT_EQ(cell->cloudIndicator().tint_color(), FileEntryCellView::cloudIndicatorTintColor());
  EXPECT_EQ(FileEntryCellView::cloudIndicatorTintColor(), platform::ui::Color::Rgb(202 / 255.0, 202 / 255.0, 202 / 255.0));
  file->badge_image = nullptr;
  cell->update();
  EXPECT_TRUE(cell->cloudIndicator().hidden());
}

// The topmost row of a cell's picture holding ink under its name (its
// label's columns), on the recording back end: a file's row or a folder's.
template <typename Cell>
int TopOfName(const PKNFileInfoPtr& info, platform::ui::Label& (Cell::*name)()) {
  // The member pointer picks the name label, so one helper serves both row types. It scans from
  // the top row down over the label's first 40 columns and takes a red byte under 128 as ink, so
  // the text must be dark on a light ground. Label coordinates index the picture directly, which
  // needs one pixel per point. For a file's row the scan starts at column 74, clear of the icon
  // that ends at 61. With no ink found the result is -1.
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd back_end({375, 68});
  auto cell = std::make_shared<Cell>();
  cell->set_frame({0, 0, 375, 68});
  cell->setFileInfo(info);
  back_end.window()->AddSubview(cell);
  back_end.window()->LayoutIfNeeded();
  const platform::Image shot = back_end.Snapshot();
  const platform::ui::Label& shown = ((*cell).*name)();
  const platform::ui::Rect label = shown.ConvertRectTo(shown.bounds(), nullptr);
  for (int y = 0; y < static_cast<int>(shot.height()); ++y)
    for (int x = static_cast<int>(label.x()); x < static_cast<int>(label.x()) + 40; ++x)
      if (shot.rgba()[4 * (static_cast<std::size_t>(y) * shot.width() + x)] < 128) return y;
  return -1;
}

// An accent over a capital is drawn whole, in a file's row and in a
// folder's: its ink starts above the plain capital's and below the top of
// the name's label, which clips (the labels were once too short for it and
// cut the accent off).
TEST_F(CellDates, AnAccentOverACapitalIsDrawnWhole) {
  // This cell is laid out just to learn where the label starts. The drawn cells sit at the
  // window's origin, so a y within the cell is also a row of the picture.
  auto cell = std::make_shared<FileEntryCellView>();
  cell->set_frame({0, 0, 375, 68});
  cell->LayoutSubviews();
  const int label_top = static_cast<int>(cell->fileName().frame().y());
  const int plain = TopOfName(ListFileInfo::File("Ecole.pdf"), &FileEntryCellView::fileName);
  const int accented = TopOfName(ListFileInfo::File("\u00c9cole.pdf"), &FileEntryCellView::fileName);
  ASSERT_GT(plain, 0);
  // The accent must begin at least two rows above the plain capital. A result of -1 would pass
  // this check, but the next one rejects it.
  EXPECT_LT(accented, plain - 1) << "the accent is drawn";
  EXPECT_GT(accented, label_top) << "the accent is not cut at the label's top";

  auto folder = std::make_shared<DirectoryEntryCellView>();
  folder->set_frame({0, 0, 375, 68});
  folder->setFileInfo(ListFileInfo::Folder("\u00c9t\u00e9 & Co #1"));
  folder->LayoutSubviews();
  const platform::ui::Label& name = folder->dirName();
  EXPECT_GT(name.frame().height(), 18) << "taller than the font's line, for the accent's ink";
  const int folder_plain = TopOfName(ListFileInfo::Folder("Ete & Co #1"), &DirectoryEntryCellView::dirName);
  const int folder_accented = TopOfName(ListFileInfo::Folder("\u00c9t\u00e9 & Co #1"), &DirectoryEntryCellView::dirName);
  ASSERT_GT(folder_plain, 0);
  EXPECT_LT(folder_accented, folder_plain - 1) << "the folder's accent is drawn";
  EXPECT_GT(folder_accented, static_cast<int>(name.frame().y())) << "the folder's accent is not cut";
}

TEST_F(CellDates, ARenameShowsInTheVisibleCellWithoutAReload) {
  auto file = ListFileInfo::File("old.pdf");
  auto cell = std::make_shared<FileEntryCellView>();
  cell->setFileInfo(file);
  file->setName("new.pdf");
  // setName() alone tells no one, so the old name still shows until the change is announced.
  EXPECT_EQ(cell->fileName().text(), "old.pdf");
  file->announce(PKNFileInfo::kDisplayNameKey);
  EXPECT_EQ(cell->fileName().text(), "new.pdf");
  file->bytes = 5000;
  file->announce(PKNFileInfo::kSizeKey);
  EXPECT_NE(cell->fileDisplayDate().text().find(FileOpenUtils::stringForFileSize(5000)), std::string::npos);
}

TEST_F(CellDates, ACellFollowsOnlyTheFileItShowsNow) {
  auto first = ListFileInfo::File("first.pdf");
  auto second = ListFileInfo::File("second.pdf");
  auto cell = std::make_shared<FileEntryCellView>();
  // Handed the same file again and again (each reload), the cell still
  // observes it once: one change, one update.
  for (int i = 0; i < 10; ++i) cell->setFileInfo(first);
  // setFileInfo() reads the name itself, so the counter is cleared before the change being
  // measured. update() reads it once per run, which makes the count the number of updates.
  first->display_name_reads = 0;
  first->announce(PKNFileInfo::kDisplayNameKey);
  EXPECT_EQ(first->display_name_reads, 1);
  // Another file: the first one's changes no longer reach the cell.
  cell->setFileInfo(second);
  EXPECT_EQ(cell->fileName().text(), "second.pdf");
  first->display_name = "renamed.pdf";
  first->announce(PKNFileInfo::kDisplayNameKey);
  EXPECT_EQ(cell->fileName().text(), "second.pdf");
  // The text alone cannot show a leftover observation: a stray update would write the second
  // file's name again and change nothing visible. Counting reads of the second file's name reveals
  // it.
  second->display_name_reads = 0;
  first->announce(PKNFileInfo::kDisplayNameKey);
  EXPECT_EQ(second->display_name_reads, 0);
  // Reuse clears the cell and ends the observation.
  cell->PrepareForReuse();
  EXPECT_EQ(cell->fileName().text(), "");
  EXPECT_EQ(cell->fileInfoObservations(), 0u);
  // Both files are still alive here, so the null comes from the reset and not from an expired
  // pointer.
  EXPECT_EQ(cell->fileInfo(), nullptr);
}

TEST_F(CellDates, TheCellHoldsItsFileWeakly) {
  auto cell = std::make_shared<FileEntryCellView>();
  {
    auto file = ListFileInfo::File("gone.pdf");
    // The block holds the sole lasting owner of the file, so the file ends with it even though the
    // cell still has its observations.
    cell->setFileInfo(file);
  }
  EXPECT_EQ(cell->fileInfo(), nullptr);
  cell->update();  // nothing to show: nothing happens
  EXPECT_EQ(cell->fileName().text(), "gone.pdf");
}

TEST(DirectoryEntryCell, FolderBrowserLayoutIndentsByLevel) {
  auto folder = ListFileInfo::Folder("Invoices");
  auto cell = std::make_shared<DirectoryEntryCellView>();
  cell->setFileInfo(folder);
  cell->set_frame({0, 0, 320, 68});
  cell->setLayoutMode(DirectoryEntryCellView::kLayoutModeFolderBrowser);
  struct Case {
    std::uint64_t level;
    double icon_x, name_x;
  };
  // Each level moves the row by 61, the icon's 48 plus a gap of 13, so level 2 puts the icon at 13
  // + 2 * 61 = 135. The name starts another 61 further on and runs to the right edge, 246 wide at
  // level 0. The icon spans 10 to 58, which puts its middle at 34.
  for (const Case& c : {Case{0, 13, 74}, Case{1, 74, 135}, Case{2, 135, 196}}) {
    SCOPED_TRACE(c.level);
    cell->setLevel(c.level);
    // The cell is reused across the levels, so this passes only if setLevel() marks the layout as
    // out of date.
    cell->LayoutIfNeeded();
    EXPECT_EQ(cell->dirIcon().frame(), platform::ui::Rect(c.icon_x, 10, 48, 48));
    const platform::ui::Rect name = cell->dirName().frame();
    EXPECT_EQ(name.x(), c.name_x);
    EXPECT_EQ(name.width(), 320 - c.name_x);
    EXPECT_EQ(name.MidY(), 34) << "centred on the icon's line";
  }
  // The list's own layout does not indent.
  cell->setLayoutMode(DirectoryEntryCellView::kLayoutModeList);
  cell->LayoutIfNeeded();
  EXPECT_EQ(cell->dirIcon().frame().x(), 13);
}

TEST(DirectoryEntryCell, ShowsTheFoldersNameAndReadsItAsAFolder) {
  auto folder = ListFileInfo::Folder("Taxes");
  // The display name is made to differ from the name, which proves that the folder row shows the
  // name, unlike a file's row.
  folder->display_name = "Taxes (3)";
  auto cell = std::make_shared<DirectoryEntryCellView>();
  cell->setFileInfo(folder);
  EXPECT_EQ(cell->dirName().text(), "Taxes");
  EXPECT_EQ(cell->dirName().accessibility_label(), "Folder Taxes");
  EXPECT_EQ(cell->accessibility_label(), "Folder Taxes");
  cell->PrepareForReuse();
  EXPECT_EQ(cell->dirName().text(), "");
  EXPECT_EQ(cell->fileInfo(), nullptr);
}

}  // namespace
}  // namespace app
