// The rectangle button, the resizable switch and the palette; coachmarks:
// texts per size class, wrapping widths, the ways one ends on the manual
// clock; and pictures of both button styles and a coachmark with its arrow
// against SVG of the same geometry drawn by rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image/image_encoders.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/ui/coachmarks.h"
#include "pods/building-blocks/ui/controls.h"
#include "pods/building-blocks/ui/ui_picture_test_support.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// The channels run from 0 to 1 and are written as 0 to 255 with their fraction, so 0.145 becomes
// 36.975 and no rounding to whole steps enters the comparison.
std::string SvgRgb(const ui::Color& c) {
  std::ostringstream out;
  out << "rgb(" << c.red * 255 << "," << c.green * 255 << "," << c.blue * 255 << ")";
  return out.str();
}

// A window with a white root view on a hand-driven clock. The loop is declared first, so it exists
// before the screen and the controller and is destroyed after them.
struct ControlScene {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  explicit ControlScene(ui::Size size, double scale = 2) : screen(size, scale) {
    root->view()->set_background_color(ui::Color::White());
    screen.window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(screen.window());
    // Time moves only by these calls; one step lets the pending work of the set-up run before a
    // test looks at it.
    m.loop.AdvanceBy(1);
  }
  // The shared application outlives the scene. This body runs before the members are destroyed, so
  // the key window is unset while the window still exists.
  ~ControlScene() { ui::Application::Shared().set_key_window(nullptr); }
};

TEST(BBControls, TheRectangleButtonsSizeAndColours) {
  ControlScene s({300, 200}, 1);
  auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
  holder->set_tint_color(ui::Color::Rgb(0.2, 0.4, 0.8));
  s.root->view()->AddSubview(holder);
  auto empty = std::make_shared<BBRectangleButton>();
  // No title and no pad: the minimum alone decides.
  EXPECT_EQ(empty->IntrinsicContentSize(), (ui::Size{44, 44}));
  auto button = std::make_shared<BBRectangleButton>();
  button->SetTitle("Share");
  // The qualified call skips the override and gives the base class's width, so the expectation
  // below does not depend on the font's measurements.
  const double natural = button->Button::IntrinsicContentSize().width;
  button->setHorizontalEdgePad(10);
  EXPECT_EQ(button->IntrinsicContentSize().width, std::max(44.0, natural + 20));
  holder->AddSubview(button);  // moving to a window colours it
  EXPECT_EQ(button->background_color(), ui::Color::White());
  EXPECT_EQ(button->current_title_color(), ui::Color::Rgb(0.2, 0.4, 0.8));
  button->setStyle(BBRectangleButton::kFilled);
  EXPECT_EQ(button->background_color(), ui::Color::Rgb(0.2, 0.4, 0.8));
  button->setHighlighted(true);
  // Brightness is the largest channel, here the tint's blue of 0.8; the highlight leaves three
  // quarters of it, 0.6.
  EXPECT_NEAR(HsbOfColor(button->background_color()).brightness, 0.8 * 0.75, 1e-12);
  // A new tint shows only after the next colour update.
  holder->set_tint_color(ui::Color::Rgb(0.9, 0.1, 0.1));
  EXPECT_NEAR(HsbOfColor(button->background_color()).brightness, 0.6, 1e-12);
  // Stands for the notice of a changed tint; the largest channel is now the red, 0.9, which
  // darkens to 0.675.
  button->tintColorDidChange();
  EXPECT_NEAR(HsbOfColor(button->background_color()).brightness, 0.9 * 0.75, 1e-12);
  // A number that is neither style: the background goes clear although the button is still
  // highlighted.
  button->setStyle(7);
  EXPECT_TRUE(button->background_color().IsClear());
  button->setCornerRadius(6);
  EXPECT_TRUE(button->clips_to_bounds());
}

TEST(BBControls, TheResizableSwitchScalesAndFlipsByTapOrSwipe) {
  ControlScene s({300, 200}, 1);
  auto sw = BBResizableSwitch::Create({100, 100, 64, 40});
  s.root->view()->AddSubview(sw);
  // Set after the view is added; the loop step that follows runs the layout that reads it.
  sw->switchSize = BBZFAppearance::smallSwitchSize();
  s.m.loop.AdvanceBy(1);
  // 32 × 20 over 51 × 31: the smaller ratio, 32/51.
  EXPECT_DOUBLE_EQ(sw->control()->transform().a, 32.0 / 51);
  // The frame's centre (132, 120) less its origin (100, 100).
  EXPECT_EQ(sw->control()->center(), (ui::Point{32, 20}));
  int changes = 0;
  sw->addTarget(ui::ControlEvent::kValueChanged, [&](ui::Control&) { ++changes; });
  // At 32/51 the drawn switch spans x from 116 to 148 in the window, so x 110 misses it but lies
  // inside the 64 × 40 view.
  s.screen.Tap({110, 110});  // off the switch itself, on the control
  s.m.loop.AdvanceBy(1);
  EXPECT_TRUE(sw->on());
  EXPECT_EQ(changes, 1);
  // The handler is called directly, without a drawn swipe. A right swipe means on, which it is
  // already, so no event is counted.
  sw->handleSwipeGesture(ui::SwipeGestureRecognizer::kRight);  // already on
  EXPECT_EQ(changes, 1);
  sw->handleSwipeGesture(ui::SwipeGestureRecognizer::kLeft);
  EXPECT_FALSE(sw->on());
  EXPECT_EQ(changes, 2);
  // Up is neither left nor right: the state and the count stay as they are.
  sw->handleSwipeGesture(ui::SwipeGestureRecognizer::kUp);
  EXPECT_EQ(changes, 2);
  sw->handleTapGesture();
  EXPECT_EQ(changes, 3);
  sw->setOffTintColor(BBZFAppearance::silverColor());
  // Half the switch's unscaled height of 31; the 32/51 scale does not enter into it.
  EXPECT_EQ(sw->control()->corner_radius(), 15.5);
}

TEST(BBControls, ThePalette) {
  EXPECT_EQ(BBZFAppearance::trevixBlueColor(), colorFromHexRGB(0x2175c8));
  EXPECT_EQ(BBZFAppearance::navigationBarBackgroundColor(), BBZFAppearance::wildSandColor());
  EXPECT_EQ(BBZFAppearance::brightRedColor(), colorFromHexRGB(0xf11f06));
  // Holds the crossed names in place: swapping them to match the constants would fail here.
  EXPECT_STREQ(BBZFAppearance::kCheckMarkSelectedImageName, "BB_Radio_NotSelected");
  EXPECT_STREQ(BBZFAppearance::kCheckMarkUnselectedImageName, "BB_Radio_Selected");
  EXPECT_TRUE(BBZFAppearance::checkMarkSelected().empty());  // the bundle holds no images yet
}

TEST(BBControls, BothButtonStylesMatchTheirSvg) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  ControlScene s({240, 80});
  const ui::Color tint = colorFromHexRGB(0x2175C8);
  // The tint is set before the buttons are added, because they read it on entering the window and
  // do not follow a later change by themselves.
  s.root->view()->set_tint_color(tint);
  s.root->view()->set_background_color(ui::Color::Gray(0.85));
  auto light = std::make_shared<BBRectangleButton>(ui::Rect(10, 18, 100, 44));
  auto filled = std::make_shared<BBRectangleButton>(ui::Rect(130, 18, 100, 44));
  filled->setStyle(BBRectangleButton::kFilled);
  // Neither button gets a title, so the pictures compare only colours, edges and corners, and no
  // text drawn by two different programs.
  for (const auto& b : {light, filled}) {
    b->setCornerRadius(6);
    s.root->view()->AddSubview(b);
  }
  s.m.loop.AdvanceBy(1);
  std::ostringstream svg;
  // The rectangles repeat the frames and the radius given above; a change to one needs the same
  // change in the other.
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"" << SvgRgb(ui::Color::Gray(0.85)) << "\"/>"
      << "<rect x=\"10\" y=\"18\" width=\"100\" height=\"44\" rx=\"6\" fill=\"white\"/>"
      << "<rect x=\"130\" y=\"18\" width=\"100\" height=\"44\" rx=\"6\" fill=\"" << SvgRgb(tint) << "\"/>";
  EXPECT_GE(uitest::AgainstSvg(s.screen, "bb-buttons", svg.str()), 35.0);
}

// --- coachmarks

TEST(BBCoachmarks, TextsPerSizeClassAndWrappingWidths) {
  // One text serves both size classes until one of them is given its own.
  auto coachmark = BBTextCoachmarkController::initWithContentText("Share your scan");
  coachmark->ApplySizeClass(ui::SizeClass::kCompact);
  EXPECT_EQ(coachmark->textLabel->text(), "Share your scan");
  // The compact maximum of 300 less the side margins of 12 each; the regular one below is 400 − 24
  // = 376.
  EXPECT_EQ(coachmark->preferredMaxLayoutWidth(), 276);
  coachmark->ApplySizeClass(ui::SizeClass::kRegular);
  EXPECT_EQ(coachmark->preferredMaxLayoutWidth(), 376);
  // Replaces the compact text only; the regular class still shows the first one further down.
  coachmark->setContentText("Share", ui::SizeClass::kCompact);
  coachmark->ApplySizeClass(ui::SizeClass::kCompact);
  EXPECT_EQ(coachmark->textLabel->text(), "Share");
  coachmark->ApplySizeClass(ui::SizeClass::kRegular);
  EXPECT_EQ(coachmark->textLabel->text(), "Share your scan");
  // A long text wraps within 376 points.
  coachmark->setContentText(std::string(200, 'x') + " " + std::string(10, 'y'), ui::SizeClass::kRegular);
  coachmark->ApplySizeClass(ui::SizeClass::kRegular);
  // The label's 376 plus both side margins, so the bubble keeps within 400 even though the 200
  // letters have no place to break.
  EXPECT_LE(coachmark->preferred_content_size().width, 376 + 24);
  // The static form takes the version as an argument, which lets the test reach the branch the
  // controller never takes. At x 2 a width of 20 is moved right by 10; a width of 8 stays, and so
  // does everything when the flag is false.
  EXPECT_EQ(BBCoachmarkController::AdjustRect({2, 0, 20, 20}, {2, 0, 20, 20}, true), (ui::Rect{12, 0, 20, 20}));
  EXPECT_EQ(BBCoachmarkController::AdjustRect({2, 0, 8, 20}, {2, 0, 8, 20}, true), (ui::Rect{2, 0, 8, 20}));
  EXPECT_EQ(BBCoachmarkController::AdjustRect({2, 0, 20, 20}, {2, 0, 20, 20}, false), (ui::Rect{2, 0, 20, 20}));
}

// Two buttons far apart: the coachmark points at the lower one, while the upper one counts the
// taps that get through to it. The action holds this, so a scene must not be copied or moved.
struct CoachmarkScene : ControlScene {
  std::shared_ptr<ui::Button> target = std::make_shared<ui::Button>(ui::Rect(400, 600, 80, 40));
  std::shared_ptr<ui::Button> other = std::make_shared<ui::Button>(ui::Rect(50, 50, 80, 40));
  int other_taps = 0;
  CoachmarkScene() : ControlScene({800, 700}, 1) {
    root->view()->AddSubview(target);
    root->view()->AddSubview(other);
    other->AddAction(ui::ControlEvent::kTouchUpInside, [this](ui::Control&) { ++other_taps; });
    m.loop.AdvanceBy(1);
  }
};

TEST(BBCoachmarks, TheWaysACoachmarkEnds) {
  // Each row gives the set-up, then whether a touch outside the bubble ends the coachmark and how
  // many taps reach the other button. With a dismiss button the touch does neither.
  const struct {
    const char* name;
    bool button;
    bool pass_through;
    bool ends;
    int other_taps;
  } kCases[] = {{"overlay", false, false, true, 0},
                {"overlay with a button", true, false, false, 0},
                {"pass-through", false, true, true, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new scene per row, so no presentation or tap count carries over.
    CoachmarkScene s;
    auto coachmark = BBTextCoachmarkController::initWithContentText(
        "Tap to share", c.button ? std::optional<std::string>("Got it") : std::nullopt);
    coachmark->dismissingTouchPassesThrough = c.pass_through;
    int completions = 0;
    coachmark->dismissComplete = [&] { ++completions; };
    coachmark->presentFromView(s.target);
    s.m.loop.AdvanceBy(1);
    ASSERT_EQ(s.root->presented_view_controller(), coachmark.get());
    // The middle of the other button, whose frame runs from (50, 50) to (130, 90).
    s.screen.Tap({90, 70});  // on the other button, outside the bubble
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(s.root->presented_view_controller() == nullptr, c.ends);
    // One touch must give exactly one completion, whichever way it was taken.
    EXPECT_EQ(completions, c.ends ? 1 : 0);
    EXPECT_EQ(s.other_taps, c.other_taps);
    // The outside touch has left this coachmark up, so its button must end it and bring the count
    // from 0 to 1.
    if (c.button) {
      coachmark->dismissButton->SendActions(ui::ControlEvent::kTouchUpInside);
      s.m.loop.AdvanceBy(1);
      EXPECT_EQ(s.root->presented_view_controller(), nullptr);
      EXPECT_EQ(completions, 1);
    }
  }
}

// From a bar button, the bubble hangs under the item's button in the bar,
// its arrow pointing up at it.
TEST(BBCoachmarks, FromABarButtonTheBubbleHangsUnderTheItem) {
  // Built by hand because ControlScene makes a plain root controller, and a bar item needs a
  // navigation controller.
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen({800, 700}, 1);
  auto top = std::make_shared<ui::ViewController>();
  auto share = barButtonItemWithTitle("Share", nullptr);
  top->navigation_item().right_items = {share};
  auto nav = std::make_shared<ui::NavigationController>(top);
  screen.window()->set_root_view_controller(nav);
  ui::Application::Shared().set_key_window(screen.window());
  nav->UpdateBars();
  m.loop.AdvanceBy(1);
  // The bubble is anchored at the item's view, so the bar must have made that view before the
  // coachmark is presented.
  ASSERT_NE(share->view(), nullptr);
  auto coachmark = BBTextCoachmarkController::initWithContentText("Share it from here", std::nullopt);
  coachmark->presentFromBarButton(share);
  m.loop.AdvanceBy(1);
  ASSERT_NE(coachmark->presenting_view_controller(), nullptr);
  EXPECT_EQ(coachmark->popover_presentation_controller()->source_view(), share->view().get());
  EXPECT_EQ(coachmark->popover_presentation_controller()->arrow_direction(), ui::kArrowUp);
  // Converted out of the bar's coordinates, so that it can be compared with the bubble's frame.
  const ui::Rect item = share->view()->ConvertRectTo(share->view()->bounds(), nullptr);
  const ui::Rect bubble = coachmark->view()->frame();
  EXPECT_GE(bubble.MinY(), item.MaxY());
  // The bubble must reach across the item's middle, otherwise an arrow on its edge could not point
  // there.
  EXPECT_LE(bubble.MinX(), item.MidX());
  EXPECT_GE(bubble.MaxX(), item.MidX());
  ui::Application::Shared().set_key_window(nullptr);
}

TEST(BBCoachmarks, TimeOutsAndTheSystemsDismissal) {
  {
    CoachmarkScene s;
    auto coachmark = BBTextCoachmarkController::initWithContentText("Tap to share");
    coachmark->autoDismissTimeout = 3;
    int completions = 0;
    coachmark->dismissComplete = [&] { ++completions; };
    coachmark->presentFromView(s.target);
    // Short of the 3 set above; the next step brings the time to 3.5 and past it.
    s.m.loop.AdvanceBy(2.5);
    EXPECT_EQ(s.root->presented_view_controller(), coachmark.get());
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(s.root->presented_view_controller(), nullptr);
    EXPECT_EQ(completions, 1);
  }
  {
    CoachmarkScene s;
    auto coachmark = BBTextCoachmarkController::initWithContentText("No time-out");
    // The time-out is left at 0, which means none: the coachmark is still up after 100.
    coachmark->presentFromView(s.target);
    s.m.loop.AdvanceBy(100);
    EXPECT_EQ(s.root->presented_view_controller(), coachmark.get());
    // The system dismissed it: the completion at once, no dismissal asked.
    int completions = 0;
    coachmark->dismissComplete = [&] { ++completions; };
    // Calls the delegate method directly, as the system would after taking the popover down.
    // Nothing was really taken down here, so the controller stays presented and shows that no
    // second dismissal was asked for.
    coachmark->DidDismissPopover(*coachmark->popover_presentation_controller());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(s.root->presented_view_controller(), coachmark.get());
  }
  {
    // Released before its time-out: nothing happens.
    CoachmarkScene s;
    std::weak_ptr<BBTextCoachmarkController> weak;
    {
      auto coachmark = BBTextCoachmarkController::initWithContentText("Gone");
      coachmark->autoDismissTimeout = 3;
      weak = coachmark;
      // Starts the time-out without presenting, so the presentation does not own the controller
      // and the end of this block drops the test's only strong reference.
      coachmark->ViewWillAppear(false);
    }
    // Goes past the 3 of the time-out, so a timer still pending would fire with its controller
    // gone.
    s.m.loop.AdvanceBy(5);
    EXPECT_TRUE(weak.expired());
  }
}

// Content of a fixed size: 90 × 50, so 100 × 60 with the margins.
class SizedView : public ui::View {
 public:
  // Ignores the size on offer, so the bubble's size does not depend on the window or on a font.
  ui::Size SizeThatFits(ui::Size) const override { return {90, 50}; }
};

TEST(BBCoachmarks, ACoachmarkWithItsArrowMatchesItsSvg) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  ControlScene s({300, 200});
  auto target = std::make_shared<ui::View>(ui::Rect(120, 160, 60, 30));
  target->set_background_color(colorFromHexRGB(0x2175C8));
  s.root->view()->AddSubview(target);
  s.m.loop.AdvanceBy(1);
  auto content = std::make_shared<SizedView>();
  auto coachmark = BBCoachmarkController::initWithContentView(content);
  // Allowing only a downward arrow puts the bubble above the target, whose top is at 160.
  coachmark->setPermittedArrowDirections(ui::kArrowDown);
  coachmark->setPopoverBackgroundColor(ui::Color::Rgb(0.145, 0.145, 0.145));
  coachmark->presentFromView(target);
  s.m.loop.AdvanceBy(1);
  // The drawing takes the bubble's place from the real frame, so the picture checks the shapes and
  // colours; the size and the arrow's direction are checked on their own.
  const ui::Rect bubble = coachmark->view()->frame();
  ASSERT_EQ(coachmark->popover_presentation_controller()->arrow_direction(), ui::kArrowDown);
  EXPECT_EQ(bubble.size, (ui::Size{100, 60}));
  const double s13 = ui::PopoverPresentationController::kArrowSize;
  std::ostringstream svg;
  // 150 is the target's middle, 120 + 60 / 2. The arrow is a triangle on the bubble's lower edge,
  // s13 to either side of 150, with its tip s13 below. The grey is 0.145 × 255 = 36.975.
  svg << "<rect x=\"120\" y=\"160\" width=\"60\" height=\"30\" fill=\"" << SvgRgb(colorFromHexRGB(0x2175C8)) << "\"/>"
      << "<rect x=\"" << bubble.x() << "\" y=\"" << bubble.y() << "\" width=\"" << bubble.width() << "\" height=\""
      << bubble.height() << "\" fill=\"rgb(36.975,36.975,36.975)\"/>"
      << "<path d=\"M" << 150 - s13 << " " << bubble.MaxY() << "L150 " << bubble.MaxY() + s13 << "L" << 150 + s13 << " "
      << bubble.MaxY() << "Z\" fill=\"rgb(36.975,36.975,36.975)\"/>";
  EXPECT_GE(uitest::AgainstSvg(s.screen, "bb-coachmark", svg.str()), 35.0);
}

}  // namespace
}  // namespace pods
