// The file list's view and edit mode: the first appearance, the search's
// collapse of the banners, the switcher asked for once, the bar buttons by
// width, the toolbar by selection, the conversion buttons made with the
// toolbar, and a row's actions (colours, More, compact non-English, the
// right click and the Menu key, Shift+Down).
#include <gtest/gtest.h>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/browser/kn_dropbox_promotion_slot.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/browser/testing/list_screen_support.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/emm/emm_application.h"

namespace app {
namespace {

using testing::Entries;
using testing::ListFileInfo;
using testing::ListHooks;
using testing::ListScene;
using platform::ui::IndexPath;

// The test reads this key to see that the automatic showing was recorded, and the promotion test
// sets it beforehand so that the switcher does not come up by itself there.
constexpr const char* kSwitcherShown = "fileBrowserSourceSwitcherShown";

// Settles first, so the row's rectangle comes from a finished layout, then converts its centre out
// of the table's coordinates for the back end's Tap, Click and ContextClick. The row has to be in
// view already: a test that goes far down the list scrolls to the row before calling this.
platform::ui::Point RowCentre(ListScene& s, const IndexPath& path) {
  s.Settle();
  return s.table().ConvertPointTo(s.table().RectForItem(path).Center(), nullptr);
}

TEST(FileListView, TheFirstAppearanceHidesTheSearchBarLaterOnesListAgain) {
  ListScene s;
  s.script->entries = Entries({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf", "g.pdf", "h.pdf", "i.pdf", "j.pdf"});
  s.Show();
  EXPECT_EQ(s.script->providers_made, 1);
  // The search bar is the table's header, so an offset of exactly its height puts the first row at
  // the top edge with the bar just above it, out of sight.
  EXPECT_EQ(s.table().content_offset().y, platform::ui::SearchBar::kHeight);
  EXPECT_EQ(s.screen->searchController()->search_bar()->accessibility_identifier(), "FileListTableHeaderView");
  EXPECT_EQ(s.table().accessibility_identifier(), "FileListView");
  // Another screen over it and back: listed again, the scroll kept.
  auto other = std::make_shared<platform::ui::ViewController>();
  s.navigation->Push(other, false);
  s.Settle();
  // Set while the other screen covers the list. If coming back repeated the first appearance's
  // scroll, the offset would end at the search bar's height instead of 100.
  s.table().SetContentOffset({0, 100}, false);
  s.navigation->Pop(false);
  s.Settle();
  // One provider for each appearance: the first made one, the return makes the second, while the
  // scroll position survives the new listing.
  EXPECT_EQ(s.script->providers_made, 2);
  EXPECT_EQ(s.table().content_offset().y, 100);
}

TEST(FileListView, SearchingCollapsesTheBannersAndHidesTheBarButtons) {
  ListScene s;
  s.script->entries = Entries({"a.pdf"});
  s.Show();
  s.screen->setTopBannerView(std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 375, 50)));
  s.screen->setBottomBannerView(std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 375, 40)));
  s.Settle();
  // Read from the view instead of written as a number, so the checks below depend only on the
  // banners: 50 above and 40 below leave the table full - 90.
  const double full = s.screen->view()->bounds().height();
  EXPECT_EQ(s.table().frame().height(), full - 90);
  auto& bar = *s.screen->searchController()->search_bar();
  // Focus alone starts the search. No text is typed, so the collapse must follow from the search
  // being active and not from a query.
  bar.text_field().BecomeFirstResponder();
  s.Settle();
  EXPECT_TRUE(s.screen->searchController()->active());
  EXPECT_TRUE(s.screen->bannersCollapsed());
  EXPECT_TRUE(s.screen->rightBarItemsView()->hidden());
  EXPECT_EQ(s.table().frame().height(), full);
  bar.ClickCancel();
  s.Settle();
  EXPECT_FALSE(s.screen->bannersCollapsed());
  EXPECT_FALSE(s.screen->rightBarItemsView()->hidden());
  // The same 90 are taken again, so collapsing has to keep both banners in their slots and only
  // take away their height.
  EXPECT_EQ(s.table().frame().height(), full - 90);
  // A banner's removal notice empties its slot.
  platform::dispatch::NotificationCenter::Default().Post(PKNFileListViewController::notificationTopBannerRemoval());
  s.Settle();
  EXPECT_EQ(s.screen->topBannerView(), nullptr);
  // Only the bottom banner's 40 is still subtracted: the notice for the top one must leave the
  // other slot alone.
  EXPECT_EQ(s.table().frame().height(), full - 40);
}

// Two things are kept apart here: the counter belongs to one screen, the record to the settings.
// Push and pop show that a screen does not ask twice, and a second screen over the same settings
// shows that the record outlives the first.
TEST(FileListView, TheSourceSwitcherIsAskedForByItselfOnce) {
  // One installation's settings for both screens.
  platform::settings::UserDefaults settings{{}};
  {
    ListScene s;
    // Put in place after the scene is built and before Show, because the appearance is what
    // consults and writes the key. Being declared after the scene, it is also undone before the
    // scene goes.
    platform::settings::UserDefaults::ScopedStandard shared(settings);
    s.Show();
    EXPECT_EQ(s.screen->autoShownSourceSwitcherCount(), 1);
    EXPECT_TRUE(settings.BoolForKey(kSwitcherShown));
    s.navigation->Push(std::make_shared<platform::ui::ViewController>(), false);
    s.Settle();
    s.navigation->Pop(false);
    s.Settle();
    EXPECT_EQ(s.screen->autoShownSourceSwitcherCount(), 1);
  }
  ListScene again;
  platform::settings::UserDefaults::ScopedStandard shared(settings);
  again.Show();
  EXPECT_EQ(again.screen->autoShownSourceSwitcherCount(), 0);
}

TEST(FileListView, TheDropboxPromotionIsAskedForAfterEachAppearanceAndActivation) {
  int asked = 0;
  // The slot is global and the callback holds a reference to a local counter, so the callback must
  // be taken out before this test returns. The install(nullptr) at the end does that.
  KNDropboxPromotionSlot::install([&asked] { ++asked; });
  {
    ListScene s;
    s.settings.SetBool(kSwitcherShown, true);
    s.back_end.window()->set_root_view_controller(s.navigation);
    // The clock is moved by hand to both sides of the delay: 0.5 short of it nothing has been
    // asked, and 1 more lands 0.5 past it, where the first request is due.
    s.m.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay - 0.5);
    EXPECT_EQ(asked, 0);
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(asked, 1);
    platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
    // Activation starts a full wait of its own, so the count goes up by exactly one for the
    // appearance and one for the activation.
    s.m.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay + 0.5);
    EXPECT_EQ(asked, 2);
    // Out of the window the list asks nothing.
    s.back_end.window()->set_root_view_controller(nullptr);
    s.Settle();
    platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
    // Waits past the delay before looking, since an unchanged count straight after the notice
    // would prove nothing: a request would not be due yet.
    s.m.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay + 0.5);
    EXPECT_EQ(asked, 2);
  }
  KNDropboxPromotionSlot::install(nullptr);
}

TEST(FileListView, BarButtonsByWidth) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "regular");
    ListScene s({}, compact ? platform::ui::Size{375, 667} : platform::ui::Size{1024, 768});
    // Made anew for each width, so the comparison below sees this round's single event and not the
    // previous round's as well.
    testing::RecordedAnalytics analytics;
    s.Show();
    EXPECT_EQ(s.screen->overflowButton()->hidden(), !compact);
    EXPECT_EQ(s.screen->createFolderButton()->hidden(), compact);
    EXPECT_EQ(s.screen->selectButton()->hidden(), compact);
    EXPECT_EQ(s.screen->overflowButton()->accessibility_identifier(), "OverflowButton");
    // The overflow menu offers what the bar hides.
    s.screen->overflow(s.screen->overflowButton().get());
    s.Settle();
    auto* sheet = dynamic_cast<platform::ui::AlertController*>(s.navigation->presented_view_controller());
    ASSERT_NE(sheet, nullptr);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    if (compact) EXPECT_EQ(titles, (std::vector<std::string>{"Select", "New Folder", "Cancel"}));
    else EXPECT_EQ(titles, (std::vector<std::string>{"Cancel"}));
    EXPECT_EQ(analytics.events(), (std::vector<std::string>{"My Documents:Overflow Button Tapped"}));
    sheet->TriggerAction("Cancel");
    s.Settle();
  }
  ListHooks no_edit;
  no_edit.edit = false;
  ListScene s(no_edit, {1024, 768});
  s.Show();
  // Both sets are checked although the scene has one width: the view keeps a set for each, and a
  // list that cannot be edited must fill neither.
  EXPECT_TRUE(s.screen->rightBarItemsView()->compactItems().empty());
  EXPECT_TRUE(s.screen->rightBarItemsView()->regularItems().empty());
}

TEST(FileListView, TheToolbarFollowsTheSelection) {
  ListScene s;
  s.script->entries = Entries({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf", "g.pdf", "h.pdf"});
  s.Show();
  // The flags are set on the very objects the list holds, and before edit mode begins, so the
  // toolbar sees them from its first update. The cast holds because the script supplies
  // ListFileInfo entries.
  for (const auto& e : s.screen->fileList()[0]) std::static_pointer_cast<ListFileInfo>(e)->can_move = true;
  s.screen->enterEditMode();
  s.Settle();
  EXPECT_TRUE(s.table().editing());
  EXPECT_EQ(s.screen->editModePromptLabel()->text(), "Select Files");
  EXPECT_FALSE(s.screen->editModePromptLabel()->hidden());
  EXPECT_FALSE(s.screen->cancelButton()->hidden());
  EXPECT_TRUE(s.screen->sourceSwitcherButton()->hidden());
  EXPECT_EQ(s.screen->searchController()->search_bar()->alpha(), PKNFileListViewController::searchBarAlphaInactive);
  // No managed feature set: no conversion buttons.
  EXPECT_EQ(s.screen->olvexButton(), nullptr);
  EXPECT_EQ(s.screen->dravoButton(), nullptr);
  // One row for each size of selection. Rename needs exactly one file; delete and move need at
  // least one. Upload is on for 1 and 2 and off for 0 and 7, so it has an upper limit somewhere
  // between, which this table does not pin down.
  struct State {
    int selected;
    bool upload, rename, remove, move;
    const char* prompt;
  };
  const State states[] = {
      {0, false, false, false, false, "Select Files"},
      {1, true, true, true, true, "1 file selected"},
      {2, true, false, true, true, "2 files selected"},
      {7, false, false, true, true, "7 files selected"},
  };
  // Kept across the rounds, so each round taps only the rows it adds: row 0, then row 1, then rows
  // 2 to 6. The states must therefore stay in ascending order, as nothing here deselects.
  int selected = 0;
  for (const State& st : states) {
    SCOPED_TRACE(st.selected);
    while (selected < st.selected) {
      // A tap goes to a point in the window, so a row below the visible part has to be scrolled in
      // first or the tap would miss it.
      s.table().ScrollToItem({0, selected}, false);
      s.back_end.Tap(RowCentre(s, {0, selected}));
      ++selected;
    }
    s.Settle();
    EXPECT_EQ(s.table().IndexPathsForSelectedItems().size(), static_cast<std::size_t>(st.selected));
    EXPECT_EQ(s.screen->uploadButton()->enabled(), st.upload);
    EXPECT_EQ(s.screen->renameButton()->enabled(), st.rename);
    EXPECT_EQ(s.screen->deleteButton()->enabled(), st.remove);
    EXPECT_EQ(s.screen->deleteButton()->is_accessibility_element(), st.remove);
    EXPECT_EQ(s.screen->moveOrDuplicateButton()->enabled(), st.move);
    EXPECT_EQ(s.screen->editModePromptLabel()->text(), st.prompt);
  }
  // Holds a value in edit mode and none after leaving it, so it must be tested before it is read.
  // The conversion handlers do so too, and also return early on an empty selection.
  ASSERT_TRUE(s.screen->selectedFileInfoArray());
  EXPECT_EQ(s.screen->selectedFileInfoArray()->size(), 7u);
  s.screen->exitEditMode();
  s.Settle();
  EXPECT_FALSE(s.table().editing());
  EXPECT_FALSE(s.screen->selectedFileInfoArray());
  EXPECT_TRUE(s.screen->cancelButton()->hidden());
  EXPECT_EQ(s.screen->searchController()->search_bar()->alpha(), PKNFileListViewController::searchBarAlphaActive);
  s.screen->exitEditMode();  // not editing: nothing
  // The dismiss-transient-UI notice ends edit mode.
  s.screen->enterEditMode();
  platform::dispatch::NotificationCenter::Default().Post(PKNAppDelegateConstants::notificationDismissTransientUI());
  // Checked without settling: edit mode has to be over by the time the posting returns.
  EXPECT_FALSE(s.screen->isEditing());
}

TEST(FileListView, TheConversionButtonsAreMadeWithTheToolbar) {
  ListScene s;
  auto pdf = ListFileInfo::File("a.pdf");
  // Both services are registered for the file system below, so this flag on the file is what makes
  // one button enabled and leaves the other disabled.
  pdf->olvex = true;
  s.script->entries = {pdf};
  s.Show();
  // The services were switched on after the screen loaded.
  auto previous = pods::EMMApplication::shared().feature();
  auto features = KNEMMFeatureTrevix::featureTrevix();
  features->registerFileSystemId("lanthor", {KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature});
  pods::EMMApplication::shared().setFeature(features);
  s.screen->enterEditMode();
  const auto items = s.screen->arrayOfEditModeToolbarItems();
  ASSERT_NE(s.screen->olvexButton(), nullptr);
  ASSERT_NE(s.screen->dravoButton(), nullptr);
  // Either button can be null, as the toolbar test shows without a feature set, so the array must
  // leave out a missing button instead of carrying an empty slot.
  for (const auto& item : items) EXPECT_NE(item, nullptr);
  s.back_end.Tap(RowCentre(s, {0, 0}));
  s.Settle();
  EXPECT_TRUE(s.screen->olvexButton()->enabled());
  EXPECT_FALSE(s.screen->dravoButton()->enabled());
  // The EMM application is shared by the whole process, so the earlier feature goes back for the
  // tests that follow.
  pods::EMMApplication::shared().setFeature(previous);
}

// Titles and colours run in parallel, one entry for each action. A colour of nullopt means that
// the action carries no background colour of its own, as with the destructive Delete.
struct ActionsCase {
  const char* what;
  platform::ui::Size size;
  const char* localization;
  bool del, rename, mail, print;
  std::vector<std::string> titles;
  std::vector<std::optional<platform::ui::Color>> colours;
};

// A row has three inline slots. Four actions give the first two and More, so Email and Print move
// behind it. Three fit as they are, except in a compact width in a language other than English,
// where only the first stays beside More.
TEST(FileListRowActions, InlineSlotsColoursAndMore) {
  using P = PKNFileListViewController;
  const platform::ui::Size regular{1024, 768}, compact{375, 667};
  // Colours go by slot, not by action: Rename has actionColor1 when Delete stands before it and
  // actionColor0 when it comes first. More keeps its own colour in whichever slot it lands.
  const ActionsCase cases[] = {
      {"four in a regular width", regular, "en", true, true, true, true, {"Delete", "Rename", "More"},
       {std::nullopt, P::actionColor1(), P::actionColorMore()}},
      {"three in a regular width", regular, "en", false, true, true, true, {"Rename", "Email", "Print"},
       {P::actionColor0(), P::actionColor1(), P::actionColor2()}},
      {"three, compact, French", compact, "fr", false, true, true, true, {"Rename", "More"},
       {P::actionColor0(), P::actionColorMore()}},
      {"three, compact, English", compact, "en", false, true, true, true, {"Rename", "Email", "Print"},
       {P::actionColor0(), P::actionColor1(), P::actionColor2()}},
      {"destructive first", regular, "en", true, false, false, false, {"Delete"}, {std::nullopt}},
  };
  for (const ActionsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A setting of the class, not of one screen: it is made before the scene exists and cleared
    // after the loop, or the last case's language would carry over into other tests.
    PKNFileListViewController::setPreferredLocalizationForTesting(c.localization);
    ListScene s({}, c.size);
    auto file = ListFileInfo::File("report.pdf");
    file->can_delete = c.del;
    file->can_rename = c.rename;
    file->can_mail = c.mail;
    file->can_print = c.print;
    s.script->entries = {file};
    s.Show();
    const auto actions = s.screen->editActionsForRowAtIndexPath({0, 0});
    std::vector<std::string> titles;
    for (const auto& a : actions) titles.push_back(a.title);
    EXPECT_EQ(titles, c.titles);
    ASSERT_EQ(actions.size(), c.colours.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
      EXPECT_EQ(actions[i].background_color, c.colours[i]) << i;
      // Comparing the two truths checks both directions: Delete is destructive, and no other
      // action is.
      EXPECT_EQ(actions[i].style == platform::ui::TableViewRowAction::Style::kDestructive,
                actions[i].title == "Delete");
    }
  }
  PKNFileListViewController::setPreferredLocalizationForTesting(std::nullopt);
  // The cases above compare the controller's colours with its own functions, so a changed shade
  // would pass there. These two lines pin the values: 34, 118, 200 for the first slot and grey 199
  // for More, out of 255.
  EXPECT_EQ(P::actionColor0(), platform::ui::Color::Rgb(0x22 / 255.0, 0x76 / 255.0, 0xC8 / 255.0));
  EXPECT_EQ(P::actionColorMore(), platform::ui::Color::Gray(0xC7 / 255.0));
}

TEST(FileListRowActions, MoreListsTheRestAndEveryChoiceRunsItsOperation) {
  ListScene s({}, {1024, 768});
  auto file = ListFileInfo::File("report.pdf");
  file->can_delete = file->can_rename = file->can_mail = file->can_print = file->can_duplicate = true;
  s.script->entries = {file};
  std::vector<std::string> ran;
  // Records the operation with its first file's name. The test for an empty list keeps files[0]
  // from being read when there is none.
  s.screen->on_file_operation = [&](const std::string& op, const std::vector<PKNFileInfoPtr>& files) {
    ran.push_back(op + ":" + (files.empty() ? "" : files[0]->name()));
  };
  s.Show();
  ASSERT_TRUE(s.table().ShowRowActions({0, 0}));
  s.Settle();
  EXPECT_TRUE(s.screen->currentlyEditingRow());
  ASSERT_EQ(s.table().RowActionButtons().size(), 3u);
  ASSERT_TRUE(s.table().TriggerRowAction("More"));
  s.Settle();
  // More has to close the row before its sheet is up, so the screen no longer counts a row as
  // being edited while the choice is open.
  EXPECT_FALSE(s.screen->currentlyEditingRow());
  auto* sheet = dynamic_cast<platform::ui::AlertController*>(s.navigation->presented_view_controller());
  ASSERT_NE(sheet, nullptr);
  std::vector<std::string> titles;
  for (const auto& a : sheet->actions()) titles.push_back(a.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Email", "Print", "Duplicate", "Cancel"}));
  sheet->TriggerAction("Print");
  s.Settle();
  ASSERT_TRUE(s.table().ShowRowActions({0, 0}));
  s.table().TriggerRowAction("Rename");
  s.Settle();
  // The exact list also shows that opening the row and tapping More ran nothing themselves: one
  // entry comes from the sheet's choice, one from the inline button.
  EXPECT_EQ(ran, (std::vector<std::string>{"print:report.pdf", "rename:report.pdf"}));
  // A touch elsewhere closes an open row without running anything.
  ASSERT_TRUE(s.table().ShowRowActions({0, 0}));
  // With a single row at the top of a window 768 high, this point lies well below it.
  s.back_end.Tap({20, 600});
  s.Settle();
  EXPECT_FALSE(s.table().row_with_actions_shown());
  EXPECT_EQ(ran.size(), 2u);
}

TEST(FileListRowActions, ARightClickAndTheMenuKeyShowTheSameActionsAsAMenu) {
  ListScene s({}, {1024, 768});
  auto file = ListFileInfo::File("report.pdf");
  file->can_delete = file->can_rename = true;
  // Supplied in this order but listed by name, so other.pdf takes row 0 and report.pdf, the one
  // with actions, row 1. The index paths below rely on that.
  s.script->entries = {file, ListFileInfo::File("other.pdf")};
  s.Show();
  ASSERT_TRUE(s.back_end.ContextClick(RowCentre(s, {0, 1})));
  auto* sheet = dynamic_cast<platform::ui::AlertController*>(s.navigation->presented_view_controller());
  ASSERT_NE(sheet, nullptr);
  std::vector<std::string> titles;
  for (const auto& a : sheet->actions()) titles.push_back(a.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Delete", "Rename", "Cancel"}));
  EXPECT_EQ(sheet->actions()[0].style, platform::ui::AlertAction::Style::kDestructive);
  sheet->TriggerAction("Cancel");
  s.Settle();
  // A row without actions: no menu.
  EXPECT_FALSE(s.back_end.ContextClick(RowCentre(s, {0, 0})));
  // The Menu key: the actions of the selected row.
  s.table().BecomeFirstResponder();
  s.back_end.Key("Down");
  // The second press brings the selection to row 1. On row 0 the Menu key would have no actions to
  // show.
  s.back_end.Key("Down");
  s.Settle();
  EXPECT_EQ(s.table().selected_index_path(), (IndexPath{0, 1}));
  s.back_end.Key("Menu");
  s.Settle();
  EXPECT_NE(dynamic_cast<platform::ui::AlertController*>(s.navigation->presented_view_controller()), nullptr);
}

// The Menu key on the row the keyboard's focus is on (no row selected by
// an arrow yet): that row's actions, the row selected first, as its right
// click does.
TEST(FileListRowActions, TheMenuKeyActsOnTheRowWithTheFocusAsARightClickDoes) {
  ListScene s({}, {1024, 768});
  auto file = ListFileInfo::File("report.pdf");
  file->can_delete = file->can_rename = true;
  s.script->entries = {file, ListFileInfo::File("other.pdf")};
  s.Show();
  platform::ui::Window& window = *s.back_end.window();
  const platform::ui::ListCell* row = s.table().CellForItem({0, 1});
  ASSERT_NE(row, nullptr);
  // Bounded, so a focus order that never reaches the row ends in the failure below and not in an
  // endless loop.
  for (int i = 0; i < 30 && window.focused_view() != row; ++i) s.back_end.Key("Tab");
  ASSERT_EQ(window.focused_view(), row) << "Tab never reached the row";
  // Moving the focus with Tab must not select, or the Menu key would be tested on a selected row
  // again, as in the test before.
  EXPECT_FALSE(s.table().selected_index_path());
  s.back_end.Key("Menu");
  s.Settle();
  auto* sheet = dynamic_cast<platform::ui::AlertController*>(s.navigation->presented_view_controller());
  ASSERT_NE(sheet, nullptr) << "the Menu key showed nothing";
  std::vector<std::string> titles;
  for (const auto& a : sheet->actions()) titles.push_back(a.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Delete", "Rename", "Cancel"}));
  // The selection matters beyond its look: shareFile presents from the selected row's cell and
  // falls back to the whole view when no row is selected.
  EXPECT_EQ(s.table().selected_index_path(), (IndexPath{0, 1}));
}

TEST(FileListSelection, ShiftAndCtrlSelectAsDesktopListsDo) {
  ListScene s;
  s.script->entries = Entries({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"});
  std::vector<std::string> ran;
  s.screen->on_file_operation = [&](const std::string& op, const std::vector<PKNFileInfoPtr>& files) {
    ran.push_back(op + ":" + std::to_string(files.size()));
  };
  s.Show();
  s.screen->enterEditMode();
  s.back_end.Tap(RowCentre(s, {0, 1}));
  // The tap on row 1 is the range's start, so a Shift click on row 3 takes in row 2 as well.
  s.back_end.Click(RowCentre(s, {0, 3}), platform::ui::Window::kPointerModifierShift);
  s.Settle();
  EXPECT_EQ(s.table().IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {0, 2}, {0, 3}}));
  // A Ctrl click on a selected row takes out that row alone, and makes it the row from which the
  // keys go on.
  s.back_end.Click(RowCentre(s, {0, 2}), platform::ui::Window::kPointerModifierControl);
  s.Settle();
  EXPECT_EQ(s.table().IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {0, 3}}));
  // Shift+Down extends the selection down from the row last chosen (2).
  s.back_end.Key("Shift+Down");
  s.back_end.Key("Shift+Down");
  s.Settle();
  // From row 2 the first press reaches row 3, already selected, and the second adds row 4. Row 2
  // itself stays out, though the extension started there.
  EXPECT_EQ(s.table().IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {0, 3}, {0, 4}}));
  EXPECT_EQ(s.screen->editModePromptLabel()->text(), "3 files selected");
  // Delete asks for the selection to be deleted (the files that may be).
  for (const auto& e : s.screen->fileList()[0]) std::static_pointer_cast<ListFileInfo>(e)->can_delete = true;
  // All five files may be deleted by now, so the count of 3 shows that the key passes on the
  // selection and not the list.
  s.back_end.Key("Delete");
  EXPECT_EQ(ran, (std::vector<std::string>{"delete:3"}));
  // Outside edit mode Return opens the selected row.
  s.screen->exitEditMode();
  s.table().BecomeFirstResponder();
  // Lands on the first row, a.pdf: the rows chosen in edit mode must not serve as a starting point
  // once it has ended.
  s.back_end.Key("Down");
  s.back_end.Key("Return");
  ASSERT_EQ(s.screen->opened.size(), 1u);  // moving opens nothing, Return does
  EXPECT_EQ(s.screen->opened.back()->name(), "a.pdf");
}

}  // namespace
}  // namespace app
