// The table's sections under headers with an index beside them, the header
// view, pull to refresh, a row's actions (a swipe, a right click, the Menu
// key), editing with multiple selection and the keys; the search bar and
// its controller.
#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;

class Letters : public CellListView::DataSource, public CellListView::Delegate {
 public:
  // Sections of n rows each.
  explicit Letters(std::vector<int> counts) : counts(std::move(counts)) {}
  int NumberOfSections(CellListView&) override { return static_cast<int>(counts.size()); }
  int NumberOfItems(CellListView&, int section) override { return counts[section]; }
  std::shared_ptr<ListCell> CellForItem(CellListView& list, const IndexPath& path) override {
    auto cell = std::static_pointer_cast<TableViewCell>(list.DequeueReusableCell("row", path));
    cell->text_label().set_text(std::string(1, static_cast<char>('A' + path.section)) + std::to_string(path.item));
    return cell;
  }
  void DidSelectItem(CellListView&, const IndexPath& path) override { log.push_back("select " + Name(path)); }
  void DidDeselectItem(CellListView&, const IndexPath& path) override { log.push_back("deselect " + Name(path)); }
  void SelectionDidChange(CellListView&) override { ++changes; }
  void DidActivateItem(CellListView&, const IndexPath& path) override { log.push_back("open " + Name(path)); }
  void DeleteRequested(CellListView&) override { log.push_back("delete"); }
  static std::string Name(const IndexPath& p) { return std::string(1, static_cast<char>('A' + p.section)) + std::to_string(p.item); }
  std::vector<int> counts;
  std::vector<std::string> log;
  int changes = 0;
};

struct SectionScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 440}};
  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  std::shared_ptr<Letters> rows;
  explicit SectionScene(std::vector<int> counts) : rows(std::make_shared<Letters>(std::move(counts))) {
    screen.window()->set_root_view_controller(root);
    table->RegisterCell("row", [] { return std::make_shared<TableViewCell>(); });
    table->title_for_header = [this](int s) -> std::optional<std::string> {
      if (rows->counts[s] == 0) return std::nullopt;
      return std::string(1, static_cast<char>('A' + s));
    };
    table->section_index_titles = [this] {
      std::vector<std::string> out;
      for (std::size_t s = 0; s < rows->counts.size(); ++s) out.push_back(std::string(1, static_cast<char>('A' + s)));
      return out;
    };
    table->section_for_index_title = [](const std::string&, int index) { return index; };
    table->set_data_source(rows);
    table->set_list_delegate(rows);
    root->view()->AddSubview(table);
    Settle();
  }
  void Settle() {
    m.loop.RunUntilIdle();
    screen.window()->LayoutIfNeeded();
  }
  Point Row(const IndexPath& p) {
    Settle();
    return table->ConvertPointTo(table->RectForItem(p).Center(), nullptr);
  }
};

TEST(TableSections, HeadersTakeRoomOnlyForTitledSections) {
  SectionScene s({2, 0, 3});
  EXPECT_EQ(s.table->RectForHeaderInSection(0), Rect(0, 0, 320, 28));
  EXPECT_TRUE(s.table->RectForHeaderInSection(1).IsEmpty());
  EXPECT_EQ(s.table->RectForItem({0, 0}), Rect(0, 28, 320, 44));
  EXPECT_EQ(s.table->RectForHeaderInSection(2), Rect(0, 28 + 88, 320, 28));
  EXPECT_EQ(s.table->RectForItem({2, 0}).y(), 28 + 88 + 28);
  EXPECT_EQ(s.table->VisibleHeaderTitles(), (std::vector<std::string>{"A", "C"}));
  // A header view above the first section moves everything down.
  s.table->set_table_header_view(std::make_shared<View>(Rect(0, 0, 320, 44)));
  s.Settle();
  EXPECT_EQ(s.table->RectForHeaderInSection(0).y(), 44);
  EXPECT_EQ(s.table->table_header_view()->frame(), Rect(0, 0, 320, 44));
}

TEST(TableSections, TheIndexScrollsToItsSectionAndATapOnItSelectsNoRow) {
  SectionScene s({10, 10, 10});
  auto& index = s.table->section_index_view();
  EXPECT_EQ(index.titles(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(index.hidden());
  EXPECT_EQ(index.frame().width(), SectionIndexView::kWidth);
  // Read by what it is until an entry is chosen.
  EXPECT_EQ(index.accessibility_label(), "Section index");
  const Rect c = index.RectForEntry(2);
  s.screen.Tap(index.ConvertPointTo(c.Center(), nullptr));
  s.Settle();
  EXPECT_EQ(s.table->content_offset().y, s.table->RectForHeaderInSection(2).y());
  EXPECT_TRUE(s.rows->log.empty());
  // A screen reader steps through it.
  index.AccessibilityDecrement();
  EXPECT_EQ(index.accessibility_label(), "B");
  EXPECT_TRUE(index.accessibility_traits() & View::kAccessibilityTraitAdjustable);
}

TEST(TableSections, MultipleSelectionWhileEditing) {
  SectionScene s({3, 3});
  s.table->allows_multiple_selection_during_editing = true;
  s.table->SetEditing(true, false);
  s.screen.Tap(s.Row({0, 1}));
  s.screen.Tap(s.Row({1, 0}));
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {1, 0}}));
  s.screen.Tap(s.Row({0, 1}));  // a second tap takes it out
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{1, 0}}));
  // Shift: from the anchor to the row clicked, across sections.
  s.screen.Click(s.Row({1, 0}), Window::kPointerModifierShift);
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {0, 2}, {1, 0}}));
  EXPECT_TRUE(s.table->CellForItem({0, 2})->selected());
  EXPECT_EQ(s.rows->changes, 4);
  // A right click on a selected row keeps the selection; on another row
  // it selects that row alone, whose actions then act on it.
  s.table->edit_actions_for_row = [](const IndexPath&) {
    return std::vector<TableViewRowAction>{{TableViewRowAction::Style::kNormal, "Rename", std::nullopt, nullptr}};
  };
  EXPECT_TRUE(s.screen.ContextClick(s.Row({0, 2})));
  s.Settle();
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}, {0, 2}, {1, 0}}));
  ASSERT_TRUE(dynamic_cast<AlertController*>(s.root->presented_view_controller())->TriggerAction("Cancel"));
  s.screen.Wait(1);
  s.Settle();
  s.rows->log.clear();
  EXPECT_TRUE(s.screen.ContextClick(s.Row({1, 2})));
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{1, 2}}));
  EXPECT_EQ(s.rows->log, (std::vector<std::string>{"deselect A1", "deselect A2", "deselect B0", "select B2"}));
  EXPECT_TRUE(s.table->CellForItem({1, 2})->selected());
  EXPECT_FALSE(s.table->CellForItem({0, 1})->selected());
  ASSERT_TRUE(dynamic_cast<AlertController*>(s.root->presented_view_controller())->TriggerAction("Cancel"));
  s.screen.Wait(1);
  s.Settle();
  // Leaving editing clears it.
  s.table->SetEditing(false, false);
  EXPECT_TRUE(s.table->IndexPathsForSelectedItems().empty());
  EXPECT_FALSE(s.table->CellForItem({0, 2})->selected());
}

TEST(TableSections, KeysMoveOpenAndDelete) {
  SectionScene s({2, 2});
  s.table->keyboard_navigation = true;
  ASSERT_TRUE(s.table->BecomeFirstResponder());
  for (const char* key : {"Down", "Down", "Down"}) s.screen.Key(key);
  EXPECT_EQ(s.table->selected_index_path(), (IndexPath{1, 0}));
  s.screen.Key("Up");
  EXPECT_EQ(s.table->selected_index_path(), (IndexPath{0, 1}));
  s.screen.Key("Return");
  s.screen.Key("Delete");
  EXPECT_EQ(s.rows->log, (std::vector<std::string>{"open A1", "delete"}));
  // Shift+Down extends only a multiple selection.
  s.table->allows_multiple_selection_during_editing = true;
  s.table->SetEditing(true, false);
  s.screen.Key("Down");
  s.screen.Key("Shift+Down");
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 0}, {0, 1}}));
  // Ctrl outside editing: a click on the selected row lets it go.
  s.table->SetEditing(false, false);
  s.screen.Tap(s.Row({1, 1}));
  s.screen.Click(s.Row({1, 1}), Window::kPointerModifierControl);
  EXPECT_FALSE(s.table->selected_index_path());
}

TEST(TableSections, ARowsActionsOpenBesideItOrAsAMenu) {
  SectionScene s({3});
  std::vector<std::string> ran;
  s.table->edit_actions_for_row = [&](const IndexPath& p) {
    std::vector<TableViewRowAction> actions;
    if (p.item == 2) return actions;
    actions.push_back({TableViewRowAction::Style::kDestructive, "Delete", std::nullopt,
                       [&](const IndexPath& at) { ran.push_back("delete " + Letters::Name(at)); }});
    actions.push_back({TableViewRowAction::Style::kNormal, "Rename", Color::Rgb(0, 0, 1),
                       [&](const IndexPath& at) { ran.push_back("rename " + Letters::Name(at)); }});
    return actions;
  };
  int began = 0, ended = 0;
  s.table->will_begin_editing_row = [&](const IndexPath&) { ++began; };
  s.table->did_end_editing_row = [&](const IndexPath&) { ++ended; };
  // A swipe to the left opens the row, to the right closes it.
  const Point row = s.Row({0, 0});
  s.screen.Drag(row + Point{120, 0}, row - Point{60, 0}, 0.15, 6);
  s.Settle();
  ASSERT_EQ(s.table->row_with_actions_shown(), (IndexPath{0, 0}));
  const auto buttons = s.table->RowActionButtons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->background_color(), TableViewRowAction::DestructiveColor());
  EXPECT_EQ(buttons[1]->background_color(), Color::Rgb(0, 0, 1));
  // The first action at the row's edge.
  EXPECT_GT(buttons[0]->frame().x(), buttons[1]->frame().x());
  s.screen.Tap(buttons[1]->ConvertPointTo(buttons[1]->bounds().Center(), nullptr));
  s.Settle();
  EXPECT_EQ(ran, (std::vector<std::string>{"rename A0"}));
  EXPECT_FALSE(s.table->row_with_actions_shown());
  EXPECT_EQ(began, 1);
  EXPECT_EQ(ended, 1);
  // A right click: the same actions as a menu at the row, and Cancel.
  EXPECT_TRUE(s.screen.ContextClick(s.Row({0, 1})));
  auto* menu = dynamic_cast<AlertController*>(s.root->presented_view_controller());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3u);
  EXPECT_EQ(menu->actions()[0].style, AlertAction::Style::kDestructive);
  EXPECT_EQ(menu->actions()[2].style, AlertAction::Style::kCancel);
  // Chosen while the menu still comes in: the action runs once it has gone.
  menu->TriggerAction("Delete");
  s.screen.Wait(1);
  s.Settle();
  EXPECT_EQ(ran.back(), "delete A1");
  // A right click selects the row it is on (without opening it), even one
  // without actions.
  EXPECT_FALSE(s.screen.ContextClick(s.Row({0, 2})));
  EXPECT_EQ(s.table->IndexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
  EXPECT_TRUE(s.rows->log.empty());
  // A long press where the table asks for it: the menu of a row with
  // actions, the row not chosen; on a row without actions (or where the
  // table does not ask) a slow tap that chooses it.
  s.rows->log.clear();
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    s.table->row_actions_by_long_press = asked;
    s.screen.Press(s.Row({0, 1}), 0.8);
    s.Settle();
    auto* held = dynamic_cast<AlertController*>(s.root->presented_view_controller());
    EXPECT_EQ(held != nullptr, asked);
    if (held) {
      EXPECT_EQ(held->actions()[1].title, "Rename");
      held->TriggerAction("Rename");
      s.screen.Wait(1);
      s.Settle();
      EXPECT_EQ(ran.back(), "rename A1");
    }
    s.screen.Press(s.Row({0, 2}), 0.8);
    s.Settle();
    EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  }
  // Chosen by the slow taps alone, never by the press that showed a menu.
  EXPECT_EQ(s.rows->log, (std::vector<std::string>{"deselect A2", "select A1", "deselect A1", "select A2", "deselect A1",
                                                   "select A2"}));
  // The Menu key: the selected row's.
  s.table->keyboard_navigation = true;
  s.table->BecomeFirstResponder();
  s.screen.Key("Up");
  s.screen.Key("Menu");
  s.Settle();
  EXPECT_NE(dynamic_cast<AlertController*>(s.root->presented_view_controller()), nullptr);
}

TEST(TableSections, PullingDownRefreshes) {
  SectionScene s({20});
  auto refresh = std::make_shared<RefreshControl>();
  int pulled = 0;
  refresh->AddAction(ControlEvent::kValueChanged, [&](Control&) { ++pulled; });
  s.table->set_refresh_control(refresh);
  s.Settle();
  // Half the drag moves the rows past the top: 200 points of drag, 100 down.
  s.screen.Drag({160, 100}, {160, 300}, 0.5, 20, false);
  s.Settle();
  EXPECT_EQ(pulled, 1);
  EXPECT_TRUE(refresh->refreshing());
  s.screen.TouchUp(1, {160, 300});
  s.screen.Wait(2);
  refresh->EndRefreshing();
  EXPECT_FALSE(refresh->refreshing());
  // F5 with the table focused.
  s.table->keyboard_navigation = true;
  s.table->BecomeFirstResponder();
  s.screen.Key("F5");
  EXPECT_EQ(pulled, 2);
}

class SearchLog : public SearchController::Delegate {
 public:
  void WillPresentSearchController(SearchController&) override { log.push_back("will present"); }
  void DidPresentSearchController(SearchController&) override { log.push_back("did present"); }
  void WillDismissSearchController(SearchController&) override { log.push_back("will dismiss"); }
  void DidDismissSearchController(SearchController&) override { log.push_back("did dismiss"); }
  std::vector<std::string> log;
};

TEST(SearchBarTest, TypingActivatesTheSearchAndCancelClearsIt) {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 440}};
  auto controller = SearchController::Make();
  auto delegate = std::make_shared<SearchLog>();
  controller->set_delegate(delegate);
  int updates = 0;
  controller->update_search_results = [&](SearchController&) { ++updates; };
  screen.window()->AddSubview(controller->search_bar());
  m.loop.RunUntilIdle();
  auto& bar = *controller->search_bar();
  EXPECT_FALSE(bar.shows_cancel_button());
  screen.Tap(bar.text_field().ConvertPointTo(bar.text_field().bounds().Center(), nullptr));
  EXPECT_TRUE(controller->active());
  EXPECT_TRUE(bar.shows_cancel_button());
  screen.Text("ab");
  EXPECT_EQ(bar.text(), "ab");
  EXPECT_EQ(updates, 2);  // activation, then the text typed
  bar.ClickCancel();
  EXPECT_FALSE(controller->active());
  EXPECT_EQ(bar.text(), "");
  EXPECT_FALSE(bar.text_field().is_editing());
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"will present", "did present", "will dismiss", "did dismiss"}));
}

// Tab reaching the field leaves the screen as it is (no search, no
// Cancel): the search starts with the first letter typed.
TEST(SearchBarTest, TheFocusReachingTheFieldStartsTheSearchOnlyWithTheFirstLetter) {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 440}};
  auto controller = SearchController::Make();
  auto delegate = std::make_shared<SearchLog>();
  controller->set_delegate(delegate);
  screen.window()->AddSubview(controller->search_bar());
  m.loop.RunUntilIdle();
  auto& bar = *controller->search_bar();
  EXPECT_TRUE(screen.Key("Tab"));
  EXPECT_TRUE(bar.text_field().IsFirstResponder());
  EXPECT_FALSE(controller->active());
  EXPECT_FALSE(bar.shows_cancel_button());
  screen.Text("été");
  EXPECT_TRUE(controller->active());
  EXPECT_TRUE(bar.shows_cancel_button());
  EXPECT_EQ(bar.text(), "été");
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"will present", "did present"}));
}

}  // namespace
}  // namespace platform::ui
