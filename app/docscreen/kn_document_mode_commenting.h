// The commenting mode of the document screen: seven comment tools on the
// toolbar (sticky note, highlight, strike-out, underline, free text,
// freehand, signature), each an instruction toast the first three times it
// is chosen (announced every time); a first-entry two-finger hint; the done
// variant that keeps the tool switcher shut while it is on; the check of
// whether the open document can take comments. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/docscreen/kn_document_mode_signature_support.h"

namespace app {

class KNDocumentModeCommenting final : public KNDocumentModeSignatureSupport {
 public:
  static constexpr std::int32_t showToastCount = 3;
  static constexpr char highlightInstructionCountPrefKey[] = "highlightInstructionCount";
  static constexpr char strikeOutInstructionCountPrefKey[] = "strikeOutInstructionCount";
  static constexpr char underlineInstructionCountPrefKey[] = "underlineInstructionCount";
  static constexpr char stickyNoteInstructionCountPrefKey[] = "stickyNoteInstructionCount";
  static constexpr char freeTextInstructionCountPrefKey[] = "freeTextInstructionCount";
  static constexpr char alreadyShownTwoFingerAnimationKey[] = "alreadyShownTwoFingerAnimation";
  static constexpr std::int64_t kSignatureIndex = 6;

  static std::shared_ptr<KNDocumentModeCommenting> Make(KNCommentingModeScreen* screen, bool showingDoneButton,
                                                        bool signatureEnabled);

  // Whether the mode may start: the first failing check decides (an
  // attachment, reflow, no right to comment, a read-only file, whose alert
  // is shown here).
  static std::optional<KNModeRefusal> canEnterMode(KNCommentingModeScreen& screen);
  void enterMode();
  void exitMode();

  void stickyNote();
  void highlight();
  void strikeout();
  void underline();
  void freeText();
  // Hands over to the freehand ink mode.
  void ink();
  // Also dismisses the instruction toasts.
  void deselectSelectedTool() override;
  void showToastWithInstruction(const std::string& instruction, const char* prefKey);
  bool showingDoneButton() const { return showing_done_button_; }

  const KNTool& tool() const override;
  // Done and undo with the done button; tools, back and undo without.
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarDone(platform::ui::View* sender) override;

 private:
  KNDocumentModeCommenting(KNCommentingModeScreen* screen, bool showingDoneButton)
      : KNDocumentModeSignatureSupport(screen, kSignatureIndex), showing_done_button_(showingDoneButton) {}
  void buttonTapped(std::size_t index, platform::ui::BarButtonItem& sender) override;
  void selectWithInstruction(std::int32_t type, std::int64_t index, const std::string& instruction,
                             const char* prefKey);

  bool showing_done_button_;
};

}  // namespace app
