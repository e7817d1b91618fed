/*
 * Drives a ScrollView through a recorded screen and a hand-run main loop, and checks where the
 * content rests and what the delegate hears. Most tests build a ScrollScene, send touches, wheel
 * turns, keys or direct calls to the view, then let time pass with Wait, since flings, animations
 * and indicator lingering advance on the loop's clock. The logging delegate turns callbacks into a
 * list of strings, so that order can be compared as a whole. Tests clear that list after their
 * setup, because placing the content by code is logged as a scroll too.
 */
#include "platform/ui/scroll_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;

// Logs the delegate calls; repeated DidScroll calls count as one line.
class LoggingScrollDelegate : public ScrollView::Delegate {
 public:
  // The calls in order, a run of equal "scroll" or "zoom" entries folded into one. The number of
  // steps in a fling or animation therefore does not affect the comparison, while a scroll on
  // either side of another call still gives two entries.
  std::vector<std::string> calls;
  int scrolls = 0;
  Point predicted;
  Point velocity;
  // Stands in for a delegate that picks its own resting point; when empty, the target is left as
  // proposed.
  std::function<void(Point*)> change_target;
  // The view offered for zooming. Null by default, so a scene cannot zoom until a test sets it and
  // also adds it to the scroll view.
  std::shared_ptr<View> zooming;

  void DidScroll(ScrollView&) override {
    ++scrolls;
    if (calls.empty() || calls.back() != "scroll") calls.push_back("scroll");
  }
  void WillBeginDragging(ScrollView&) override { calls.push_back("will begin dragging"); }
  // Keeps the proposed target before change_target may alter it, so a test can compare the
  // proposal with the place where the content really rests.
  void WillEndDragging(ScrollView&, Point v, Point* target) override {
    calls.push_back("will end dragging");
    velocity = v;
    predicted = *target;
    if (change_target) change_target(target);
  }
  void DidEndDragging(ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "did end dragging, decelerating" : "did end dragging");
  }
  void WillBeginDecelerating(ScrollView&) override { calls.push_back("will begin decelerating"); }
  void DidEndDecelerating(ScrollView&) override { calls.push_back("did end decelerating"); }
  void DidEndScrollingAnimation(ScrollView&) override { calls.push_back("did end scrolling animation"); }
  View* ViewForZooming(ScrollView&) override { return zooming.get(); }
  void WillBeginZooming(ScrollView&, View*) override { calls.push_back("will begin zooming"); }
  void DidZoom(ScrollView&) override {
    if (calls.empty() || calls.back() != "zoom") calls.push_back("zoom");
  }
  void DidEndZooming(ScrollView&, View*, double scale) override {
    calls.push_back("did end zooming at " + std::to_string(scale));
  }
};

// A 400 by 400 scroll view filling the screen, over content 10000 high: the offset runs from 0 to
// 9600 down and has no range across. The loop is declared first, so it is built before the screen
// and the view and destroyed after them. The scene must hold the delegate, as the scroll view
// keeps it only weakly.
struct ScrollScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{400, 400}};
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 400));
  std::shared_ptr<LoggingScrollDelegate> delegate = std::make_shared<LoggingScrollDelegate>();
  ScrollScene() {
    scroll->set_content_size({400, 10000});
    scroll->set_delegate(delegate);
    screen.window()->AddSubview(scroll);
  }
};

TEST(ScrollView, ADragAndFlingRunsTheWholeDelegateSequenceAndRestsWherePredicted) {
  ScrollScene s;
  // Up 200 points in half a second: the content moves down at 400 points
  // a second.
  s.screen.Drag({200, 300}, {200, 100}, 0.5, 10);
  // Drag returns with the finger lifted and the deceleration just begun; the velocity and target
  // are already recorded, but the content has yet to coast.
  EXPECT_TRUE(s.scroll->is_decelerating());
  EXPECT_NEAR(s.delegate->velocity.y, 400, 1e-6);
  EXPECT_EQ(s.delegate->velocity.x, 0);
  // v / (-1000 ln 0.998) past the 200 points dragged.
  EXPECT_NEAR(s.delegate->predicted.y, 200 + 400 / (-1000 * std::log(0.998)), 1e-9);
  // Far longer than the fling needs. Speed falls by the factor 0.998 each millisecond, so 400
  // points a second carries about 199.8 points further, to about 399.8.
  s.screen.Wait(10);
  // Exact equality on purpose: the last step has to land on the target itself, not merely close to
  // it.
  EXPECT_EQ(s.scroll->content_offset(), s.delegate->predicted);
  EXPECT_FALSE(s.scroll->is_decelerating());
  EXPECT_EQ(s.delegate->calls,
            (std::vector<std::string>{"will begin dragging", "scroll", "will end dragging",
                                      "did end dragging, decelerating", "will begin decelerating", "scroll",
                                      "did end decelerating"}));
}

TEST(ScrollView, TheDelegateMovesTheRestingPointAndTheFlingEndsExactlyThere) {
  ScrollScene s;
  // Snaps to whole hundreds: the proposed 399.8 or so becomes 400. The expectation below
  // recomputes this from predicted, which was stored before the change.
  s.delegate->change_target = [](Point* target) { target->y = std::round(target->y / 100) * 100; };
  s.screen.Drag({200, 300}, {200, 100}, 0.5, 10);
  s.screen.Wait(10);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, std::round(s.delegate->predicted.y / 100) * 100));
}

TEST(ScrollView, AFlingPastTheEndRestsAtTheEnd) {
  ScrollScene s;
  // Leaves an offset range of 0 to 200, which the drag alone uses up. Released at 1000 points a
  // second, the fling would coast about 500 points more, so the end of the content has to hold it
  // at 200.
  s.scroll->set_content_size({400, 600});
  s.screen.Drag({200, 300}, {200, 100}, 0.2, 4);
  s.screen.Wait(10);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 200));
  // A slow drag stops where it is let go, without decelerating.
  s.delegate->calls.clear();
  // 50 points in 5 seconds is 10 points a second, below kMinimumFlingVelocity (50). The finger
  // moves down, so the offset falls from 200 to 150 and stays there.
  s.screen.Drag({200, 100}, {200, 150}, 5, 10);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 150));
  EXPECT_EQ(s.delegate->calls.back(), "did end dragging");
}

TEST(ScrollView, PagingGoesOnePageAtATimeOrBack) {
  ScrollScene s;
  // Three pages side by side, at offsets 0, 400 and 800.
  s.scroll->set_content_size({1200, 400});
  s.scroll->paging_enabled = true;
  // 100 points at 20 points a second: too slow to count as a flick and less than half a page, so
  // the content returns to page 0.
  s.screen.Drag({300, 200}, {200, 200}, 5, 10);  // a third of a page, slowly
  s.screen.Wait(5);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 0));
  // Only 60 points, but at 600 points a second: here the speed, not the distance, turns the page.
  s.screen.Drag({300, 200}, {240, 200}, 0.1, 3);  // a short quick flick
  s.screen.Wait(5);
  EXPECT_EQ(s.scroll->content_offset(), Point(400, 0));
  s.screen.Drag({390, 200}, {10, 200}, 0.1, 3);  // a long quick one: still one page
  s.screen.Wait(5);
  EXPECT_EQ(s.scroll->content_offset(), Point(800, 0));
}

TEST(ScrollView, APinchKeepsTheContentUnderItsFocalPoint) {
  ScrollScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 400));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->set_content_size({400, 400});
  s.scroll->maximum_zoom_scale = 4;
  // The fingers go from 60 to 150 points apart, a factor of 150 / 60 = 2.5, under the limit of 4.
  // The content size grows by the same factor, from 400 to 1000.
  s.screen.Pinch({120, 150}, 60, 150, 0.3, 6);
  EXPECT_DOUBLE_EQ(s.scroll->zoom_scale(), 2.5);
  EXPECT_EQ(s.scroll->content_size(), Size(1000, 1000));
  // The content point under the fingers, (120, 150), is still there.
  const Point offset = s.scroll->content_offset();
  // Offset plus place in the view is a point of the zoomed content; dividing by the scale takes it
  // back to unzoomed points. Across, 120 * 2.5 = 300 lies under 120 when the offset is 180; down,
  // 375 lies under 150 when it is 225.
  EXPECT_NEAR((offset.x + 120) / 2.5, 120, 1e-9);
  EXPECT_NEAR((offset.y + 150) / 2.5, 150, 1e-9);
  EXPECT_EQ(s.delegate->calls.front(), "will begin zooming");
  EXPECT_EQ(s.delegate->calls.back(), "did end zooming at 2.500000");
  // The zoomed view is drawn scaled: a point of it maps through the zoom.
  EXPECT_EQ(s.delegate->zooming->ConvertPointTo({120, 150}, nullptr), Point(120, 150));
}

TEST(ScrollView, ZoomLimitsZoomToRectAndAnimatedOffsets) {
  ScrollScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 400));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->set_content_size({400, 400});
  s.scroll->minimum_zoom_scale = 0.5;
  s.scroll->maximum_zoom_scale = 3;
  s.scroll->SetZoomScale(10);
  EXPECT_EQ(s.scroll->zoom_scale(), 3);
  // Filling the 400-point view with 100 points would take a scale of 4. At the allowed 3 the
  // rectangle's middle, 150, lies at 450, and centring it puts the offset at 450 - 200 = 250 on
  // both axes.
  s.scroll->ZoomToRect(Rect(100, 100, 100, 100), true);
  s.screen.Wait(1);
  EXPECT_EQ(s.scroll->zoom_scale(), 3);  // 4 wanted, 3 allowed
  EXPECT_EQ(s.scroll->content_offset(), Point(250, 250));
  s.delegate->calls.clear();
  s.scroll->SetContentOffset({0, 100}, true);
  // An animated change moves nothing at the call itself; the offset changes only as the loop's
  // clock runs.
  EXPECT_EQ(s.scroll->content_offset(), Point(250, 250));
  s.screen.Wait(ScrollView::kAnimationDuration + 0.1);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 100));
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"scroll", "did end scrolling animation"}));
}

TEST(ScrollView, WheelTurnsScrollWithinTheContentAndPassOnAtTheEdge) {
  ScrollScene s;
  // The result tells whether the content moved. The turn by -1000 has only 120 points to go and is
  // still taken; the next one, already at the top, moves nothing and is refused, so that an outer
  // view can scroll instead.
  EXPECT_TRUE(s.screen.Scroll({100, 100}, 0, 120));
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 120));
  EXPECT_TRUE(s.screen.Scroll({100, 100}, 0, -1000));
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 0));
  EXPECT_FALSE(s.screen.Scroll({100, 100}, 0, -10));
}

TEST(ScrollView, ZoomingAboutAPointKeepsTheContentUnderItAndTellsTheDelegate) {
  ScrollScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 10000));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->minimum_zoom_scale = 0.5;
  s.scroll->maximum_zoom_scale = 4;
  s.scroll->SetContentOffset({0, 1000});
  s.delegate->calls.clear();
  // (100, 1100) of the content lies under (100, 100) of the view.
  ASSERT_TRUE(s.scroll->ZoomAbout({100, 1100}, 2));
  EXPECT_EQ(s.scroll->zoom_scale(), 2);
  EXPECT_EQ(s.scroll->content_offset(), Point(100, 2100));
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"will begin zooming", "zoom", "scroll",
                                                         "did end zooming at 2.000000"}));
  // A factor of 100 would give 200, so the limit of 4 decides.
  ASSERT_TRUE(s.scroll->ZoomAbout({0, 0}, 100));  // clamped to the limit
  EXPECT_EQ(s.scroll->zoom_scale(), 4);
  // With no view offered by the delegate there is nothing to zoom, and the call has to say so by
  // returning false.
  s.delegate->zooming.reset();
  s.scroll->subviews().front()->RemoveFromSuperview();
  EXPECT_FALSE(s.scroll->ZoomAbout({0, 0}, 2));
}

TEST(ScrollView, PageKeysScrollByAPageLessALineAndHomeAndEndToTheEnds) {
  ScrollScene s;
  // 400 - 40 = 360 points.
  const double page = 400 - ScrollView::kPageOverlap;
  struct Case {
    const char* key;
    double from, to;
  } cases[] = {{"Page_Down", 0, page}, {"Page_Up", 1000, 1000 - page}, {"End", 0, 9600},
               {"Home", 5000, 0}, {"Page_Down", 9500, 9600}};
  for (const Case& c : cases) {
    // Set without animation, which also ends any motion, so each case starts from rest at its own
    // offset.
    s.scroll->SetContentOffset({0, c.from});
    s.delegate->calls.clear();
    EXPECT_TRUE(s.scroll->KeyPressed(c.key)) << c.key;
    EXPECT_TRUE(s.scroll->is_moving()) << c.key;
    s.screen.Wait(ScrollView::kAnimationDuration + 0.1);
    EXPECT_FALSE(s.scroll->is_moving()) << c.key;
    EXPECT_EQ(s.scroll->content_offset(), Point(0, c.to)) << c.key << " from " << c.from;
    EXPECT_EQ(s.delegate->calls.back(), "did end scrolling animation");
  }
  s.scroll->SetContentOffset({0, 0});
  EXPECT_FALSE(s.scroll->KeyPressed("Home"));  // already there: an outer view may take it
  EXPECT_FALSE(s.scroll->KeyPressed("a"));
}

TEST(ScrollView, PageKeysPressedFastOrHeldKeepTheirWholeDistance) {
  const double page = 400 - ScrollView::kPageOverlap;
  // Seconds between presses: slow (each scroll done), fast, a held key's
  // repeat.
  for (const double apart : {0.5, 0.06, 0.03}) {
    ScrollScene s;
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(s.scroll->KeyPressed("Page_Down")) << apart;
      s.screen.Wait(apart);
    }
    s.screen.Wait(ScrollView::kAnimationDuration + 0.1);
    EXPECT_EQ(s.scroll->content_offset(), Point(0, 5 * page)) << apart;
    // Back up as fast: where it began.
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(s.scroll->KeyPressed("Page_Up")) << apart;
      s.screen.Wait(apart);
    }
    s.screen.Wait(ScrollView::kAnimationDuration + 0.1);
    EXPECT_EQ(s.scroll->content_offset(), Point(0, 0)) << apart;
  }
  // Past the end, fast: it stops at the end, the keys still taken while
  // the scroll there runs.
  ScrollScene s;
  // Starts at 9230. The first press aims at 9590, the second at 9950, cut to 9600, and the third
  // has nothing to add but is still taken because the scroll runs. Once at rest on 9600, the same
  // key is refused.
  s.scroll->SetContentOffset({0, 9600 - page - 10});
  EXPECT_TRUE(s.scroll->KeyPressed("Page_Down"));
  s.screen.Wait(0.03);
  EXPECT_TRUE(s.scroll->KeyPressed("Page_Down"));
  s.screen.Wait(0.03);
  EXPECT_TRUE(s.scroll->KeyPressed("Page_Down"));
  s.screen.Wait(ScrollView::kAnimationDuration + 0.1);
  EXPECT_EQ(s.scroll->content_offset(), Point(0, 9600));
  EXPECT_FALSE(s.scroll->KeyPressed("Page_Down"));
}

TEST(ScrollView, IndicatorsShowWhileTheUserScrollsAndLingerThenGo) {
  ScrollScene s;
  // Placed by code: nothing shows.
  s.scroll->SetContentOffset({0, 2000});
  EXPECT_FALSE(s.scroll->VerticalIndicator());
  // The wheel, a drag, a page key: shown, the knob as long and as far down
  // as the visible part is of the content; no horizontal one (nothing to
  // scroll across).
  const double track = 400 - 2 * ScrollView::kIndicatorInset - ScrollView::kIndicatorBand;
  for (const char* how : {"wheel", "drag", "key"}) {
    SCOPED_TRACE(how);
    // Halfway down the range of 9600, and set by code, so whatever shows afterwards comes from the
    // wheel, drag or key below.
    s.scroll->SetContentOffset({0, 4800});
    if (std::string(how) == "wheel") s.scroll->ScrollWheel(0, 1);
    // 50 points in 2 seconds is 25 points a second, too slow to fling, so the content is at rest
    // when the knob is measured.
    if (std::string(how) == "drag") s.screen.Drag({200, 300}, {200, 250}, 2.0, 20);
    if (std::string(how) == "key") {
      s.scroll->KeyPressed("Page_Up");
      s.screen.Wait(ScrollView::kAnimationDuration + 0.05);
    }
    const auto v = s.scroll->VerticalIndicator();
    ASSERT_TRUE(v);
    EXPECT_FALSE(s.scroll->HorizontalIndicator());
    EXPECT_FALSE(v->wide);
    // In proportion the knob would be 382 * 400 / 10000 = 15.28 points, so the minimum of 24
    // applies. It then has 382 - 24 = 358 points to travel, which is why its place is scaled by
    // the track less the knob.
    EXPECT_NEAR(v->knob.height(), std::max(ScrollView::kIndicatorMinimumLength, track * 400 / 10000), 1e-9);
    const double fraction = s.scroll->content_offset().y / 9600;
    EXPECT_NEAR(v->knob.y(), ScrollView::kIndicatorInset + (track - v->knob.height()) * fraction, 1e-9);
    EXPECT_EQ(v->knob.MaxX(), 400 - ScrollView::kIndicatorInset);
    EXPECT_EQ(v->knob.width(), ScrollView::kIndicatorThickness);
    s.screen.Wait(ScrollView::kIndicatorLinger + 0.1);
    EXPECT_FALSE(s.scroll->VerticalIndicator()) << "gone once the content rests";
  }
  // Hovered: shown and wide; left, it lingers and goes.
  s.scroll->PointerMoved(Point{395, 100});
  ASSERT_TRUE(s.scroll->VerticalIndicator());
  EXPECT_TRUE(s.scroll->VerticalIndicator()->wide);
  EXPECT_EQ(s.scroll->VerticalIndicator()->knob.width(), ScrollView::kIndicatorHoveredThickness);
  s.screen.Wait(5);
  EXPECT_TRUE(s.scroll->VerticalIndicator()) << "shown while hovered";
  s.scroll->PointerMoved(Point{200, 100});
  EXPECT_TRUE(s.scroll->VerticalIndicator());
  EXPECT_FALSE(s.scroll->VerticalIndicator()->wide);
  s.screen.Wait(ScrollView::kIndicatorLinger + 0.1);
  EXPECT_FALSE(s.scroll->VerticalIndicator());
  // Turned off, or content that fits: none.
  s.scroll->shows_vertical_scroll_indicator = false;
  s.scroll->ScrollWheel(0, 10);
  EXPECT_FALSE(s.scroll->VerticalIndicator());
  s.scroll->shows_vertical_scroll_indicator = true;
  s.scroll->set_content_size({400, 400});
  // Content of the view's own size does not scroll, so even a pointer at the edge brings up no
  // indicator and the edge is no band to press.
  s.scroll->PointerMoved(Point{395, 100});
  EXPECT_FALSE(s.scroll->VerticalIndicator());
  EXPECT_FALSE(s.scroll->OnIndicatorBand({395, 100}));
}

TEST(ScrollView, DraggingAnIndicatorScrollsInProportion) {
  ScrollScene s;
  s.scroll->set_content_size({1200, 10000});
  const double track = 400 - 2 * ScrollView::kIndicatorInset - ScrollView::kIndicatorBand;
  // Away from the edges: no indicator there.
  EXPECT_FALSE(s.scroll->OnIndicatorBand({200, 200}));
  EXPECT_FALSE(s.scroll->IndicatorDragBegan({200, 200}));
  // A press on the track: the knob's middle comes to it.
  ASSERT_TRUE(s.scroll->IndicatorDragBegan({396, 200}));
  EXPECT_TRUE(s.scroll->is_dragging_indicator());
  auto v = s.scroll->VerticalIndicator();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->wide);
  EXPECT_NEAR(v->knob.MidY(), 200, 0.5);
  // Held where it was taken: moved by 50 points, the content moves by the
  // same fraction of its range.
  const double before = s.scroll->content_offset().y;
  s.scroll->IndicatorDragMoved({396, 250});
  // The grip on the knob is kept, so 50 points of pointer travel are 50 / 358 of the range, about
  // 1341 points of content.
  EXPECT_NEAR(s.scroll->content_offset().y - before, 50 / (track - v->knob.height()) * 9600, 1e-6);
  // Past the ends: at the ends.
  s.scroll->IndicatorDragMoved({396, 5000});
  EXPECT_EQ(s.scroll->content_offset().y, 9600);
  s.scroll->IndicatorDragMoved({396, -5000});
  EXPECT_EQ(s.scroll->content_offset().y, 0);
  s.scroll->IndicatorDragEnded();
  EXPECT_FALSE(s.scroll->is_dragging_indicator());
  EXPECT_TRUE(s.scroll->VerticalIndicator()) << "it lingers";
  // The horizontal one, along the bottom.
  ASSERT_TRUE(s.scroll->IndicatorDragBegan({20, 396}));
  s.scroll->IndicatorDragMoved({500, 396});
  EXPECT_EQ(s.scroll->content_offset(), Point(800, 0));
  s.scroll->IndicatorDragEnded();
}

TEST(ScrollView, DecelerationStepsHoldTheScrollViewWeakly) {
  ManualMainLoop m;
  RecordingBackEnd screen({400, 400});
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 400));
  scroll->set_content_size({400, 10000});
  screen.window()->AddSubview(scroll);
  screen.Drag({200, 300}, {200, 100}, 0.2, 4);
  EXPECT_TRUE(scroll->is_decelerating());
  // After the removal and the reset only a pending step could still own the view; expired() shows
  // that none does. The wait afterwards runs those steps with the view gone.
  std::weak_ptr<ScrollView> weak = scroll;
  scroll->RemoveFromSuperview();
  scroll.reset();
  EXPECT_TRUE(weak.expired());
  screen.Wait(10);  // the pending steps find nothing
}

}  // namespace
}  // namespace platform::ui
