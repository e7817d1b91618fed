// The reorder grid on the recording back end: tiles of 155 × 235 shrunk in
// proportion on narrow screens (130 wide at 320), a page dragged to the
// last tile and back to the first, a drop where it was lifted, Cancel
// restoring the opening order, Done saving with the reorder reported only
// after a move.
#include "pods/scan/ui/scan_organize_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace organize_test {

namespace ui = platform::ui;
using Organize = ZFKSOrganizeViewControllerImpl;

// Two tiles of 155 and three gaps of 20 need 370, so 375 and exactly 370 keep the default size. At
// 320 the shortfall of 50 is split between two tiles, giving 130. The swapped sizes show that the
// shorter side decides, whichever way the screen is turned.
TEST(OrganizeTiles, FitTwoColumnsAcrossTheShorterSide) {
  struct Row {
    ui::Size bounds;
    double width, height;
  };
  for (const Row& row : {Row{{375, 667}, 155, 235}, Row{{370, 800}, 155, 235}, Row{{1024, 768}, 155, 235},
                         Row{{320, 568}, 130, 235 * 130.0 / 155}, Row{{568, 320}, 130, 235 * 130.0 / 155}}) {
    const ui::Size tile = Organize::FittedTileSize(row.bounds);
    EXPECT_DOUBLE_EQ(tile.width, row.width) << row.bounds.width;
    EXPECT_DOUBLE_EQ(tile.height, row.height) << row.bounds.width;
  }
  // The rows above compute the height with the same ratio as the code; this checks it against a
  // plain number, 235 × 130 / 155 ≈ 197.1.
  EXPECT_NEAR(Organize::FittedTileSize({320, 568}).height, 197.1, 0.05);
}

// Keeps one entry for each call, so comparing the whole list checks both the cancelled flag and
// that the delegate was told exactly once.
class Delegate : public ZFKSOrganizeViewControllerDelegate {
 public:
  std::vector<bool> completions;
  void organizeViewControllerComplete(ZFKSOrganizeViewController&, bool cancelled) override {
    completions.push_back(cancelled);
  }
};

// Sets up a saved scan of four distinct pages in a temporary folder. Tests call Open first, then
// act through touches on the recorded window, and compare the document with the order kept in
// pages_.
class OrganizeScreenTest : public ::testing::Test {
 protected:
  OrganizeScreenTest() {
    InstallScanImageBridge(bridge_);
    userOptInStatus.set(true);
    ZFKScanAnalytics::shared().setAnalytics(ZFKAnalytics::Create(client_));
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6, 2);
    // The call returns an error, so false means success; the same goes for openDocument further
    // down.
    EXPECT_FALSE(document_->createDocument());
    for (int i = 0; i < 4; ++i) {
      ScanError error;
      auto page = document_->createPageWithImage(scantest::PatternImage(200, 300, i), false, false, &error);
      EXPECT_FALSE(error);
      document_->addPage(page);
    }
    // A copy taken before the screen exists, hence unaffected by later moves. Tests use it as the
    // opening order and build their expected orders from it.
    pages_ = document_->pages();
  }
  // The order matters: the screen is dismissed and released before its document shuts down, and
  // the shutdown is waited for because its completion writes to a local variable. The bridge,
  // analytics and key window are global, so they are reset last to keep one test from reaching
  // into the next.
  ~OrganizeScreenTest() override {
    if (screen_) {
      root_->Dismiss(false);
      m_.loop.AdvanceBy(1);
    }
    screen_.reset();
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    EXPECT_TRUE(scantest::RunMainLoopUntil(m_.loop, [&] { return done; }, 0.05));
    InstallScanImageBridge(nullptr);
    ZFKScanAnalytics::shared().setAnalytics(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  // The window must exist and be key before the screen is presented in it. The half second on the
  // manual loop lets presentation and layout finish before a test asks for tile positions.
  void Open(ui::Size size = {375, 667}) {
    ui::Screen::Main().Configure(size, 1, ui::Orientation::kPortrait);
    back_end_ = std::make_unique<ui::RecordingBackEnd>(size);
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    screen_ = Organize::constructWithDocument(document_, delegate_);
    root_->Present(screen_, false);
    m_.loop.AdvanceBy(0.5);
  }
  // Touches are given in window coordinates, so the tile's rectangle is converted out of the grid,
  // which lies below the bar.
  ui::Point TileCentre(int item) {
    auto* grid = screen_->collectionView();
    return grid->ConvertRectTo(grid->RectForItem({0, item}), nullptr).Center();
  }
  // A press held past the lift, a drag, the lift's end.
  void DragTile(int from, int to) {
    // Both centres are read before the touch, because tiles may shift while one is being dragged.
    const ui::Point start = TileCentre(from), end = TileCentre(to);
    back_end_->TouchDown(1, start);
    // The hold is 0.15 s against the recogniser's 0.1 s, so the tile is lifted before the first
    // move.
    back_end_->Wait(Organize::kMinimumPressDuration + 0.05);
    // Ten equal steps along a straight line; step 10 falls exactly on the end point, where the
    // finger is then raised.
    for (int step = 1; step <= 10; ++step)
      back_end_->TouchMove(1, {start.x + (end.x - start.x) * step / 10, start.y + (end.y - start.y) * step / 10});
    back_end_->TouchUp(1, end);
    m_.loop.AdvanceBy(0.5);
  }
  // Reads the labels of visible cells, so the result covers the whole scan only when all of its
  // tiles are on screen.
  std::vector<std::string> Numbers() {
    std::vector<std::string> out;
    for (ui::ListCell* cell : screen_->collectionView()->VisibleCells()) out.push_back(cell->accessibility_label());
    return out;
  }
  // Looks the button up by identity among the bar's frames and taps its middle, so the tap takes
  // the same path as a user's. An item not in the bar causes no tap, and the checks that follow
  // would then fail.
  void Tap(const std::shared_ptr<ui::BarButtonItem>& item) {
    for (const auto& [bar_item, frame] : screen_->navBar()->ItemFrames())
      if (bar_item == item) back_end_->Tap(screen_->navBar()->ConvertRectTo(frame, nullptr).Center());
    m_.loop.AdvanceBy(0.2);
  }
  std::vector<std::string> Actions() const { return client_->names("trackAction"); }

  // Declared first and so destroyed last: the loop outlives the other members.
  ui::testing::ManualMainLoop m_;
  testing::TestFolders folders_;
  std::shared_ptr<scantest::ScriptedBridge> bridge_ = std::make_shared<scantest::ScriptedBridge>();
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
  folivo::testing::TemporaryDirectory folder_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::vector<ScanPagePtr> pages_;
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  // Null until Open runs, which is why the destructor tests it before dismissing.
  std::shared_ptr<Organize> screen_;
};

// Opening alone starts the transaction, before any tile is moved. The 320-wide screen also shows
// the fitted width of 130 reaching the real grid layout.
TEST_F(OrganizeScreenTest, EveryPageATileInATransaction) {
  Open({320, 568});
  EXPECT_TRUE(document_->inTransaction());
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 4);
  EXPECT_DOUBLE_EQ(screen_->collectionView()->RectForItem({0, 0}).width(), 130);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(screen_->navBar()->title(), ZFKScanStrings::STR_ORGANIZE_TITLE());
}

// What the window draws: each tile its page's image, its number in dark
// text under it (tiles are made before the grid gives them their size).
TEST_F(OrganizeScreenTest, EachTileDrawsItsPageAndItsNumber) {
  // At this width the tiles keep 155 × 235 and stand in two columns. Two rows with their gaps take
  // 530 of the height, which leaves all four in view below the bar.
  Open({480, 740});
  auto* grid = screen_->collectionView();
  // Thumbnails arrive after the cells do, so the snapshot has to wait until four visible tiles
  // each hold an image.
  const auto shown = [&] {
    const auto cells = grid->VisibleCells();
    return cells.size() == 4 && std::all_of(cells.begin(), cells.end(), [](ui::ListCell* cell) {
             auto* tile = dynamic_cast<ZFKScanOrganizeViewCell*>(cell->subviews().front().get());
             return tile && !tile->thumbnail->image().empty();
           });
  };
  ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, shown, 0.05));
  m_.loop.AdvanceBy(0.5);
  const platform::Image shot = back_end_->Snapshot();
  ASSERT_FALSE(shot.empty());
  const auto pixel = [&](double x, double y) {
    // Four bytes to a pixel, row after row. Fractions of a point are cut off, and points are used
    // directly as pixels.
    return &shot.rgba()[4 * (static_cast<std::size_t>(y) * shot.width() + static_cast<std::size_t>(x))];
  };
  for (int item = 0; item < 4; ++item) {
    const ui::Rect tile = grid->ConvertRectTo(grid->RectForItem({0, item}), nullptr);
    ASSERT_GT(tile.width(), 100) << item;
    // The pattern's middle, not the screen's light grey.
    const std::uint8_t* middle = pixel(tile.MidX(), tile.MinY() + (tile.height() - 24) / 2);
    // Mid red with almost no blue can't be the background, since a light grey is high in all
    // channels.
    EXPECT_NEAR(middle[0], 128, 30) << item;
    EXPECT_LT(middle[2], 40) << item;
    // Counts dark pixels in the bottom 24 points, where the number stands. More than ten is enough
    // to prove text was drawn without depending on exact glyph shapes.
    int dark = 0;
    for (double y = tile.MaxY() - 24; y < tile.MaxY(); ++y)
      for (double x = tile.MinX(); x < tile.MaxX(); ++x)
        if (pixel(x, y)[0] < 100) ++dark;
    EXPECT_GT(dark, 10) << "no number under tile " << item;
  }
}

// Covers both directions, since moving down and moving up compute the insertion place differently,
// then a move between neighbours. The scan is reopened from disk to show that Done saved the
// order.
TEST_F(OrganizeScreenTest, FirstToLastThenLastToFirstAndDoneSaves) {
  Open();
  DragTile(0, 3);
  EXPECT_EQ(document_->pages(), (std::vector<ScanPagePtr>{pages_[1], pages_[2], pages_[3], pages_[0]}));
  // The labels number the places and not the pages, so they still read 1 to 4 after a move.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
  DragTile(3, 0);
  EXPECT_EQ(document_->pages(), pages_);
  DragTile(1, 2);
  const std::vector<ScanPagePtr> moved = {pages_[0], pages_[2], pages_[1], pages_[3]};
  EXPECT_EQ(document_->pages(), moved);
  // Each tile now shows the page at its place.
  m_.loop.AdvanceBy(0.5);
  for (ui::ListCell* cell : screen_->collectionView()->VisibleCells()) {
    auto* tile = dynamic_cast<ZFKScanOrganizeViewCell*>(cell->subviews().front().get());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->pageAssetName(), moved[static_cast<std::size_t>(cell->index_path().item)]->asset());
  }
  // Forgets what was recorded so far, so the check below sees just what Done reports.
  client_->clear();
  Tap(screen_->doneButton());
  EXPECT_EQ(delegate_->completions, std::vector<bool>{false});
  EXPECT_FALSE(document_->inTransaction());
  // Three moves were made, yet the reorder is reported once.
  EXPECT_EQ(Actions(), std::vector<std::string>{"ZFKScan:Operation:Reorder"});
  // Saved: a reopened scan has the new order.
  auto reopened = ZFKScanDocument::initWithURL(document_->url(), 0.6, 2);
  ASSERT_FALSE(reopened->openDocument());
  ASSERT_EQ(reopened->pages().size(), 4u);
  // The reopened scan has page objects of its own, so pages are matched by asset and not by
  // pointer.
  for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(reopened->pages()[i]->asset(), moved[i]->asset());
}

TEST_F(OrganizeScreenTest, CancelRestoresTheOpeningOrder) {
  Open();
  // The first drag gives pages 1, 2, 0, 3 and the second 3, 1, 2, 0. The check before Cancel makes
  // sure there is something to restore.
  DragTile(0, 2);
  DragTile(3, 0);
  EXPECT_NE(document_->pages(), pages_);
  Tap(screen_->cancelButton());
  EXPECT_EQ(delegate_->completions, std::vector<bool>{true});
  EXPECT_EQ(document_->pages(), pages_);
  EXPECT_FALSE(document_->inTransaction());
}

// The tile is really lifted and dropped, so this tells a press apart from a move: the order and
// the moved flag stay as they were, and Done completes without reporting a reorder.
TEST_F(OrganizeScreenTest, ADropWhereItWasLiftedMovesNothingAndReportsNoReorder) {
  Open();
  DragTile(2, 2);
  EXPECT_EQ(document_->pages(), pages_);
  EXPECT_FALSE(screen_->pagesWereMoved());
  // The drop must take the dragging look off even though no page changed place.
  for (ui::ListCell* cell : screen_->collectionView()->VisibleCells()) {
    if (auto* tile = dynamic_cast<ZFKScanOrganizeViewCell*>(cell->subviews().front().get())) {
      EXPECT_FALSE(tile->isDragging()) << cell->index_path().item;
    }
  }
  client_->clear();
  Tap(screen_->doneButton());
  EXPECT_EQ(delegate_->completions, std::vector<bool>{false});
  EXPECT_TRUE(Actions().empty());
}

}  // namespace organize_test
}  // namespace pods
