// The commenting mode of the document screen: seven comment tools on the
// toolbar (sticky note, highlight, strike-out, underline, free text,
// freehand, signature), one selected at a time in step with the comment
// manager's authoring, each button a toggle; an instruction toast the
// first three times a tool is chosen (announced every time); the
// signature menu; the check of whether the open document can take
// comments at all. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"

namespace app {

// Why a mode cannot start: code 1 when the user has been told already
// (the read-only alert), 2 when the tool cannot work on what is open; the
// two texts for the alert that says so.
struct KNModeRefusal {
  std::int32_t code = 0;
  std::string description;
  std::string failureReason;
};

class KNDocumentModeCommenting final : public KNStandardTopBarViewControllerDelegate,
                                       public std::enable_shared_from_this<KNDocumentModeCommenting> {
 public:
  static constexpr std::int32_t showToastCount = 3;
  static constexpr char highlightInstructionCountPrefKey[] = "highlightInstructionCount";
  static constexpr char strikeOutInstructionCountPrefKey[] = "strikeOutInstructionCount";
  static constexpr char underlineInstructionCountPrefKey[] = "underlineInstructionCount";
  static constexpr char stickyNoteInstructionCountPrefKey[] = "stickyNoteInstructionCount";
  static constexpr char freeTextInstructionCountPrefKey[] = "freeTextInstructionCount";
  static constexpr char alreadyShownTwoFingerAnimationKey[] = "alreadyShownTwoFingerAnimation";
  static constexpr std::int64_t kFreehandIndex = 5;
  static constexpr std::int64_t kSignatureIndex = 6;
  // The instruction toasts' style.
  static constexpr std::int32_t kInstructionToastStyle = 1;

  static std::shared_ptr<KNDocumentModeCommenting> Make(KNCommentingModeScreen* screen, bool showingDoneButton,
                                                        bool signatureEnabled);

  // Whether the mode may start on the screen's document: the first failing
  // check decides (an attachment, reflow, no right to comment, a read-only
  // file, whose alert is shown here).
  static std::optional<KNModeRefusal> canEnterMode(KNCommentingModeScreen& screen);
  // The cannot-edit notice of the comment manager.
  void showCannotEnterModeReason();
  void enterMode();
  void exitMode();

  // ---- The tools
  void stickyNote();
  void highlight();
  void strikeout();
  void underline();
  void freeText();
  void ink();
  void inkSignature(platform::ui::BarButtonItem& sender);
  void selectTool(std::int32_t type, std::int64_t index, const std::string* instructions, const char* prefKey,
                  const std::function<void()>& success);
  void deselectSelectedTool();
  void showToastWithInstruction(const std::string& instruction, const char* prefKey);
  std::int64_t selectedUIBarButtonItemIndex() const { return selected_; }

  // ---- Bars
  // A flexible space before each of the seven buttons and after the last;
  // the selected one in its selected look.
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() const;
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& barButtonItems() const { return buttons_; }
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& barButtonItemsSelected() const {
    return selected_buttons_;
  }
  std::shared_ptr<platform::ui::View> topBarView();
  bool showingDoneButton() const { return showing_done_button_; }

  // ---- The top bar
  const KNTool& tool() const override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;
  void topBarDone(platform::ui::View* sender) override;

 private:
  KNDocumentModeCommenting(KNCommentingModeScreen* screen, bool showingDoneButton);
  void makeButtons(bool signatureEnabled);
  void observeResets();
  // The signature tool on with the action: the action at once when the
  // tool is on already.
  void selectSignatureTool(const std::function<void()>& action);

  KNCommentingModeScreen* screen_;
  bool showing_done_button_;
  std::int64_t selected_ = -1;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> buttons_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> selected_buttons_;
  platform::dispatch::Observation reset_observation_;
};

}  // namespace app
