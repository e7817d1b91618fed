// The review screen on the recording back end with a real scan document:
// the carousel cell's placement, the page snapping of the flow layout, the
// carousel following the document, the page label and its fades, the bar
// states and the decisions handed to the workflow.
#include "pods/scan/ui/scan_image_preview_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace review_test {

namespace ui = platform::ui;
using Screen = ZFKSImagePreviewViewControllerImpl;
using Cell = ZFKSImagePreviewCollectionCell;
constexpr double kPi = std::numbers::pi;

// ---- The cell

class CellPlacement : public ::testing::Test {
 protected:
  // The member initialisers run before this body, so the cell already exists here. No layout is
  // forced: a test that needs the image laid out calls LayoutIfNeeded itself.
  CellPlacement() { cell_->set_frame({0, 0, 300, 400}); }
  // The box the image is fitted into: uw = 280, uh = 340.
  static constexpr double kUw = 300 - Cell::IMAGE_MARGIN, kUh = 400 * Cell::USABLE_CELL_HEIGHT - Cell::IMAGE_MARGIN;
  ui::ImageView& image_view() { return *cell_->cellImageView(); }
  // Declared before the cell, so it is made first and destroyed last, and the cell lives wholly
  // within the loop's lifetime.
  ui::testing::ManualMainLoop m_;
  std::shared_ptr<Cell> cell_ = std::make_shared<Cell>();
};

TEST_F(CellPlacement, WithoutAnImageNothingMoves) {
  // 7 x 9 is a marker that no fitting into a 280 x 340 box would give, so placement that ran
  // without an image would show up as changed bounds.
  image_view().set_bounds({0, 0, 7, 9});
  cell_->setPeekPosition(1);
  cell_->setRotation(kPi / 2);
  EXPECT_EQ(image_view().bounds(), ui::Rect(0, 0, 7, 9));
  EXPECT_TRUE(image_view().transform().IsIdentity());
  EXPECT_EQ(image_view().alpha(), 1);
}

struct BoxCase {
  // In radians. Turns of equal size to the left and to the right expect the same side, so the sign
  // has no part in the box's shape.
  double rotation;
  // The square image fills the box's shorter side.
  double side;
};

class CellBoxes : public CellPlacement, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(CellBoxes, TheBoxBlendsWithTheTurn) {
  // A wide image: its width meets the box's width.
  cell_->setImage(ui::Image(scantest::PatternImage(200, 100)));
  // The 200 x 100 image is scaled by the tighter of the two ratios. Upright that is min(280 / 200,
  // 340 / 100) = 1.4, so 280 wide; on its side it is min(340 / 200, 280 / 100) = 1.7, so 340 wide.
  cell_->setRotation(GetParam().rotation);
  // The bounds are measured before the transform, so the width is that of the fitted image and the
  // turn itself does not enter into it. The tolerance of 1 leaves room for rounding to whole
  // points.
  EXPECT_NEAR(image_view().bounds().width(), GetParam().side, 1) << GetParam().rotation;
}

INSTANTIATE_TEST_SUITE_P(Turns, CellBoxes,
                         ::testing::Values(BoxCase{0, 280},                          // box 280 x 340
                                           BoxCase{kPi / 2, 340},                    // box 340 x 280, turned
                                           BoxCase{-kPi / 2, 340},                   // the same shape
                                           BoxCase{kPi / 4, (280 + 340) / 2.0},      // halfway
                                           BoxCase{-kPi / 4, (280 + 340) / 2.0},
                                           BoxCase{kPi, 280}));

TEST_F(CellPlacement, NeighboursShrinkFadeAndLeanToTheMiddle) {
  cell_->setImage(ui::Image(scantest::PatternImage(100, 100)));
  // The layout has to come before the side is read: the width at peek 0, not yet shrunk, is the
  // base for the expected values below. A square image is held by the box's width, hence 280.
  cell_->LayoutIfNeeded();
  const double side = image_view().bounds().width();
  EXPECT_EQ(side, kUw);
  const double top = Cell::IMAGE_MARGIN_TOP_IPHONE;
  struct Peek {
    double p, scale, alpha;
  };
  // Scale and alpha fall in a straight line with the distance from the middle, whatever the side:
  // 1 - 0.17 x |p| and 1 - 0.5 x |p|. At 0.5 that makes 0.915 and 0.75.
  for (const Peek& peek : {Peek{0, 1, 1}, Peek{-1, 0.83, 0.5}, Peek{1, 0.83, 0.5}, Peek{0.5, 1 - 0.085, 0.75}}) {
    cell_->setPeekPosition(peek.p);
    EXPECT_NEAR(image_view().transform().a, peek.scale, 1e-9) << peek.p;
    EXPECT_NEAR(image_view().alpha(), peek.alpha, 1e-9) << peek.p;
    const double shown = peek.scale * side;
    // The image moves by p times half the width it has left free in the 280 wide box. At -1 it
    // shows 0.83 x 280 = 232.4, so the centre is 150 - (280 - 232.4) / 2 = 126.2.
    EXPECT_NEAR(image_view().center().x, 150 + peek.p * (300 - 20 - shown) / 2, 1e-9) << peek.p;
    // The height of the centre does not depend on the peek: 400 x 0.9 / 2 + 10 = 190. The margin
    // is the phone's because tabletIdiom is left false.
    EXPECT_NEAR(image_view().center().y, 400 * 0.9 / 2 + top, 1e-9);
  }
  // At -1 the shrunk image's left edge is half a margin from the cell's.
  cell_->setPeekPosition(-1);
  // The frame, unlike the bounds, includes the shrinking transform: 126.2 - 232.4 / 2 = 10.
  EXPECT_NEAR(image_view().frame().MinX(), Cell::IMAGE_MARGIN / 2, 1e-6);
  cell_->setPeekPosition(1);
  EXPECT_NEAR(image_view().frame().MaxX(), 300 - Cell::IMAGE_MARGIN / 2, 1e-6);
}

TEST_F(CellPlacement, LoadingVeilsAndReuseClears) {
  cell_->setImage(ui::Image(scantest::PatternImage(10, 10)));
  EXPECT_EQ(image_view().border_color(), Cell::BORDER_COLOR());
  cell_->startLoadingAnimation();
  EXPECT_TRUE(cell_->spinner()->is_animating());
  EXPECT_EQ(cell_->inProgressOverlay()->alpha(), 0.5);
  // The border belongs to a shown image and goes while loading, though the image itself has not
  // been taken away.
  EXPECT_EQ(image_view().border_color(), ui::Color::Clear());
  cell_->endLoadingAnimation();
  EXPECT_FALSE(cell_->spinner()->is_animating());
  EXPECT_EQ(cell_->inProgressOverlay()->alpha(), 0);
  // A turn is set first so that the checks after PrepareForReuse have something to find cleared; a
  // turn left behind would show the next page askew.
  cell_->setRotation(kPi / 2);
  cell_->PrepareForReuse();
  EXPECT_TRUE(cell_->image().empty());
  EXPECT_EQ(cell_->rotation(), 0);
  EXPECT_TRUE(image_view().transform().IsIdentity());
  // Setting an empty image has to take the border away as well, or an empty cell would show a bare
  // frame.
  cell_->setImage({});
  EXPECT_EQ(image_view().border_color(), ui::Color::Clear());
}

// ---- Snapping

class PageRecorder : public ZFKSPreviewFlowLayoutDelegate {
 public:
  // A list and not just the last page, so that a page reported twice for one release is noticed.
  std::vector<std::size_t> pages;
  void previewFlowLayoutWillScrollToPage(std::size_t page) override { pages.push_back(page); }
};

class Pages : public ui::CellListView::DataSource {
 public:
  // Read when the list asks for its items, so it has to be set before ReloadData.
  int count = 5;
  int NumberOfItems(ui::CellListView&, int) override { return count; }
  // The identifier must be the one the layout registered its cell factory under, and the
  // registration must come before the first layout asks for a cell.
  std::shared_ptr<ui::ListCell> CellForItem(ui::CellListView& list, const ui::IndexPath& path) override {
    return list.DequeueReusableCell("c", path);
  }
};

// One release of a drag: where the carousel stands, how fast the finger leaves, and the page it
// has to stop on.
struct SnapCase {
  double q;           // pages
  double velocity;    // points a millisecond
  int count;          // pages of the carousel
  double item_width;
  std::size_t page;
};

class Snapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snapping, ADragStopsOnAWholePage) {
  const SnapCase& c = GetParam();
  ui::testing::ManualMainLoop m;
  auto layout = std::make_shared<ZFKSPreviewFlowLayout>(ui::Rect(0, 0, 400, 300));
  auto pages = std::make_shared<Pages>();
  pages->count = c.count;
  auto recorder = std::make_shared<PageRecorder>();
  layout->RegisterCell("c", [] { return std::make_shared<ui::ListCell>(); });
  layout->set_data_source(pages);
  layout->setPreviewDelegate(recorder);
  layout->setItemSize({c.item_width, 300});
  layout->ReloadData();
  layout->LayoutIfNeeded();
  // The origin of the bounds is the scroll position, so this places the carousel q pages along
  // without a drag. A q of -0.1 stands 32 points before the first page, as when pulled past the
  // edge.
  layout->set_bounds({c.q * c.item_width, 0, 400, 300});
  // The proposed x of 999 is no multiple of 320, so a layout that passed it through would fail;
  // the page comes from the current position and the speed. The layout takes points a second,
  // hence the factor of 1000.
  const ui::Point target = layout->targetContentOffsetForProposedContentOffset({999, 7}, {c.velocity * 1000, 0});
  EXPECT_EQ(target.x, static_cast<double>(c.page) * c.item_width);
  // Snapping concerns x only, and the proposed y is handed back as it came.
  EXPECT_EQ(target.y, 7);
  // The delegate hears of one release exactly once. This is an assertion that stops the test,
  // since the next line reads the first element.
  ASSERT_EQ(recorder->pages.size(), 1u);
  EXPECT_EQ(recorder->pages[0], c.page);
}

// Above 0.3 points a millisecond the release goes on in the direction of the flick: 2.3 becomes 3
// forwards and 2 backwards. At or below that speed the nearest page wins, with 2.5 going up to 3.
// The result is then kept within the pages: 3.6 flicked forwards would be 4, but the last of four
// pages is 3.
INSTANTIATE_TEST_SUITE_P(Releases, Snapping,
                         ::testing::Values(SnapCase{2.3, 0.5, 5, 320, 3}, SnapCase{2.3, -0.5, 5, 320, 2},
                                           SnapCase{2.3, 0.1, 5, 320, 2}, SnapCase{2.5, 0.1, 5, 320, 3},
                                           SnapCase{2.3, 0.3, 5, 320, 2},  // not above the flick speed
                                           SnapCase{-0.1, -0.5, 5, 320, 0},
                                           // Beyond the last page: the last page.
                                           SnapCase{3.6, 0.5, 4, 320, 3},
                                           // No width, no pages: page 0, never a division by zero.
                                           SnapCase{0, 0.5, 5, 0, 0}, SnapCase{1.2, 0.5, 0, 320, 0}));

// ---- The screen

class Delegate : public ZFKSImagePreviewViewControllerDelegate {
 public:
  // All callbacks write to one list, so a test compares their order as well as their arguments.
  std::vector<std::string> calls;
  // The tests below get 0 from the save button, 1 from taking a photo and 2 from the photo
  // library.
  void imagePreviewControllerAction(ZFKSImagePreviewViewController&, int action) override {
    calls.push_back("action " + std::to_string(action));
  }
  void imagePreviewControllerCropPageAtIndex(ZFKSImagePreviewViewController&, std::size_t i) override {
    calls.push_back("crop " + std::to_string(i));
  }
  void imagePreviewControllerCleanPageAtIndex(ZFKSImagePreviewViewController&, std::size_t i) override {
    calls.push_back("clean " + std::to_string(i));
  }
  void imagePreviewControllerOrganizePages(ZFKSImagePreviewViewController&) override { calls.push_back("organise"); }
  // Cancelling arrives through the same callback as a failure, and only the error's kind tells the
  // two apart.
  void imagePreviewControllerPreviewError(ZFKSImagePreviewViewController&, const platform::Error& e) override {
    calls.push_back(IsUserCancelled(e) ? "cancelled" : "error");
  }
};

// Builds a real document in a temporary folder but no screen. A test adds its pages first and then
// calls Open, or adds pages afterwards to see the screen follow the document.
class ReviewScreen : public ::testing::Test {
 protected:
  ReviewScreen() {
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6, 2);
    // The call returns an error that converts to false on success. The check is an EXPECT because
    // the ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_FALSE(document_->createDocument());
  }
  // The screen goes before the documents it shows, and each document finishes shutting down while
  // the loop and the temporary folder still exist, since members are destroyed after this body.
  ~ReviewScreen() override {
    if (nav_) {
      nav_->Dismiss(false);
      Settle();
    }
    // Either may be null: other_ is set by the one test that needs a second document, and
    // document_ is cleared by the test that deletes it.
    for (const auto& document : {document_, other_}) {
      if (!document) continue;
      // The completion writes to this local by reference, so the wait for it belongs in the same
      // pass of the loop.
      bool done = false;
      document->shutdownDocumentWithCompletion([&] { done = true; });
      Until([&] { return done; });
    }
    // The application object is shared between tests, and a key window left set would carry over
    // into the next one.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Making a page does not put it into the document; addPage does. The seed varies the picture
  // from page to page.
  ScanPagePtr AddPage(const std::shared_ptr<ZFKScanDocument>& document, std::uint8_t seed) {
    ScanError error;
    auto page = document->createPageWithImage(scantest::PatternImage(60, 80, seed), false, false, &error);
    EXPECT_FALSE(error);
    document->addPage(page);
    return page;
  }
  void AddPages(int count) {
    // Up to five pages get seeds 0 to 160, so a page added later with seed 200 differs from them.
    // From the eighth page the product no longer fits in eight bits and wraps, 280 becoming 24.
    for (int i = 0; i < count; ++i) AddPage(document_, static_cast<std::uint8_t>(i * 40));
  }
  // The order matters: the screen's size is set before the back end is built for it, and the
  // window has its root controller and is the key window before anything is presented.
  void Open(ui::Size size = {480, 740}) {
    ui::Screen::Main().Configure(size, 1, ui::Orientation::kPortrait);
    back_end_ = std::make_unique<ui::RecordingBackEnd>(size);
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    screen_ = Screen::constructWithDocument(document_, configuration_, delegate_);
    nav_ = std::make_shared<ui::NavigationController>(screen_);
    root_->Present(nav_, false);
    Settle();
    // Images arrive later than the cells that show them, so settling the layout is not enough; the
    // tests expect finished cells.
    Until([&] { return AllLoaded(); });
  }
  bool AllLoaded() {
    // Only cells on screen count. With no pages there are none, the answer is true at once, and
    // Open works for an empty document too. The cast relies on this carousel holding no other kind
    // of cell.
    for (ui::ListCell* cell : screen_->collectionView()->VisibleCells())
      if (static_cast<Cell*>(cell)->spinner()->is_animating()) return false;
    return true;
  }
  // Long enough in loop time for the label's fade out and the fade in after it to finish, which
  // the label checks depend on.
  void Settle() { m_.loop.AdvanceBy(1); }
  // The assertion returns from this helper only: after a timeout the test is marked as failed but
  // its remaining lines still run.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, done, 0.05)); }
  // The index counts from 1, as the user reads it, while the screen's page indices count from 0.
  std::string Text(long index, long total) {
    std::string text = ZFKScanStrings::STR_PAGE_POSITION();
    // Each placeholder is 12 characters long, dollar signs included. A text without one makes find
    // return npos and replace throw, so a translation that lost it fails loudly.
    text.replace(text.find("$PAGE_INDEX$"), 12, std::to_string(index));
    text.replace(text.find("$PAGE_COUNT$"), 12, std::to_string(total));
    return text;
  }
  // The alert or sheet presented last, or null when nothing is presented or the last one is of
  // another kind.
  ui::AlertController* Presented() {
    return back_end_->presented().empty() ? nullptr : dynamic_cast<ui::AlertController*>(back_end_->presented().back());
  }
  // The expected lists in the tests follow this order: add, reorder, crop, rotate, clean, trash,
  // save, cancel. A list with true only at both ends therefore means add and cancel.
  std::vector<bool> Enabled() {
    std::vector<bool> out;
    for (const auto& b : {screen_->addMoreButton(), screen_->reorderButton(), screen_->cropButton(),
                          screen_->rotateButton(), screen_->cleanBarButton(), screen_->trashButton(),
                          screen_->saveButton(), screen_->cancelButton()})
      out.push_back(b->enabled());
    return out;
  }

  testing::TestFolders folders_;
  // Members are destroyed from the bottom up, so the screen, the back end and the documents are
  // gone before this loop is.
  ui::testing::ManualMainLoop m_;
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory folder_;
  ZFKScanConfiguration configuration_ = ZFKScanConfiguration::defaultConfiguration();
  std::shared_ptr<ZFKScanDocument> document_, other_;
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<Screen> screen_;
};

TEST_F(ReviewScreen, OnePageIsCentredAloneAndLabelled) {
  AddPages(1);
  Open();
  auto* carousel = screen_->collectionView();
  const double width = carousel->bounds().width();
  EXPECT_EQ(screen_->cellPageWidth(), width - 2 * Screen::PEEK_MARGIN_SIZE);
  ASSERT_EQ(carousel->VisibleCells().size(), 1u);
  Cell* cell = screen_->cellForPage(0);
  ASSERT_NE(cell, nullptr);
  // A cell's frame is in the coordinates of the scrolled content; taking off the offset gives its
  // place within the visible carousel.
  EXPECT_EQ(cell->frame().MidX() - carousel->content_offset().x, width / 2);
  EXPECT_EQ(cell->peekPosition(), 0);
  EXPECT_FALSE(cell->image().empty());
  EXPECT_EQ(screen_->pageLabel()->text(), Text(1, 1));
  EXPECT_FALSE(screen_->pageLabelContainer()->hidden());
  EXPECT_EQ(Enabled(), std::vector<bool>(8, true));
  EXPECT_TRUE(screen_->noFileLabel()->hidden());
  EXPECT_TRUE(screen_->rotationQueueEnabled());
}

TEST_F(ReviewScreen, NoPagesPromptsToAddAndLeavesOnlyAddAndCancel) {
  Open();
  EXPECT_TRUE(screen_->collectionView()->VisibleCells().empty());
  EXPECT_EQ(screen_->pageLabel()->text(), " ");
  EXPECT_TRUE(screen_->pageLabelContainer()->hidden());
  EXPECT_FALSE(screen_->noFileLabel()->hidden());
  EXPECT_FALSE(screen_->addPhotoLabel()->hidden());
  // The last subview lies in front, so the prompt is not covered and receives the tap made below.
  EXPECT_EQ(screen_->view()->subviews().back().get(), screen_->addPhotoLabel());
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, false, false, true}));
  // The prompt opens the add sheet, whose choices go to the workflow.
  const ui::Rect prompt = screen_->addPhotoLabel()->ConvertRectTo(screen_->addPhotoLabel()->bounds(), nullptr);
  // Converting to a null view gives window coordinates, which are what the back end's touches
  // take.
  back_end_->Tap(prompt.Center());
  Settle();
  auto* sheet = Presented();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->TriggerAction(ZFKScanStrings::STR_ADD_OPTION_PHOTO_LIBRARY()));
  Settle();
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"action 2"});
}

TEST_F(ReviewScreen, PositionTextFillsTheTableText) {
  EXPECT_EQ(Screen::positionText(2, 5), Text(3, 5));
  // With no pages the text is a single space rather than an empty string.
  EXPECT_EQ(Screen::positionText(0, 0), " ");
}

TEST_F(ReviewScreen, AFlickMovesOnAPageAndTheLabelFollows) {
  AddPages(5);
  Open();
  auto* carousel = screen_->collectionView();
  const double page = screen_->cellPageWidth();
  carousel->SetContentOffset({2.3 * page, 0});
  ui::Point target = carousel->content_offset();
  // 500 points a second is 0.5 a millisecond, above the flick speed, so 2.3 pages goes forwards to
  // 3. Called directly like this the carousel does not move by itself, and the test applies the
  // target afterwards.
  screen_->WillEndDragging(*carousel, {500, 0}, &target);
  EXPECT_EQ(target.x, 3 * page);
  // The page index changes on release, before the carousel has got there.
  EXPECT_EQ(screen_->pageIndex(), 3u);
  carousel->SetContentOffset(target);
  // The old text fades out, then the new one in.
  Settle();
  EXPECT_EQ(screen_->pageLabel()->text(), Text(4, 5));
  EXPECT_EQ(screen_->pageLabel()->alpha(), 1);
  EXPECT_EQ(screen_->pageLabelContainer()->alpha(), Screen::PAGE_INDEX_ALPHA);
  // Peeks: the page in the middle is 0, its neighbours lean in.
  EXPECT_NEAR(screen_->cellForPage(3)->peekPosition(), 0, 1e-9);
  ASSERT_NE(screen_->cellForPage(2), nullptr);
  // The peek is the scroll position in pages less the cell's index: 3 - 2 = 1 for the left
  // neighbour and 3 - 4 = -1 for the right one.
  EXPECT_NEAR(screen_->cellForPage(2)->peekPosition(), 1, 1e-9);
  EXPECT_NEAR(screen_->cellForPage(4)->peekPosition(), -1, 1e-9);
  // Halfway between two pages both are half peeked.
  carousel->SetContentOffset({2.5 * page, 0});
  EXPECT_NEAR(screen_->cellForPage(3)->peekPosition(), -0.5, 1e-9);
  EXPECT_NEAR(screen_->cellForPage(2)->peekPosition(), 0.5, 1e-9);
}

TEST_F(ReviewScreen, ADragOnScreenSnapsToTheNextPage) {
  AddPages(3);
  Open();
  auto* carousel = screen_->collectionView();
  const ui::Point middle = carousel->ConvertPointTo({carousel->bounds().MidX(), 300}, nullptr);
  // Moving the finger to the left moves the carousel on. 200 points in 0.1 seconds is 2 points a
  // millisecond, well above the flick speed.
  back_end_->Drag(middle, {middle.x - 200, middle.y}, 0.1);
  Settle();
  Settle();
  EXPECT_EQ(screen_->pageIndex(), 1u);
  EXPECT_EQ(carousel->content_offset().x, screen_->cellPageWidth());
  EXPECT_EQ(screen_->pageLabel()->text(), Text(2, 3));
}

TEST_F(ReviewScreen, TapsHideAndRestoreTheLabelAndReachingAPageShowsIt) {
  AddPages(3);
  Open();
  auto* container = screen_->pageLabelContainer();
  screen_->handleCollectionViewTap();
  EXPECT_FALSE(screen_->pageLabelOn());
  // The wish to see the label (pageLabelOn) and its present alpha are separate: zooming hides the
  // label for a time, and restoring brings it back only if the wish still stands.
  EXPECT_EQ(container->alpha(), 0);
  // Hiding a hidden label does nothing; restoring needs the wish.
  screen_->hidePositionText();
  screen_->restorePositionText();
  EXPECT_EQ(container->alpha(), 0);
  screen_->handleCollectionViewTap();
  EXPECT_EQ(container->alpha(), Screen::PAGE_INDEX_ALPHA);
  screen_->handleCollectionViewTap();
  // Reaching a page overrides an earlier tap and turns the wish on again.
  screen_->previewFlowLayoutWillScrollToPage(1);
  EXPECT_TRUE(screen_->pageLabelOn());
  Settle();
  EXPECT_EQ(container->alpha(), Screen::PAGE_INDEX_ALPHA);
  EXPECT_EQ(screen_->pageLabel()->text(), Text(2, 3));
}

TEST_F(ReviewScreen, TheSameTextTwiceCausesNoFade) {
  AddPages(2);
  Open();
  screen_->updatePositionText(0, 2);
  EXPECT_FALSE(screen_->pageLabel()->IsAnimating());
  screen_->updatePositionText(1, 2);
  EXPECT_TRUE(screen_->pageLabel()->IsAnimating());
  // While the fade runs the label still holds the old text; the new one is put in once the old has
  // faded out.
  EXPECT_EQ(screen_->pageLabel()->text(), Text(1, 2));
  Settle();
  EXPECT_EQ(screen_->pageLabel()->text(), Text(2, 2));
}

TEST_F(ReviewScreen, PendingTurnsLeaveRotateAndCancel) {
  AddPages(2);
  Open();
  // Rotate stays enabled so that further turns can be queued, while actions that would work on a
  // page still being turned are held back until the count is 0.
  screen_->setRotationsInQueue(1);
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, true, false, false, false, true}));
  screen_->setRotationsInQueue(0);
  EXPECT_EQ(Enabled(), std::vector<bool>(8, true));
}

TEST_F(ReviewScreen, ToolBarSpacersOnPhonesAndTablets) {
  AddPages(1);
  Open({375, 667});
  EXPECT_EQ(screen_->leftSpace()->width, 8);
  EXPECT_EQ(screen_->rightSpace()->width, 8);
  // Open replaces the back end and the window, so the first screen is taken down before it is
  // called again.
  nav_->Dismiss(false);
  Settle();
  nav_.reset();
  Open({768, 1024});
  // (768 - 0 of its own) / (8 items + 1) x 0.6.
  EXPECT_NEAR(screen_->leftSpace()->width, 768.0 / 9 * 0.6, 1e-9);
  EXPECT_EQ(screen_->rightSpace()->width, screen_->leftSpace()->width);
  EXPECT_EQ(screen_->cleanBarButton()->accessibility_label(), ZFKScanStrings::STR_CLEAN_ACCESSIBILITY());
  EXPECT_EQ(screen_->cancelButton()->accessibility_label(), ZFKScanStrings::STR_CANCEL_SCAN_ACCESSIBILITY());
  // The bars' buttons say so too.
  ASSERT_NE(screen_->cleanBarButton()->view(), nullptr);
  EXPECT_EQ(screen_->cleanBarButton()->view()->accessibility_label(), ZFKScanStrings::STR_CLEAN_ACCESSIBILITY());
  ASSERT_NE(screen_->cancelButton()->view(), nullptr);
  EXPECT_EQ(screen_->cancelButton()->view()->accessibility_label(), ZFKScanStrings::STR_CANCEL_SCAN_ACCESSIBILITY());
}

TEST_F(ReviewScreen, TheCarouselFollowsItsDocumentAndNoOther) {
  AddPages(1);
  Open();
  // The document announces the new page itself; the screen is not told directly. The current page
  // stays the first, and only the total in the text changes.
  AddPage(document_, 200);
  Settle();
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 2);
  EXPECT_EQ(screen_->pageLabel()->text(), Text(1, 2));
  // Another scan's pages are not this screen's.
  other_ = ZFKScanDocument::initWithURL((folder_.path() / "other").string(), 0.6, 2);
  ASSERT_FALSE(other_->createDocument());
  AddPage(other_, 10);
  // Even a deletion must be ignored when its sender is another document, or the carousel would
  // lose its own pages.
  platform::dispatch::NotificationCenter::Default().Post(ZFKScanDocument::NOTIFICATION_DOCUMENT_DELETED, other_.get());
  Settle();
  EXPECT_EQ(screen_->document(), document_);
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 2);
  // A notice whose indices are no list inserts nothing, but updates the text.
  platform::dispatch::NotificationCenter::Default().Post(ZFKScanDocument::NOTIFICATION_PAGES_ADDED, document_.get(),
                                                         {{ZFKScanDocument::USERINFO_PAGE_INDEXES, 3}});
  Settle();
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 2);
  // Deleting the document empties the carousel.
  bool deleted = false;
  document_->deleteDocumentWithCompletion([&](const ScanError&) { deleted = true; });
  Until([&] { return deleted; });
  Settle();
  EXPECT_EQ(screen_->document(), nullptr);
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 0);
  // Already deleted, so the destructor must not shut it down again; it skips a null document.
  document_ = nullptr;
}

// The library's page is shown at once (the carousel reloaded at it) and
// its notice comes after: nothing is inserted twice, no count is reported
// wrong.
TEST_F(ReviewScreen, APageShownBeforeItsNoticeIsNotInsertedAgain) {
  AddPages(2);
  Open();
  std::vector<std::string> reported;
  // The reporter is shared by the whole process and this one writes to a local list, so the
  // earlier one is put back before the list goes out of scope.
  const auto previous = platform::dispatch::SetTaskErrorReporter(
      [&](std::string_view name, std::exception_ptr) { reported.emplace_back(name); });
  AddPage(document_, 200);
  // There is no Settle after the page is added, so its notice is still waiting when the carousel
  // reloads with three pages. Inserting again on the notice would make the counts disagree.
  screen_->showPageIndex(2);
  Settle();
  platform::dispatch::SetTaskErrorReporter(previous);
  EXPECT_EQ(reported, std::vector<std::string>{});
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), 3);
  EXPECT_EQ(screen_->pageLabel()->text(), Text(3, 3));
}

TEST_F(ReviewScreen, ALateImageForAReusedCellIsDropped) {
  AddPages(2);
  Open();
  Cell* cell = screen_->cellForPage(0);
  ASSERT_NE(cell, nullptr);
  // The cell is made again for page 0, then given to another page before
  // page 0's image arrives.
  screen_->reloadPage(0);
  screen_->collectionView()->LayoutIfNeeded();
  cell = screen_->cellForPage(0);
  ASSERT_NE(cell, nullptr);
  cell->setImage({});
  // This stands in for reuse: a delivery is matched by asset name, and page 0's image no longer
  // matches. The spinner still has to stop, but the image stays empty.
  cell->pageAssetName = "another-page.jpeg";
  Until([&] { return !cell->spinner()->is_animating(); });
  EXPECT_TRUE(cell->image().empty());
}

TEST_F(ReviewScreen, ShowPageIndexTakesOnlyValidPagesAndTurningKeepsThePage) {
  AddPages(3);
  Open();
  // Three pages have indices 0 to 2, so 3 is one past the end and the call changes nothing.
  screen_->showPageIndex(3);
  EXPECT_EQ(screen_->pageIndex(), 0u);
  screen_->showPageIndex(2);
  Settle();
  EXPECT_EQ(screen_->pageIndex(), 2u);
  auto* carousel = screen_->collectionView();
  EXPECT_EQ(carousel->content_offset().x, 2 * screen_->cellPageWidth());
  EXPECT_EQ(screen_->pageLabel()->text(), Text(3, 3));
  // The device turns: the same page at the new page width.
  back_end_->window()->set_frame({0, 0, 740, 480});
  Settle();
  EXPECT_EQ(screen_->cellPageWidth(), carousel->bounds().width() - 80);
  // The page is kept, not the offset in points: with a new page width the old offset would lie
  // between pages.
  EXPECT_EQ(carousel->content_offset().x, 2 * screen_->cellPageWidth());
  screen_->shutdown();
  // A reload asked for after shutdown must be harmless, since late requests can still come in.
  screen_->reloadPage(1);
  EXPECT_TRUE(screen_->shuttingDown());
}

TEST_F(ReviewScreen, BarButtonsHandDecisionsToTheWorkflow) {
  AddPages(2);
  Open();
  // Moving off page 0 shows that the reported index is the current page and not a default.
  screen_->showPageIndex(1);
  Settle();
  for (const auto& button : {screen_->saveButton(), screen_->cropButton(), screen_->cleanBarButton(),
                             screen_->reorderButton(), screen_->cancelButton()})
    button->Trigger();
  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"action 0", "crop 1", "clean 1", "organise", "cancelled"}));
  configuration_.actionButton = 1;
  auto attaching = Screen::constructWithDocument(document_, configuration_, delegate_);
  // Asking for the view loads it, and the save button's title is read after that.
  attaching->view();
  EXPECT_EQ(attaching->saveButton()->title(), ZFKScanStrings::STR_ACTION_BUTTON_ATTACH());
}

// ---- Zoom overlay

unsigned long long Turns(const ScanPagePtr& page) {
  // A page that has not been turned may have no operations or no rotation among them; both count
  // as 0.
  auto ops = page->operations();
  auto rotation = ops ? ops->rotation() : nullptr;
  return rotation ? rotation->quarterTurnsCW.get() : 0;
}

TEST_F(ReviewScreen, ADoubleTapZoomsToTwiceOverTheCell) {
  AddPages(2);
  Open();
  Cell* cell = screen_->cellForPage(0);
  ASSERT_NE(cell, nullptr);
  // Taken before the double tap, because the cell is hidden once the overlay stands in for it.
  const ui::Rect page_in_window = cell->ConvertRectTo(cell->imageViewFrame(), nullptr);
  auto* overlay = screen_->imageOverlayScrollView();
  back_end_->Tap(page_in_window.Center(), 2);
  EXPECT_FALSE(overlay->hidden());
  EXPECT_EQ(screen_->zoomingCell(), cell);
  EXPECT_TRUE(cell->hidden());
  EXPECT_EQ(screen_->pageLabelContainer()->alpha(), 0);
  back_end_->Wait(Screen::DOUBLE_TAP_ZOOM_DURATION + 0.1);
  EXPECT_DOUBLE_EQ(overlay->zoom_scale(), Screen::DOUBLE_TAP_ZOOM_SCALE);
  EXPECT_DOUBLE_EQ(overlay->background_color().alpha, 1);
  // A double tap on the overlay zooms back into the cell and closes.
  screen_->handleDoubleTapToEndZoom();
  back_end_->Wait(Screen::DOUBLE_TAP_ZOOM_DURATION + 0.1);
  EXPECT_TRUE(overlay->hidden());
  EXPECT_EQ(screen_->zoomingCell(), nullptr);
  EXPECT_FALSE(cell->hidden());
  EXPECT_EQ(screen_->pageLabelContainer()->alpha(), Screen::PAGE_INDEX_ALPHA);
}

TEST_F(ReviewScreen, AtScaleOneTheOverlayLiesOverTheCellsImage) {
  AddPages(1);
  Open();
  Cell* cell = screen_->cellForPage(0);
  screen_->startZoomWithIndexPath({0, 0});
  auto* overlay = screen_->imageOverlayScrollView();
  const ui::Rect in_window = cell->ConvertRectTo(cell->imageViewFrame(), nullptr);
  const ui::Rect shown = screen_->scrollImageView()->ConvertRectTo(screen_->scrollImageView()->bounds(), nullptr);
  EXPECT_NEAR(shown.x(), in_window.x(), 1e-6);
  EXPECT_NEAR(shown.y(), in_window.y(), 1e-6);
  EXPECT_NEAR(shown.width(), in_window.width(), 1e-6);
  EXPECT_DOUBLE_EQ(screen_->calculateSizeChange(), 1);
  // Zoomed, a centred page shares its free space evenly.
  overlay->SetZoomScale(1.2);
  const ui::EdgeInsets inset = overlay->content_inset();
  if (inset.left > 0) {
    EXPECT_NEAR(inset.left, inset.right, 1);
  }
  // The backdrop darkens with the zoom: 1.2 is 0.2 above the smallest scale and gives 0.4, and at
  // the double tap scale it is fully opaque.
  EXPECT_NEAR(overlay->background_color().alpha, 0.4, 1e-9);
  // Released within half a step of the smallest scale: back and closed.
  screen_->DidEndZooming(*overlay, screen_->scrollImageView(), 1.2);
  back_end_->Wait(Screen::DOUBLE_TAP_ZOOM_DURATION + 0.1);
  EXPECT_TRUE(overlay->hidden());
}

TEST_F(ReviewScreen, APendingQuarterTurnShowsTurnedInTheOverlay) {
  AddPages(1);
  Open();
  Cell* cell = screen_->cellForPage(0);
  const ui::Size upright = cell->image().size();
  // With a square image swapped sides could not be told from unswapped ones.
  ASSERT_NE(upright.width, upright.height);
  cell->setRotation(kPi / 2);
  screen_->startZoomWithIndexPath({0, 0});
  const ui::Size shown = screen_->scrollImageView()->image().size();
  EXPECT_EQ(shown.width, upright.height);
  EXPECT_EQ(shown.height, upright.width);
  // No turn gives back the same pixels and not a copy of them.
  EXPECT_TRUE(Screen::rotateImage(cell->image(), 0).shared_pixels() == cell->image().shared_pixels());
}

TEST_F(ReviewScreen, APinchOpensTheOverlayAndOneEndingSmallClosesIt) {
  AddPages(1);
  Open();
  Cell* cell = screen_->cellForPage(0);
  const ui::Point centre = cell->ConvertRectTo(cell->imageViewFrame(), nullptr).Center();
  back_end_->Pinch(centre, 100, 200, 0.2);
  EXPECT_FALSE(screen_->imageOverlayScrollView()->hidden());
  EXPECT_GT(screen_->imageOverlayScrollView()->zoom_scale(), 1.5);
  screen_->removeZoomView();
  back_end_->Pinch(centre, 100, 130, 0.2);
  ASSERT_FALSE(screen_->imageOverlayScrollView()->hidden());
  back_end_->Pinch(centre, 200, 100, 0.2);
  Settle();
  // The second pinch began over the overlay: it zooms the overlay itself,
  // which closes when released near the smallest scale.
  EXPECT_TRUE(screen_->imageOverlayScrollView()->hidden());
  EXPECT_EQ(screen_->pageLabelContainer()->alpha(), Screen::PAGE_INDEX_ALPHA);
}

// ---- Page operations

TEST_F(ReviewScreen, ThreeQuickTurnsRunOneAfterAnother) {
  AddPages(2);
  Open();
  Cell* cell = screen_->cellForPage(0);
  const ScanPagePtr page = document_->pages()[0];
  const ui::Size upright = cell->image().size();
  // No time passes between the three presses, so all of them are queued before the first turn has
  // run.
  for (int i = 0; i < 3; ++i) screen_->rotateButton()->Trigger();
  EXPECT_EQ(screen_->rotationsInQueue(), 3);
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, true, false, false, false, true}));
  // Deleting is refused meanwhile.
  screen_->doDeleteCurrentPhoto();
  back_end_->Wait(0.001);
  EXPECT_EQ(Presented(), nullptr);
  // One turn at a time, each a quarter further once the one before has
  // finished its animation.
  back_end_->Wait(0.005);
  // The cell already reports the full quarter although the animation has hardly begun: rotation()
  // is the target, not the angle shown at the moment.
  EXPECT_NEAR(cell->rotation(), kPi / 2, 1e-9);
  for (int step = 1; step < 3; ++step) {
    back_end_->Wait(ZFKSImagePreviewCollectionCell::rotationAnimationDuration);
    EXPECT_EQ(screen_->rotationsInQueue(), 3 - step);
    EXPECT_NEAR(cell->rotation(), (step + 1) * kPi / 2, 1e-9) << step;
  }
  // The extra rotation drops to 0 when the newly rendered image is set, as the image then contains
  // the turns itself.
  Until([&] { return cell->rotation() == 0; });
  EXPECT_EQ(Turns(page), 3u);
  EXPECT_EQ(screen_->rotationsInQueue(), 0);
  // The image rendered with three turns: the sides swapped.
  EXPECT_EQ(cell->image().size().width, upright.height);
  EXPECT_EQ(Enabled(), std::vector<bool>(8, true));
}

// turns counts clockwise quarters for the page, 0 to 3, while snap is the signed angle the cell
// comes to rest at.
struct SnapBand {
  double degrees;
  int turns;
  double snap;
};

TEST_F(ReviewScreen, TwoFingerTurnsSnapToTheirBands) {
  for (const SnapBand& band : {SnapBand{100, 1, kPi / 2}, SnapBand{-100, 3, -kPi / 2}, SnapBand{170, 2, kPi},
                               SnapBand{-170, 2, -kPi}, SnapBand{40, 0, 0}, SnapBand{-40, 0, 0}, SnapBand{45, 1, kPi / 2},
                               SnapBand{135, 2, kPi}}) {
    // -100 degrees rests at -90, which is three quarters clockwise. 170 and -170 both give two
    // quarters but keep their sign, so the image finishes the way it was going. The limits 45 and
    // 135 belong to the larger turn.
    const auto [turns, snap] = Screen::SnapRotation(band.degrees * kPi / 180);
    EXPECT_EQ(turns, band.turns) << band.degrees;
    EXPECT_DOUBLE_EQ(snap, band.snap) << band.degrees;
  }
}

TEST_F(ReviewScreen, ATwoFingerTurnTurnsThePageUnderTheFingers) {
  AddPages(3);
  Open();
  // The fingers meet over the neighbour peeking in at the right.
  auto* carousel = screen_->collectionView();
  const ui::Point centre = carousel->ConvertPointTo({carousel->content_offset().x + carousel->bounds().width() - 20, 300}, nullptr);
  // The centre lies 20 points inside the carousel's right edge, so a radius of 15 keeps both
  // fingers on the neighbour's strip, which is 40 wide.
  const double r = 15;
  const auto at = [&](double angle, int finger) {
    const double a = angle + (finger == 1 ? kPi : 0);
    return ui::Point{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
  };
  back_end_->TouchDown(1, at(0, 1));
  back_end_->TouchDown(2, at(0, 2));
  const double end = 100 * kPi / 180;
  // Ten steps of 10 degrees each, as a hand would move; the total of 100 degrees lies in the band
  // of one quarter turn.
  for (int i = 1; i <= 10; ++i) {
    back_end_->Wait(0.02);
    back_end_->TouchMove(1, at(end * i / 10, 1));
    back_end_->TouchMove(2, at(end * i / 10, 2));
  }
  back_end_->TouchUp(1, at(end, 1));
  back_end_->TouchUp(2, at(end, 2));
  Until([&] { return screen_->rotationsInQueue() == 0; });
  EXPECT_EQ(Turns(document_->pages()[0]), 0u);
  EXPECT_EQ(Turns(document_->pages()[1]), 1u);
}

TEST_F(ReviewScreen, TurnsOffScreenReleaseTheirCountAndPagesWithoutCellsStillTurn) {
  AddPages(5);
  Open();
  // A page far from the current one has no cell, and still turns.
  ASSERT_EQ(screen_->cellForPage(4), nullptr);
  screen_->rotateQuarterTurns(1, kPi / 2, false, 4);
  Settle();
  EXPECT_EQ(Turns(document_->pages()[4]), 1u);
  EXPECT_EQ(screen_->rotationsInQueue(), 0);
  // Off screen the request is dropped, and the bar is given back.
  screen_->ViewWillDisappear(false);
  screen_->doRotate();
  Settle();
  // The dropped turn must also give back its place in the count, or the bar would stay reduced to
  // rotate and cancel.
  EXPECT_EQ(screen_->rotationsInQueue(), 0);
  EXPECT_EQ(Turns(document_->pages()[0]), 0u);
  EXPECT_EQ(Enabled(), std::vector<bool>(8, true));
}

struct DeleteCase {
  int pages;
  std::size_t current;
  std::size_t neighbour_before;  // its index before the deletion
  bool settles_slowly;
};

class ReviewDeletion : public ReviewScreen, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ReviewDeletion, TheNeighbourTakesThePlace) {
  const DeleteCase& c = GetParam();
  AddPages(c.pages);
  Open();
  screen_->showPageIndex(c.current);
  Settle();
  Until([&] { return AllLoaded(); });
  // The asset name identifies the page, since indices after the deleted one move down by one.
  const std::string neighbour_asset = document_->pages()[c.neighbour_before]->asset();
  Cell* neighbour = screen_->cellForPage(c.neighbour_before);
  ASSERT_NE(neighbour, nullptr);
  screen_->trashButton()->Trigger();
  Settle();
  auto* alert = Presented();
  ASSERT_NE(alert, nullptr);
  // Return keeps the page: the choice the focus starts on is Cancel,
  // never Delete.
  const std::optional<std::size_t> safe = alert->DefaultAction();
  ASSERT_TRUE(safe);
  EXPECT_EQ(alert->actions()[*safe].title, ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  ASSERT_TRUE(alert->TriggerAction(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE()));
  Settle();
  EXPECT_EQ(static_cast<int>(document_->pages().size()), c.pages);
  // The neighbour's image settles in the middle, slowly when two are left.
  screen_->performDeletion();
  EXPECT_EQ(neighbour->cellImageView()->IsAnimating(), c.settles_slowly);
  EXPECT_EQ(neighbour->peekPosition(), 0);
  const long left = c.pages - 1;
  ASSERT_EQ(static_cast<long>(document_->pages().size()), left);
  Settle();
  // The next page moves into the same index, except when the last page goes: deleting index 2 of
  // three leaves two, and min(2, 1) = 1.
  const std::size_t now = std::min(c.current, static_cast<std::size_t>(left - 1));
  EXPECT_EQ(screen_->pageIndex(), now);
  EXPECT_EQ(document_->pages()[now]->asset(), neighbour_asset);
  ASSERT_NE(screen_->cellForPage(now), nullptr);
  EXPECT_EQ(screen_->cellForPage(now)->peekPosition(), 0);
  EXPECT_EQ(screen_->pageLabel()->text(), Text(static_cast<long>(now) + 1, left));
  EXPECT_TRUE(screen_->trashButton()->enabled());
  EXPECT_EQ(screen_->collectionView()->NumberOfItems(0), left);
}

INSTANTIATE_TEST_SUITE_P(Pages, ReviewDeletion,
                         ::testing::Values(DeleteCase{3, 2, 1, true},  // the last of three: the one before
                                           DeleteCase{3, 0, 1, true}, DeleteCase{4, 1, 2, false}));

TEST_F(ReviewScreen, DeletingTheOnlyPageBringsThePromptBack) {
  AddPages(1);
  Open();
  screen_->performDeletion();
  Settle();
  EXPECT_TRUE(document_->pages().empty());
  EXPECT_FALSE(screen_->noFileLabel()->hidden());
  EXPECT_FALSE(screen_->addPhotoLabel()->hidden());
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, false, false, true}));
  // Nothing to delete: nothing happens.
  screen_->performDeletion();
  // The add sheet now offers to take a photo.
  screen_->doAdd();
  Settle();
  auto* sheet = Presented();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->actions()[0].title, ZFKScanStrings::STR_ADD_OPTION_TAKE_PHOTO());
  ASSERT_TRUE(sheet->TriggerAction(ZFKScanStrings::STR_ADD_OPTION_TAKE_PHOTO()));
  Settle();
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"action 1"});
}

}  // namespace review_test
}  // namespace pods
