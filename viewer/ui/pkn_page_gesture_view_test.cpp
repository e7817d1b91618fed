// The page gesture view on the recording back end: which gesture calls the
// view manager hears for taps, double taps, long presses and drags, with
// which identities and positions, and when it hears none.
#include "viewer/ui/pkn_page_gesture_view.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::Point;

// Wants every gesture and logs what it hears ("want tap 3 @100,200", "tap
// 3 @...", "drag 1 4 @..." with the phase).
class GestureLog final : public KNDocViewHandler {
 public:
  // A fixed value is enough here, since the log is the only handler this scene adds.
  std::int32_t GesturePriority() override { return 5; }
  bool WantsTapGesture(bool, GestureID id, const nqdoc::PageID&, KNPoint p) override { return want("tap", id, p); }
  GestureResponse HandleTapGesture(bool, GestureID id, const nqdoc::PageID&, KNPoint p) override {
    return handled("tap", id, 0, p);
  }
  bool WantsDoubleTapGesture(GestureID id, const nqdoc::PageID&, KNPoint p) override { return want("double", id, p); }
  GestureResponse HandleDoubleTapGesture(bool, GestureID id, const nqdoc::PageID&, KNPoint p) override {
    return handled("double", id, 0, p);
  }
  bool WantsLongPressGesture(GestureID id, const nqdoc::PageID&, KNPoint p) override { return want("press", id, p); }
  GestureResponse HandleLongPressGesture(bool, GestureID id, GesturePhase phase, const nqdoc::PageID&,
                                         KNPoint p) override {
    return handled("press", id, static_cast<int>(phase), p);
  }
  bool WantsDragGesture(GestureID id, const nqdoc::PageID&, KNPoint p) override { return want("drag", id, p); }
  GestureResponse HandleDragGesture(bool, GestureID id, GesturePhase phase, const nqdoc::PageID&, KNPoint p) override {
    return handled("drag", id, static_cast<int>(phase), p);
  }
  // The calls of one kind (wants and handles), without identities.
  std::vector<std::string> of(const std::string& kind) const {
    // Looks for the kind anywhere in the line, so "tap" picks up both "want tap @300,200" and "tap
    // @300,200" in the order they were heard.
    std::vector<std::string> out;
    for (const auto& [line, id] : calls)
      if (line.find(kind) != std::string::npos) out.push_back(line);
    return out;
  }
  // The handling calls of one kind alone.
  std::vector<std::string> handledOf(const std::string& kind) const {
    // The kind must stand at the very start and be followed by a space, which leaves out the
    // "want" lines that of() would also return.
    std::vector<std::string> out;
    for (const auto& [line, id] : calls)
      if (line.rfind(kind + " ", 0) == 0) out.push_back(line);
    return out;
  }
  // In the order heard. The identity stays outside the text so that a test can compare lines
  // without knowing which numbers the process-wide counter has reached.
  std::vector<std::pair<std::string, GestureID>> calls;

 private:
  static std::string at(KNPoint p) { return "@" + std::to_string(p.x) + "," + std::to_string(p.y); }
  bool want(const std::string& kind, GestureID id, KNPoint p) {
    calls.emplace_back("want " + kind + " " + at(p), id);
    return true;
  }
  GestureResponse handled(const std::string& kind, GestureID id, int phase, KNPoint p) {
    // Phase 0 means a gesture without phases and is left out: a tap gives "tap @300,200", the
    // start of a drag "drag 1 @100,200".
    calls.emplace_back(kind + (phase ? " " + std::to_string(phase) : std::string()) + " " + at(p), id);
    return GestureResponse::HandledAndStop;
  }
};

struct GestureScene {
  testing::DocScreen s;
  GestureLog* log = new GestureLog;
  // The document is opened before the log is added, so whatever the manager does while opening is
  // not in the log.
  GestureScene() {
    s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
    s.manager().addHandler(log);
  }
  // Canvas pixels of a window point (scale 1, the content scrolled by the
  // offset).
  std::string at(Point p) {
    // The offset is read at the time of the call. An expectation built after the content has
    // scrolled would therefore name another pixel than the one touched, and the casts truncate as
    // the view's own conversion does.
    const Point o = s.scroll().content_offset();
    return "@" + std::to_string(static_cast<int>(p.x + o.x)) + "," + std::to_string(static_cast<int>(p.y + o.y));
  }
};

TEST(PageGestureView, ADoubleTapIsOneDoubleTapAndASingleTapComesOnlyAfterTheDoubleTapFailed) {
  GestureScene g;
  g.s.screen.Tap({300, 200}, 2);
  g.s.screen.Wait(1);
  // The whole list is compared, so a second question or a second handling for the same two taps
  // would fail here as well.
  EXPECT_EQ(g.log->of("double"), (std::vector<std::string>{"want double " + g.at({300, 200}), "double " + g.at({300, 200})}));
  EXPECT_TRUE(g.log->handledOf("tap").empty());
  g.s.screen.Tap({310, 220});
  EXPECT_TRUE(g.log->handledOf("tap").empty()) << "the single tap waits for the double tap to fail";
  g.s.screen.Wait(1);
  EXPECT_EQ(g.log->handledOf("tap"), (std::vector<std::string>{"tap " + g.at({310, 220})}));
  // Each question takes a new identity (they only grow); a gesture is
  // handled under the identity of the question that let it begin.
  GestureID last = 0;
  // The last identity asked for, by kind. A kind never asked about reads as 0, which no question
  // carries, so a handling without a question before it fails the comparison below.
  std::map<std::string, GestureID> asked;
  for (const auto& [line, id] : g.log->calls) {
    const bool want = line.rfind("want ", 0) == 0;
    const std::string rest = want ? line.substr(5) : line;
    const std::string kind = rest.substr(0, rest.find(' '));
    if (want) {
      // Strictly greater: reusing an identity for two questions fails even when the kinds differ.
      // Starting from 0 lets the very first identity, 1, pass.
      EXPECT_GT(id, last);
      last = id;
      asked[kind] = id;
    } else {
      EXPECT_EQ(id, asked[kind]) << line;
    }
  }
}

TEST(PageGestureView, ADisabledGroupIsNeverAskedUntilItIsEnabledAgain) {
  GestureScene g;
  g.s.manager().disableGestures(KNDocViewManager::kGestureTap | KNDocViewManager::kGestureDoubleTap);
  g.s.screen.Tap({300, 200});
  g.s.screen.Wait(1);
  g.s.screen.Tap({300, 200}, 2);
  g.s.screen.Wait(1);
  // The log holds questions too, so an empty one shows that the group is checked before any
  // handler is asked, not merely that the handling is held back.
  EXPECT_TRUE(g.log->calls.empty());
  g.s.manager().enableGestures(KNDocViewManager::kGestureTap | KNDocViewManager::kGestureDoubleTap);
  g.s.screen.Tap({300, 200});
  g.s.screen.Wait(1);
  EXPECT_EQ(g.log->handledOf("tap").size(), 1u);
}

TEST(PageGestureView, ADragIsAskedAboutAndBegunWhereTheTouchWentDown) {
  GestureScene g;
  g.s.screen.Drag({100, 200}, {100, 400}, 0.3, 10);
  const std::vector<std::string> drag = g.log->of("drag");
  // One question, one begin, at least one change and one end. The assertion also guards the index
  // drag.size() - 2 used below.
  ASSERT_GE(drag.size(), 4u);
  // A pan is recognised only after the finger has moved, yet both the question and phase 1 must
  // carry the point of the first touch, not the point where the movement was noticed.
  EXPECT_EQ(drag[0], "want drag " + g.at({100, 200}));
  EXPECT_EQ(drag[1], "drag 1 " + g.at({100, 200}));
  EXPECT_EQ(drag[drag.size() - 2].substr(0, 7), "drag 2 ");
  // The end is told at the last changed position.
  EXPECT_EQ(drag.back().substr(7), drag[drag.size() - 2].substr(7));
  // "drag 3 " is seven characters long, so substr(7) leaves just the position and substr(0, 7)
  // just the kind and the phase.
  EXPECT_EQ(drag.back().substr(0, 7), "drag 3 ");
}

TEST(PageGestureView, ALongPressGoesThroughItsPhasesAndACancelledOneEndsWhereItLastMoved) {
  GestureScene g;
  g.s.screen.TouchDown(1, {300, 300});
  // The finger rests long enough for the press to begin before it moves, which is why phase 1 is
  // expected at 300,300 and the moves arrive as phase 2.
  g.s.screen.Wait(0.6);
  g.s.screen.TouchMove(1, {303, 302});
  g.s.screen.TouchMove(1, {305, 304});
  g.s.screen.TouchUp(1, {305, 304});
  EXPECT_EQ(g.log->of("press"),
            (std::vector<std::string>{"want press " + g.at({300, 300}), "press 1 " + g.at({300, 300}),
                                      "press 2 " + g.at({303, 302}), "press 2 " + g.at({305, 304}),
                                      "press 3 " + g.at({305, 304})}));
  // Cleared so that the last line read below can come only from the second press.
  g.log->calls.clear();
  g.s.screen.Wait(1);
  g.s.screen.TouchDown(1, {400, 300});
  g.s.screen.Wait(0.6);
  g.s.screen.TouchMove(1, {402, 301});
  g.s.screen.TouchCancel(1);
  const std::vector<std::string> press = g.log->of("press");
  ASSERT_FALSE(press.empty());
  // TouchCancel is given no position, so phase 4 has to repeat the last one the delegate kept,
  // 402,301, and not the 400,300 where the press began.
  EXPECT_EQ(press.back(), "press 4 " + g.at({402, 301}));
}

TEST(PageGestureView, EveryTouchIsAnnouncedAndAStylusMarksTheLastDrag) {
  GestureScene g;
  int announced = 0;
  // The callback writes to announced through a reference; the counter is declared first and so
  // outlives the observation.
  const platform::dispatch::Observation seen = platform::dispatch::NotificationCenter::Default().AddObserver(
      PVPageGesturesNotifications::gestureHappened(), nullptr, nullptr,
      [&announced](const platform::dispatch::Notification&) { ++announced; });
  EXPECT_EQ(PVPageGesturesNotifications::gestureHappened(), "PVPageGesturesNotifications.gestureHappened");
  // With both tap groups off no tap can begin, so the two announcements counted below come from
  // the touch spy alone.
  g.s.manager().disableGestures(KNDocViewManager::kGestureTap | KNDocViewManager::kGestureDoubleTap);
  g.s.screen.Tap({300, 200});
  g.s.screen.Wait(1);
  g.s.screen.Tap({320, 200});
  g.s.screen.Wait(1);
  EXPECT_EQ(announced, 2) << "whether or not a recogniser begins";
  g.s.manager().enableGestures(KNDocViewManager::kGestureTap | KNDocViewManager::kGestureDoubleTap);
  PKNPageGestureView& view = *g.s.scroll().viewForZooming();
  platform::ui::Touch pen;
  pen.type = 2;
  view.dragDelegate->ShouldReceiveTouch(*view.drag, pen);
  EXPECT_TRUE(KNPrefs::shared().get_lastDragGestureIsStylus());
  platform::ui::Touch finger;
  // The second call must set the preference back to false: it follows the latest touch and does
  // not stick once a stylus was seen.
  view.dragDelegate->ShouldReceiveTouch(*view.drag, finger);
  EXPECT_FALSE(KNPrefs::shared().get_lastDragGestureIsStylus());
}

}  // namespace
}  // namespace folivo
