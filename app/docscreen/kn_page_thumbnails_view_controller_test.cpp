/*
 * Drives the page grid through a recording window with simulated taps, long presses and keys, or
 * with direct calls, and checks the cells, the document's page order and its transaction index.
 * The fixture opens a real PDF file and builds a fresh grid on it. Edits cross between the engine
 * and the main loop, so nearly every check comes after settle(), which runs both; checks made
 * before it look at the state while a turn is still under way. Pages are named by their letter at
 * open, so an order such as "acdebf" shows at once what moved. The later tests cover the cells and
 * their thumbnail views, then compare saved files and drawn thumbnails with external PDF tools.
 */
#include "app/docscreen/kn_page_thumbnails_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <numbers>
#include <sstream>

#include "app/docscreen/kn_page_thumbnails_constants.h"
#include "app/docscreen/kn_page_thumbnails_view_cell.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/window.h"
#include "tests/support/pdf_writer.h"
#include "platform/image/image.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace app {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using nqdoc::PageID;
using platform::ui::GestureState;

constexpr double kPi = std::numbers::pi;

// Pages "Page a", "Page b"... of 612 x 792 points.
std::string LetterPages(int count) {
  // The object references below count on the vector's order: entry 0 is object 1, the page tree is
  // object 2, and page i takes objects 3 + 2i (the page) and 4 + 2i (its text). With two pages the
  // kids are "3 0 R 5 0 R " and their contents 4 and 6, so an object inserted anywhere shifts
  // every number after it.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  // The media box and the font sit on the page tree node and each page inherits them. All pages
  // are therefore upright at open, which landscape() relies on to detect a quarter turn.
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                    "/BaseFont /Helvetica >> >> >> >>");
  for (int i = 0; i < count; ++i) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::string(1, char('a' + i)) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    // Length counts the text's bytes alone, without the line breaks that set it off from the
    // stream keywords.
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

// Stands in for the document screen. The pointers don't own anything: the fixture sets them from
// its own managers before it makes the grid, which takes the controller as a weak pointer, so the
// fixture has to keep the controller alive.
class TestController final : public folivo::PKNDocControllerProtocol {
 public:
  folivo::KNDocViewManager* docViewManager() const override { return manager; }
  folivo::KNDocLoaderManager* docLoaderManager() const override { return loader; }
  folivo::KNDocViewManager* manager = nullptr;
  folivo::KNDocLoaderManager* loader = nullptr;
};

// One document, one window and one grid per test. Tests with a table of rows call TearDown() and
// SetUp() after each row, so every row starts from an unedited document and the last SetUp()
// leaves a fixture for the framework's own TearDown().
class PageGrid : public folivo::testing::OpenedDocumentTest {
 protected:
  void open(int pages, platform::ui::Size window = {1024, 768}) {
    path = (folder.path() / "letters.pdf").string();
    std::ofstream(path, std::ios::binary) << LetterPages(pages);
    openPath(window);
  }
  // Opens the file at path, writable, in the grid.
  void openPath(platform::ui::Size window = {1024, 768}) {
    ASSERT_TRUE(openFile(path, true));
    manager->setThumbnailManager(std::make_unique<folivo::KNThumbnailManagerIOS>(manager.get()));
    // Taken before any edit, this list fixes which letter each page has for the rest of the test;
    // order() and landscape() both look pages up in it.
    at_open = manager->getPageIDs();
    controller->manager = manager.get();
    controller->loader = loader.get();
    screen = std::make_unique<platform::ui::RecordingBackEnd>(window);
    grid = KNPageThumbnailsViewController::Make(controller);
    screen->window()->set_root_view_controller(grid);
    // Lets the first layout and the engine's pending work finish, so that a test can find cells
    // and tap them straight away.
    settle();
  }
  // The window lets go of the grid first, then the grid and the window are released, and only then
  // does the base fixture take down the document they work on. The screen is null when no document
  // was opened since the last teardown, as after the last row of a table or in a skipped test.
  void TearDown() override {
    if (screen) screen->window()->set_root_view_controller(nullptr);
    grid.reset();
    screen.reset();
    OpenedDocumentTest::TearDown();
  }
  // Runs the engine and the main loop, and draws the window as a screen
  // would (drawing asks for the thumbnails).
  void settle(double seconds = 0.5, bool draw = false) {
    for (int round = 0; round < 3; ++round) {
      drain();
      loop.AdvanceBy(seconds / 3);
      screen->window()->LayoutIfNeeded();
      if (draw) screen->Snapshot();
    }
    drain();
  }
  // The view's order as letters of the pages at open.
  std::string order() const {
    std::string letters;
    for (const PageID& p : manager->getPageIDs()) {
      const auto at = std::find(at_open.begin(), at_open.end(), p);
      letters += at == at_open.end() ? '?' : char('a' + (at - at_open.begin()));
    }
    return letters;
  }
  // Null when the collection view gives no cell for the item or one of another type. Look the cell
  // up again after an edit, since an item may by then show another page.
  KNPageThumbnailsViewCell* cell(int item) const {
    return dynamic_cast<KNPageThumbnailsViewCell*>(grid->collectionView()->CellForItem({0, item}));
  }
  // The item's rectangle is in the collection view's coordinates, while taps and touches are given
  // in the window's, hence the conversion.
  platform::ui::Point centre(int item) const {
    const platform::ui::Rect r = grid->collectionView()->RectForItem({0, item});
    return grid->collectionView()->ConvertPointTo({r.MidX(), r.MidY()}, nullptr);
  }
  void tap(int item) {
    screen->Tap(centre(item));
    settle();
  }
  // Goes to the document directly, not through the grid, and waits for the background thread. The
  // grid hears of it only through the callbacks it handed in with the edit; settle() then lets
  // those run and their animations end.
  void undo() {
    folivo::KNDocument* doc = document();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [doc] { doc->undoPDFTransaction(1); });
    settle();
  }
  void redo() {
    folivo::KNDocument* doc = document();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [doc] { doc->redoPDFTransaction(1); });
    settle();
  }
  // Whether the page now lies on its side (its display size is landscape).
  bool landscape(char letter) const {
    const nq::RealSize size = manager->getNavigationState()->getPageDisplaySize(at_open.at(letter - 'a'), 1);
    return size.width > size.height;
  }
  // One place per button in the order left, right, delete, with a dash for a disabled one: "LR-"
  // means the selection can be turned but not deleted.
  std::string buttons() const {
    return std::string(grid->rotateCCWButton().enabled() ? "L" : "-") + (grid->rotateCWButton().enabled() ? "R" : "-") +
           (grid->deleteButton().enabled() ? "D" : "-");
  }
  int gridItems() const { return grid->collectionView()->NumberOfItems(0); }

  std::string path;
  std::vector<PageID> at_open;
  std::shared_ptr<TestController> controller = std::make_shared<TestController>();
  std::unique_ptr<platform::ui::RecordingBackEnd> screen;
  std::shared_ptr<KNPageThumbnailsViewController> grid;
};

TEST_F(PageGrid, ButtonsFollowTheSelectionAndTheLastPagesCanNeverAllGo) {
  struct Row {
    int pages;
    std::vector<int> taps;
    std::string buttons;
  };
  // Selecting all three pages, or the only page, turns delete off because the document would be
  // left with none. Tapping item 1 again in the fifth row brings the selection down to two of
  // three, and delete comes back.
  for (const Row& row : std::vector<Row>{{3, {}, "---"},
                                         {3, {1}, "LRD"},
                                         {3, {0, 2}, "LRD"},
                                         {3, {0, 1, 2}, "LR-"},
                                         {3, {0, 1, 2, 1}, "LRD"},  // the fourth tap deselects
                                         {3, {1, 1}, "---"},
                                         {1, {0}, "LR-"}}) {
    open(row.pages);
    for (int item : row.taps) tap(item);
    EXPECT_EQ(buttons(), row.buttons) << row.pages << " pages, " << row.taps.size() << " taps";
    TearDown();
    SetUp();
  }
}

// Each toolbar button does what its key does to the selection, as one
// step that Ctrl+Z takes back: Rotate Left a quarter turn counter-
// clockwise, Rotate Right clockwise, Delete the selected pages.
TEST_F(PageGrid, EachToolbarButtonEditsTheSelectionAsItsKeyDoesAndUndoTakesItBack) {
  struct Row {
    platform::ui::BarButtonItem& (KNPageThumbnailsViewController::*button)() const;
    double turn;
    std::string order;
  };
  for (const Row& row : std::vector<Row>{{&KNPageThumbnailsViewController::rotateCCWButton, -kPi / 2, "abc"},
                                         {&KNPageThumbnailsViewController::rotateCWButton, kPi / 2, "abc"},
                                         {&KNPageThumbnailsViewController::deleteButton, 0, "ac"}}) {
    open(3);
    tap(1);
    ((*grid).*row.button)().Trigger();
    // Checked before the clock moves: the cell's rotation takes its final angle as soon as the
    // turn starts, and the animation only catches up with it on screen.
    if (row.turn != 0) {
      EXPECT_NEAR(cell(1)->rotation(), row.turn, 1e-12) << row.order;
    }
    settle(1);
    EXPECT_EQ(order(), row.order);
    // The delete row has a turn of 0, so it expects false here, for a page that is no longer in
    // the document.
    EXPECT_EQ(landscape('b'), row.turn != 0) << row.turn;
    // An index of 1 means the whole edit is a single step, so one undo has to restore everything.
    EXPECT_EQ(document()->transactions().GetCurrentIndex(), 1u) << row.turn;
    undo();
    EXPECT_EQ(order(), "abc");
    EXPECT_FALSE(landscape('b'));
    EXPECT_EQ(gridItems(), 3);
    TearDown();
    SetUp();
  }
}

TEST_F(PageGrid, TilesShrinkSoTwoColumnsFitTheShorterSide) {
  struct Row {
    platform::ui::Size window;
    double width, height;
  };
  // The rows fit two columns with 60 points left over: (320 - 60) / 2 = 130, and (370 - 60) / 2 =
  // 155, the narrowest window that still takes the full tile. The height keeps the proportion: 130
  // * 235 / 155 = 197.097, which the table rounds to 197.1, hence the wider tolerance for it. The
  // second row has 320 as its height, which shows that the shorter side decides.
  for (const Row& row : std::vector<Row>{{{320, 480}, 130, 197.1}, {{480, 320}, 130, 197.1}, {{370, 600}, 155, 235},
                                         {{1024, 768}, 155, 235}}) {
    open(2, row.window);
    EXPECT_NEAR(grid->tileSize().width, row.width, 1e-9) << row.window.width;
    EXPECT_NEAR(grid->tileSize().height, row.height, 0.005) << row.window.width;
    EXPECT_NEAR(grid->collectionView()->RectForItem({0, 1}).width(), row.width, 1e-9)
        << grid->collectionView()->bounds().width() << " " << grid->collectionView()->item_size.width;
    TearDown();
    SetUp();
  }
}

TEST_F(PageGrid, TwistsTurnWholeQuarterTurnsRoundedHalfAwayFromZero) {
  struct Row {
    double degrees;
    bool landscape;
    // Compared with the transaction index, so it's the number of undo steps and not of quarter
    // turns: the row with 140 degrees turns the page twice in one step.
    int quarter_turns_in_undo_titles;
  };
  // In quarter turns the angles are 0.44, 0.56, -1.11 and 1.56, which round to 0, 1, -1 and 2. The
  // first leaves no undo step at all, and the last leaves the page upright although it was turned.
  for (const Row& row : std::vector<Row>{{40, false, 0}, {50, true, 1}, {-100, true, 1}, {140, false, 1}}) {
    open(2);
    grid->rotationGesture(GestureState::kBegan, 0.2, {0});
    EXPECT_TRUE(cell(0)->rotationInProgress());
    grid->rotationGesture(GestureState::kChanged, row.degrees * kPi / 180, {0});
    // The angle of each gesture event is the total since the twist began and replaces the one
    // before; were they added up, the 0.2 from the start would show here.
    EXPECT_NEAR(cell(0)->transientAdditionalRotation(), row.degrees * kPi / 180, 1e-12);
    grid->rotationGesture(GestureState::kEnded, row.degrees * kPi / 180, {0});
    settle();
    EXPECT_EQ(landscape('a'), row.landscape) << row.degrees;
    EXPECT_EQ(document()->transactions().GetCurrentIndex(), static_cast<std::uint64_t>(row.quarter_turns_in_undo_titles))
        << row.degrees;
    EXPECT_FALSE(cell(0)->rotationInProgress());
    EXPECT_FALSE(grid->busy());
    TearDown();
    SetUp();
  }
}

TEST_F(PageGrid, TwoQuickRotationsRunInOrderAndBusyRefusesSelectionDragsDeleteAndTwists) {
  open(3);
  tap(0);
  grid->rotateQuarterTurns(1);
  grid->rotateQuarterTurns(1);
  ASSERT_TRUE(grid->busy());
  // The first turn's animation runs; nothing has reached the document.
  EXPECT_EQ(document()->transactions().GetCurrentIndex(), 0u);
  // Only the first turn shows on the cell. The second is still in the queue, otherwise the angle
  // would be a half turn.
  EXPECT_NEAR(cell(0)->rotation(), kPi / 2, 1e-12);
  EXPECT_FALSE(grid->selectItem(1));
  EXPECT_FALSE(grid->deselectItem(0));
  EXPECT_FALSE(grid->CanMoveItem(*grid->collectionView(), {0, 1}));
  grid->deleteSelection();
  EXPECT_EQ(gridItems(), 3);
  EXPECT_EQ(manager->getPageCount(), 3);
  // A twist released meanwhile waits its turn behind both.
  grid->rotationGesture(GestureState::kEnded, kPi / 2, {2});
  // Just past the end of the first turn's animation but not of the second's, so exactly one turn
  // has reached the document when the index is read.
  loop.AdvanceBy(0.26);
  drain();
  EXPECT_EQ(document()->transactions().GetCurrentIndex(), 1u) << "the first turn, only after its animation";
  EXPECT_TRUE(grid->busy()) << "the second runs now";
  settle(1);
  // Two turns of the first page and the twist of the third each make a step of their own; queued
  // turns aren't merged.
  EXPECT_EQ(document()->transactions().GetCurrentIndex(), 3u);
  EXPECT_FALSE(landscape('a')) << "two quarter turns";
  EXPECT_TRUE(landscape('c'));
  EXPECT_FALSE(grid->busy());
  // After a turn the next tap starts a fresh selection.
  tap(1);
  EXPECT_EQ(grid->selectedItems(), std::vector<int>{1});
}

TEST_F(PageGrid, DeletingItemsFiveAndTwoDeletesTheirPagesAscendingAndUndoPutsThemBack) {
  open(7);
  tap(5);
  tap(2);
  // The selection keeps the order of the taps, not the order of the pages.
  EXPECT_EQ(grid->selectedItems(), (std::vector<int>{5, 2}));
  ASSERT_TRUE(screen->Key("Delete"));
  settle();
  // Items 2 and 5 are pages c and f. Both numbers have to be read against the grid as it was
  // before the deletion: taking out item 2 first and then whatever is at 5 would remove g in place
  // of f.
  EXPECT_EQ(order(), "abdeg");
  EXPECT_EQ(gridItems(), 5);
  EXPECT_TRUE(grid->selectedItems().empty());
  // Item 2 now shows page d, which had the number 4 before, so the cells that stay are renumbered.
  EXPECT_EQ(cell(2)->pageNumberView()->text(), "3");
  undo();
  EXPECT_EQ(order(), "abcdefg");
  EXPECT_EQ(gridItems(), 7);
  for (int i = 0; i < 7; ++i)
    if (KNPageThumbnailsViewCell* c = cell(i)) {
      EXPECT_EQ(c->pageNumberView()->text(), std::to_string(i + 1));
    }
  redo();
  EXPECT_EQ(order(), "abdeg");
  EXPECT_EQ(gridItems(), 5);
}

TEST_F(PageGrid, DraggingItemOneToFourMovesThePageToInsertionIndexFiveAndUndoMovesItBack) {
  open(6);
  // A long press lifts item 1; it is dropped on item 4.
  screen->TouchDown(1, centre(1));
  // Long enough for the press to count as a long one and lift the page; a shorter touch would be a
  // tap.
  screen->Wait(0.6);
  const platform::ui::Point to = centre(4);
  screen->TouchMove(1, {to.x - 5, to.y});
  screen->TouchMove(1, to);
  screen->TouchUp(1, to);
  settle();
  // Taking out b leaves "acdef", and b goes in at index 4 of that. Counted in the old order, where
  // b still holds its place, the same gap is index 5, the one before f. The two counts differ by
  // one whenever a page moves towards the end.
  EXPECT_EQ(order(), "acdebf");
  EXPECT_EQ(gridItems(), 6);
  EXPECT_EQ(grid->selectedItems(), std::vector<int>{4}) << "the dropped page stays selected";
  EXPECT_TRUE(cell(4)->selected()) << "and shows it";
  EXPECT_FALSE(cell(1)->selected());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cell(i)->pageNumberView()->text(), std::to_string(i + 1));
  EXPECT_EQ(cell(4)->pageID(), at_open[1]);
  undo();
  EXPECT_EQ(order(), "abcdef");
  EXPECT_EQ(cell(1)->pageID(), at_open[1]);
  redo();
  EXPECT_EQ(order(), "acdebf");
}

TEST_F(PageGrid, DroppingAPageOnItsOwnPlaceLeavesTheDocumentAloneAndThePageSelected) {
  open(4);
  screen->TouchDown(1, centre(2));
  screen->Wait(0.6);
  screen->TouchMove(1, {centre(2).x + 3, centre(2).y});
  screen->TouchUp(1, centre(2));
  settle();
  EXPECT_EQ(order(), "abcd");
  // The index stays at 0, so a drop on the same place adds no empty step for the user to undo.
  EXPECT_EQ(document()->transactions().GetCurrentIndex(), 0u);
  EXPECT_EQ(grid->selectedItems(), std::vector<int>{2});
  // The page's number has to be visible again once the page is dropped.
  EXPECT_FALSE(cell(2)->pageNumberView()->hidden());
}

TEST_F(PageGrid, UndoAndRedoOfATurnAnimateTheCellsBackAndForth) {
  open(3);
  tap(1);
  ASSERT_TRUE(screen->Key("r"));
  // Drawing matters here, because it's what asks for the new thumbnail. Once the cell has an image
  // of the turned page, its own rotation goes back to 0; keeping both would show the page turned
  // twice.
  settle(1, true);
  ASSERT_TRUE(landscape('b'));
  // The landed turn: the cell took the page's new, landscape thumbnail.
  EXPECT_EQ(cell(1)->rotation(), 0) << "a landed rotation swaps the thumbnail";
  const folivo::KNTileKey key = cell(1)->thumbnailView()->tileKey();
  EXPECT_GT(key.mTileSize.width, key.mTileSize.height);
  // The b entry is the sine part of the transform: about 1 or -1 after a quarter turn, and 0 when
  // the view isn't turned on its side.
  EXPECT_TRUE(cell(1)->thumbnailView()->transform().IsIdentity() ||
              std::abs(cell(1)->thumbnailView()->transform().b) < 1e-9);
  undo();
  EXPECT_FALSE(landscape('b'));
  redo();
  EXPECT_TRUE(landscape('b'));
}

TEST_F(PageGrid, AnUndoneTurnTurnsTheVisibleCellBackCounterClockwise) {
  open(3);
  tap(0);
  grid->rotateQuarterTurns(1);
  loop.AdvanceBy(0.26);
  drain();
  ASSERT_TRUE(landscape('a'));
  // Kept as the base for the check below, which is then about the change the undo makes and
  // doesn't depend on whether the cell already shows a new thumbnail.
  const double before = cell(0)->rotation();
  folivo::KNDocument* doc = document();
  // Doesn't use undo(), because its settle() would run the animation to its end. Draining and then
  // running the loop without moving the clock delivers the callback and starts the turn back, so
  // the cell can be seen in the middle of it.
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [doc] { doc->undoPDFTransaction(1); });
  drain();
  loop.RunUntilIdle();
  EXPECT_NEAR(cell(0)->rotation(), before - kPi / 2, 1e-12);
  EXPECT_TRUE(cell(0)->rotationInProgress());
  settle();
  EXPECT_FALSE(cell(0)->rotationInProgress());
}

// A refused edit leaves the grid showing the document's pages: a read-only
// file refuses every page edit.
TEST_F(PageGrid, AfterARefusedDeletionTheGridReloadsFromTheDocument) {
  // Sets up by hand what openPath() does, because that opens the file writable and this test needs
  // it read-only.
  path = (folder.path() / "letters.pdf").string();
  std::ofstream(path, std::ios::binary) << LetterPages(4);
  ASSERT_TRUE(openFile(path, false));
  at_open = manager->getPageIDs();
  controller->manager = manager.get();
  controller->loader = loader.get();
  screen = std::make_unique<platform::ui::RecordingBackEnd>(platform::ui::Size{1024, 768});
  grid = KNPageThumbnailsViewController::Make(controller);
  screen->window()->set_root_view_controller(grid);
  settle();
  tap(1);
  tap(2);
  grid->deleteSelection();
  settle();
  EXPECT_EQ(gridItems(), manager->getPageCount());
  EXPECT_TRUE(grid->selectedItems().empty());
  grid->rotateQuarterTurns(1);
  settle();
  for (int i = 0; i < gridItems(); ++i) EXPECT_EQ(cell(i)->rotation(), 0) << i;
}

TEST_F(PageGrid, ADoubleClickShowsThePage) {
  open(4);
  int shown = -1;
  grid->onShowPage = [&](std::int32_t index) { shown = index; };
  screen->Tap(centre(3), 2);
  settle();
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(grid->selectedItems().empty()) << "the double click selects nothing";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Counts how often the thumbnail view asks whether it may redraw, and always gives the answer set
// in it.
class AskCounter final : public KNOrganizePageThumbnailViewDelegate {
 public:
  bool thumbnailReadyToDraw() override {
    ++asked;
    return answer;
  }
  int asked = 0;
  bool answer = true;
};

// The tile size is fixed, so keys made here differ only in page, zoom and type.
folivo::KNTileKey KeyOf(PageID page, double zoom, std::int32_t type = folivo::kThumbnailTile) {
  folivo::KNTileKey key;
  key.mPageID = page;
  key.mZoomLevel = zoom;
  key.mTileSize = {100, 140};
  key.mTileType = type;
  return key;
}

// Zooms count as equal once multiplied by 10,000 and truncated.
TEST_F(PageGrid, TheOrganiseThumbnailAsksBeforeARedrawOnlyForItsOwnKey) {
  open(2);
  const PageID a = at_open[0], b = at_open[1];
  auto view = folivo::PKNBaseRenderView::Make<KNOrganizePageThumbnailView>(platform::ui::Rect{0, 0, 50, 70}, controller,
                                                                           KeyOf(a, 0.25331));
  auto counter = std::make_shared<AskCounter>();
  view->setThumbnailDelegate(counter);
  struct Row {
    folivo::KNTileKey own, request;
    int asked;
  };
  // 0.25331 and 0.25339 both become 2533 and match, while 0.2533 and 0.2534 are a whole step apart
  // and don't. The next two rows differ only in the page or only in the tile type, and either is
  // enough to keep the view from asking.
  for (const Row& row : std::vector<Row>{{KeyOf(a, 0.25331), KeyOf(a, 0.25339), 1},
                                         {KeyOf(a, 0.2533), KeyOf(a, 0.2534), 0},
                                         {KeyOf(a, 0.25), KeyOf(b, 0.25), 0},
                                         {KeyOf(a, 0.25), KeyOf(a, 0.25, folivo::kReflowTile), 0},
                                         {KeyOf(a, 0.25), KeyOf(a, 0.25), 1}}) {
    // Reset before the key is set, so the expected counts also cover setTileKey(): it must not ask
    // by itself.
    counter->asked = 0;
    view->setTileKey(row.own);
    view->requestCanvasRedraw(row.request);
    EXPECT_EQ(counter->asked, row.asked) << row.own.mZoomLevel << " " << row.request.mZoomLevel;
  }
}

TEST_F(PageGrid, CellsRefuseRedrawsWhileTheirTurnRunsAndOnlyCellsInUseRenumber) {
  open(4);
  KNPageThumbnailsViewCell* first = cell(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->cellInUse());
  first->setRotationInProgress(true);
  EXPECT_FALSE(first->thumbnailReadyToDraw());
  first->setRotationInProgress(false);
  EXPECT_TRUE(first->thumbnailReadyToDraw());
  // A cell of a deleted page is not in use and keeps its number.
  auto orphan = std::static_pointer_cast<KNPageThumbnailsViewCell>(cell(3)->shared_from_this());
  tap(1);
  grid->deleteSelection();
  settle();
  EXPECT_FALSE(orphan->cellInUse() && orphan->pageID() == at_open[1]);
  EXPECT_EQ(cell(1)->pageNumberView()->text(), "2");
  // Page c has moved up into the place of the deleted b, and its label follows the place, not the
  // page.
  EXPECT_EQ(cell(1)->pageID(), at_open[2]);
  KNPageThumbnailsViewCell loose;
  EXPECT_FALSE(loose.cellInUse()) << "no superview, no label, no page";
}

TEST_F(PageGrid, LayoutPutsTheLabelUnderTheThumbnailAndFitsATurnedPage) {
  open(2);
  KNPageThumbnailsViewCell* c = cell(0);
  ASSERT_NE(c, nullptr);
  const platform::ui::Rect label = c->pageNumberView()->frame();
  const platform::ui::Rect thumb = c->thumbnailView()->frame();
  EXPECT_NEAR(label.MaxY(), c->bounds().height(), 1e-9);
  EXPECT_NEAR(thumb.MaxY(), label.MinY() - KNPageThumbnailsConstants::pageNumberTopMargin(), 1e-6);
  EXPECT_NEAR(label.MidX(), c->bounds().width() / 2, 1e-9);
  c->setRotation(kPi / 2);
  c->SetNeedsLayout();
  c->LayoutIfNeeded();
  // The frame of a turned view is the box around it as it appears, so an upright page on its side
  // gives a frame wider than it is high. It still has to fit the cell's width and stand on the
  // same line above the label.
  const platform::ui::Rect turned = c->thumbnailView()->frame();
  EXPECT_GT(turned.width(), turned.height());
  EXPECT_LE(turned.width(), c->bounds().width() + 1e-6);
  EXPECT_NEAR(turned.MaxY(), label.MinY() - KNPageThumbnailsConstants::pageNumberTopMargin(), 1e-6);
  EXPECT_EQ(KNPageThumbnailsConstants::pageNumberFontSize(), 12) << "the test application is a phone";
  EXPECT_EQ(KNPageThumbnailsConstants::pageNumberTopMargin(), 7);
}

// pdftotext's words of one page, sorted: a turned page reads its lines in
// another order.
std::vector<std::string> PageWords(const std::string& path, int page) {
  const std::string n = std::to_string(page);
  std::istringstream text(RunCommand("pdftotext -q -f " + n + " -l " + n + " " + ShellQuote(path) + " -").out);
  std::vector<std::string> words;
  for (std::string word; text >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

// pdfinfo's turn of each page, "0 90 ...".
std::string PageTurns(const std::string& path, int pages) {
  const auto info = RunCommand("pdfinfo -f 1 -l " + std::to_string(pages) + " " + ShellQuote(path));
  std::istringstream lines(info.out);
  std::string line, turns;
  while (std::getline(lines, line)) {
    const std::size_t rot = line.find(" rot:");
    // With a page range the tool prints several lines for each page; only the one with " rot:"
    // holds the turn, and the number is read from just after those five characters.
    if (line.rfind("Page ", 0) != 0 || rot == std::string::npos) continue;
    std::istringstream value(line.substr(rot + 5));
    int degrees = -1;
    value >> degrees;
    turns += (turns.empty() ? "" : " ") + std::to_string(degrees);
  }
  return turns;
}

// A real file organised through the grid as a user would and saved:
// qpdf finds nothing wrong, pdfinfo reads the turns and pdftotext the pages
// in the grid's order; everything undone and saved again, it renders as it
// did before, pixel for pixel.
TEST_F(PageGrid, ACorpusFileOrganisedAndSavedReadsAsTheGridShowsIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm", "compare"}) {
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " missing";
  }
  const std::filesystem::path source = corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " missing";
  path = (folder.path() / "organised.pdf").string();
  // Works on a copy, because the test saves over the file at path and the corpus has to stay as it
  // is.
  std::filesystem::copy_file(source, path);
  constexpr int kPages = 4;
  std::vector<std::vector<std::string>> texts;
  for (int page = 1; page <= kPages; ++page) texts.push_back(PageWords(path, page));
  for (int i = 1; i < kPages; ++i) ASSERT_NE(texts[i], texts[0]) << "pages that read alike prove no order";
  ASSERT_EQ(PageTurns(path, kPages), "0 0 0 0");
  const std::string before = (folder.path() / "before").string();
  ASSERT_EQ(RunCommand("pdftoppm -r 30 -png " + ShellQuote(path) + " " + ShellQuote(before)).exit_code, 0);

  openPath();
  // Two pages turned clockwise, one deleted, one dragged.
  tap(0);
  tap(1);
  ASSERT_TRUE(screen->Key("r"));
  settle(1);
  // This tap starts a new selection because a turn came before it. If the first two pages were
  // still selected, Delete would take them as well and "abd" could not come out.
  tap(2);
  ASSERT_TRUE(screen->Key("Delete"));
  settle(1);
  ASSERT_EQ(order(), "abd");
  screen->TouchDown(1, centre(0));
  screen->Wait(0.6);
  const platform::ui::Point to = centre(2);
  screen->TouchMove(1, {to.x - 5, to.y});
  screen->TouchMove(1, to);
  screen->TouchUp(1, to);
  settle(1);
  const std::string shown = order();
  // Page a moves from the front to the end of "abd". Since a and b were turned and d wasn't, the
  // saved file has to read "90 0 90".
  ASSERT_EQ(shown, "bda");
  ASSERT_TRUE(loader->saveDocument(false));
  drain();

  const auto check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(PageTurns(path, 3), "90 0 90");
  // The letter at position i gives the page's index in the texts read before any edit: 'b' is 1,
  // so the first saved page must hold the words of the original second page.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PageWords(path, i + 1), texts[shown[i] - 'a']) << "page " << i + 1;

  // Everything undone: the file renders as it did.
  for (int i = 0; i < 20 && document()->transactions().GetCurrentIndex() > 0; ++i) undo();
  EXPECT_EQ(order(), "abcd");
  ASSERT_TRUE(loader->saveDocument(false));
  drain();
  EXPECT_EQ(PageTurns(path, kPages), "0 0 0 0");
  const std::string after = (folder.path() / "after").string();
  ASSERT_EQ(RunCommand("pdftoppm -r 30 -png " + ShellQuote(path) + " " + ShellQuote(after)).exit_code, 0);
  for (int page = 1; page <= kPages; ++page) {
    const std::string n = std::to_string(page);
    // The AE metric is the number of pixels that differ, so "0" means identical images. The tool
    // writes it to standard error, hence the redirection, and null: throws away the difference
    // image.
    const auto compared = RunCommand("compare -metric AE " + ShellQuote(before + "-" + n + ".png") + " " +
                                     ShellQuote(after + "-" + n + ".png") + " null: 2>&1");
    EXPECT_EQ(compared.out, "0") << "page " << n;
  }
}

// Each cell's thumbnail, as the window draws it, against pdftoppm's pages
// at that size: closest to its own page; and 30 dB where the peers agree
// (mutool against pdftoppm at 30 dB or more). At so small a size they
// mostly do not, so every figure is printed.
TEST_F(PageGrid, CellThumbnailsShowWhatPdftoppmDrawsOfTheirPages) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const std::filesystem::path source = corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " missing";
  path = (folder.path() / "thumbnails.pdf").string();
  std::filesystem::copy_file(source, path);
  openPath();
  // The first drawing asks for the thumbnails and a later one shows them once they have been
  // rendered; a snapshot straight after opening could catch cells that are still empty.
  settle(1, true);
  settle(1, true);
  const platform::Image window = screen->Snapshot();
  ASSERT_FALSE(window.empty());
  const auto pixels = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return folivo::testing::PnmPixels(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  };
  const bool mutool = folivo::testing::HaveProgram("mutool");
  const int items = gridItems();
  // pdftoppm's pages at a cell's size.
  const auto peer = [&](int page, std::uint32_t w, std::uint32_t h) {
    const std::string n = std::to_string(page);
    const std::string out = (folder.path() / ("pdftoppm-" + n)).string();
    EXPECT_EQ(RunCommand("pdftoppm -f " + n + " -l " + n + " -singlefile -scale-to-x " + std::to_string(w) +
                         " -scale-to-y " + std::to_string(h) + " " + ShellQuote(path) + " " + ShellQuote(out))
                  .exit_code,
              0);
    return pixels(out + ".ppm");
  };
  for (int item = 0; item < items; ++item) {
    SCOPED_TRACE("page " + std::to_string(item + 1));
    KNPageThumbnailsViewCell* c = cell(item);
    ASSERT_NE(c, nullptr);
    platform::ui::View* view = c->thumbnailView();
    const platform::ui::Rect r = view->ConvertRectTo(view->bounds(), nullptr);
    const auto x0 = static_cast<std::uint32_t>(std::lround(r.x()));
    const auto y0 = static_cast<std::uint32_t>(std::lround(r.y()));
    const auto w = static_cast<std::uint32_t>(std::lround(r.width()));
    const auto h = static_cast<std::uint32_t>(std::lround(r.height()));
    // Has to hold before the copy below, which reads the window's pixels without checking its
    // bounds.
    ASSERT_TRUE(w > 0 && h > 0 && x0 + w <= window.width() && y0 + h <= window.height());
    std::string ours;
    // Copies the cell's rectangle row by row, taking three of each pixel's four bytes so that
    // alpha is dropped and the layout matches the tools' PPM files. In a window 1024 wide, the
    // pixel at x = 2, y = 1 starts at byte 4 * (1024 + 2) = 4104.
    for (std::uint32_t y = y0; y < y0 + h; ++y)
      for (std::uint32_t x = x0; x < x0 + w; ++x)
        ours.append(reinterpret_cast<const char*>(window.rgba().data() + 4 * (std::size_t{y} * window.width() + x)), 3);
    const std::string page = std::to_string(item + 1);
    if (const char* keep = std::getenv("FOLIVO_KEEP_CELL_THUMBNAILS"))
      std::ofstream(std::string(keep) + "/cell-" + page + ".ppm", std::ios::binary)
          << "P6\n" << w << " " << h << "\n255\n" << ours;
    std::vector<double> scores;
    // Scores the cell against every page, not just its own, so a thumbnail that landed in the
    // wrong cell is caught even where no score is high.
    for (int other = 1; other <= items; ++other) scores.push_back(folivo::testing::PixelPsnr(ours, peer(other, w, h)));
    const double score = scores[static_cast<std::size_t>(item)];
    EXPECT_EQ(std::max_element(scores.begin(), scores.end()) - scores.begin(), item) << "closest to another page";
    const std::string expected = peer(item + 1, w, h);
    // Without the second renderer nothing tells how far two good renderings differ at this size,
    // so the score is only printed and the check for the closest page stands alone.
    if (!mutool) {
      std::printf("cell %d (%ux%u): %.1f dB against pdftoppm\n", item + 1, w, h, score);
      continue;
    }
    const std::string mu = (folder.path() / ("mutool-" + page + ".ppm")).string();
    ASSERT_EQ(RunCommand("mutool draw -q -w " + std::to_string(w) + " -h " + std::to_string(h) + " -o " +
                         ShellQuote(mu) + " " + ShellQuote(path) + " " + page + " 2>/dev/null")
                  .exit_code,
              0);
    const double peers = folivo::testing::PixelPsnr(pixels(mu), expected);
    std::printf("cell %d (%ux%u): %.1f dB against pdftoppm (mutool against pdftoppm: %.1f dB)\n", item + 1, w, h,
                score, peers);
    if (peers >= 30) {
      EXPECT_GE(score, 30);
    }
  }
}

}  // namespace
}  // namespace app
