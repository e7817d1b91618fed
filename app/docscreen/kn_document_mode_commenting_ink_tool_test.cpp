// The freehand ink mode over a real document's comment manager: entry
// starts freehand authoring (or nothing when authoring is under way),
// undo and redo follow the ink view, the pencil toast shows three times,
// save makes the ink comment and cancel drops it, both returning.
#include "app/docscreen/kn_document_mode_commenting_ink_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/docscreen/testing/recording_mode_screen.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "docapi/nq/comment.h"
#include "viewer/core/kn_thread_manager.h"

namespace app {
namespace {

using folivo::PVInkCommentHandler;

// Each test calls Open() first, which makes the mode over the opened sample. The tests then press
// the mode's buttons or call it directly and read the result from the comment manager, from the
// recording screen and from returns.
class InkModeTest : public testing::ModeScreenTest {
 protected:
  void SetUp() override {
    ModeScreenTest::SetUp();
    // The standard defaults are shared by all tests in the process, so a count left by an earlier
    // test would use up some of the three toasts.
    platform::settings::UserDefaults::Standard().RemoveObject("pencilInstructionCount");
  }
  void dropMode() override { mode.reset(); }
  void Open() {
    OpenSample();
    // The callback is how the mode asks to be left. Counting the calls shows that save and cancel
    // each return exactly once.
    mode = KNDocumentModeCommentingInkTool::Make(&screen, [this] { ++returns; });
  }
  // One stroke drawn into the ink view on page 1.
  void Stroke(double y) {
    PVInkCommentHandler& ink = comments->getInkHandler();
    // A failed ASSERT leaves only this helper, not the calling test. The second stroke of a test
    // calls beginDrawing again with a drawing already open, and that must succeed too.
    ASSERT_TRUE(ink.beginDrawing(document()->getPageID(0)));
    ink.getInkView()->beginStroke({100, y});
    ink.getInkView()->addPoint({200, y + 10});
    ink.getInkView()->endStroke();
  }
  std::shared_ptr<KNDocumentModeCommentingInkTool> mode;
  int returns = 0;
};

TEST_F(InkModeTest, SaveMakesTheInkCommentAndUndoRedoFollowTheStrokes) {
  Open();
  int selected = 0;
  // Observed before enterMode, so that the notice posted during entry is counted.
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      folivo::PVCommentManagerNotifications::notificationCommentToolSelected, nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { ++selected; });
  mode->enterMode();
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolInk);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kFreehand);
  EXPECT_FALSE(mode->undoButton().enabled());
  EXPECT_FALSE(mode->redoButton().enabled());
  Stroke(300);
  Stroke(250);
  EXPECT_TRUE(mode->undoButton().enabled());
  mode->undoButton().SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_TRUE(mode->redoButton().enabled());
  // Two strokes were drawn and one undone, so one is left; the redo below brings the second back
  // before the save.
  EXPECT_EQ(comments->getInkHandler().getInkView()->strokes().size(), 1u);
  mode->redoButton().SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_FALSE(mode->redoButton().enabled());
  mode->saveButton().SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(returns, 1);
  // 8 is the type the manager reports when no tool is authoring.
  EXPECT_EQ(comments->getAuthoringType(), 8);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kIdle);
  drain();
  std::int32_t inks = 0;
  // The summaries are read on the background thread. The call waits for it, so inks, captured by
  // reference, has its final value before the check below.
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    for (const auto& summary : document()->GetDocument()->getPageCommentSummaries(document()->getPageID(0), false))
      if (summary->subtype == nqdoc::kCommentInk) ++inks;
  });
  // Both strokes end up in a single ink comment, not one comment each.
  EXPECT_EQ(inks, 1);
  mode->exitMode();
  // The whole record is compared, so the switcher is blocked once on entry and freed once on exit,
  // and saving in between adds nothing.
  EXPECT_EQ(screen.heard, (std::vector<std::string>{"switcher blocked", "switcher free"}));
}

TEST_F(InkModeTest, CancelDropsTheDrawingAndSaveWithNothingStillReturns) {
  Open();
  mode->enterMode();
  Stroke(300);
  mode->cancelButton().SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(returns, 1);
  EXPECT_FALSE(comments->getInkHandler().isDrawing());
  EXPECT_EQ(comments->getAuthoringType(), 8);
  // Entered again without an exitMode in between. With no stroke drawn, save has no drawing to
  // turn into a comment but must still return, which takes the count from 1 to 2.
  mode->enterMode();
  mode->save();
  EXPECT_EQ(returns, 2);
}

TEST_F(InkModeTest, AuthoringUnderWayLeavesTheModeWithNothingStarted) {
  Open();
  // Highlight is turned on behind the mode's back, so entry finds another tool authoring and must
  // neither replace it nor show the pencil toast.
  ASSERT_TRUE(comments->beginAuthoring(folivo::kPVToolHighlight));
  mode->enterMode();
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolHighlight);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kIdle);
  EXPECT_TRUE(screen.toasts.empty());
}

TEST_F(InkModeTest, ThePencilToastShowsThreeTimesAndIsAnnouncedEveryTime) {
  Open();
  for (int i = 0; i < 5; ++i) {
    mode->enterMode();
    // Cancel ends the authoring, so the next enterMode does not find a tool under way and pass
    // over its toast and announcement.
    mode->cancel();
    mode->exitMode();
  }
  // Five entries give toasts on the first three only, but an announcement on all five.
  EXPECT_EQ(screen.toasts.size(), 3u);
  EXPECT_EQ(screen.announcements.size(), 5u);
  EXPECT_EQ(screen.announcements[0], KNString::IDS_PENCILTOOL_INSTRUCTION());
}

TEST_F(InkModeTest, AMissingRedoEntryDisablesRedo) {
  Open();
  // Turned on by hand first; otherwise a disabled redo button at the end would prove nothing.
  mode->redoButton().set_enabled(true);
  // The notice carries the undo entry alone. The mode reacts without having been entered, and
  // reads the absent redo entry as false.
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::PVInkCommentViewConstants::undoRedoStateChanged, nullptr,
      {{folivo::PVInkCommentViewConstants::undoEnabledKey, true}});
  EXPECT_TRUE(mode->undoButton().enabled());
  EXPECT_FALSE(mode->redoButton().enabled());
}

}  // namespace
}  // namespace app
