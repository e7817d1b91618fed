// The modal child on the recording back end and the manual clock: centred
// over its curtain, above the keyboard and back when it goes, the slide up
// and down with the completions after each, and nothing without a parent.
#include "viewer/ui/pv_modal_view_controller.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace folivo {
namespace {

using platform::ui::Rect;

// One scene a test: a parent filling the window, a child not yet shown, and counters for the
// completions. The manual loop is declared first, so it is built before the screen and the
// controllers and destroyed after them.
struct ModalScene {
  platform::ui::testing::ManualMainLoop m;
  // A landscape window.
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> parent = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::ViewController> child = std::make_shared<platform::ui::ViewController>();
  int shown = 0;
  int removed = 0;

  ModalScene() {
    auto* app = new testing::TestApp(72);
    // addModalChildViewController takes a tablet as its precondition, so the flag is set before
    // any test shows the child.
    app->tablet = true;
    KNApp::Register(app);
    screen.window()->set_root_view_controller(parent);
    screen.window()->LayoutIfNeeded();
    // The wrapper keeps this size and changes only the origin, so the rectangles expected below
    // all follow from 400 by 300 in a 1024 by 768 window.
    child->view()->set_frame(Rect(0, 0, 400, 300));
  }
  ~ModalScene() {
    screen.window()->set_root_view_controller(nullptr);
    KNApp::Destroy();
  }
  // Looked up afresh at each call and null once the parent has no children, so a test can also use
  // it to see that the wrapper has gone.
  PVModalViewController* wrapper() {
    return parent->children().empty() ? nullptr : dynamic_cast<PVModalViewController*>(parent->children()[0].get());
  }
  // Time moves first and layout follows, so the frames read afterwards include what the
  // animation's steps and completions changed.
  void run(double seconds) {
    m.loop.AdvanceBy(seconds);
    screen.window()->LayoutIfNeeded();
  }
  void keyboard(bool up, const Rect& end = {}) {
    platform::dispatch::Notification note;
    note.name = up ? kKeyboardWillShowNotification : kKeyboardWillHideNotification;
    // Only the showing notice carries an end frame; the hiding one must work without it.
    if (up) note.user_info[platform::ui::kKeyboardFrameEndKey] = end;
    platform::dispatch::NotificationCenter::Default().Post(note);
  }
};

TEST(ModalChild, WithoutAnimationTheChildIsCentredOverTheCurtainAtOnce) {
  ModalScene s;
  addModalChildViewController(*s.parent, s.child, kPVModalAnimationNone, [&] { ++s.shown; });
  ASSERT_NE(s.wrapper(), nullptr);
  EXPECT_EQ(s.shown, 1);
  EXPECT_EQ(s.wrapper()->view()->frame(), s.parent->view()->bounds());
  EXPECT_EQ(s.child->parent(), s.wrapper());
  // Centred in the whole window: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234.
  EXPECT_EQ(s.child->view()->frame(), Rect(312, 234, 400, 300));
  s.screen.window()->LayoutIfNeeded();
  EXPECT_EQ(s.wrapper()->curtain()->frame(), s.wrapper()->view()->bounds());
  EXPECT_FLOAT_EQ(static_cast<float>(s.wrapper()->curtain()->alpha()), 0.3f);
  // A second appearance adds nothing twice.
  s.wrapper()->ViewDidAppear(false);
  EXPECT_EQ(s.shown, 1);
  // The curtain and the child's view, still one of each.
  EXPECT_EQ(s.wrapper()->view()->subviews().size(), 2u);
}

TEST(ModalChild, TheKeyboardLiftsTheChildIntoTheFreePartAndItsGoingBringsItBack) {
  ModalScene s;
  addModalChildViewController(*s.parent, s.child, kPVModalAnimationNone, nullptr);
  // In landscape the keyboard's end frame is wider than high: its height is
  // the smaller side.
  s.keyboard(true, Rect(0, 468, 1024, 300));
  EXPECT_DOUBLE_EQ(s.wrapper()->keyboardHeight(), 300);
  EXPECT_EQ(s.wrapper()->boundsNotObscuredByKeyboard(), Rect(0, 0, 1024, 468));
  // The free part is 768 - 300 = 468 high, so the child's top is at (468 - 300) / 2 = 84; x stays
  // 312.
  EXPECT_EQ(s.child->view()->frame(), Rect(312, 84, 400, 300));
  s.run(PVModalViewControllerConstants::keyboardShowHideAdjustmentAnimationDuration());
  // frame() has the target as soon as the notice is posted, while presentation_frame() reaches it
  // only after the animation's time has run.
  EXPECT_EQ(s.child->view()->presentation_frame(), Rect(312, 84, 400, 300));
  s.keyboard(false);
  EXPECT_DOUBLE_EQ(s.wrapper()->keyboardHeight(), 0);
  EXPECT_EQ(s.child->view()->frame(), Rect(312, 234, 400, 300));
  EXPECT_TRUE(s.child->view()->IsAnimating());
  s.run(0.25);
  EXPECT_FALSE(s.child->view()->IsAnimating());
}

TEST(ModalChild, TheSlideComesUpFromBelowTheWindowAndGoesDownBeforeTheWrapperGoes) {
  ModalScene s;
  addModalChildViewController(*s.parent, s.child, kPVModalAnimationSlide, [&] { ++s.shown; });
  // Kept to compare identity during the removal below; it is not followed once the wrapper may be
  // gone.
  PVModalViewController* wrapper = s.wrapper();
  ASSERT_NE(wrapper, nullptr);
  // Starts just below the window, the completion only once it is in place.
  EXPECT_EQ(s.child->view()->presentation_frame().y(), 768);
  EXPECT_EQ(s.shown, 0);
  s.run(0.1);
  EXPECT_EQ(s.shown, 0);
  // 0.1 and 0.2 seconds together pass the slide's 0.25, so the completion falls within this step.
  s.run(0.2);
  EXPECT_EQ(s.shown, 1);
  EXPECT_EQ(s.child->view()->presentation_frame(), Rect(312, 234, 400, 300));

  removeModalChildViewControllerFromParentViewControllerWithAnimation(*s.child, kPVModalAnimationSlide,
                                                                      [&] {
                                                                        // Checked inside the completion, because the order
                                                                        // is the point: the wrapper has left the parent
                                                                        // before the caller hears of it.
                                                                        EXPECT_TRUE(s.parent->children().empty());
                                                                        ++s.removed;
                                                                      });
  // The target is set at once, one window height down, though the slide has not yet run.
  EXPECT_EQ(s.child->view()->frame().y(), 768);
  // The curtain stays while the child slides down.
  EXPECT_EQ(s.wrapper(), wrapper);
  EXPECT_EQ(s.removed, 0);
  s.run(0.3);
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.wrapper(), nullptr);
}

TEST(ModalChild, ARemovalWithoutAParentDoesNothing) {
  ModalScene s;
  int completions = 0;
  removeModalChildViewControllerFromParentViewControllerWithAnimation(*s.child, kPVModalAnimationNone,
                                                                      [&] { ++completions; });
  EXPECT_EQ(completions, 0);
  // The same child can be shown after the removal that did nothing, and the count going from 0 to
  // 1 shows that only the second removal ran its completion, without the clock moving.
  addModalChildViewController(*s.parent, s.child, kPVModalAnimationNone, nullptr);
  removeModalChildViewControllerFromParentViewControllerWithAnimation(*s.child, kPVModalAnimationNone,
                                                                      [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(s.parent->children().empty());
}

}  // namespace
}  // namespace folivo
