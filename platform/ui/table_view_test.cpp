#include "platform/ui/table_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ErrorLog;
using testing::ManualMainLoop;

class Rows : public CellListView::DataSource, public CellListView::Delegate {
 public:
  explicit Rows(int count) {
    for (int i = 0; i < count; ++i) items.push_back("row " + std::to_string(i));
  }
  int NumberOfItems(CellListView&, int) override { return static_cast<int>(items.size()); }
  std::shared_ptr<ListCell> CellForItem(CellListView& list, const IndexPath& path) override {
    auto cell = std::static_pointer_cast<TableViewCell>(list.DequeueReusableCell("row", path));
    cell->text_label().set_text(items[path.item]);
    return cell;
  }
  bool CanMoveItem(CellListView&, const IndexPath&) override { return true; }
  void MoveItem(CellListView&, const IndexPath& from, const IndexPath& to) override {
    const std::string moved = items[from.item];
    items.erase(items.begin() + from.item);
    items.insert(items.begin() + to.item, moved);
  }
  void DidSelectItem(CellListView&, const IndexPath& path) override { selected.push_back(path.item); }
  void DidEndDisplayingCell(CellListView&, ListCell&, const IndexPath&) override { ++ended; }

  std::vector<std::string> items;
  std::vector<int> selected;
  int ended = 0;
};

struct TableScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 440}};
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  std::shared_ptr<Rows> rows;
  explicit TableScene(int count) : rows(std::make_shared<Rows>(count)) {
    table->RegisterCell("row", [] { return std::make_shared<TableViewCell>(); });
    table->set_data_source(rows);
    table->set_list_delegate(rows);
    screen.window()->AddSubview(table);
    m.loop.RunUntilIdle();
  }
  std::vector<std::string> VisibleTexts() const {
    std::vector<std::string> out;
    for (ListCell* cell : table->VisibleCells()) out.push_back(static_cast<TableViewCell*>(cell)->text_label().text());
    return out;
  }
};

TEST(TableView, MakesCellsOnlyForVisibleRowsAndReusesThemWhileFlinging) {
  TableScene s(10000);
  // 440 / 44 = 10 rows on screen.
  EXPECT_EQ(s.table->VisibleCells().size(), 10u);
  EXPECT_EQ(s.table->cells_made(), 10);
  EXPECT_EQ(s.table->content_size(), Size(320, 440000));
  // 3,600 points a second: it comes to rest some 1,800 points further.
  s.screen.Drag({160, 400}, {160, 40}, 0.1, 6);
  s.screen.Wait(10);
  const Point offset = s.table->content_offset();
  EXPECT_NEAR(offset.y, 360 + 3600 / (-1000 * std::log(ScrollView::kDecelerationNormal)), 1e-6);
  // Rows still show their own text after all the reuse.
  const int first = static_cast<int>(offset.y / 44);
  const auto texts = s.VisibleTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "row " + std::to_string(first));
  EXPECT_LE(s.table->cells_made(), 12);
  EXPECT_GT(s.table->cells_reused(), 40);
  EXPECT_EQ(s.rows->ended, s.table->cells_made() + s.table->cells_reused() - static_cast<int>(texts.size()));
}

TEST(TableView, RowHeightsTapsSelectAndHitTests) {
  TableScene s(50);
  s.table->height_for_row = [](const IndexPath& p) { return p.item % 2 ? 20.0 : 60.0; };
  s.table->ReloadData();
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(s.table->RectForItem({0, 3}), Rect(0, 140, 320, 20));
  EXPECT_EQ(s.table->IndexPathAt({10, 150})->item, 3);
  s.screen.Tap({100, 150});
  s.screen.Wait(1);
  EXPECT_EQ(s.rows->selected, (std::vector<int>{3}));
  EXPECT_TRUE(s.table->CellForItem({0, 3})->selected());
}

TEST(TableView, BatchUpdatesCheckTheCountsAndReloadWhenTheyDoNotAddUp) {
  TableScene s(5);
  ErrorLog errors;
  bool result = false;
  s.table->PerformBatchUpdates(
      [&] {
        s.rows->items.insert(s.rows->items.begin(), "new");
        s.table->InsertItems({{0, 0}});
      },
      [&](bool ok) { result = ok; });
  s.m.loop.RunUntilIdle();
  EXPECT_TRUE(result);
  EXPECT_EQ(s.VisibleTexts().front(), "new");
  EXPECT_TRUE(errors.names.empty());
  // Says one row was deleted but deletes two.
  s.table->PerformBatchUpdates(
      [&] {
        s.rows->items.erase(s.rows->items.begin(), s.rows->items.begin() + 2);
        s.table->DeleteItems({{0, 0}});
      },
      [&](bool ok) { result = ok; });
  s.m.loop.RunUntilIdle();
  EXPECT_FALSE(result);
  EXPECT_EQ(errors.names, (std::vector<std::string>{"batch updates"}));
  EXPECT_EQ(s.VisibleTexts(), (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4"}));
}

TEST(TableView, ALongPressAndDragReordersRows) {
  TableScene s(8);
  s.table->reorder_by_long_press = true;
  s.screen.TouchDown(1, {100, 22});  // row 0
  s.screen.Wait(0.6);
  for (int y = 40; y <= 160; y += 20) {
    s.screen.TouchMove(1, {100, static_cast<double>(y)});
    s.screen.Wait(0.02);
  }
  s.screen.TouchUp(1, {100, 160});
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(s.rows->items[3], "row 0");
  EXPECT_EQ(s.rows->items[0], "row 1");
  EXPECT_EQ(s.table->content_offset(), Point(0, 0));  // the drag did not scroll
  EXPECT_EQ(s.VisibleTexts()[3], "row 0");
}

// A button inside a list that does not reorder keeps a press held past
// the long press's half second (a slow click), and a row clicked so is
// chosen: the list's long press is reordering's alone (with reordering
// on, the same hold on a row moves it).
TEST(TableView, AButtonInAListThatDoesNotReorderKeepsAHeldPress) {
  TableScene s(2);
  int pressed = 0;
  auto button = std::make_shared<Button>(Rect(20, 200, 120, 40));
  button->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++pressed; });
  s.table->AddSubview(button);
  s.m.loop.RunUntilIdle();
  for (const double held : {0.1, 0.6, 2.0}) {
    SCOPED_TRACE(held);
    pressed = 0;
    s.screen.TouchDown(1, {80, 220});
    s.screen.Wait(held);
    EXPECT_TRUE(button->highlighted());
    s.screen.TouchUp(1, {80, 220});
    s.m.loop.RunUntilIdle();
    EXPECT_EQ(pressed, 1);
  }
  // A row clicked as slowly is chosen, and stays where it was.
  s.screen.TouchDown(1, {100, 22});
  s.screen.Wait(0.6);
  s.screen.TouchUp(1, {100, 22});
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(s.rows->selected, std::vector<int>{0});
  EXPECT_EQ(s.rows->items, (std::vector<std::string>{"row 0", "row 1"}));
}

TEST(CollectionView, FlowLayoutWrapsItemsIntoRowsWithinTheInsets) {
  ManualMainLoop m;
  RecordingBackEnd screen({320, 480});
  auto grid = std::make_shared<CollectionView>(Rect(0, 0, 320, 480));
  grid->item_size = {90, 120};
  grid->section_inset = {10, 10, 10, 10};
  auto rows = std::make_shared<Rows>(100);
  grid->RegisterCell("row", [] { return std::make_shared<TableViewCell>(); });
  grid->set_data_source(rows);
  screen.window()->AddSubview(grid);
  m.loop.RunUntilIdle();
  // Three a row: 10 + 90 + 10 + 90 + 10 + 90 = 300 <= 310.
  EXPECT_EQ(grid->RectForItem({0, 2}), Rect(210, 10, 90, 120));
  EXPECT_EQ(grid->RectForItem({0, 3}), Rect(10, 140, 90, 120));
  EXPECT_EQ(grid->content_size().height, 10 + 34 * 120 + 33 * 10 + 10);
  // Rows at 10, 140, 270, 400: four rows, twelve cells, on screen.
  EXPECT_EQ(grid->VisibleCells().size(), 12u);
}

// While a tile is held over another place, the others close the place it
// left and open the one it is held over, as they will stand after the drop;
// a cancel puts every tile back.
TEST(CollectionView, TilesMakeRoomWhileOneIsMovedAndLeaveNoHole) {
  ManualMainLoop m;
  RecordingBackEnd screen({320, 480});
  auto grid = std::make_shared<CollectionView>(Rect(0, 0, 320, 480));
  grid->item_size = {90, 120};
  grid->section_inset = {10, 10, 10, 10};
  auto rows = std::make_shared<Rows>(9);
  grid->RegisterCell("row", [] { return std::make_shared<TableViewCell>(); });
  grid->set_data_source(rows);
  screen.window()->AddSubview(grid);
  m.loop.RunUntilIdle();
  const auto text_in = [&](int place) {
    const Rect r = grid->RectForItem({0, place});
    for (ListCell* cell : grid->VisibleCells())
      if (cell->frame() == r) return static_cast<TableViewCell*>(cell)->text_label().text();
    return std::string("(hole)");
  };
  const auto places = [&] {
    std::vector<std::string> out;
    for (int p = 0; p < 9; ++p) out.push_back(text_in(p));
    return out;
  };
  struct Case {
    int from, to;
    std::vector<std::string> held;  // the held tile over place `to`
  };
  for (const Case& c : {Case{5, 1, {"row 0", "row 5", "row 1", "row 2", "row 3", "row 4", "row 6", "row 7", "row 8"}},
                        Case{1, 4, {"row 0", "row 2", "row 3", "row 4", "row 1", "row 5", "row 6", "row 7", "row 8"}}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    const std::vector<std::string> before = places();
    ASSERT_TRUE(grid->BeginInteractiveMovement({0, c.from}));
    const Rect target = grid->RectForItem({0, c.to});
    grid->UpdateInteractiveMovement({target.MidX(), target.MidY()});
    m.loop.RunUntilIdle();
    EXPECT_EQ(places(), c.held);
    // The held tile is where the pointer is, over the opened place.
    EXPECT_EQ(grid->CellForItem({0, c.from})->frame(), target);
    grid->CancelInteractiveMovement();
    m.loop.RunUntilIdle();
    EXPECT_EQ(places(), before);
  }
  // A drop keeps the order the held grid showed.
  ASSERT_TRUE(grid->BeginInteractiveMovement({0, 5}));
  const Rect target = grid->RectForItem({0, 1});
  grid->UpdateInteractiveMovement({target.MidX(), target.MidY()});
  grid->EndInteractiveMovement();
  m.loop.RunUntilIdle();
  EXPECT_EQ(places(), (std::vector<std::string>{"row 0", "row 5", "row 1", "row 2", "row 3", "row 4", "row 6", "row 7",
                                                "row 8"}));
}

TEST(TableView, AnUnregisteredIdentifierIsReportedNotACrash) {
  ManualMainLoop m;
  ErrorLog errors;
  RecordingBackEnd screen({320, 440});
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  auto rows = std::make_shared<Rows>(3);
  table->set_data_source(rows);  // "row" never registered
  screen.window()->AddSubview(table);
  m.loop.RunUntilIdle();
  EXPECT_TRUE(table->VisibleCells().empty());
  ASSERT_FALSE(errors.names.empty());
  for (const std::string& name : errors.names) EXPECT_EQ(name, "list data source");
}

TEST(TableView, SeparatorsRunUnderEachRowFromTheInsetOnlyWhenAsked) {
  TableScene s(3);
  s.table->set_frame({0, 0, 320, 440});
  s.m.loop.RunUntilIdle();
  EXPECT_TRUE(s.table->VisibleSeparatorFrames().empty());
  s.table->set_separator_style(TableView::SeparatorStyle::kSingleLine);
  s.table->set_separator_color(Color::Rgb(1, 0, 0));
  s.table->CellForItem({0, 1})->set_separator_inset(EdgeInsets{0, 60, 0, 20});
  s.table->LayoutIfNeeded();
  EXPECT_EQ(s.table->VisibleSeparatorFrames(),
            (std::vector<Rect>{{15, 43, 305, 1}, {60, 87, 240, 1}, {15, 131, 305, 1}}));
  // Drawn over the rows, in the line's colour; nothing between the lines.
  platform::Image shot = s.screen.Snapshot();
  const auto red = [&](int x, int y) {
    const std::uint8_t* p = &shot.rgba()[4 * (static_cast<std::size_t>(y) * shot.width() + x)];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  EXPECT_TRUE(red(100, 43));
  EXPECT_TRUE(red(100, 87));
  EXPECT_FALSE(red(30, 87));  // the second row's own inset
  EXPECT_FALSE(red(100, 20));
  EXPECT_FALSE(red(100, 150));  // no rows below the third
  s.table->set_separator_style(TableView::SeparatorStyle::kNone);
  s.table->LayoutIfNeeded();
  EXPECT_TRUE(s.table->VisibleSeparatorFrames().empty());
  shot = s.screen.Snapshot();
  EXPECT_FALSE(red(100, 43));
}

// A screen reader reads the rows in the order of the table's subviews:
// the cells lie there in the rows' order, beneath what lies on top, after
// scrolling down and back up (new cells come in at both ends).
TEST(TableView, CellsLieAmongTheSubviewsInTheRowsOrder) {
  TableScene s(100);
  const auto cell_texts = [&] {
    std::vector<std::string> out;
    for (const auto& view : s.table->subviews())
      if (auto* cell = dynamic_cast<TableViewCell*>(view.get()); cell && !cell->hidden())
        out.push_back(cell->text_label().text());
    return out;
  };
  const auto expected = [&] {
    std::vector<std::string> out;
    for (ListCell* cell : s.table->VisibleCells())
      out.push_back(static_cast<TableViewCell*>(cell)->text_label().text());
    return out;
  };
  ASSERT_EQ(cell_texts().size(), 10u);
  EXPECT_EQ(cell_texts().front(), "row 0");
  EXPECT_EQ(cell_texts(), expected());
  for (const double y : {44.0 * 3.5, 44.0 * 20, 44.0 * 17.25, 44.0 * 2, 0.0}) {
    s.table->SetContentOffset({0, y}, false);
    s.m.loop.RunUntilIdle();
    s.screen.window()->LayoutIfNeeded();
    EXPECT_EQ(cell_texts(), expected()) << "at " << y;
  }
  EXPECT_EQ(cell_texts().front(), "row 0");
}

}  // namespace
}  // namespace platform::ui
