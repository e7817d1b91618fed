// The file list's entries: when a list is split into letter sections, the
// order (folders first, the locale's collation), the search filter, the
// deferred reload, the background labels, the edit prompt, and the
// mended insertion into and removal from a filtered section and failure
// of a provider.
#include "app/browser/pkn_file_list_view_controller.h"

#include <gtest/gtest.h>

#include "app/browser/testing/list_screen_support.h"

namespace app {
namespace {

using testing::Entries;
using testing::ListHooks;
using testing::ListScene;
using testing::Names;
using platform::ui::SectionIndexView;

// Builds n names that differ in their second letter: Letters("a", 3) gives aa.pdf, ab.pdf and
// ac.pdf. They come out already sorted, which lets tests compare a section's rows with the result
// directly. Keep n at 26 or less, or the second character runs past 'z'.
std::vector<std::string> Letters(const std::string& letter, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(letter + std::string(1, static_cast<char>('a' + i)) + ".pdf");
  return out;
}

// One list and what is expected of it. The search flag is varied separately because it must not
// decide whether the list is indexed, only whether the index gets its magnifier.
struct IndexCase {
  const char* what;
  std::vector<std::string> names;
  bool search;
  bool indexed;
};

// Tests both conditions at their edges: 5 + 6 = 11 names over two letters stay flat, 6 + 6 = 12
// are indexed, and 12 names under one letter stay flat because the count alone is not enough.
TEST(FileListEntries, AListIsIndexedFromTwelveEntriesOverTwoLetters) {
  std::vector<std::string> two_letters = Letters("a", 6);
  for (const auto& n : Letters("b", 6)) two_letters.push_back(n);
  std::vector<std::string> eleven = Letters("a", 5);
  for (const auto& n : Letters("b", 6)) eleven.push_back(n);
  const IndexCase cases[] = {
      {"11 entries over two letters", eleven, true, false},
      {"12 entries of one letter", Letters("c", 12), true, false},
      {"12 entries over two letters", two_letters, true, true},
      {"12 entries over two letters, no search", two_letters, false, true},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The hooks are filled in before the scene is built from them, and a new scene per case keeps
    // one list's state out of the next.
    ListHooks hooks;
    hooks.search = c.search;
    ListScene s(hooks);
    s.script->entries = Entries(c.names);
    s.Show();
    EXPECT_EQ(s.screen->showingIndex(), c.indexed);
    auto& table = s.table();
    const auto index = table.section_index_view().titles();
    if (!c.indexed) {
      // One section, sorted; no index, no headers.
      ASSERT_EQ(table.NumberOfSections(), 1);
      // A plain byte sort agrees with the collation here only because the names are all lowercase
      // ASCII; accented or mixed-case names would need another expectation.
      std::vector<std::string> sorted = c.names;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(s.Rows(0), sorted);
      EXPECT_TRUE(index.empty());
      EXPECT_FALSE(s.screen->titleForHeaderInSection(0));
      EXPECT_TRUE(table.VisibleHeaderTitles().empty());
      // The remaining checks hold for indexed lists only.
      continue;
    }
    // One section a collation title, empty ones included.
    EXPECT_EQ(table.NumberOfSections(), static_cast<int>(s.collation.sectionTitles().size()));
    // Only A and B have rows. The other sections exist but are empty, so a section number always
    // equals the collation's own number.
    EXPECT_EQ(s.NonEmptySections(), 2);
    const int a = s.collation.sectionForName("a"), b = s.collation.sectionForName("b");
    EXPECT_EQ(s.Rows(a), Letters("a", 6));
    EXPECT_EQ(s.screen->titleForHeaderInSection(a), "A");
    EXPECT_EQ(s.screen->titleForHeaderInSection(b), "B");
    // An empty section gives no title, so C has a section but no header.
    EXPECT_FALSE(s.screen->titleForHeaderInSection(s.collation.sectionForName("c")));
    ASSERT_FALSE(index.empty());
    // With search, the magnifier takes entry 0 and moves each letter down by one, which makes the
    // index one entry longer than the collation's titles.
    EXPECT_EQ(index.front() == SectionIndexView::kSearchEntry, c.search);
    EXPECT_EQ(index.size(), s.collation.sectionIndexTitles().size() + (c.search ? 1 : 0));
    // The headers on screen: the non-empty sections' (the rows are 68 high).
    EXPECT_EQ(table.row_height, 68);
    const auto shown = table.VisibleHeaderTitles();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "A");
  }
}

// A trailing slash makes an entry a folder, and its name is then shown without the slash. The
// first scene has two entries and stays flat; the second has 4 + 8 = 12 over three letters, just
// enough for an index.
TEST(FileListEntries, FoldersComeFirstInAFlatListAndInEachLetterSection) {
  {
    ListScene s;
    s.script->entries = Entries({"a.pdf", "b/"});
    s.Show();
    EXPECT_EQ(s.Rows(0), (std::vector<std::string>{"b", "a.pdf"}));
  }
  ListScene s;
  std::vector<std::string> names = {"a.pdf", "b/", "bz/", "ba.pdf"};
  for (const auto& n : Letters("c", 8)) names.push_back(n);
  s.script->entries = Entries(names);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  EXPECT_EQ(s.Rows(s.collation.sectionForName("a")), (std::vector<std::string>{"a.pdf"}));
  // Folders are grouped before names are compared: bz comes ahead of ba.pdf although ba sorts
  // first by name.
  EXPECT_EQ(s.Rows(s.collation.sectionForName("b")), (std::vector<std::string>{"b", "bz", "ba.pdf"}));
}

// Seven entries stay below the index limit, so the whole order can be read from section 0. Byte
// order would put both accented names after zebra.pdf.
TEST(FileListEntries, OrderIsTheLocalesCollationByName) {
  ListScene s;
  auto entries = Entries({"zebra.pdf", "Äpfel.pdf", "apple.pdf", "École.pdf", "eagle.pdf", "file10.pdf", "file9.pdf"});
  // Sorted by the name, not the display name.
  std::static_pointer_cast<testing::ListFileInfo>(entries[0])->display_name = "AAA";
  s.script->entries = entries;
  s.Show();
  // Accented letters sort with their base letter: Äpfel precedes apple because f comes before p,
  // and École follows eagle because c comes after a. Digits are compared one by one, so file10
  // precedes file9.
  EXPECT_EQ(s.Rows(0), (std::vector<std::string>{"Äpfel.pdf", "apple.pdf", "eagle.pdf", "École.pdf", "file10.pdf",
                                                 "file9.pdf", "zebra.pdf"}));
}

// The 3 + 12 = 15 entries over several letters would be indexed by default. With the index hook
// off they are neither split nor sorted, and folders are not moved to the front either.
TEST(FileListEntries, AListWithoutIndexKeepsTheProvidersOrder) {
  ListHooks hooks;
  hooks.index = false;
  ListScene s(hooks);
  const std::vector<std::string> names = {"z.pdf", "b/", "a.pdf"};
  auto many = names;
  for (const auto& n : Letters("m", 12)) many.push_back(n);
  s.script->entries = Entries(many);
  s.Show();
  EXPECT_FALSE(s.screen->showingIndex());
  ASSERT_EQ(s.table().NumberOfSections(), 1);
  EXPECT_EQ(s.Rows(0), Names(s.script->entries));
  // The folder stays second, where the provider put it.
  EXPECT_EQ(s.Rows(0)[1], "b");
}

// The list has 4 + 10 = 14 entries, enough for an index, so the test can see the index vanish
// during a search and return afterwards.
TEST(FileListEntries, SearchIgnoresCaseAndAccentsAndHidesIndexAndHeaders) {
  ListScene s;
  std::vector<std::string> names = {"École normale.pdf", "Report.pdf", "notes.txt", "Folio/"};
  for (const auto& n : Letters("x", 10)) names.push_back(n);
  s.script->entries = Entries(names);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  auto& bar = *s.screen->searchController()->search_bar();
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  // A match may start anywhere in the name: "ol" is found inside both École and Folio. The last
  // text matches nothing, since the x names run from xa.pdf to xj.pdf, and so leads to the
  // no-results label.
  for (const Case& c : {Case{"ecole", {"École normale.pdf"}}, Case{"ol", {"École normale.pdf", "Folio"}},
                        Case{"REPORT", {"Report.pdf"}}, Case{"xyz", {}}}) {
    SCOPED_TRACE(c.text);
    bar.text_field().BecomeFirstResponder();
    // The field still holds the previous case's text, so it is emptied before the new text is put
    // in at position 0.
    bar.text_field().set_text("");
    bar.text_field().Replace(0, 0, c.text);
    s.Settle();
    EXPECT_TRUE(s.screen->searchController()->active());
    EXPECT_EQ(s.screen->searchText(), c.text);
    std::vector<std::string> found;
    // Hits are collected across all sections because they may lie under different letters; the
    // expected lists therefore follow section order, E before F.
    for (int sec = 0; sec < s.table().NumberOfSections(); ++sec)
      for (const auto& name : s.Rows(sec)) found.push_back(name);
    EXPECT_EQ(found, c.found);
    EXPECT_TRUE(s.screen->sectionIndexTitles().empty());
    EXPECT_TRUE(s.table().section_index_view().titles().empty());
    EXPECT_TRUE(s.table().VisibleHeaderTitles().empty());
    if (c.found.empty()) {
      // No hits: the no-results label a fifth of the table's height down.
      ASSERT_NE(s.screen->backgroundLabel(), nullptr);
      EXPECT_EQ(s.screen->background(), PKNFileListViewController::Background::kNoResults);
      EXPECT_EQ(s.screen->backgroundLabel()->text(), "No files match your search");
      EXPECT_NEAR(s.screen->backgroundLabel()->frame().y(), s.table().bounds().height() / 5, 0.5);
    } else {
      EXPECT_EQ(s.screen->backgroundLabel(), nullptr);
    }
  }
  // Cancel clears the filter and brings the index back.
  bar.ClickCancel();
  s.Settle();
  EXPECT_FALSE(s.screen->searchController()->active());
  EXPECT_EQ(s.screen->searchText(), "");
  // All entries are back, under five letters: E (with École), F, N, R and X.
  EXPECT_EQ(s.NonEmptySections(), 5);
  EXPECT_FALSE(s.table().section_index_view().titles().empty());
}

// Runs the same steps on an indexed list of 12 names and on a flat one of 3. The indexed list
// holds the reload back until the search ends, while the flat one takes it at once.
TEST(FileListEntries, NewContentsDuringASearchOfAnIndexedListWaitForItsEnd) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "flat");
    ListScene s;
    std::vector<std::string> names = indexed ? Letters("a", 6) : Letters("a", 3);
    if (indexed)
      for (const auto& n : Letters("b", 6)) names.push_back(n);
    s.script->entries = Entries(names);
    s.Show();
    ASSERT_EQ(s.screen->showingIndex(), indexed);
    auto& bar = *s.screen->searchController()->search_bar();
    bar.text_field().BecomeFirstResponder();
    bar.text_field().Replace(0, 0, "a");
    s.Settle();
    // Section 0 and letter A's section are added so that one expression serves both kinds of list.
    // If they are the same section its rows count twice, but they do so before and after, and only
    // the two sums are compared.
    const int rows_before = s.table().NumberOfItems(0) + s.table().NumberOfItems(s.collation.sectionForName("a"));
    // The folder gains a file while the user searches.
    names.push_back("aaa-new.pdf");
    s.script->entries = Entries(names);
    s.screen->reloadFileList();
    s.Settle();
    const int rows_after = s.table().NumberOfItems(0) + s.table().NumberOfItems(s.collation.sectionForName("a"));
    // The flag and the unchanged row count must agree: both true for the indexed list, both false
    // for the flat one.
    EXPECT_EQ(s.screen->reloadDeferredUntilEndSearch(), indexed);
    EXPECT_EQ(rows_after == rows_before, indexed);
    bar.ClickCancel();
    s.Settle();
    EXPECT_FALSE(s.screen->reloadDeferredUntilEndSearch());
    // The owed reload came with the search's end.
    if (indexed) {
      // Six names under A and the new one make 7; the flat list goes from 3 to 4.
      EXPECT_EQ(s.table().NumberOfItems(s.collation.sectionForName("a")), 7);
    } else {
      EXPECT_EQ(s.table().NumberOfItems(0), 4);
    }
  }
}

// No search is active, so an empty list must be explained by the folder's text and not by the
// search's.
TEST(FileListEntries, AnEmptyFolderShowsItsOwnLabelAndNotTheNoResultsOne) {
  ListScene s;
  s.Show();
  ASSERT_NE(s.screen->backgroundLabel(), nullptr);
  EXPECT_EQ(s.screen->background(), PKNFileListViewController::Background::kEmptyFolder);
  EXPECT_EQ(s.screen->backgroundLabel()->text(), "This folder is empty");
  EXPECT_EQ(s.screen->backgroundLabel()->font().size(), 17);
  // Entries arrive: the label goes.
  s.script->entries = Entries({"a.pdf"});
  s.screen->reloadFileList();
  s.Settle();
  EXPECT_EQ(s.screen->backgroundLabel(), nullptr);
}

// The empty folder's message takes the width it needs, up to the list's:
// one line in a wide window, wrapped within a narrow one, centred.
TEST(FileListEntries, AnEmptyFoldersMessageTakesTheWidthItNeedsUpToTheLists) {
  const std::string text = "There are no documents in this folder";
  for (const double window : {1100.0, 200.0}) {
    SCOPED_TRACE(window);
    ListHooks hooks;
    hooks.empty_text = text;
    ListScene s(hooks, {window, 800});
    s.Show();
    const platform::ui::Label* label = s.screen->backgroundLabel();
    ASSERT_NE(label, nullptr);
    const double list = s.table().bounds().width();
    const platform::ui::Rect frame = label->frame();
    const double one_line = label->IntrinsicContentSize().width;
    // The label has to be as wide as its text needs when it is offered the list's width, which
    // covers the wrapped case and the single line alike.
    EXPECT_EQ(frame.width(), label->SizeThatFits({list, 0}).width);
    EXPECT_LE(frame.width(), list);
    EXPECT_DOUBLE_EQ(frame.MidX(), list / 2);
    // Wide, on one line (it once wrapped in a narrow box of its own).
    if (window > one_line) {
      EXPECT_EQ(frame.width(), one_line);
    }
  }
}

TEST(FileListEntries, TheEditPromptCountsTheSelection) {
  EXPECT_EQ(PKNFileListViewController::titleForSelectedFiles(0), "Select Files");
  EXPECT_EQ(PKNFileListViewController::titleForSelectedFiles(1), "1 file selected");
  EXPECT_EQ(PKNFileListViewController::titleForSelectedFiles(7), "7 files selected");
}

// Index paths count the rows shown, while fileList() holds all entries, hidden ones included. Each
// step checks that a shown row is translated to its place in the full list. The index is off, so
// entries keep the given order.
TEST(FileListEntries, InsertingIntoAndRemovingFromAFilteredSectionKeepsTheHiddenEntries) {
  ListHooks hooks;
  hooks.index = false;
  ListScene s(hooks);
  s.script->entries = Entries({"alpha.pdf", "beta.pdf", "gamma.pdf", "delta.pdf"});
  s.Show();
  auto& bar = *s.screen->searchController()->search_bar();
  bar.text_field().BecomeFirstResponder();
  bar.text_field().Replace(0, 0, "ta");  // beta, delta
  s.Settle();
  ASSERT_EQ(s.Rows(0), (std::vector<std::string>{"beta.pdf", "delta.pdf"}));
  // Row 1 of what is shown is delta: the new entry goes in before it.
  s.screen->insertObjectAtIndexPath(testing::ListFileInfo::File("theta.pdf"), {0, 1});
  // Shown row 1 is position 3 of the full list. Using 1 unchanged would have put theta.pdf between
  // alpha.pdf and beta.pdf.
  EXPECT_EQ(Names(s.screen->fileList()[0]),
            (std::vector<std::string>{"alpha.pdf", "beta.pdf", "gamma.pdf", "theta.pdf", "delta.pdf"}));
  // The inserted name contains "ta" as well, so it stays visible under the filter.
  EXPECT_EQ(s.Rows(0), (std::vector<std::string>{"beta.pdf", "theta.pdf", "delta.pdf"}));
  // Past the rows shown: after the last one shown.
  s.screen->insertObjectAtIndexPath(testing::ListFileInfo::File("zeta.pdf"), {0, 3});
  // Three rows are shown, so row 3 is one past the end and has no entry to go in front of.
  EXPECT_EQ(Names(s.screen->fileList()[0]).back(), "zeta.pdf");
  // Row 0 shown is beta: only beta goes.
  s.screen->removeObjectAtIndexPath({0, 0}, true);
  s.Settle();
  // Position 0 of the full list is the hidden alpha.pdf, which an untranslated row number would
  // have removed.
  EXPECT_EQ(Names(s.screen->fileList()[0]),
            (std::vector<std::string>{"alpha.pdf", "gamma.pdf", "theta.pdf", "delta.pdf", "zeta.pdf"}));
  EXPECT_EQ(s.Rows(0), (std::vector<std::string>{"theta.pdf", "delta.pdf", "zeta.pdf"}));
  bar.ClickCancel();
  s.Settle();
  // Four entries, two inserted and one removed leave five once the filter is gone.
  EXPECT_EQ(s.Rows(0).size(), 5u);
}

// Without a filter or sections the row number is the position in the list, so no translation comes
// in.
TEST(FileListEntries, AFlatListsInsertAndRemoveByRow) {
  ListHooks hooks;
  hooks.index = false;
  ListScene s(hooks);
  s.script->entries = Entries({"a.pdf", "c.pdf"});
  s.Show();
  s.screen->insertObjectAtIndex(testing::ListFileInfo::File("b.pdf"), 1);
  EXPECT_EQ(Names(s.screen->fileList()[0]), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
  s.screen->removeObjectAtIndex(0);
  EXPECT_EQ(Names(s.screen->fileList()[0]), (std::vector<std::string>{"b.pdf", "c.pdf"}));
}

TEST(FileListEntries, AProviderFailureShowsTheEmptyListAndNeverStopsTheProgram) {
  // Created before the scene so that it is already listening when the list first loads.
  platform::ui::testing::ErrorLog errors;
  ListScene s;
  s.script->entries = Entries({"a.pdf"});
  // The failure takes precedence over the entries set above: the list must show no rows although
  // a.pdf is there.
  s.script->failure = platform::Error("test", 1, {});
  s.Show();
  EXPECT_EQ(s.table().NumberOfSections(), 1);
  EXPECT_EQ(s.table().NumberOfItems(0), 0);
  ASSERT_NE(s.screen->backgroundLabel(), nullptr);
  EXPECT_EQ(s.screen->backgroundLabel()->text(), "This folder is empty");
  // The failed load is absorbed by the list, and no error name reaches the log.
  EXPECT_TRUE(errors.names.empty());
}

TEST(FileListEntries, ATapOpensAFileAndSelectsNothingElse) {
  ListScene s;
  s.script->entries = Entries({"a.pdf", "b.pdf"});
  s.Show();
  const platform::ui::Rect row = s.table().RectForItem({0, 1});
  // The row's rectangle is in the table's coordinates, so its centre is converted before the tap.
  const platform::ui::Point at = s.table().ConvertPointTo(row.Center() , nullptr);
  s.back_end.Tap(at);
  s.Settle();
  ASSERT_EQ(s.screen->opened.size(), 1u);
  EXPECT_EQ(s.screen->opened[0]->name(), "b.pdf");
  // A stale row is absorbed.
  EXPECT_EQ(s.screen->fileInfoForIndexPath({0, 9}), nullptr);
  // With rows 0 and 1 in a single section, {0, 2} is one past the last row and {1, 0} names a
  // section that does not exist.
  EXPECT_FALSE(s.screen->isValidForTableView({0, 2}));
  EXPECT_FALSE(s.screen->isValidForTableView({1, 0}));
}

TEST(FileListEntries, TheIndexLeadsToItsSectionAndTheMagnifierToTheSearchBar) {
  ListScene s;
  // Twenty rows of 68 under M make 1360, which leaves room to scroll M's header to the top of the
  // table.
  std::vector<std::string> names = Letters("a", 20);
  for (const auto& n : Letters("m", 20)) names.push_back(n);
  s.script->entries = Entries(names);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  const auto titles = s.screen->sectionIndexTitles();
  const int m = s.collation.sectionForName("m");
  // Entry m + 1 (after the magnifier) leads to section M.
  EXPECT_EQ(s.screen->sectionForSectionIndexTitle(titles[m + 1], m + 1), m);
  // The call above only asked for the section number; this goes through the index view itself and
  // must move the list.
  s.table().section_index_view().ChooseEntry(m + 1);
  s.Settle();
  EXPECT_NEAR(s.table().content_offset().y, s.table().RectForHeaderInSection(m).y(), 0.5);
  // Entry 0 is the magnifier, which belongs to no section, hence -1. The call also scrolls the
  // list to the top, as the last check confirms, so it is more than a lookup.
  EXPECT_EQ(s.screen->sectionForSectionIndexTitle(titles[0], 0), -1);
  s.Settle();
  EXPECT_EQ(s.table().content_offset().y, 0);
}

}  // namespace
}  // namespace app
