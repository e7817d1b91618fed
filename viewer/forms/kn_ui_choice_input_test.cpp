// The choice input: the popover queue (one popover at a time, a present
// waiting for another's dismissal, two quick presents leaving one, a
// presentation that fails or never completes freeing the queue), picks
// written to the owner in ascending order on both paths, taps in the
// keyboard area's list, Clear Field while a popover shows, detaching.
#include "viewer/forms/kn_ui_choice_input.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_ui_choice_input_view.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/pkn_input_view_container_view.h"

namespace {

using platform::ui::Rect;

// An owner that is itself the view a popover points at. A test may set selected directly, as a
// change made by the owner; a change that comes through setSelectedIndexes, the input's path, is
// also logged in writes.
class ChoiceOwner final : public platform::ui::View, public KNUIChoiceInputDelegate {
 public:
  explicit ChoiceOwner(bool multiple) : View(Rect(100, 100, 120, 24)), multiple_(multiple) {}
  bool multiSelect() override { return multiple_; }
  std::vector<std::string> options() override { return {"red", "green", "blue"}; }
  std::vector<std::size_t> selectedIndexes() override { return selected; }
  void setSelectedIndexes(const std::vector<std::size_t>& indexes) override {
    selected = indexes;
    writes.push_back(indexes);
  }
  // The input view is the one the base view already holds, so a test reads input_view() to see
  // whether the input put its list there.
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* choiceSpawningView() override { return this; }
  bool CanBecomeFirstResponder() const override { return true; }

  bool multiple_;
  std::vector<std::size_t> selected;
  std::vector<std::vector<std::size_t>> writes;
};

// The app, window and main loop of one test. tablet picks the path the input takes: with true the
// owner's input view stays empty and popovers are shown, with false the list is built into the
// input view. The loop is driven by hand, so a test decides how much time the queue sees.
struct ChoiceScene {
  // Declared first, hence destroyed last: the screen and the root controller go while the loop
  // still exists.
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  // Not deleted here: the constructor registers it and the destructor gives it up through
  // KNApp::Destroy().
  folivo::testing::TestApp* app = new folivo::testing::TestApp(72);
  explicit ChoiceScene(bool tablet) {
    app->tablet = tablet;
    folivo::KNApp::Register(app);
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~ChoiceScene() {
    // The queue freed and every popover gone, for the next test.
    m.loop.AdvanceBy(KNUIChoiceInput::kPresentTimeout + 1);
    // At most three rounds, so that a controller that stays presented cannot make the destructor
    // loop for ever.
    for (int i = 0; i < 3 && root->presented_view_controller(); ++i) {
      root->Dismiss(false);
      m.loop.AdvanceBy(1);
    }
    // The window belongs to screen, which is destroyed after this body, so the shared application
    // must let go of it first.
    platform::ui::Application::Shared().set_key_window(nullptr);
    folivo::KNApp::Destroy();
  }
  // The owner goes into the root's view because a popover whose source view is off the window is
  // not presented.
  std::shared_ptr<ChoiceOwner> owner(bool multiple) {
    auto o = std::make_shared<ChoiceOwner>(multiple);
    root->view()->AddSubview(o);
    return o;
  }
  // A tenth of a second: enough for a queued step to run, far below kPresentTimeout, so settling
  // alone does not free a held queue.
  void settle() { m.loop.AdvanceBy(0.1); }
  platform::ui::ViewController* shown() const { return root->presented_view_controller(); }
};

TEST(ChoiceInput, APopoverShowsTheOptionsAndAPickIsWrittenAscending) {
  ChoiceScene s(true);
  auto owner = s.owner(true);
  owner->selected = {2};
  auto input = KNUIChoiceInput::choiceInputWithDelegate(owner);
  EXPECT_EQ(owner->input_view(), nullptr);  // no list in the keyboard area
  input->presentNow();
  s.settle();
  folivo::TablePopover* popover = input->choicePopoverController();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(s.shown(), popover);
  EXPECT_TRUE(input->isPresented());
  EXPECT_TRUE(input->isInputVisible());
  EXPECT_EQ(popover->entries(), (std::vector<std::string>{"red", "green", "blue"}));
  // One flag per option: the selection {2} of three options reads 0, 0, 1.
  EXPECT_EQ(popover->entrySelected(), (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_EQ(popover->popover_presentation_controller()->source_view(), owner.get());
  // Row 0 tapped after row 2: the selection reads 0, 2.
  popover->DidSelectItem(popover->tableView(), {0, 0});
  EXPECT_EQ(owner->selected, (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(input->isPresented());  // several may be chosen: it stays
  EXPECT_TRUE(input->dismissNow());
  s.settle();
  EXPECT_EQ(s.shown(), nullptr);
  // The popover is already gone, so there is nothing to dismiss and the call says so.
  EXPECT_FALSE(input->dismissNow());
}

TEST(ChoiceInput, ASinglePickDismissesAndTwoQuickPresentsLeaveOnePopover) {
  ChoiceScene s(true);
  auto owner = s.owner(false);
  auto input = KNUIChoiceInput::choiceInputWithDelegate(owner);
  input->presentNow();
  // Asked again before the loop has moved on, so the second request meets a presentation that has
  // not settled yet.
  input->presentNow();
  s.settle();
  ASSERT_NE(input->choicePopoverController(), nullptr);
  EXPECT_EQ(s.shown(), input->choicePopoverController());
  // Nothing is stacked on the popover: the second present replaced the first instead of covering
  // it.
  EXPECT_EQ(s.shown()->presented_view_controller(), nullptr);
  EXPECT_FALSE(KNUIChoiceInput::presentQueueBusy());
  folivo::TablePopover* popover = input->choicePopoverController();
  // With one choice allowed the pick itself closes the popover; the test makes no dismissNow()
  // call.
  popover->DidSelectItem(popover->tableView(), {0, 1});
  s.settle();
  EXPECT_EQ(owner->selected, (std::vector<std::size_t>{1}));
  EXPECT_EQ(s.shown(), nullptr);
}

TEST(ChoiceInput, APresentWaitsForAnotherInputsDismissal) {
  ChoiceScene s(true);
  auto first = s.owner(false), second = s.owner(false);
  auto a = KNUIChoiceInput::choiceInputWithDelegate(first);
  auto b = KNUIChoiceInput::choiceInputWithDelegate(second);
  a->presentNow();
  s.settle();
  ASSERT_TRUE(a->isPresented());
  platform::ui::ViewController* old = a->choicePopoverController();
  // A block holding the queue: the dismissal and the present wait.
  std::function<void()> release;
  // The block only stores its completion, so the queue stays held until the test calls release().
  KNUIChoiceInput::scheduleOrExecutePresentBlock([&](std::function<void()> done) { release = done; });
  s.m.loop.AdvanceBy(0);
  ASSERT_TRUE(release);
  a->dismissNow();
  b->presentNow();
  s.settle();
  // Only a tenth of a second has passed since the requests, well within the timeout, so the held
  // queue is what keeps the old popover up.
  EXPECT_EQ(s.shown(), old);  // a's popover still up
  EXPECT_FALSE(b->isPresented());
  // Now the two waiting steps run in the order they were queued: the first input's dismissal, then
  // the second's presentation.
  release();
  s.settle();
  EXPECT_TRUE(b->isPresented());
  EXPECT_EQ(s.shown(), b->choicePopoverController());
}

TEST(ChoiceInput, APresentationThatFailsOrNeverCompletesFreesTheQueue) {
  ChoiceScene s(true);
  auto owner = s.owner(false);
  auto input = KNUIChoiceInput::choiceInputWithDelegate(owner);
  // A block that never calls its completion.
  KNUIChoiceInput::scheduleOrExecutePresentBlock([](std::function<void()>) {});
  input->presentNow();
  s.settle();
  // The silent block still holds the queue after 0.1 seconds, so the present is waiting rather
  // than lost.
  EXPECT_FALSE(input->isPresented());
  // With the 0.1 seconds already settled this makes 2.1, past the limit of 2, so the block is
  // given up and the waiting present gets its turn.
  s.m.loop.AdvanceBy(KNUIChoiceInput::kPresentTimeout);
  s.settle();
  EXPECT_TRUE(input->isPresented());
  input->dismissNow();
  s.settle();
  // Nothing to present from (no root controller): the next still opens.
  s.screen.window()->set_root_view_controller(nullptr);
  input->presentNow();
  s.settle();
  EXPECT_FALSE(input->isPresented());
  // A failed presentation has to hand the queue back by itself, without waiting for the timeout:
  // only 0.1 seconds have gone by.
  EXPECT_FALSE(KNUIChoiceInput::presentQueueBusy());
  s.screen.window()->set_root_view_controller(s.root);
  input->presentNow();
  s.settle();
  EXPECT_TRUE(input->isPresented());
  // A source view off the window is not presented, and frees the queue.
  owner->RemoveFromSuperview();
  input->presentNow();
  s.settle();
  EXPECT_FALSE(input->isPresented());
  EXPECT_FALSE(KNUIChoiceInput::presentQueueBusy());
}

TEST(ChoiceInput, ClearFieldWhileShownPresentsAFreshPopoverWithTheOwnersSelection) {
  ChoiceScene s(true);
  auto owner = s.owner(true);
  owner->selected = {0, 1};
  auto input = KNUIChoiceInput::choiceInputWithDelegate(owner);
  input->presentNow();
  s.settle();
  folivo::TablePopover* before = input->choicePopoverController();
  ASSERT_NE(before, nullptr);
  // Emptied on the owner before the notification is posted, so only a popover that reads the
  // selection anew can show three unchecked rows.
  owner->selected.clear();
  platform::dispatch::NotificationCenter::Default().Post(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed());
  s.settle();
  ASSERT_NE(input->choicePopoverController(), nullptr);
  EXPECT_NE(input->choicePopoverController(), before);
  EXPECT_EQ(s.shown(), input->choicePopoverController());
  EXPECT_EQ(input->choicePopoverController()->entrySelected(), (std::vector<std::uint8_t>{0, 0, 0}));
  // Detaching also takes down the popover that is showing, with no separate dismissal.
  input->detach();
  s.settle();
  EXPECT_EQ(s.shown(), nullptr);
}

TEST(ChoiceInput, TapsInTheKeyboardAreasListAreWrittenAscendingAndASingleRowStays) {
  ChoiceScene s(false);
  auto owner = s.owner(true);
  auto input = KNUIChoiceInput::choiceInputWithDelegate(owner);
  auto* container = dynamic_cast<PKNInputViewContainerView*>(owner->input_view().get());
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->subviews().empty(), false);
  // The list is looked up by type, since the test does not rely on its place among the container's
  // subviews.
  KNUIChoiceInputView* list = nullptr;
  for (const auto& sub : container->subviews())
    if (auto* l = dynamic_cast<KNUIChoiceInputView*>(sub.get())) list = l;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->frame().width(), KNUIChoiceInputView::kWidth);
  EXPECT_DOUBLE_EQ(list->frame().MidX(), container->bounds().MidX());
  EXPECT_EQ(list->frame().MinY(), KNUIChoiceInputView::kVerticalInset);
  EXPECT_EQ(list->NumberOfItems(*list, 0), 3);
  // 2, 0 and 2 again: [0]; 2 then 0: [0, 2], ascending.
  for (int row : {2, 0, 2}) list->DidSelectItem(*list, {0, row});
  EXPECT_EQ(owner->selected, (std::vector<std::size_t>{0}));
  owner->selected.clear();
  for (int row : {2, 0}) list->DidSelectItem(*list, {0, row});
  EXPECT_EQ(owner->selected, (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(input->rowIsChecked(2));
  // One choice: the tapped row again keeps it.
  owner->multiple_ = false;
  list->DidSelectItem(*list, {0, 1});
  list->DidSelectItem(*list, {0, 1});
  EXPECT_EQ(owner->writes.back(), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(input->rowIsChecked(1));
  input->detach();
  // Detaching takes the list out of the owner, so that its input view is empty again.
  EXPECT_EQ(owner->input_view(), nullptr);
}

}  // namespace
