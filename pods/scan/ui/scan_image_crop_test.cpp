// The crop overlay and the crop screen on the recording back end: hit
// squares, the 33-point distance, convexity, the constraint rectangle,
// edge drags, the loupe's sides; the screen's corners from and to the
// page's crop points, drags on screen, the small-area refusal.
#include "pods/scan/ui/scan_image_crop_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace crop_test {

namespace ui = platform::ui;
using Manipulator = ZFKSCropManipulator;
using Quad = Manipulator::Quad;
using ui::GestureState;

// ---- The overlay

class CropOverlay : public ::testing::Test {
 protected:
  // The reference view goes in before the overlay, the same order as on the crop screen, where the
  // page's view comes first because the loupe measures from it.
  CropOverlay() {
    host_->AddSubview(reference_);
    host_->AddSubview(m_);
    // The constraint rectangle is origin plus size, so it runs from 50 to 350 both ways and its
    // corners are exactly the four points set next. A corner can therefore move inwards freely,
    // while a move outwards meets the constraints at once.
    m_->setConstraints({50, 50, 300, 300});
    m_->setPoints(Quad{{50, 50}, {350, 50}, {350, 350}, {50, 350}});
  }
  // A drag from `from` by each of the moves, ended (or cancelled).
  Quad Drag(ui::Point from, const std::vector<ui::Point>& moves, bool cancel = false) {
    // The last move is not sent as a change: it comes with the end or the cancel, so a drag with
    // one move goes straight from began to ended. The list must hold at least one move, since
    // back() on an empty vector is undefined.
    m_->handlePan(GestureState::kBegan, from);
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) m_->handlePan(GestureState::kChanged, moves[i]);
    m_->handlePan(cancel ? GestureState::kCancelled : GestureState::kEnded, moves.back());
    return *m_->points();
  }
  // Declared first, so it is constructed before the views and destroyed after them.
  ui::testing::ManualMainLoop loop_;
  std::shared_ptr<ui::View> host_ = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 400));
  std::shared_ptr<ui::View> reference_ = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 400));
  std::shared_ptr<Manipulator> m_ = Manipulator::Create({0, 0, 400, 400});
};

TEST_F(CropOverlay, HitSquaresAreFortyPointsHalfOpen) {
  // Each row holds one touch and the index expected from the corner test and from the edge test,
  // with kNone for a miss.
  struct Hit {
    ui::Point touch;
    std::size_t corner, edge;
  };
  const std::size_t none = Manipulator::kNone;
  (void)Drag({0, 0}, {{0, 0}});  // lays out the edge handles
  // Corner 2 is at (350, 350), so its square runs from 330 up to but not including 370: 330 and
  // 369.9 hit, 370 misses. Edge i joins corner i to the next one and has its handle halfway, so
  // edge 0 answers at (200, 50) and edge 3, which closes the outline from corner 3 back to corner
  // 0, at (50, 200).
  for (const Hit& hit : {Hit{{330, 330}, 2, none}, Hit{{369.9, 369.9}, 2, none}, Hit{{370, 350}, none, none},
                         Hit{{200, 50}, none, 0}, Hit{{350, 200}, none, 1}, Hit{{200, 350}, none, 2},
                         Hit{{50, 200}, none, 3}, Hit{{200, 200}, none, none}}) {
    EXPECT_EQ(m_->handleIndexForTouchPoint(hit.touch), hit.corner) << hit.touch.x << "," << hit.touch.y;
    EXPECT_EQ(m_->handleIndexForTouchLine(hit.touch), hit.edge) << hit.touch.x << "," << hit.touch.y;
  }
}

TEST_F(CropOverlay, ATouchOffTheHandlesMovesNothing) {
  const Quad before = *m_->points();
  // The touch at (200, 200) is 150 points from the nearest edge handle, so the later move has
  // nothing to act on, although a drag that long would move a handle.
  EXPECT_EQ(Drag({200, 200}, {{250, 260}}), before);
  EXPECT_FALSE(m_->isMovingPoint());
  EXPECT_FALSE(m_->isMovingLine());
}

// One path of the finger and the place where the corner must be once the drag has ended.
struct CornerDrag {
  std::vector<ui::Point> moves;  // the finger's path from corner 2 at (350, 350)
  ui::Point kept;
};

class CropCornerDrags : public CropOverlay, public ::testing::WithParamInterface<CornerDrag> {};

TEST_P(CropCornerDrags, TheCornerKeepsItsRules) {
  EXPECT_EQ(Drag({350, 350}, GetParam().moves)[2], GetParam().kept);
  // The loupe lives as long as the drag, so it must be gone here even when the last move was
  // refused.
  EXPECT_EQ(m_->magnifier(), nullptr);
}

// Corner 1 is at (350, 50). A move to y 82 leaves 32 points and is refused, while y 83 leaves
// exactly 33 and is accepted, so the limit itself is allowed. A refusal does not end the drag,
// since the next good move is followed. The diagonal between corners 1 and 3 is the line x + y =
// 400: (300, 300) is on the corner's own side, but (150, 150) lies beyond it and would make the
// outline concave.
INSTANTIATE_TEST_SUITE_P(
    Moves, CropCornerDrags,
    ::testing::Values(CornerDrag{{{330, 320}}, {330, 320}},
                      // Within 33 of corner 1: the last accepted place; back out: it follows.
                      CornerDrag{{{350, 150}, {350, 82}}, {350, 150}}, CornerDrag{{{350, 82}, {350, 83}}, {350, 83}},
                      CornerDrag{{{340, 100}, {340, 120}}, {340, 120}},
                      // Across the diagonal: refused.
                      CornerDrag{{{300, 300}, {150, 150}}, {300, 300}},
                      // Outside the constraints: pinned to their edge, the other
                      // coordinate follows.
                      CornerDrag{{{500, 200}}, {350, 200}}, CornerDrag{{{300, 900}}, {300, 350}}));

TEST_F(CropOverlay, ATouchOnACornerAndAnEdgeDragsTheCorner) {
  // With a top edge just 60 long, its handle sits 30 points from each end. The 40-point squares
  // then overlap between x 60 and 70, which the wide outline of the fixture does not allow.
  m_->setPoints(Quad{{50, 50}, {110, 50}, {110, 350}, {50, 350}});
  (void)Drag({0, 0}, {{0, 0}});
  // (65, 50) lies in corner 0's square and in the top edge's (80, 50).
  m_->handlePan(GestureState::kBegan, {65, 50});
  // The state is read while the drag is still running, which is why this test sends the began
  // state itself instead of using Drag.
  EXPECT_TRUE(m_->isMovingPoint());
  EXPECT_EQ(m_->panHandleIndex(), 0u);
  m_->handlePan(GestureState::kCancelled, {65, 50});
}

TEST_F(CropOverlay, EdgesMoveAcrossTheirDirectionOnly) {
  (void)Drag({0, 0}, {{0, 0}});
  // The finger travels (30, 40). The top edge takes the 40 down, from y 50 to 90, and ignores the
  // 30 sideways, so both its ends keep their x.
  Quad after = Drag({200, 50}, {{230, 90}});
  EXPECT_EQ(after[0], (ui::Point{50, 90}));
  EXPECT_EQ(after[1], (ui::Point{350, 90}));
  // This starts from the outline the first drag left. The right edge now runs from y 90 to 350
  // with its middle at 220, and a touch at 200 is still within its square. Of the travel (-50, 20)
  // just the -50 counts.
  after = Drag({350, 200}, {{300, 220}});
  EXPECT_EQ(after[1], (ui::Point{300, 90}));
  EXPECT_EQ(after[2], (ui::Point{300, 350}));
}

TEST_F(CropOverlay, AnEdgeDragIsTestedAsAWholeOutline) {
  // A trapezoid wider at the top: moving the right edge far left would
  // cross the outline though each end alone would not.
  m_->setConstraints({0, 0, 400, 400});
  // The constraints had to be widened first, because these corners reach 0 and 400. The middle of
  // the right edge is at (350, 150), where the first drag begins.
  m_->setPoints(Quad{{0, 0}, {400, 0}, {300, 300}, {100, 300}});
  (void)Drag({0, 0}, {{0, 0}});
  // A travel of -100 shifts both ends alike, from x 400 to 300 and from x 300 to 200. The outline
  // stays convex, so the move is accepted and the edge's middle is now at (250, 150).
  Quad after = Drag({350, 150}, {{250, 150}});
  EXPECT_EQ(after[1], (ui::Point{300, 0}));
  EXPECT_EQ(after[2], (ui::Point{200, 300}));
  // A travel of -250 would bring the upper end to x 50, still right of corner 0, but the lower end
  // from x 200 past corner 3 at x 100. The edge is refused as one piece: the end that could have
  // moved stays as well.
  after = Drag({250, 150}, {{0, 150}});
  EXPECT_EQ(after[1], (ui::Point{300, 0}));
  EXPECT_EQ(after[2], (ui::Point{200, 300}));
}

TEST_F(CropOverlay, ACancelledDragKeepsTheCorners) {
  const Quad before = *m_->points();
  // Ended instead of cancelled, this drag would change the outline, since (300, 300) is an
  // accepted place for corner 2. The cancel must bring back the corners from before the drag, not
  // the last accepted ones.
  EXPECT_EQ(Drag({350, 350}, {{300, 300}, {280, 290}}, true), before);
}

TEST_F(CropOverlay, TheFirstDrawingTakesTheConstraintsCorners) {
  m_->setPoints(std::nullopt);
  ui::DrawContext context({400, 400});
  // The overlay has no points until this call: drawing is the step that fills them in from the
  // constraints.
  m_->Draw(context, m_->bounds());
  ASSERT_TRUE(m_->points().has_value());
  EXPECT_EQ(*m_->points(), m_->defaultCropFromConstraints());
}

TEST_F(CropOverlay, TheLoupeChangesSidesPastFifteenPoints) {
  m_->handlePan(GestureState::kBegan, {350, 350});
  ASSERT_NE(m_->magnifier(), nullptr);
  // Began at the right: the finger is there, so the loupe went left.
  EXPECT_TRUE(m_->isMagnifierLeftSide());
  struct Step {
    double x;
    bool left;
  };
  // The reference view is 400 wide: the middle is 200.
  for (const Step& step : {Step{186, true}, Step{184, false}, Step{214, false}, Step{216, true}}) {
    m_->positionMagnifierForHandlePoint({step.x, 100});
    EXPECT_EQ(m_->isMagnifierLeftSide(), step.left) << step.x;
  }
  // On the left side the centre is at x 120, although the handle point was last at x 216, so the
  // loupe does not follow the finger sideways.
  EXPECT_EQ(m_->magnifier()->center().x, 75 + 45);
  m_->handlePan(GestureState::kEnded, {350, 350});
  EXPECT_EQ(m_->magnifier(), nullptr);
}

// ---- The screen

// Scripted answers, with the page size the output is computed from.
class SizingBridge : public scantest::ScriptedBridge {
 public:
  // The eight values are x, y pairs in the order top left, top right, bottom right, bottom left.
  // The size is that of the rectangle around the corners, cut to whole pixels: the left half of a
  // 400 x 150 page gives 0.5 * 400 = 200 by 150.
  std::array<std::int32_t, 2> getFinalWidthAndHeight(const double v[8], double width, double height) override {
    const double x0 = std::min(v[0], v[6]), x1 = std::max(v[2], v[4]);
    const double y0 = std::min(v[1], v[3]), y1 = std::max(v[5], v[7]);
    return {static_cast<std::int32_t>((x1 - x0) * width), static_cast<std::int32_t>((y1 - y0) * height)};
  }
};

class CropDelegate : public ZFKSImageCropViewControllerDelegate {
 public:
  // Calls in the order they came, so a comparison with the whole list also catches a second or an
  // unexpected call.
  std::vector<std::string> calls;
  void imageCropControllerCropUpdatedForPageIndex(ZFKSImageCropViewController&, std::size_t i) override {
    calls.push_back("updated " + std::to_string(i));
  }
  void imageCropControllerCropCancelledForPageIndex(ZFKSImageCropViewController&, std::size_t i) override {
    calls.push_back("cancelled " + std::to_string(i));
  }
};

class CropScreen : public ::testing::Test {
 protected:
  // The bridge is installed before the document is made, so it is in place for all the work the
  // tests start.
  CropScreen() {
    InstallScanImageBridge(bridge_);
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6, 2);
    EXPECT_FALSE(document_->createDocument());
  }
  // Undone in order: the screen is dismissed and the loop run on, then the document is shut down,
  // and the bridge is taken away after the document reports that it has finished. The completion
  // writes to a local variable, so the destructor must wait for it before returning.
  ~CropScreen() override {
    if (screen_) {
      root_->Dismiss(false);
      m_.loop.AdvanceBy(1);
    }
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    Until([&] { return done; });
    InstallScanImageBridge(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  // A timeout fails the test, but ASSERT_TRUE returns from this function alone, so the caller
  // carries on with its next line.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, done, 0.05)); }
  // The page is turned before it joins the document, so the screen meets it already turned.
  ScanPagePtr AddPage(std::uint32_t w, std::uint32_t h, int turns = 0) {
    ScanError error;
    auto page = document_->createPageWithImage(scantest::PatternImage(w, h), false, false, &error);
    EXPECT_FALSE(error);
    if (turns) page->rotateCWQuarterTurns(turns);
    document_->addPage(page);
    return page;
  }
  // Opens page 0, so a page must have been added first. The window and the root controller have to
  // be in place before the screen is presented.
  void Open(ui::Size size = {480, 740}) {
    ui::Screen::Main().Configure(size, 1, ui::Orientation::kPortrait);
    back_end_ = std::make_unique<ui::RecordingBackEnd>(size);
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    screen_ = ZFKSImageCropViewControllerImpl::constructWithDocument(document_, 0, delegate_);
    root_->Present(screen_, false);
    m_.loop.AdvanceBy(0.5);
    // The overlay appears when the final image has arrived. Its corners are set in the layout pass
    // requested then, which the last AdvanceBy gives time to run.
    Until([&] { return screen_->cropManipulator() != nullptr; });
    m_.loop.AdvanceBy(0.5);
  }
  // The displayed image's rectangle in the window.
  ui::Rect ImageRect() {
    // The back end's drags take window points, so they need this rectangle. The overlay's own
    // points compare with the unconverted one.
    return screen_->view()->ConvertRectTo(ZFKSConvertPointsAcrossView::imageRectInView(*screen_->cropView()), nullptr);
  }
  // Eight fractions of page 0, x then y, clockwise from the top left. The page must already have
  // crop points, because they are used without a null check.
  std::array<double, 8> Stored() {
    const auto points = document_->pages()[0]->operations()->crop()->points();
    std::array<double, 8> out{};
    int i = 0;
    for (const auto* which : {&points->topLeft, &points->topRight, &points->bottomRight, &points->bottomLeft}) {
      out[i++] = points->corner(*which)->x.get();
      out[i++] = points->corner(*which)->y.get();
    }
    return out;
  }
  ui::AlertController* Alert() {
    // The crop screen is itself presented, so the list is not empty while it is open. The cast
    // gives null for it and tells it apart from an alert.
    return back_end_->presented().empty() ? nullptr : dynamic_cast<ui::AlertController*>(back_end_->presented().back());
  }

  ui::testing::ManualMainLoop m_;
  testing::TestFolders folders_;
  std::shared_ptr<SizingBridge> bridge_ = std::make_shared<SizingBridge>();
  folivo::testing::TemporaryDirectory folder_;
  std::shared_ptr<ZFKScanDocument> document_;
  // The screen holds its delegate weakly; this member keeps it alive, or no call would be
  // recorded.
  std::shared_ptr<CropDelegate> delegate_ = std::make_shared<CropDelegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ZFKSImageCropViewControllerImpl> screen_;
};

TEST_F(CropScreen, TheWholePageShowsOnTheImagesCornersAndDoneStoresNothingNew) {
  AddPage(400, 300);
  Open();
  EXPECT_TRUE(screen_->doneButton()->enabled());
  EXPECT_FALSE(screen_->spinner()->is_animating());
  const ui::Rect r = ZFKSConvertPointsAcrossView::imageRectInView(*screen_->cropView());
  const Quad expected{{r.MinX(), r.MinY()}, {r.MaxX(), r.MinY()}, {r.MaxX(), r.MaxY()}, {r.MinX(), r.MaxY()}};
  ASSERT_TRUE(screen_->cropManipulator()->points().has_value());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR((*screen_->cropManipulator()->points())[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR((*screen_->cropManipulator()->points())[i].y, expected[i].y, 1e-6) << i;
  }
  const std::array<double, 8> before = Stored();
  screen_->doneButton()->Trigger();
  // The comparison is exact on purpose. Corners that went to the screen and back differ at most by
  // rounding, which must not be written over the stored values, yet the delegate is still told of
  // the update.
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"updated 0"});
}

TEST_F(CropScreen, CornersDraggedOnScreenBecomeTheirFractions) {
  AddPage(400, 300);
  Open();
  const ui::Rect r = ImageRect();
  // The top-left corner to a quarter in, the bottom-right one to 0.9.
  const ui::Point tl_to{r.x() + 0.25 * r.width(), r.y() + 0.25 * r.height()};
  const ui::Point br_to{r.x() + 0.9 * r.width(), r.y() + 0.9 * r.height()};
  back_end_->Drag({r.MinX(), r.MinY()}, tl_to, 0.3);
  // Start and end are both one point inside, so the travel is the same as from the corner itself
  // to br_to.
  back_end_->Drag({r.MaxX() - 1, r.MaxY() - 1}, {br_to.x - 1, br_to.y - 1}, 0.3);
  screen_->doneButton()->Trigger();
  ASSERT_EQ(delegate_->calls, std::vector<std::string>{"updated 0"});
  const std::array<double, 8> stored = Stored();
  // The top right and bottom left corners were not touched and keep (1, 0) and (0, 1): dragging
  // one corner does not pull its neighbours along.
  const std::array<double, 8> expected{0.25, 0.25, 1, 0, 0.9, 0.9, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(stored[i], expected[i], 0.01) << i;
}

TEST_F(CropScreen, ACancelChangesNothing) {
  AddPage(400, 300);
  Open();
  const std::array<double, 8> before = Stored();
  const ui::Rect r = ImageRect();
  // Sixty points above the middle keeps the corner on its own side of the diagonal between its
  // neighbours. The exact middle lies on that diagonal, where convexity comes into play.
  back_end_->Drag({r.MinX(), r.MinY()}, {r.MidX(), r.MidY() - 60}, 0.3);
  screen_->cancelButton()->Trigger();
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"cancelled 0"});
}

struct SmallCase {
  int turns;
  bool refused;
};

class CropSmallArea : public CropScreen, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(CropSmallArea, UnderAHundredPixelsIsRefused) {
  // 400 x 150 as taken; turned once it is 150 wide.
  AddPage(400, 150, GetParam().turns);
  Open();
  const ui::Rect r = ZFKSConvertPointsAcrossView::imageRectInView(*screen_->cropView());
  // The left half of the page as shown.
  screen_->cropManipulator()->setPoints(
      Quad{{r.MinX(), r.MinY()}, {r.MidX(), r.MinY()}, {r.MidX(), r.MaxY()}, {r.MinX(), r.MaxY()}});
  const std::array<double, 8> before = Stored();
  // The corners were set directly on the overlay, so Done must read them from there and not from
  // the last layout pass.
  screen_->doneButton()->Trigger();
  m_.loop.AdvanceBy(0.5);
  if (GetParam().refused) {
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(Alert(), nullptr);
    EXPECT_EQ(Alert()->message(), ZFKScanStrings::STR_SMALL_AREA_MESSAGE());
    // A refusal must not reach the delegate, or its owner would take the crop as finished.
    EXPECT_TRUE(delegate_->calls.empty());
    EXPECT_EQ(Stored(), before);
  } else {
    EXPECT_EQ(Alert(), nullptr);
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"updated 0"});
    EXPECT_NEAR(Stored()[2], 0.5, 0.01);
  }
}

// The middle case shows that the captured size is turned with the page. Without that, half of 400
// by 150 would pass as 200 x 150. Two quarter turns give the captured shape back, so the last case
// passes like the first.
INSTANTIATE_TEST_SUITE_P(Turns, CropSmallArea,
                         ::testing::Values(SmallCase{0, false},  // 200 x 150 pixels
                                           SmallCase{1, true},   // 75 x 400: the turned width
                                           SmallCase{2, false}));

TEST_F(CropScreen, TheCornersStayOnTheImageWhenTheWindowTurns) {
  AddPage(400, 300);
  Open();
  const ui::Rect r = ImageRect();
  back_end_->Drag({r.MinX(), r.MinY()}, {r.x() + 0.2 * r.width(), r.y() + 0.1 * r.height()}, 0.3);
  // Setting the frame is enough: the layout pass that follows saves the corners in image points,
  // moves the views and puts the corners back.
  back_end_->window()->set_frame({0, 0, 740, 480});
  m_.loop.AdvanceBy(0.5);
  const ui::Rect turned = ZFKSConvertPointsAcrossView::imageRectInView(*screen_->cropView());
  const ui::Point tl = (*screen_->cropManipulator()->points())[0];
  // Measured against the image's new rectangle, since the image has a different size and place on
  // screen after the turn.
  EXPECT_NEAR((tl.x - turned.x()) / turned.width(), 0.2, 0.01);
  EXPECT_NEAR((tl.y - turned.y()) / turned.height(), 0.1, 0.01);
}

}  // namespace crop_test
}  // namespace pods
