/*
 * Plays scripted touches on a manually driven main loop and checks what the recognisers report and
 * what the view beneath them hears. A test builds a GestureScene, attaches recognisers to its view
 * and drives its screen, whose calls advance the clock, so expected times follow from the script.
 * ActionLog gathers the actions as text and TouchRecordingView the raw touches. The cases cover
 * waiting on failure, timers, delegates, arbitration, throwing actions and vanished targets.
 */
#include "platform/ui/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/button.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ErrorLog;
using testing::ManualMainLoop;

// Records each action of a recogniser as "name state@time".
struct ActionLog {
  std::vector<std::string> lines;
  // Hands back the concrete type, so a test can create, watch and then configure a recogniser
  // through one pointer.
  template <class R>
  std::shared_ptr<R> Watch(const std::shared_ptr<R>& r, std::string name) {
    // The action keeps a plain pointer to this log, so the log must stay where it is while the
    // recogniser can still act.
    r->AddTarget([this, name](GestureRecognizer& g) {
      char time[32];
      // Two decimals hide the rounding noise of added-up times, so lines can be compared as text.
      std::snprintf(time, sizeof time, "%.2f", dispatch::MainLoop::Main().Now());
      lines.push_back(name + " " + GestureStateName(g.state()) + "@" + time);
    });
    return r;
  }
};

class TouchRecordingView : public View {
 public:
  using View::View;
  void TouchesBegan(const TouchEvent& e) override { Log("began", e); }
  void TouchesMoved(const TouchEvent& e) override { Log("moved", e); }
  void TouchesEnded(const TouchEvent& e) override { Log("ended", e); }
  void TouchesCancelled(const TouchEvent& e) override { Log("cancelled", e); }
  std::vector<std::string> log;

 private:
  void Log(const char* what, const TouchEvent& e) {
    // Logs just the first changed touch, with its tap count after the x; without one, the line is
    // the bare event name.
    const Touch* t = e.ChangedTouches().empty() ? nullptr : e.ChangedTouches().front();
    log.push_back(std::string(what) + (t ? " x" + std::to_string(t->tap_count) : ""));
  }
};

// The loop is declared first, so it is there before the screen and the view are made and is
// destroyed after them.
struct GestureScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{400, 400}};
  // The view fills the window from (0, 0), so window points and view points are the same numbers
  // in these tests.
  std::shared_ptr<TouchRecordingView> view = std::make_shared<TouchRecordingView>(Rect(0, 0, 400, 400));
  ActionLog log;
  GestureScene() { screen.window()->AddSubview(view); }
};

TEST(Gestures, DoubleTapBeatsASingleTapThatWaitsForItToFail) {
  GestureScene s;
  auto single = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "single");
  auto twice = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "double");
  twice->number_of_taps_required = 2;
  // Without this the single tap would end at the first lift.
  single->RequireToFail(twice);
  s.view->AddGestureRecognizer(single);
  s.view->AddGestureRecognizer(twice);

  s.screen.Tap({100, 100}, 2);
  EXPECT_EQ(s.log.lines, (std::vector<std::string>{"double ended@0.20"}));
  // Waits past the tap gap to show that no late timer brings the single tap after all.
  s.screen.Wait(1);
  EXPECT_EQ(s.log.lines.size(), 1u);

  s.log.lines.clear();
  s.screen.Tap({100, 100});
  EXPECT_TRUE(s.log.lines.empty());  // waits for the double tap to fail
  s.screen.Wait(TapGestureRecognizer::kTapGap);
  // The clock stood at 1.20; the finger lifts 0.05 later, and the gap of 0.35 must pass before the
  // double tap fails and lets the single one go.
  EXPECT_EQ(s.log.lines, (std::vector<std::string>{"single ended@1.60"}));
}

TEST(Gestures, AWaitingTapAsksItsDelegateOnce) {
  // A delegate's answer may act (a tap that opens an editor): the wait for
  // the double tap to fail does not ask again.
  struct Counting : GestureRecognizer::Delegate {
    int asked = 0;
    // Agrees each time and counts the question.
    bool ShouldBegin(GestureRecognizer&) override { return ++asked > 0; }
  };
  GestureScene s;
  auto single = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "single");
  auto twice = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "double");
  twice->number_of_taps_required = 2;
  single->RequireToFail(twice);
  auto delegate = std::make_shared<Counting>();
  single->set_delegate(delegate);
  s.view->AddGestureRecognizer(single);
  s.view->AddGestureRecognizer(twice);
  // The second round shows that consent is used up by one recognition: a new tap asks the delegate
  // again, once.
  for (int tap = 1; tap <= 2; ++tap) {
    s.screen.Tap({100, 100});
    s.screen.Wait(TapGestureRecognizer::kTapGap);
    EXPECT_EQ(delegate->asked, tap);
    EXPECT_EQ(s.log.lines.size(), static_cast<std::size_t>(tap));
    s.screen.Wait(1);
  }
}

TEST(Gestures, TapsFailWhenTheFingerWandersOrTheGapIsLong) {
  GestureScene s;
  auto twice = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "double");
  twice->number_of_taps_required = 2;
  s.view->AddGestureRecognizer(twice);
  // The finger wanders 30 points, past the 10 allowed. Were this counted as a tap, the next one,
  // 30 points from the start and so within the 40 allowed to later taps, would complete the
  // double.
  s.screen.Drag({100, 100}, {130, 100}, 0.05, 2);
  s.screen.Tap({130, 100});
  s.screen.Wait(1);
  EXPECT_TRUE(s.log.lines.empty());
  s.screen.Tap({100, 100});
  // Longer than the 0.35 gap, so the two taps do not add up.
  s.screen.Wait(0.5);
  s.screen.Tap({100, 100});
  EXPECT_TRUE(s.log.lines.empty());
}

TEST(Gestures, LongPressBeginsAtHalfASecond) {
  GestureScene s;
  auto press = s.log.Watch(std::make_shared<LongPressGestureRecognizer>(), "press");
  s.view->AddGestureRecognizer(press);
  // Lifted a hundredth of a second too early, so the press fails.
  s.screen.Press({50, 50}, 0.49);
  EXPECT_TRUE(s.log.lines.empty());
  s.screen.Wait(1);  // 1.49
  s.screen.TouchDown(1, {50, 50});
  // The finger went down at 1.49, so the timer comes due at 1.99, the time in the expected lines.
  s.screen.Wait(0.5);
  // A move of 30 points is more than allowable_movement, but the press has begun, so it reports a
  // change instead of failing.
  s.screen.TouchMove(1, {80, 50});
  s.screen.TouchUp(1, {80, 50});
  EXPECT_EQ(s.log.lines, (std::vector<std::string>{"press began@1.99", "press changed@1.99", "press ended@1.99"}));
  EXPECT_EQ(s.view->log.back(), "cancelled x1");  // the view lost its touch to the press
}

TEST(Gestures, PanReportsTranslationAndVelocity) {
  GestureScene s;
  auto pan = std::make_shared<PanGestureRecognizer>();
  std::vector<Point> translations;
  Point velocity;
  pan->AddTarget([&](GestureRecognizer& g) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    // Runs for each action, so the first entry is the translation at the beginning and the last
    // the one at the end.
    translations.push_back(p.TranslationIn(s.view.get()));
    velocity = p.VelocityIn(s.view.get());
  });
  s.view->AddGestureRecognizer(pan);
  // 200 points a second to the right, 100 down.
  s.screen.Drag({100, 100}, {200, 150}, 0.5, 10);
  ASSERT_GE(translations.size(), 2u);
  EXPECT_EQ(pan->state(), GestureState::kEnded);
  EXPECT_EQ(translations.back(), Point(100, 50));
  EXPECT_NEAR(velocity.x, 200, 1e-6);
  EXPECT_NEAR(velocity.y, 100, 1e-6);
  // Began once the finger moved more than the hysteresis (the first step).
  EXPECT_EQ(translations.front(), Point(10, 5));

  // Held still past the velocity window, then lifted: no velocity.
  s.screen.Drag({100, 100}, {200, 150}, 0.5, 10, false);
  // No move arrives in this time, so the last sample is older than the velocity window when the
  // finger lifts.
  s.screen.Wait(2 * PanGestureRecognizer::kVelocityWindow);
  s.screen.TouchUp(1, {200, 150});
  EXPECT_EQ(pan->state(), GestureState::kEnded);
  EXPECT_EQ(velocity, Point(0, 0));
}

TEST(Gestures, PinchScalesAboutTheFingersMidpoint) {
  GestureScene s;
  auto pinch = s.log.Watch(std::make_shared<PinchGestureRecognizer>(), "pinch");
  Point focal;
  double scale = 0;
  pinch->AddTarget([&](GestureRecognizer& g) {
    focal = g.LocationIn(s.view.get());
    scale = static_cast<PinchGestureRecognizer&>(g).scale();
  });
  s.view->AddGestureRecognizer(pinch);
  s.screen.Pinch({200, 120}, 100, 250, 0.3, 6);
  // The spread goes from 100 to 250 points, and 250 / 100 is 2.5.
  EXPECT_DOUBLE_EQ(scale, 2.5);
  // Read last in the closing action, where the lifted finger still counts, so the centroid is
  // still the midpoint.
  EXPECT_EQ(focal, Point(200, 120));
  // Six steps of 25 points, 0.05 seconds apart: the first already exceeds the 8 points needed.
  EXPECT_EQ(s.log.lines.front(), "pinch began@0.05");
  EXPECT_EQ(s.log.lines.back(), "pinch ended@0.30");
}

TEST(Gestures, RotationAndSwipe) {
  GestureScene s;
  auto rotation = std::make_shared<RotationGestureRecognizer>();
  double angle = 0;
  rotation->AddTarget([&](GestureRecognizer& g) { angle = static_cast<RotationGestureRecognizer&>(g).rotation(); });
  s.view->AddGestureRecognizer(rotation);
  s.screen.TouchDown(1, {100, 200});
  s.screen.TouchDown(2, {300, 200});
  s.screen.Wait(0.1);
  s.screen.TouchMove(2, {200, 300});  // the line turns a quarter clockwise about (100, 200)... to 45 degrees
  // This first lift ends the rotation, with the angle from the last move.
  s.screen.TouchUp(1, {100, 200});
  s.screen.TouchUp(2, {200, 300});
  EXPECT_NEAR(angle, M_PI / 4, 1e-9);

  // The view is used again, so the rotation is taken off before the swipe is tried.
  s.view->RemoveGestureRecognizer(rotation.get());
  auto swipe = s.log.Watch(std::make_shared<SwipeGestureRecognizer>(), "swipe");
  swipe->direction = SwipeGestureRecognizer::kLeft;
  s.view->AddGestureRecognizer(swipe);
  // Steps of 25 points: the second reaches the 50 needed after 0.1 seconds, with 5 points across
  // where 25 are allowed.
  s.screen.Drag({300, 100}, {200, 110}, 0.2, 4);  // left, quick
  s.screen.Drag({100, 100}, {300, 100}, 0.2, 4);  // right: not allowed
  // Half a second a step: 25 points at the first, and by the second the time limit has passed.
  s.screen.Drag({300, 100}, {200, 100}, 2.0, 4);  // left, slow
  ASSERT_EQ(s.log.lines.size(), 1u);
  // Compares the name and state and leaves the time out.
  EXPECT_EQ(s.log.lines[0].substr(0, 11), "swipe ended");
}

TEST(Gestures, RecognisersCancelEachOtherUnlessTheDelegateLetsThemTogether) {
  struct Together : GestureRecognizer::Delegate {
    bool ShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
  };
  for (bool together : {false, true}) {
    GestureScene s;
    auto pan = s.log.Watch(std::make_shared<PanGestureRecognizer>(), "pan");
    auto pinch = s.log.Watch(std::make_shared<PinchGestureRecognizer>(), "pinch");
    auto delegate = std::make_shared<Together>();
    // Just the pinch gets a delegate, which shows that consent from one side is enough.
    if (together) pinch->set_delegate(delegate);
    s.view->AddGestureRecognizer(pan);
    s.view->AddGestureRecognizer(pinch);
    // One finger still, the other moving away: the fingers spread and
    // their centroid moves, past both thresholds in the same step.
    s.screen.TouchDown(1, {100, 200});
    s.screen.TouchDown(2, {200, 200});
    for (int step = 1; step <= 4; ++step) {
      s.screen.Wait(0.05);
      // The first step widens the spread by 25 points, past 8, and moves the centroid by 12.5,
      // past 10.
      s.screen.TouchMove(2, {200.0 + 25 * step, 200});
    }
    // The pinch ends with this lift, while the pan goes on with one finger until the next.
    s.screen.TouchUp(1, {100, 200});
    s.screen.TouchUp(2, {300, 200});
    EXPECT_EQ(pan->state(), GestureState::kEnded);
    const bool pinch_heard = std::any_of(s.log.lines.begin(), s.log.lines.end(),
                                         [](const std::string& l) { return l.rfind("pinch began", 0) == 0; });
    EXPECT_EQ(pinch_heard, together);
    // Shut out by the pan, the pinch had not begun, so it ends up failed rather than cancelled.
    EXPECT_EQ(pinch->state(), together ? GestureState::kEnded : GestureState::kFailed);
  }
}

TEST(Gestures, TheDelegateMayRefuseABeginOrATouch) {
  struct Refuse : GestureRecognizer::Delegate {
    bool ShouldBegin(GestureRecognizer&) override { return false; }
  };
  GestureScene s;
  auto tap = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "tap");
  // Kept in a local because set_delegate stores a weak reference: if it expired, the tap would be
  // free to begin.
  auto refuse = std::make_shared<Refuse>();
  tap->set_delegate(refuse);
  s.view->AddGestureRecognizer(tap);
  s.screen.Tap({10, 10});
  EXPECT_TRUE(s.log.lines.empty());
  // A refusal counts as a failure, and no action runs.
  EXPECT_EQ(tap->state(), GestureState::kFailed);
  // Raw touches still reach the view, with their tap counts.
  EXPECT_EQ(s.view->log, (std::vector<std::string>{"began x1", "ended x1"}));
}

TEST(Gestures, RawTouchesCountTapsInARow) {
  GestureScene s;
  s.screen.Tap({10, 10}, 3);
  // The pause breaks the row, so the next tap counts from 1 again.
  s.screen.Wait(1);
  s.screen.Tap({10, 10});
  EXPECT_EQ(s.view->log, (std::vector<std::string>{"began x1", "ended x1", "began x2", "ended x2", "began x3",
                                                   "ended x3", "began x1", "ended x1"}));
}

TEST(Gestures, AThrowingActionIsReportedAndLaterActionsRun) {
  GestureScene s;
  ErrorLog errors;
  auto tap = std::make_shared<TapGestureRecognizer>();
  int taps = 0;
  tap->AddTarget([&](GestureRecognizer&) {
    // Throws on the first tap alone; the second shows that the recogniser still works afterwards.
    if (++taps == 1) throw std::runtime_error("handler");
  });
  s.view->AddGestureRecognizer(tap);
  s.screen.Tap({10, 10});
  s.screen.Wait(1);
  s.screen.Tap({10, 10});
  EXPECT_EQ(taps, 2);
  // The name is the recogniser's Name() with the suffix that RunActions adds.
  EXPECT_EQ(errors.names, (std::vector<std::string>{"tap action"}));
}

TEST(Gestures, ATargetGoneHearsNothingAndATimerForARecogniserGoneDoesNothing) {
  GestureScene s;
  auto press = std::make_shared<LongPressGestureRecognizer>();
  auto target = std::make_shared<int>(0);
  // The type is spelled out because it cannot be deduced from a lambda passed as a std::function.
  press->AddTarget<int>(target, [](int& calls, GestureRecognizer&) { ++calls; });
  s.view->AddGestureRecognizer(press);
  s.screen.TouchDown(1, {10, 10});
  target.reset();
  // Removed while the finger is down and the half-second timer is still outstanding.
  s.view->RemoveGestureRecognizer(press.get());
  std::weak_ptr<GestureRecognizer> weak = press;
  press.reset();
  s.screen.Wait(1);  // the half-second timer comes due for nothing
  s.screen.TouchUp(1, {10, 10});
  // Something may still hold the recogniser, so the test accepts that as long as it has not begun.
  EXPECT_TRUE(weak.expired() || weak.lock()->state() != GestureState::kBegan);
}

TEST(Gestures, ASingleTapOfAHolderLeavesAControlUnderThePointerItsTap) {
  // A deck that pages on a tap holds a button: the button's tap is the
  // button's, the tap beside it the deck's. A text field leaves its holder
  // the tap, and a double tap of the holder still watches the button.
  GestureScene s;
  auto button = std::make_shared<Button>(Rect(100, 100, 80, 40));
  auto field = std::make_shared<TextField>(Rect(100, 200, 80, 40));
  int pressed = 0;
  button->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++pressed; });
  s.view->AddSubview(button);
  s.view->AddSubview(field);
  auto tap = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "tap");
  s.view->AddGestureRecognizer(tap);
  auto twice = s.log.Watch(std::make_shared<TapGestureRecognizer>(), "double");
  twice->number_of_taps_required = 2;
  s.view->AddGestureRecognizer(twice);

  // Inside the button, which covers x 100 to 180 and y 100 to 140. The button hears its press, the
  // holder's single tap stays silent, and one tap is not enough for the double.
  s.screen.Tap({140, 120});
  s.screen.Wait(1);
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(s.log.lines.empty());

  s.screen.Tap({20, 20});
  s.screen.Wait(1);
  // Outside both controls. The single tap does not wait for the double here, so it ends at the
  // lift.
  EXPECT_EQ(s.log.lines, (std::vector<std::string>{"tap ended@1.10"}));

  s.log.lines.clear();
  // Inside the text field, where the holder's tap is still recognised.
  s.screen.Tap({140, 220});
  s.screen.Wait(1);
  ASSERT_EQ(s.log.lines.size(), 1u);
  EXPECT_EQ(s.log.lines[0].substr(0, 9), "tap ended");

  s.log.lines.clear();
  // The single tap is kept off the button, so it cannot end at the first lift and shut out the
  // double, which sees both taps.
  s.screen.Tap({140, 120}, 2);
  ASSERT_EQ(s.log.lines.size(), 1u);
  EXPECT_EQ(s.log.lines[0].substr(0, 12), "double ended");
}

}  // namespace
}  // namespace platform::ui
