// The fill-and-sign form mode: its differences from the commenting mode
// (one button at index 0, no toasts, no hint, no done variant, reflow
// allowed, the widget handler switched too) and its signature toggle.
#include "app/docscreen/kn_document_mode_pennet_acro_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/docscreen/testing/recording_mode_screen.h"
#include "app/strings/kn_string.h"

namespace app {
namespace {

using folivo::PVInkCommentHandler;

class PennetModeTest : public testing::ModeScreenTest {
 protected:
  void dropMode() override { mode.reset(); }
  // The mode is made with the signature enabled; qpdfArgs only shapes the sample document.
  void Open(const std::string& qpdfArgs = {}) {
    OpenSample(qpdfArgs);
    mode = KNDocumentModePennetAcroForm::Make(&screen, true);
  }
  std::shared_ptr<KNDocumentModePennetAcroForm> mode;
};

TEST_F(PennetModeTest, OneSignatureButtonAndNoToastsHintOrDoneButton) {
  Open();
  ASSERT_EQ(mode->barButtonItems().size(), 1u);
  // The one button with a flexible space on each side.
  EXPECT_EQ(mode->toolBarItems().size(), 3u);
  EXPECT_EQ(mode->barButtonItems()[0]->accessibility_label(), KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL());
  EXPECT_TRUE(mode->barButtonItems()[0]->enabled());
  EXPECT_EQ(&mode->tool(), &KNTool::pennet());
  const struct {
    KNTopBarAction action;
    bool shown;
  } rows[] = {{KNTopBarAction::kTools, true}, {KNTopBarAction::kBack, true}, {KNTopBarAction::kUndo, true},
              {KNTopBarAction::kDone, false}, {KNTopBarAction::kShare, false}};
  for (const auto& row : rows) EXPECT_EQ(mode->respondsToTopBarAction(row.action), row.shown);

  mode->enterMode();
  // The tap only brings up the menu; create() then picks its create entry, and that choice is what
  // selects the tool.
  mode->barButtonItems()[0]->Trigger();
  screen.create();
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), 0);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kSignature);
  mode->exitMode();
  // The order matters: handlers go on before any tool is used, and the menu comes before the
  // signature screen.
  EXPECT_EQ(screen.heard, (std::vector<std::string>{"handlers on", "widgets on", "menu create", "create signature",
                                                    "handlers off", "widgets off"}));
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), -1);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kIdle);
  EXPECT_TRUE(screen.toasts.empty());
  EXPECT_EQ(screen.dismissals, 0);  // deselection dismisses no toasts here
  EXPECT_TRUE(screen.announcements.empty());
}

TEST_F(PennetModeTest, ReflowIsAllowedAndTheReadOnlyAlertNamesTheTool) {
  Open();
  // The value the shared check compares for reflow. No refusal comes back, as this mode passes
  // false for refuseReflow.
  screen.view_mode = 3;
  EXPECT_FALSE(KNDocumentModePennetAcroForm::canEnterMode(screen));
  screen.writable = false;
  const auto refusal = KNDocumentModePennetAcroForm::canEnterMode(screen);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, 1);
  EXPECT_EQ(screen.heard, std::vector<std::string>{"read-only alert pennet"});
  // The file is now both an attachment and read-only. The attachment is checked first, so its
  // reason wins and the alert is not reached.
  screen.attachment = true;
  EXPECT_EQ(KNDocumentModePennetAcroForm::canEnterMode(screen)->failureReason,
            KNString::IDS_CANNOT_MODIFY_ATTACHMENT());
}

TEST_F(PennetModeTest, PlaceWithTheToolOnRunsThePlacement) {
  Open();
  screen.has_signature = true;
  mode->barButtonItems()[0]->Trigger();
  screen.place();
  ASSERT_EQ(mode->selectedUIBarButtonItemIndex(), 0);
  // The first placement left the tool on, so the toolbar now shows the selected look, and that
  // item is the one to tap.
  mode->barButtonItemsSelected()[0]->Trigger();
  // Cleared after the menu opens, so only what the second choice causes is recorded.
  screen.heard.clear();
  screen.place();
  EXPECT_EQ(screen.heard, std::vector<std::string>{"place signature"});
  // Choosing place with the tool already on must not toggle it off.
  EXPECT_EQ(mode->selectedUIBarButtonItemIndex(), 0);
}

}  // namespace
}  // namespace app
