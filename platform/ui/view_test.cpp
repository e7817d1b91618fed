/*
 * Checks the view tree from the outside: layout passes, pins, hit testing, coordinate conversion,
 * animation and drawing. Tests that need time or deferred work own a main loop that moves only
 * when told to, so a change is made first, the loop is then run or advanced, and the result is
 * read afterwards. Views hung under a recording back end's window are laid out or drawn into an
 * image whose pixels are compared. Two small View subclasses log or paint, and can throw on
 * request, to show how one failing view affects its neighbours.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

using testing::ErrorLog;
using testing::ManualMainLoop;
using testing::PixelAt;
using testing::Rgb;

// Writes its name to a shared log at each layout, so the log shows which views were laid out and
// in what order. The log is borrowed, so it has to be valid whenever a layout pass runs.
class LoggingView : public View {
 public:
  LoggingView(std::string name, std::vector<std::string>* log, Rect frame = {})
      : View(frame), name_(std::move(name)), log_(log) {}
  void LayoutSubviews() override {
    // Logged before the throw, so a failing layout still leaves its place in the order.
    log_->push_back(name_);
    if (throws) throw std::runtime_error("bad layout");
  }
  // This name ends up in the error report, as in "layout of a".
  std::string DebugName() const override { return name_; }
  bool throws = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(ViewLayout, APassRunsParentsBeforeChildrenOnceForManyMarks) {
  ManualMainLoop m;
  RecordingBackEnd screen({200, 200});
  std::vector<std::string> log;
  auto a = std::make_shared<LoggingView>("a", &log, Rect(0, 0, 100, 100));
  auto b = std::make_shared<LoggingView>("b", &log, Rect(0, 0, 50, 50));
  auto c = std::make_shared<LoggingView>("c", &log, Rect(0, 0, 50, 50));
  a->AddSubview(b);
  a->AddSubview(c);
  screen.window()->AddSubview(a);
  m.loop.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  log.clear();
  for (int i = 0; i < 5; ++i) {
    // The child is marked before its parent on purpose: the pass must follow the tree, not the
    // order of the marks.
    c->SetNeedsLayout();
    a->SetNeedsLayout();
  }
  EXPECT_TRUE(log.empty());  // on the loop, not at once
  // Ten marks collapse into a single piece of loop work. The log then lacks b, because marking a
  // parent does not lay out an unmarked child.
  EXPECT_EQ(m.loop.RunUntilIdle(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  log.clear();
  b->LayoutIfNeeded();  // nothing marked
  EXPECT_TRUE(log.empty());
}

TEST(ViewLayout, AThrowingLayoutIsReportedByNameAndThePassGoesOn) {
  ManualMainLoop m;
  ErrorLog errors;
  RecordingBackEnd screen({200, 200});
  std::vector<std::string> log;
  auto a = std::make_shared<LoggingView>("a", &log, Rect(0, 0, 100, 100));
  auto b = std::make_shared<LoggingView>("b", &log);
  // Set before the view joins the window, so the very first pass hits the exception. The child b
  // must still be laid out after its parent has failed.
  a->throws = true;
  a->AddSubview(b);
  screen.window()->AddSubview(a);
  m.loop.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(errors.names, (std::vector<std::string>{"layout of a"}));
}

TEST(ViewLayout, PinsFollowTheSuperviewAndTheirConstants) {
  ManualMainLoop m;
  RecordingBackEnd screen({300, 200});
  auto box = std::make_shared<View>();
  // The insets run top, left, bottom, right. In a 300 x 200 window that gives x 20, y 10, width
  // 300 - 20 - 40 = 240 and height 200 - 10 - 30 = 160.
  box->PinEdges({10, 20, 30, 40});
  auto badge = std::make_shared<View>();
  // The reference is used again after three more AddPin calls, so a pin must keep its address
  // while others are added.
  View::Pin& right = badge->AddPin(PinEdge::kRight, 5);
  badge->AddPin(PinEdge::kWidth, 20);
  badge->AddPin(PinEdge::kHeight, 10);
  badge->AddPin(PinEdge::kCenterY, 0);
  screen.window()->AddSubview(box);
  box->AddSubview(badge);
  m.loop.RunUntilIdle();
  EXPECT_EQ(box->frame(), Rect(20, 10, 240, 160));
  // Right edge at 240 - 5 = 235, less the width of 20, gives x 215. The vertical centre 160 / 2 =
  // 80, less half the height, gives y 75.
  EXPECT_EQ(badge->frame(), Rect(215, 75, 20, 10));
  // Nothing else is marked here, so changing the constant has to schedule the layout by itself.
  right.set_constant(15);
  m.loop.RunUntilIdle();
  EXPECT_EQ(badge->frame(), Rect(205, 75, 20, 10));
  screen.window()->Resize({400, 300});
  m.loop.RunUntilIdle();
  EXPECT_EQ(box->frame(), Rect(20, 10, 340, 260));
}

TEST(ViewGeometry, FrameBoundsCentreAndTransformAgree) {
  View v(Rect(10, 20, 100, 50));
  EXPECT_EQ(v.center(), Point(60, 45));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
  // Scaling works about the centre (60, 45), so the doubled 200 x 100 frame starts at (60 - 100,
  // 45 - 50). Bounds are in the view's own coordinates and do not change.
  v.set_transform(AffineTransform::Scale(2, 2));
  EXPECT_EQ(v.frame(), Rect(-40, -5, 200, 100));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
}

// One row of the hit test table. The setup runs on the child after the tree is built; the tags are
// 1 for the window, 2 for the parent and 3 for the child.
struct HitCase {
  const char* name;
  std::function<void(View& child)> setup;
  Point point;  // in the window
  int expected_tag;
};

class ViewHitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(ViewHitTest, FindsTheDeepestVisibleInteractiveView) {
  const HitCase& c = GetParam();
  auto window = std::make_shared<Window>(Size{200, 200});
  window->set_tag(1);
  auto parent = std::make_shared<View>(Rect(50, 50, 100, 100));
  parent->set_tag(2);
  auto child = std::make_shared<View>(Rect(10, 10, 40, 40));  // window 60..100
  child->set_tag(3);
  parent->AddSubview(child);
  window->AddSubview(parent);
  c.setup(*child);
  View* hit = window->HitTest(c.point);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->tag(), c.expected_tag) << c.name;
}

// For "outside the parent" the child spans window x 10..50, which contains 20, but the parent
// starts at 50, so the window is hit. In the rotated cases the child is 60 x 20 with its centre at
// window (90, 70); a quarter turn makes it cover x 80..100 and y 40..100, which takes in (90, 95)
// and leaves out (65, 80). Scaled by two, the child covers 40..120 both ways. Scrolled bounds
// shift the child's content, not the area it occupies in its parent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewHitTest,
    ::testing::Values(
        HitCase{"plain", [](View&) {}, {70, 70}, 3},
        HitCase{"outside the child", [](View&) {}, {120, 120}, 2},
        HitCase{"hidden", [](View& v) { v.set_hidden(true); }, {70, 70}, 2},
        HitCase{"transparent", [](View& v) { v.set_alpha(0); }, {70, 70}, 2},
        HitCase{"faint but visible", [](View& v) { v.set_alpha(0.05); }, {70, 70}, 3},
        HitCase{"not interactive", [](View& v) { v.set_user_interaction_enabled(false); }, {70, 70}, 2},
        // A child reaching out of its parent is not hit out there.
        HitCase{"outside the parent", [](View& v) { v.set_frame(Rect(-40, 10, 40, 40)); }, {20, 70}, 1},
        // Turned a quarter about its centre (80, 80): a 40 x 40 square stays.
        HitCase{"rotated", [](View& v) { v.set_frame(Rect(10, 10, 60, 20)); v.set_transform(AffineTransform::Rotation(M_PI / 2)); }, {90, 95}, 3},
        HitCase{"rotated away", [](View& v) { v.set_frame(Rect(10, 10, 60, 20)); v.set_transform(AffineTransform::Rotation(M_PI / 2)); }, {65, 80}, 2},
        HitCase{"scaled up", [](View& v) { v.set_transform(AffineTransform::Scale(2, 2)); }, {52, 52}, 3},
        HitCase{"bounds scrolled", [](View& v) { v.set_bounds(Rect(100, 100, 40, 40)); }, {95, 95}, 3}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique within the suite, so "outside the child" becomes "outside_the_child".
      std::string name = info.param.name;
      // The cast matters because isalnum is undefined for negative char values other than EOF.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(ViewGeometry, ConversionsGoThroughTransformsAndScrolledBounds) {
  auto window = std::make_shared<Window>(Size{300, 300});
  auto scroller = std::make_shared<View>(Rect(100, 100, 100, 100));
  scroller->set_bounds(Rect(0, 50, 100, 100));  // content scrolled up 50
  auto item = std::make_shared<View>(Rect(10, 60, 20, 20));
  item->set_transform(AffineTransform::Scale(2, 2));
  scroller->AddSubview(item);
  window->AddSubview(scroller);
  // item's bounds (0..20) map to scroller (0, 50)..(40, 90) around its
  // centre (20, 70); scroller's (0, 50) is the window's (100, 100).
  EXPECT_EQ(item->ConvertPointTo({0, 0}, nullptr), Point(100, 100));
  // The way back: window (110, 120) is (10, 70) in the scroller, 10 left of the item's centre.
  // Halved by the scale that is 5 left of (10, 10). A null view stands for window coordinates.
  EXPECT_EQ(item->ConvertPointFrom({110, 120}, nullptr), Point(5, 10));
  EXPECT_EQ(item->ConvertPointTo({10, 10}, scroller.get()), Point(20, 70));
  // The rect reaches beyond the item's 20 x 20 bounds and is converted without clipping.
  EXPECT_EQ(scroller->ConvertRectFrom(Rect(0, 10, 40, 40), item.get()), Rect(0, 70, 80, 80));
}

TEST(ViewAnimation, PresentationMovesAlongTheCurveAndCompletionReportsSupersession) {
  ManualMainLoop m;
  auto view = std::make_shared<View>(Rect(0, 0, 100, 100));
  std::vector<std::string> done;
  View::AnimationOptions linear;
  // With a linear curve the expected values are plain fractions of the elapsed time.
  linear.curve = AnimationCurve::kLinear;
  View::Animate(
      1, [&] { view->set_alpha(0); view->set_center({150, 50}); },
      [&](bool finished) { done.push_back(finished ? "first finished" : "first cut"); }, linear);
  EXPECT_EQ(view->alpha(), 0);  // the model takes the value at once
  m.loop.AdvanceBy(0.25);
  EXPECT_DOUBLE_EQ(view->presentation_alpha(), 0.75);
  EXPECT_DOUBLE_EQ(view->presentation_frame().MidX(), 75);
  // A second animation of the alpha takes over from where it is drawn.
  View::Animate(
      1, [&] { view->set_alpha(1); }, [&](bool finished) { done.push_back(finished ? "second finished" : "second cut"); },
      linear);
  // The takeover must not jump: the new run starts at the drawn 0.75, not at the model's 0. Half a
  // second later it is halfway to 1, at 0.875.
  EXPECT_DOUBLE_EQ(view->presentation_alpha(), 0.75);
  m.loop.AdvanceBy(0.5);
  EXPECT_DOUBLE_EQ(view->presentation_alpha(), 0.875);
  m.loop.AdvanceBy(1);
  // Losing only its alpha is enough for the first animation to report false, yet its centre still
  // ends at the target, 150.
  EXPECT_EQ(done, (std::vector<std::string>{"first cut", "second finished"}));
  EXPECT_FALSE(view->IsAnimating());
  EXPECT_EQ(view->presentation_frame().MidX(), 150);
}

TEST(ViewAnimation, SpringsOvershootAndSettleAndKeyframesScale) {
  ManualMainLoop m;
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  View::AnimationOptions spring;
  spring.spring_damping = 0.3;
  bool finished = false;
  View::Animate(1, [&] { view->set_center({105, 5}); }, [&](bool f) { finished = f; }, spring);
  double furthest = 0;
  // Small steps are needed to catch the peak; a single one-second jump would show only the settled
  // end. The centre travels from 5 to 105, so passing 110 means overshooting by more than a
  // twentieth of the way.
  for (int i = 0; i < 100; ++i) {
    m.loop.AdvanceBy(0.01);
    furthest = std::max(furthest, view->presentation_frame().MidX());
  }
  EXPECT_GT(furthest, 110);  // past the target
  EXPECT_TRUE(finished);
  EXPECT_EQ(view->presentation_frame().MidX(), 105);

  // Each pair is a position in the animation and a scale, so the 10 wide view is drawn 20 wide
  // halfway through.
  view->AnimateScaleKeyframes(1, {{0, 1}, {0.5, 2}, {1, 1}});
  m.loop.AdvanceBy(0.5);
  EXPECT_DOUBLE_EQ(view->presentation_frame().width(), 20);
  m.loop.AdvanceBy(0.6);
  EXPECT_DOUBLE_EQ(view->presentation_frame().width(), 10);
}

TEST(ViewAnimation, ACompletionForAViewGoneDoesNothingHarmful) {
  ManualMainLoop m;
  int calls = 0;
  {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    // Capturing the local by reference works because Animate runs the changes before it returns;
    // the counter is declared outside the block because the completion runs later.
    View::Animate(1, [&] { view->set_alpha(0.5); }, [&](bool) { ++calls; });
  }
  m.loop.AdvanceBy(2);
  EXPECT_EQ(calls, 1);  // the completion belongs to the caller, not the view
}

// Fills the left half of its bounds with blue, or throws before painting anything. It keeps the
// inherited debug name, so a failure is reported under "View".
class PaintedView : public View {
 public:
  using View::View;
  void Draw(DrawContext& context, const Rect& rect) override {
    if (throws) throw std::runtime_error("cannot draw");
    context.FillRect(Rect(0, 0, bounds().width() / 2, bounds().height()), Color::Rgb(0, 0, 1));
  }
  bool throws = false;
};

TEST(ViewDrawing, SnapshotShowsBackgroundsBordersSubviewsAndOwnDrawing) {
  ManualMainLoop m;
  // At scale 2 a 40 x 30 point window gives an 80 x 60 image, so the pixel positions below are
  // twice the point positions: pixel (45, 30) lies at x 22.5, in the painted view's blue half, and
  // the 2 point border is 4 pixels thick.
  RecordingBackEnd screen({40, 30}, 2);
  auto red = std::make_shared<View>(Rect(0, 0, 20, 30));
  red->set_background_color(Color::Rgb(1, 0, 0));
  auto painted = std::make_shared<PaintedView>(Rect(20, 0, 20, 30));
  auto bordered = std::make_shared<View>(Rect(0, 0, 10, 10));
  bordered->set_border_width(2);
  bordered->set_border_color(Color::Rgb(0, 1, 0));
  screen.window()->AddSubview(red);
  screen.window()->AddSubview(painted);
  red->AddSubview(bordered);
  const platform::Image image = screen.Snapshot();
  ASSERT_EQ(image.width(), 80u);
  ASSERT_EQ(image.height(), 60u);
  EXPECT_EQ(PixelAt(image, 30, 30), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 45, 30), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 70, 30), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(image, 1, 10), (Rgb{0, 255, 0}));   // the border
  EXPECT_EQ(PixelAt(image, 10, 10), (Rgb{255, 0, 0}));  // inside it
  const auto png = screen.SnapshotPng();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
}

TEST(ViewDrawing, AThrowingDrawIsReportedAndTheRestIsDrawn) {
  ManualMainLoop m;
  ErrorLog errors;
  RecordingBackEnd screen({40, 30});
  auto painted = std::make_shared<PaintedView>(Rect(0, 0, 20, 30));
  painted->throws = true;
  auto red = std::make_shared<View>(Rect(20, 0, 20, 30));
  red->set_background_color(Color::Rgb(1, 0, 0));
  // Added first, so the failure comes before the red view's turn to draw.
  screen.window()->AddSubview(painted);
  screen.window()->AddSubview(red);
  const platform::Image image = screen.Snapshot();
  EXPECT_EQ(PixelAt(image, 30, 15), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 5, 15), (Rgb{255, 255, 255}));
  EXPECT_EQ(errors.names, (std::vector<std::string>{"drawing of View"}));
}

TEST(ViewDrawing, AlphaClippingAndCornerRadiusApply) {
  ManualMainLoop m;
  RecordingBackEnd screen({100, 100});
  auto clip = std::make_shared<View>(Rect(0, 0, 100, 100));
  clip->set_clips_to_bounds(true);
  clip->set_corner_radius(30);
  clip->set_alpha(0.5);
  // Far larger than its parent, so only the parent's clip can keep the corner white. Pixel (2, 2)
  // is about 39 from the corner circle's centre at (30, 30), beyond the radius of 30.
  auto fill = std::make_shared<View>(Rect(-50, -50, 300, 300));
  fill->set_background_color(Color::Black());
  clip->AddSubview(fill);
  screen.window()->AddSubview(clip);
  const platform::Image image = screen.Snapshot();
  EXPECT_NEAR(PixelAt(image, 50, 50).r, 128, 1);   // half black over white
  EXPECT_EQ(PixelAt(image, 2, 2), (Rgb{255, 255, 255}));  // outside the rounded corner
}

// A shadow lies outside the view, darkest at its edge and gone beyond the
// radius; the view's own drawing covers it inside.
TEST(ViewDrawing, AShadowFadesOutsideTheViewAndStopsAtItsRadius) {
  ManualMainLoop m;
  RecordingBackEnd screen({100, 100});
  auto bar = std::make_shared<View>(Rect(0, 0, 100, 44));
  bar->set_background_color(Color::Rgb(1, 0, 0));
  View::Shadow shadow;
  shadow.offset = {0, 1};
  shadow.radius = 4;
  shadow.opacity = 0.65f;
  bar->set_shadow(shadow);
  screen.window()->AddSubview(bar);
  const platform::Image image = screen.Snapshot();
  EXPECT_EQ(PixelAt(image, 50, 20), (Rgb{255, 0, 0}));
  // Row 44 is the first below the bar. The shadow's edge, moved down by 1, lies at 45 and fades
  // out by 49, so row 47 is still tinted and row 52 is plain white.
  const int next = PixelAt(image, 50, 44).g, further = PixelAt(image, 50, 47).g;
  EXPECT_LT(next, 200);
  EXPECT_GT(further, next);
  EXPECT_LT(further, 255);
  EXPECT_EQ(PixelAt(image, 50, 52), (Rgb{255, 255, 255}));
  // None by default; unsound values are kept within bounds.
  EXPECT_EQ(View().shadow().opacity, 0.0f);
  shadow.opacity = 7;
  // NaN needs its own check, since every ordered comparison with it is false and a simple range
  // test can let it through. Here it becomes 0, while the opacity of 7 is cut to 1.
  shadow.radius = std::nan("");
  bar->set_shadow(shadow);
  EXPECT_EQ(bar->shadow().opacity, 1.0f);
  EXPECT_EQ(bar->shadow().radius, 0.0);
}

}  // namespace
}  // namespace platform::ui
