// Selection grabber handles and their loupe on a document screen over the
// recording back end: the frame of a handle for each direction of the
// edge (the worked example at scale 2 among them), the touch margin, the
// directions on an upright and a quarter-turned page, a drag that moves
// the selection's end under a loupe with one fresh picture of the canvas,
// a cancelled drag, and the copy step on the main loop.
#include "viewer/ui/pv_ui_text_grabber_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/pasteboard.h"
#include "tests/support/pdf_writer.h"
#include "viewer/ui/pv_grabber_pole.h"
#include "viewer/ui/pv_grabber_text_selector.h"
#include "viewer/ui/pv_magnifier_view.h"
#include "viewer/ui/pv_set_selected_text_on_cb_runnable.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

namespace ui = platform::ui;

// One line of black text at (72, 600) on a Letter page turned by rotate.
std::string TextPage(int rotate) {
  // The baseline sits at y 600 with 24-point type, so the edge from 624 down to 598 that the
  // fixture gives its handles spans the line. The stream's /Length below is taken from this
  // string, so the text can change without the two falling out of step.
  const std::string content = "BT /F1 24 Tf 72 600 Td (grab the handles) Tj ET";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotate) +
           " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// Records what the handles ask of the selection.
class FakeSelector : public PVGrabberTextSelector {
 public:
  void moveSelectionEdgeTo(bool start, const nq::DocPoint& at) override {
    moves.push_back({start, at});
  }
  void selectionDragEnded(const nqdoc::PageID& page) override { ended.push_back(page); }
  // Clearing and copying write to one string, not to separate counters, so that a test can check
  // their order as well as that they happened.
  void clearSelection() override { calls += "clear;"; }
  bool copyToClipboard(const nq::String& text) override {
    // Reports success without touching the pasteboard, so tests using this selector leave the
    // shared one unchanged.
    calls += "copy " + std::string(text.view()) + ";";
    return true;
  }
  struct Move {
    bool start;
    nq::DocPoint at;
  };
  std::vector<Move> moves;
  std::vector<nqdoc::PageID> ended;
  std::string calls;
};

// Rectangles read left, top, right, bottom in pixels. In the first row the pole spans y 200 to
// 240, the 40-pixel knob sits above it from 160, and the margin reaches up to 120. Across, the
// knob is centred on x 100 with a margin on each side, giving 40 to 160. The text side gets no
// margin, so the frame stops at 240.
TEST(GrabberFrame, EachDirectionOfTheEdgeGivesItsRotationAndRectangle) {
  struct Row {
    const char* what;
    bool start;
    nq::RealPoint first, second;
    std::int32_t rotation;
    nq::IntegralRect frame;
  };
  // Knob 20 x 20 points at scale 2: 40 pixels, margin 40 pixels.
  const std::vector<Row> rows = {
      {"start, upright (the worked example)", true, {100, 200}, {100, 240}, 0, {40, 120, 160, 240}},
      {"end, upright", false, {100, 200}, {100, 240}, 180, {40, 200, 160, 320}},
      {"start, upside down", true, {100, 240}, {100, 200}, 180, {40, 200, 160, 320}},
      {"end, upside down", false, {100, 240}, {100, 200}, 0, {40, 120, 160, 240}},
      {"start, edge running right", true, {100, 200}, {140, 200}, 270, {20, 140, 140, 260}},
      {"end, edge running right", false, {100, 200}, {140, 200}, 90, {100, 140, 220, 260}},
      {"start, edge running left", true, {140, 200}, {100, 200}, 90, {100, 140, 220, 260}},
      {"end, edge running left", false, {140, 200}, {100, 200}, 270, {20, 140, 140, 260}},
      {"start, fractions truncated", true, {100.7, 200.9}, {100.7, 240.6}, 0, {40, 120, 160, 240}},
  };
  // The knob sits at the first point for a start handle and at the second for an end handle.
  // Reversing the edge and switching the handle therefore gives the same answer: "start, upside
  // down" expects what "end, upright" does.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // No row expects -1, so a call that left the out-parameter unwritten would fail the check
    // below.
    std::int32_t rotation = -1;
    EXPECT_EQ(PVUITextGrabberHandle::frameForCanvasEdge(row.start, row.first, row.second, 20, 20, 2,
                                                        &rotation),
              row.frame);
    EXPECT_EQ(rotation, row.rotation);
  }
}

class Grabbers : public ::testing::Test {
 protected:
  void open(int rotate) {
    s.open(s.write("text.pdf", TextPage(rotate)));
    ASSERT_TRUE(s.controller);
    page = s.manager().getPageID(0);
  }
  // The left and right views are static and would outlive the test, so they are cleared first. The
  // handles are then detached while the manager is still open, and the screen closes last. The
  // quarter-turn test also calls this by hand; emptying the list means a second pass detaches
  // nothing.
  void TearDown() override {
    PVUITextGrabberHandle::setLeftView(nullptr);
    PVUITextGrabberHandle::setRightView(nullptr);
    for (auto& h : handles) s.manager().detachPlatformView(h);
    handles.clear();
    s.close();
  }
  // A handle on the edge of the text's first character: page space, its
  // top end first.
  std::shared_ptr<PVUITextGrabberHandle> handle(bool start) {
    // Starts with an empty frame and is placed by updateGrabberPosition below, once it is
    // attached. The next line registers it in the static slot for its side, so a second handle of
    // the same side takes over that slot.
    auto h = PVUITextGrabberHandle::initWithFrame({}, s.controller, &selector, page, start);
    (start ? PVUITextGrabberHandle::setLeftView : PVUITextGrabberHandle::setRightView)(h);
    s.manager().attachPlatformView(h, page);
    h->updateGrabberPosition({nq::RealPoint{72, 624}, nq::RealPoint{72, 598}});
    s.settle();
    // Kept in order of creation: handles[0] is the first handle a test made, which the pole checks
    // below count on, and TearDown detaches what is listed here.
    handles.push_back(h);
    return h;
  }

  folivo::testing::DocScreen s;
  FakeSelector selector;
  nqdoc::PageID page;
  std::vector<std::shared_ptr<PVUITextGrabberHandle>> handles;
};

TEST_F(Grabbers, KnobsComeFromTheViewersResourcesAndTheLayoutFollowsTheirSize) {
  open(0);
  auto h = handle(true);
  EXPECT_EQ(h->iconWidth(), 20);
  EXPECT_EQ(h->iconHeight(), 20);
  EXPECT_TRUE(h->user_interaction_enabled());
  EXPECT_TRUE(h->shouldHideDuringZoom());
  EXPECT_FALSE(h->accessibility_label().empty());
  // Asserted, not merely expected, because the next two checks index the list.
  ASSERT_EQ(h->subviews().size(), 2u);
  EXPECT_EQ(h->subviews()[0].get(), h->iconView());
  EXPECT_EQ(h->subviews()[1].get(), h->grabberPoleView());
}

TEST_F(Grabbers, AnUprightPageHasTheStartKnobAboveAndTheEndKnobBelow) {
  open(0);
  // Page y grows upward, so the edge from 624 to 598 runs down the canvas, the direction of the
  // first two rows of the frame table: 0 for the start and 180 for the end.
  EXPECT_EQ(handle(true)->rotation(), 0);
  EXPECT_EQ(handle(false)->rotation(), 180);
  EXPECT_TRUE(handles[0]->grabberPoleView()->isVertical);
}

TEST_F(Grabbers, AQuarterTurnedPageHasKnobsBesideTheText) {
  for (int rotate : {90, 270}) {
    SCOPED_TRACE(rotate);
    open(rotate);
    // The start handle is made first, so handles[0] below is the start one. The check accepts
    // either pairing of 90 and 270: what it fixes is that the two knobs lie on opposite sides, not
    // which turn puts which knob where.
    const std::int32_t a = handle(true)->rotation(), b = handle(false)->rotation();
    EXPECT_TRUE((a == 270 && b == 90) || (a == 90 && b == 270)) << a << " " << b;
    EXPECT_FALSE(handles[0]->grabberPoleView()->isVertical);
    // Closes this document before the next rotation opens and empties the handle list, so that
    // handles[0] belongs to the new screen on the second round.
    TearDown();
  }
}

TEST_F(Grabbers, TheTouchAreaIsTwentyPointsLargerThanTheKnobAwayFromTheText) {
  open(0);
  for (bool start : {true, false}) {
    SCOPED_TRACE(start);
    auto h = handle(start);
    // The knob and pole frames are read straight after this, so any pending layout has to be done
    // first.
    h->LayoutIfNeeded();
    const ui::Rect knob = h->iconView()->frame(), all = h->bounds();
    const double B = PVUITextGrabberHandleConstants::grabbersHitAreaBuffer();
    // The margin is the same on both sides across the edge: a 20-point knob with 20 points each
    // side is 60 points wide, the 120 pixels of the upright rows in the frame table.
    EXPECT_DOUBLE_EQ(knob.MinX() - all.MinX(), B);
    EXPECT_DOUBLE_EQ(all.MaxX() - knob.MaxX(), B);
    // Above the start knob, below the end knob; the pole reaches the text.
    if (start) {
      EXPECT_DOUBLE_EQ(knob.MinY() - all.MinY(), B);
      EXPECT_DOUBLE_EQ(h->grabberPoleView()->frame().MaxY(), all.MaxY());
    } else {
      EXPECT_DOUBLE_EQ(all.MaxY() - knob.MaxY(), B);
      EXPECT_DOUBLE_EQ(h->grabberPoleView()->frame().MinY(), all.MinY());
    }
    // The frame on the canvas is the one the page canvas asks for.
    EXPECT_EQ(utils::pointRectToPixelRect(h->frame()), h->getKNRect(&s.manager()));
  }
}

TEST_F(Grabbers, WithoutAViewManagerTheRectangleIsZero) {
  open(0);
  auto h = handle(true);
  // Without a manager there is no page-to-canvas conversion, so both calls must answer with an
  // empty rectangle even though the handle already has a position.
  EXPECT_EQ(h->getKNRect(nullptr), nq::IntegralRect{});
  EXPECT_EQ(h->frameFromSelectionRect({72, 624}, {72, 598}, nullptr), nq::IntegralRect{});
}

TEST_F(Grabbers, ADragMovesItsEndUnderALoupeWithOneFreshPictureOfTheCanvas) {
  open(0);
  auto start = handle(true);
  // This handle is not dragged, but it is registered as the right view, whose selector receives
  // the moves.
  auto end = handle(false);
  ui::View* pages = s.controller->pagesView();
  ASSERT_TRUE(pages);
  const ui::Point canvas{start->center().x, start->center().y};
  // A pan carries the same point twice: in the scroll view's coordinates, which decide where the
  // selection's end goes, and in the pages view's, which place the loupe.
  const ui::Point finger = s.scroll().ConvertPointTo(canvas, pages);
  start->handlePanState(ui::GestureState::kBegan, canvas, finger);
  PVMagnifierView* loupe = start->magnifierView();
  ASSERT_TRUE(loupe);
  EXPECT_EQ(loupe->superview(), pages);
  EXPECT_EQ(loupe->viewToMagnify().get(), &s.scroll());
  EXPECT_EQ(loupe->frame().width(), 120);
  const double height = start->grabberPoleView()->frame().height() + 20;
  EXPECT_DOUBLE_EQ(loupe->frame().height(), height);
  // The centre is half the height plus 30 above the finger, so the loupe's lower edge stays 30
  // points clear of it however tall the pole makes the loupe.
  EXPECT_DOUBLE_EQ(loupe->center().y, finger.y - height / 2 - 30);
  EXPECT_DOUBLE_EQ(loupe->center().x, finger.x);
  // The magnified point is the pole's middle, not the finger.
  const ui::Rect pole = start->grabberPoleView()->frame();
  // The pole's frame is relative to the handle, so the handle's own origin is added to get the
  // point on the canvas.
  EXPECT_DOUBLE_EQ(loupe->locationInView().x, start->frame().x() + pole.MidX());
  EXPECT_DOUBLE_EQ(loupe->locationInView().y, start->frame().y() + pole.MidY());
  ASSERT_EQ(loupe->subviews().size(), 1u);
  // Held, so that a new picture cannot take the old one's address.
  const std::shared_ptr<ui::View> first_picture = loupe->subviews()[0];
  // The picture is the canvas there, enlarged: the glyphs' ink is in it.
  const auto& pixels = *loupe->subviews()[0]->contents().shared_pixels();
  std::size_t dark = 0;
  // Pixels are four bytes each. One counts as ink when its first channel is under 100 and its
  // alpha is over 200, so transparent black is not taken for text.
  for (std::size_t i = 0; i + 3 < pixels.rgba().size(); i += 4)
    dark += pixels.rgba()[i] < 100 && pixels.rgba()[i + 3] > 200;
  EXPECT_GT(dark, 0u);
  EXPECT_DOUBLE_EQ(loupe->subviews()[0]->transform().a, 1.5);

  // Two steps, so that the second has an earlier picture to replace and the moves can be seen to
  // follow the latest point.
  start->handlePanState(ui::GestureState::kChanged, {canvas.x - 10, canvas.y},
                        {finger.x - 10, finger.y});
  start->handlePanState(ui::GestureState::kChanged, {canvas.x - 20, canvas.y},
                        {finger.x - 20, finger.y});
  ASSERT_EQ(selector.moves.size(), 2u);
  EXPECT_TRUE(selector.moves[0].start);
  EXPECT_EQ(selector.moves[1].at.page, page);
  double x = 0, y = 0;
  // The conversion takes whole pixels, so the canvas point is scaled and truncated here just as
  // the expected move requires; rounding instead could shift the result by a pixel.
  s.manager().convertCanvasToPage(x, y, page,
                                  static_cast<std::int32_t>((canvas.x - 20) * nq::getScreenScale()),
                                  static_cast<std::int32_t>(canvas.y * nq::getScreenScale()));
  EXPECT_DOUBLE_EQ(selector.moves[1].at.x, x);
  EXPECT_DOUBLE_EQ(selector.moves[1].at.y, y);
  // Still one subview: the new picture replaces the old one and does not pile up on it, and the
  // old one has left its superview.
  ASSERT_EQ(loupe->subviews().size(), 1u);
  EXPECT_NE(loupe->subviews()[0], first_picture);
  EXPECT_EQ(first_picture->superview(), nullptr);
  EXPECT_DOUBLE_EQ(loupe->center().x, finger.x - 20);

  start->handlePanState(ui::GestureState::kEnded, canvas, finger);
  // The handle has let go of the loupe, and the local pointer to it owns nothing, so it must not
  // be read from here on.
  EXPECT_FALSE(start->magnifierView());
  EXPECT_EQ(selector.ended.size(), 1u);
  (void)end;
}

TEST_F(Grabbers, ACancelledDragRemovesTheLoupe) {
  open(0);
  auto end = handle(false);
  ui::View* pages = s.controller->pagesView();
  end->handlePanState(ui::GestureState::kBegan, end->center(), end->center());
  ASSERT_TRUE(end->magnifierView());
  // Counted while the loupe is up, so the drop by one after the cancel is the loupe alone.
  const std::size_t with_loupe = pages->subviews().size();
  end->handlePanState(ui::GestureState::kCancelled, end->center(), end->center());
  EXPECT_FALSE(end->magnifierView());
  EXPECT_EQ(pages->subviews().size(), with_loupe - 1);
  for (const auto& v : pages->subviews()) EXPECT_FALSE(dynamic_cast<PVMagnifierView*>(v.get()));
  // A cancel reports the end of the drag just as a normal finish does. No move is recorded because
  // no changed state came between.
  ASSERT_EQ(selector.ended.size(), 1u);
  EXPECT_EQ(selector.ended[0], page);
  EXPECT_TRUE(selector.moves.empty());
}

TEST_F(Grabbers, ADragEditsTheSelectionOfTheRegisteredEndHandle) {
  open(0);
  auto start = handle(true);
  // A second selector tells the two candidates apart: the dragged start handle was built with the
  // fixture's, the registered end handle with this one.
  FakeSelector other;
  auto end = PVUITextGrabberHandle::initWithFrame({}, s.controller, &other, page, false);
  PVUITextGrabberHandle::setRightView(end);
  start->handlePanState(ui::GestureState::kBegan, start->center(), start->center());
  // The finger has not moved, yet the changed state still sends one move.
  start->handlePanState(ui::GestureState::kChanged, start->center(), start->center());
  EXPECT_TRUE(selector.moves.empty());
  EXPECT_EQ(other.moves.size(), 1u);
  start->handlePanState(ui::GestureState::kEnded, start->center(), start->center());
}

TEST(SetSelectedTextRunnable, ClearsTheSelectionThenCopies) {
  FakeSelector selector;
  // The first argument may be null here: clearing and copying both go through the selector.
  PVSetSelectedTextOnCBRunnable(nullptr, nq::String("grab"), &selector)();
  EXPECT_EQ(selector.calls, "clear;copy grab;");
}

TEST(SetSelectedTextRunnable, WithoutASelectorDoesNothing) {
  // The count is compared and not the text, so a write that left the same contents would still
  // show.
  const std::int64_t before = ui::Pasteboard::General().ChangeCount();
  PVSetSelectedTextOnCBRunnable runnable(nullptr, nq::String("nothing"), nullptr);
  runnable();
  EXPECT_EQ(ui::Pasteboard::General().ChangeCount(), before);
}

}  // namespace
}  // namespace folivo
