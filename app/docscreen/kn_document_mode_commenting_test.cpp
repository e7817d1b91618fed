// The commenting mode over a real open document's comment manager and a
// recording screen: the tools as toggles, the instruction toasts, the
// reset notice, the entry checks, the done gate, the two-finger hint and
// the signature menu's actions.
#include "app/docscreen/kn_document_mode_commenting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/testing/opened_document.h"
#include "app/docscreen/testing/recording_mode_screen.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using folivo::PVInkCommentHandler;

// Open() makes the mode over a real document, and Tap() stands for a touch on a tool. The results
// are read from the mode's selected index, the comment manager's authoring type, the text selector
// and the recording screen.
class CommentingModeTest : public testing::ModeScreenTest {
 protected:
  void dropMode() override { mode.reset(); }
  void Open(const std::string& qpdfArgs = {}, bool showingDone = false) {
    OpenSample(qpdfArgs);
    mode = KNDocumentModeCommenting::Make(&screen, showingDone, true);
  }
  // Triggers the plain look of a tool even while the toolbar shows its selected look; the same
  // item therefore turns a tool on and off. The signature test triggers a selected look directly.
  void Tap(std::size_t index) { mode->barButtonItems()[index]->Trigger(); }

  std::shared_ptr<KNDocumentModeCommenting> mode;
};

TEST_F(CommentingModeTest, ButtonsAreTogglesInStepWithTheCommentManager) {
  Open();
  ASSERT_EQ(mode->barButtonItems().size(), 7u);
  ASSERT_EQ(mode->barButtonItemsSelected().size(), 7u);
  // Seven tools give 15 items: the tools stand at the odd places, with another item before,
  // between and after them, so 2 * 7 + 1.
  EXPECT_EQ(mode->toolBarItems().size(), 15u);
  // Each row starts from the state the row before it left, so the order matters. A selected index
  // of -1 goes with authoring type 8, no tool. Selection mode is 1 for the tools at 1, 2 and 3,
  // and 2 for the others and for no tool.
  const struct {
    std::size_t tap;
    std::int64_t selected;
    std::int32_t type;
    std::int32_t selectionMode;
  } steps[] = {
      {1, 1, 2, 1},   // highlight
      {1, -1, 8, 2},  // highlight again: off
      {1, 1, 2, 1},   {2, 2, 3, 1},   // strike-out straight from highlight
      {0, 0, 0, 2},   {4, 4, 5, 2},  {3, 3, 4, 1}, {3, -1, 8, 2},
  };
  int tools_selected = 0;
  // Observed only from here on, so that the count covers just the taps in the table.
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      folivo::PVCommentManagerNotifications::notificationCommentToolSelected, nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { ++tools_selected; });
  for (const auto& s : steps) {
    SCOPED_TRACE(s.tap);
    Tap(s.tap);
    EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), s.selected);
    EXPECT_EQ(comments->getAuthoringType(), s.type);
    EXPECT_EQ(selector->getSelectionMode(), s.selectionMode);
    // With nothing selected the index is -1, which has no toolbar place to look at. Otherwise tool
    // 4, for example, must show its selected look at item 2 * 4 + 1 = 9.
    if (s.selected >= 0) {
      EXPECT_EQ(mode->toolBarItems()[2 * s.selected + 1], mode->barButtonItemsSelected()[s.selected]);
    }
  }
  // Of the eight taps six turn a tool on and two turn one off, so turning a tool off posts no such
  // notice.
  EXPECT_EQ(tools_selected, 6);
  // Freehand hands over to its own mode and is never selected here.
  Tap(1);
  // Highlight was left on by the tap before, so the -1 and 8 below show that freehand also puts
  // the current tool away.
  Tap(5);
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
  EXPECT_EQ(comments->getAuthoringType(), 8);
  EXPECT_EQ(screen.heard.back(), "freehand");
}

TEST_F(CommentingModeTest, EachInstructionShowsThreeTimesAndIsAnnouncedEveryTime) {
  Open();
  for (int i = 0; i < 5; ++i) {
    // Only the tap that turns the tool on gives the instruction. Five rounds make five
    // announcements, and the strike-out tap below makes the sixth.
    Tap(1);  // on
    Tap(1);  // off
  }
  Tap(2);
  EXPECT_EQ(screen.announcements.size(), 6u);
  const std::string highlight = KNString::IDS_HIGHLIGHT_INSTRUCTION() + "/1";
  // Highlight stops after three toasts, yet strike-out still shows its own, so the tools are
  // counted apart.
  EXPECT_EQ(screen.toasts, (std::vector<std::string>{highlight, highlight, highlight,
                                                     KNString::IDS_STRIKEOUT_INSTRUCTION() + "/1"}));
  // The counter stays at the limit and does not run on to 5 with the later taps.
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("highlightInstructionCount"), 3);
}

TEST_F(CommentingModeTest, TheResetNoticeDropsTheSelectionButNotFreehandInk) {
  Open();
  Tap(0);
  // Taken after the tap, which may reload the bar itself, so only the reloads caused by the reset
  // are compared.
  const int reloads = screen.reloads;
  comments->resetActiveTool();
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
  EXPECT_EQ(screen.reloads, reloads + 1);

  // Freehand ink (type 6, state 1) is the freehand mode's.
  ASSERT_TRUE(comments->beginAuthoring(folivo::kPVToolInk));
  ASSERT_TRUE(comments->getInkHandler().setAuthoringActive(PVInkCommentHandler::kFreehand));
  const int before = screen.reloads;
  // Posted by hand with the manager as sender, so that only the mode's answer to the notice is
  // tested. No reload and an unchanged type and state show that it left the ink alone.
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::PVCommentManagerNotifications::notificationResetActiveTool, comments.get());
  EXPECT_EQ(screen.reloads, before);
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolInk);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kFreehand);
}

TEST_F(CommentingModeTest, TheEntryCheckTakesTheFirstRefusal) {
  Open();
  // The refused rows also break the later rules, so the result tells which check came first. The
  // first row is an attachment, in view mode 3 and not writable, and must give the attachment
  // reason. Code 0 stands for no refusal.
  const struct {
    bool attachment;
    std::int32_t view_mode;
    bool writable;
    std::int32_t code;
    std::string description, reason;
  } rows[] = {
      {true, 3, false, 2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_MODIFY_ATTACHMENT()},
      {false, 3, false, 2, KNString::IDS_TOOL_REFLOW_ERROR_TITLE(), KNString::IDS_COMMENTING_REFLOW_ERROR_DESC()},
      {false, 2, false, 1, "", ""},
      {false, 1, true, 0, "", ""},
  };
  for (const auto& row : rows) {
    screen.attachment = row.attachment, screen.view_mode = row.view_mode, screen.writable = row.writable;
    // Emptied for each row, since the read-only refusal leaves an entry that would be counted in
    // the next one.
    screen.heard.clear();
    const auto refusal = KNDocumentModeCommenting::canEnterMode(screen);
    ASSERT_EQ(refusal.has_value(), row.code != 0);
    // An allowed entry has no refusal to look into.
    if (!refusal) continue;
    EXPECT_EQ(refusal->code, row.code);
    EXPECT_EQ(refusal->description, row.description);
    EXPECT_EQ(refusal->failureReason, row.reason);
    // Only the read-only refusal has told the user already.
    EXPECT_EQ(screen.heard.size(), row.code == 1 ? 1u : 0u);
  }
}

TEST_F(CommentingModeTest, ADocumentThatRefusesCommentsCannotEnter) {
  // The restricted copy of the sample is made with qpdf, so the test is skipped on a machine
  // without it.
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  Open("--encrypt '' owner 256 --annotate=n --");
  const auto refusal = KNDocumentModeCommenting::canEnterMode(screen);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, 2);
  EXPECT_EQ(refusal->failureReason, KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR());
  // Tapped without entering the mode: the tool must stay off even if the entry check is passed by.
  Tap(1);
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
}

TEST_F(CommentingModeTest, TheDoneButtonBlocksTheToolSwitcherWhileTheModeIsOn) {
  // The round with the done button has to come first: the hint is shown on the first entry only,
  // and the expected lists below count on it.
  for (const bool done : {true, false}) {
    SCOPED_TRACE(done);
    screen.heard.clear();
    Open({}, done);
    EXPECT_EQ(mode->respondsToTopBarAction(KNTopBarAction::kDone), done);
    EXPECT_EQ(mode->respondsToTopBarAction(KNTopBarAction::kTools), !done);
    EXPECT_EQ(mode->respondsToTopBarAction(KNTopBarAction::kBack), !done);
    EXPECT_TRUE(mode->respondsToTopBarAction(KNTopBarAction::kUndo));
    EXPECT_FALSE(mode->respondsToTopBarAction(KNTopBarAction::kShare));
    mode->enterMode();
    // Highlight is left on, so that exitMode has a tool to put away; type 8 below shows that it
    // did.
    Tap(1);
    mode->exitMode();
    EXPECT_EQ(comments->getAuthoringType(), 8);
    std::vector<std::string> expected;
    // The calls are nested: the switcher is blocked before the handlers go on and freed after they
    // go off. Without the done button the switcher is not touched at all.
    if (done) expected = {"hint", "switcher blocked", "handlers on", "handlers off", "switcher free"};
    else expected = {"handlers on", "handlers off"};  // the hint was shown on the first entry
    EXPECT_EQ(screen.heard, expected);
    // Leads to the viewer in both rounds, whether or not the mode says it responds to done.
    mode->topBarDone(nullptr);
    EXPECT_EQ(screen.heard.back(), "viewer");
  }
}

TEST_F(CommentingModeTest, TheHintComesOnceAndResetsTheMarkupCounters) {
  Open();
  // Both counters start at the limit of three. After the hint the highlight count is 0, so its
  // toasts can show again, while the sticky note count stays at 3.
  platform::settings::UserDefaults::Standard().SetInteger("highlightInstructionCount", 3);
  platform::settings::UserDefaults::Standard().SetInteger("stickyNoteInstructionCount", 3);
  mode->enterMode();
  mode->exitMode();
  // The second entry must add no further hint, which is why the count below is 1 and not 2.
  mode->enterMode();
  EXPECT_EQ(std::count(screen.heard.begin(), screen.heard.end(), "hint"), 1);
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("highlightInstructionCount"), 0);
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("stickyNoteInstructionCount"), 3);
}

TEST_F(CommentingModeTest, TheSignatureMenuActsEvenWithTheToolOn) {
  Open();
  PVInkCommentHandler& ink = comments->getInkHandler();
  Tap(6);
  EXPECT_EQ(screen.heard.back(), "menu create");
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);  // the menu alone selects nothing
  // The recording screen keeps the menu's actions, and calling one stands for choosing it. Create
  // is what turns the tool on, before the signature action is heard.
  screen.create();
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), 6);
  EXPECT_EQ(comments->getAuthoringType(), 6);
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kSignature);
  EXPECT_EQ(screen.heard.back(), "create signature");
  // The selected look opens the menu again; create runs again and the
  // tool stays on.
  screen.has_signature = true;
  // The tool is on, so its selected look is the one the user would touch. It must open the menu
  // and not toggle the tool off.
  mode->barButtonItemsSelected()[6]->Trigger();
  EXPECT_EQ(screen.heard.back(), "menu place");
  screen.heard.clear();
  screen.place();
  // Only the action itself is heard; the tool was already on and stays on.
  EXPECT_EQ(screen.heard, std::vector<std::string>{"place signature"});
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), 6);
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kSignature);
  // Delete: the tool goes off, the state back to idle, the menu again.
  screen.heard.clear();
  // Cleared before the delete, so that the menu opened at its end offers create and not place.
  screen.has_signature = false;
  screen.remove();
  // The order is part of the check: the colour goes back first, then the signature is deleted, and
  // the menu comes last.
  EXPECT_EQ(screen.heard, (std::vector<std::string>{"colour reset", "signature deleted", "menu create"}));
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
  EXPECT_EQ(comments->getAuthoringType(), 8);
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kIdle);
}

TEST_F(CommentingModeTest, ASignatureRefusedByFreehandInkTakesNothing) {
  Open();
  PVInkCommentHandler& ink = comments->getInkHandler();
  // Only the ink handler's state is set; the manager has no tool authoring. The signature tool can
  // therefore begin, and is stopped when it asks for the signature state.
  ASSERT_TRUE(ink.setAuthoringActive(PVInkCommentHandler::kFreehand));
  Tap(6);
  // Drops the record of the menu opening, so that anything heard below would come from create.
  screen.heard.clear();
  screen.create();
  // The signature state was refused: the authoring is taken back and no
  // signature action runs.
  EXPECT_TRUE(screen.heard.empty());
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
  EXPECT_EQ(comments->getAuthoringType(), 8);
  // Taking the authoring back must not touch the freehand state, which the signature tool did not
  // set.
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kFreehand);
}

}  // namespace
}  // namespace app
