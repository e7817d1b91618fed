// The text selector with its grabber handles on a document screen over the
// recording back end: a word's selection shows a handle at each of its
// edges on the canvas; dragging the end or the start handle moves that end
// alone by character; a start dragged past the end is refused; dropping
// the selection removes the handles; the menu's copy drops the selection
// and copies its text. With the pointer, through the page's gestures: a
// drag from text selects to the pointer, a double click the word, a triple
// click the line, Shift extends; a drag beside the text still scrolls.
#include "viewer/comments/pv_text_selector.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/pasteboard.h"
#include "tests/support/pdf_writer.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/ui/kn_text_highlight_view.h"
#include "viewer/ui/pv_ui_text_grabber_handle.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

namespace ui = platform::ui;

// "grab the handles" in 24-point Helvetica from (72, 600): "the" runs from
// about 126.7 to 160.1, "handles" from 166.8 to 250.8.
std::string TextPage() {
  const std::string content = "BT /F1 24 Tf 72 600 Td (grab the handles) Tj ET";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
       ">> "
       "/Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

class SelectorHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    s.open(s.write("text.pdf", TextPage()));
    ASSERT_TRUE(s.controller);
    page = s.manager().getPageID(0);
    selector = std::make_unique<PVTextSelector>(&s.manager());
    selector->setDocController(s.controller);
  }
  void TearDown() override {
    selector.reset();
    s.close();
  }
  // A page point as the canvas's points (the handles' superview).
  ui::Point canvas(double x, double y) {
    double cx = 0, cy = 0;
    s.manager().convertPageToCanvas(cx, cy, page, x, y);
    return {cx / nq::getScreenScale(), cy / nq::getScreenScale()};
  }
  void drag(PVUITextGrabberHandle& handle, double x, double y) {
    const ui::Point to = canvas(x, y);
    handle.handlePanState(ui::GestureState::kBegan, handle.center(), handle.center());
    handle.handlePanState(ui::GestureState::kChanged, to, to);
    handle.handlePanState(ui::GestureState::kEnded, to, to);
  }

  folivo::testing::DocScreen s;
  nqdoc::PageID page;
  std::unique_ptr<PVTextSelector> selector;
};

TEST_F(SelectorHandles, AWordsSelectionShowsAHandleAtEachEdge) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  EXPECT_EQ(selector->getSelectedText(), "the");
  ASSERT_TRUE(selector->startHandle());
  ASSERT_TRUE(selector->endHandle());
  EXPECT_EQ(selector->startHandle()->superview(), &s.scroll());
  EXPECT_EQ(selector->endHandle()->superview(), &s.scroll());
  EXPECT_EQ(PVUITextGrabberHandle::getLeftView(), selector->startHandle());
  EXPECT_EQ(PVUITextGrabberHandle::getRightView(), selector->endHandle());
  // The word is tinted under the handles.
  ASSERT_EQ(selector->selectionViews().size(), 1u);
  EXPECT_EQ(selector->selectionViews()[0]->superview(), &s.scroll());
  EXPECT_EQ(selector->selectionViews()[0]->pathRects().size(), 1u);
  EXPECT_EQ(selector->startHandle()->rotation(), 0);
  EXPECT_EQ(selector->endHandle()->rotation(), 180);
  const auto edges = selector->selectionEdges();
  ASSERT_TRUE(edges);
  EXPECT_NEAR((*edges)[0].ends[0].x, 126.7, 1.5);
  EXPECT_NEAR((*edges)[1].ends[0].x, 160.1, 1.5);
  // Top end first, on both edges; the edge spans the line.
  EXPECT_GT((*edges)[0].ends[0].y, (*edges)[0].ends[1].y);
  EXPECT_GT((*edges)[1].ends[0].y, 612);
  EXPECT_LT((*edges)[1].ends[1].y, 600);
  EXPECT_EQ(selector->startHandle()->grabberFirstPointInDocSpace().x, (*edges)[0].ends[0].x);
}

TEST_F(SelectorHandles, DraggingTheHandlesMovesEachEndAlone) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  drag(*selector->endHandle(), 245, 605);
  EXPECT_EQ(selector->getSelectedText(), "the handles");
  EXPECT_NEAR(selector->endHandle()->grabberFirstPointInDocSpace().x, 250.8, 1.5);
  drag(*selector->startHandle(), 74, 605);
  EXPECT_EQ(selector->getSelectedText(), "grab the handles");
  EXPECT_NEAR(selector->startHandle()->grabberFirstPointInDocSpace().x, 72, 1.5);
  // Back in by character from the end: the last two letters go.
  drag(*selector->endHandle(), 223, 605);
  EXPECT_EQ(selector->getSelectedText(), "grab the handl");
}

TEST_F(SelectorHandles, AStartDraggedPastTheEndIsRefused) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  drag(*selector->startHandle(), 245, 605);
  EXPECT_EQ(selector->getSelectedText(), "the");
  EXPECT_NEAR(selector->startHandle()->grabberFirstPointInDocSpace().x, 126.7, 1.5);
}

TEST_F(SelectorHandles, DroppingTheSelectionRemovesTheHandles) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  const std::shared_ptr<PVUITextGrabberHandle> start = selector->startHandle();
  selector->clearSelection();
  EXPECT_FALSE(selector->startHandle());
  EXPECT_FALSE(selector->endHandle());
  EXPECT_FALSE(start->superview());
  EXPECT_TRUE(selector->selectionViews().empty());
  EXPECT_FALSE(PVUITextGrabberHandle::getLeftView());
  EXPECT_FALSE(PVUITextGrabberHandle::getRightView());
  // Without the screen a selection shows none.
  selector->setDocController({});
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  EXPECT_FALSE(selector->startHandle());
}

TEST_F(SelectorHandles, TheMenusCopyDropsTheSelectionAndCopiesItsText) {
  ASSERT_TRUE(selector->selectWordAt({{200, 605}, page}));
  ui::Pasteboard::General().SetString("before");
  EXPECT_TRUE(selector->copySelectionAndDismiss());
  EXPECT_EQ(ui::Pasteboard::General().String(), "handles");
  EXPECT_FALSE(selector->hasSelection());
  EXPECT_FALSE(selector->startHandle());
  EXPECT_FALSE(selector->copySelectionAndDismiss());
}

TEST_F(SelectorHandles, ClosingTheDocumentDropsTheSelectionFirst) {
  // The view manager owns its handlers and deletes this one with itself.
  s.manager().addHandler(new PVTextSelectionHandler(selector.get()));
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  s.close();
  EXPECT_FALSE(selector->hasSelection());
  EXPECT_FALSE(selector->startHandle());
}

// ---- Selecting with the pointer, as desktop readers do

// Two lines of 24-point Helvetica: "grab the handles" from (72, 600), as
// above, and "and move them" from (72, 560).
std::string TwoLinePage() {
  const std::string content = "BT /F1 24 Tf 72 600 Td (grab the handles) Tj 0 -40 Td (and move them) Tj ET";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
       "/Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

class PointerSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    s.open(s.write("lines.pdf", TwoLinePage()));
    ASSERT_TRUE(s.controller);
    page = s.manager().getPageID(0);
    selector = std::make_unique<PVTextSelector>(&s.manager());
    selector->setDocController(s.controller);
    // The view manager owns its handlers.
    s.manager().addHandler(new PVTextSelectionHandler(selector.get()));
  }
  void TearDown() override {
    s.close();
    selector.reset();
  }
  // A page point in the window.
  ui::Point window(double x, double y) {
    double cx = 0, cy = 0;
    s.manager().convertPageToCanvas(cx, cy, page, x, y);
    const double k = nq::getScreenScale();
    return s.scroll().ConvertPointTo({cx / k, cy / k}, nullptr);
  }
  void drag(ui::Point from, ui::Point to) {
    s.screen.Drag(from, to, 0.3);
    s.settle();
  }
  // Clicks in a row at the point, then the wait that tells a single or
  // double click from more.
  void click(ui::Point at, int taps, unsigned modifiers = ui::Window::kPointerModifierNone) {
    s.screen.window()->set_pointer_modifiers(modifiers);
    s.screen.Tap(at, taps);
    s.screen.Wait(ui::TapGestureRecognizer::kTapGap + 0.05);
    s.settle();
    s.screen.window()->set_pointer_modifiers(ui::Window::kPointerModifierNone);
  }

  folivo::testing::DocScreen s;
  nqdoc::PageID page;
  std::unique_ptr<PVTextSelector> selector;
};

// From the character under the press to the one under the pointer, either
// way, the view left where it was; no handles over what the pointer
// clicks.
TEST_F(PointerSelection, ADragFromTextSelectsToThePointerEitherWayWithoutScrolling) {
  const ui::Point offset = s.scroll().content_offset();
  drag(window(130, 605), window(230, 605));
  EXPECT_EQ(selector->getSelectedText(), "the handle");
  EXPECT_EQ(s.scroll().content_offset(), offset);
  EXPECT_FALSE(selector->startHandle());
  ASSERT_EQ(selector->selectionViews().size(), 1u);
  click(window(450, 650), 1);  // beside the text: dropped
  EXPECT_FALSE(selector->hasSelection());
  drag(window(230, 605), window(75, 605));
  EXPECT_EQ(selector->getSelectedText(), "grab the handle");
  // Down to the next line.
  drag(window(130, 605), window(150, 565));
  EXPECT_EQ(selector->getSelectedText(), "the handles and mo");
  EXPECT_EQ(s.scroll().content_offset(), offset);
}

TEST_F(PointerSelection, ADoubleClickSelectsTheWordATripleClickTheLineAndShiftExtends) {
  const double zoom = s.manager().getZoom();
  click(window(200, 605), 2);
  EXPECT_EQ(selector->getSelectedText(), "handles");
  EXPECT_DOUBLE_EQ(s.manager().getZoom(), zoom) << "a double click on text zooms nothing";
  click(window(140, 565), 3);
  EXPECT_EQ(selector->getSelectedText(), "and move them");
  click(window(130, 605), 2);
  click(window(160, 565), 1, ui::Window::kPointerModifierShift);
  EXPECT_EQ(selector->getSelectedText(), "the handles and mov");
  // A drag past the line's end takes the line's last character.
  drag(window(230, 605), window(245, 565));
  EXPECT_EQ(selector->getSelectedText(), "es and move them");
}

// A drag that begins beside the text scrolls the view and selects nothing.
TEST_F(PointerSelection, ADragBesideTheTextScrolls) {
  const ui::Point offset = s.scroll().content_offset();
  drag(window(450, 500), window(450, 650));
  EXPECT_FALSE(selector->hasSelection());
  EXPECT_GT(s.scroll().content_offset().y, offset.y + 50);
}

}  // namespace
}  // namespace folivo
