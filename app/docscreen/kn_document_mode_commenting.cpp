/*
 * Runs the commenting toolbar: a tap arrives in buttonTapped as an index, and the matching method
 * selects a comment tool through the signature-support base and then shows its instruction toast.
 * Freehand is the exception, since it lets go of the current tool and hands the screen to a
 * separate ink mode. Entering turns the screen's comment handlers on and leaving turns them off,
 * with the tool switcher held shut in between for the done variant. Most methods test screen_
 * first and do nothing without it.
 */
#include "app/docscreen/kn_document_mode_commenting.h"

#include "app/docscreen/kn_instruction_toast.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/settings/user_defaults.h"
#include "viewer/comments/pv_comment_tool.h"

namespace app {

std::shared_ptr<KNDocumentModeCommenting> KNDocumentModeCommenting::Make(KNCommentingModeScreen* screen,
                                                                         bool showingDoneButton,
                                                                         bool signatureEnabled) {
  std::shared_ptr<KNDocumentModeCommenting> mode(new KNDocumentModeCommenting(screen, showingDoneButton));
  // The order is a contract: an entry's position is the case number in buttonTapped and the index
  // its method passes to selectTool. Highlight, for example, is entry 1, case 1 and index 1, and
  // the signature comes last to match kSignatureIndex, 6. Moving an entry means changing all of
  // these together.
  mode->setUp({{"d_note", &KNString::IDS_STICKYNOTE_ACCESSIBILITY_LABEL},
               {"d_highlight", &KNString::IDS_HIGHLIGHT_ACCESSIBILITY_LABEL},
               {"d_strikeout", &KNString::IDS_STRIKEOUT_ACCESSIBILITY_LABEL},
               {"d_underline", &KNString::IDS_UNDERLINE_ACCESSIBILITY_LABEL},
               {"d_addtext", &KNString::IDS_ADDTEXT_ACCESSIBILITY_LABEL},
               {"d_freehand", &KNString::IDS_FREEHAND_ACCESSIBILITY_LABEL},
               {"d_sign", &KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL}},
              signatureEnabled);
  return mode;
}

void KNDocumentModeCommenting::buttonTapped(std::size_t index, platform::ui::BarButtonItem& sender) {
  switch (index) {
    case 0: stickyNote(); break;
    case 1: highlight(); break;
    case 2: strikeout(); break;
    case 3: underline(); break;
    case 4: freeText(); break;
    case 5: ink(); break;
    // Index 6, the signature, lands here. It alone needs the tapped button, so sender is passed
    // on.
    default: inkSignature(sender); break;
  }
}

std::optional<KNModeRefusal> KNDocumentModeCommenting::canEnterMode(KNCommentingModeScreen& screen) {
  return checkDocument(screen, KNTool::comment(), true);
}

void KNDocumentModeCommenting::enterMode() {
  if (!screen_) return;
  KNDocumentModeSignatureSupport::enterMode();
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  // The stored flag makes this block run on the first entry only. It also sets the three text
  // markup counts back to zero, so their toasts get the full three showings from then on, even if
  // a count stood at 2 before.
  if (!defaults.BoolForKey(alreadyShownTwoFingerAnimationKey)) {
    screen_->presentTwoFingerHint();
    defaults.SetBool(alreadyShownTwoFingerAnimationKey, true);
    for (const char* key : {highlightInstructionCountPrefKey, strikeOutInstructionCountPrefKey,
                            underlineInstructionCountPrefKey})
      defaults.SetInteger(key, 0);
  }
  // Paired with the release in exitMode; both depend on showing_done_button_, which therefore must
  // not change while the mode is on.
  if (showing_done_button_) screen_->preventToolSwitcher(true);
  screen_->setCommentHandlersEnabled(true);
}

void KNDocumentModeCommenting::exitMode() {
  // Comes before the null test because it checks screen_ itself, and before the handlers go off,
  // so that the tool is let go while they are still on.
  deselectSelectedTool();
  if (!screen_) return;
  screen_->setCommentHandlersEnabled(false);
  if (showing_done_button_) screen_->preventToolSwitcher(false);
}

void KNDocumentModeCommenting::selectWithInstruction(std::int32_t type, std::int64_t index,
                                                     const std::string& instruction, const char* prefKey) {
  // A refused selection shows no toast, so the user is not told how to use a tool that is not
  // active.
  if (selectTool(type, index, nullptr)) showToastWithInstruction(instruction, prefKey);
}

void KNDocumentModeCommenting::stickyNote() {
  selectWithInstruction(folivo::kPVToolStickyNote, 0, KNString::IDS_ADDSTICKYNOTE_INSTRUCTION(),
                        stickyNoteInstructionCountPrefKey);
}
void KNDocumentModeCommenting::highlight() {
  selectWithInstruction(folivo::kPVToolHighlight, 1, KNString::IDS_HIGHLIGHT_INSTRUCTION(),
                        highlightInstructionCountPrefKey);
}
void KNDocumentModeCommenting::strikeout() {
  selectWithInstruction(folivo::kPVToolStrikeOut, 2, KNString::IDS_STRIKEOUT_INSTRUCTION(),
                        strikeOutInstructionCountPrefKey);
}
void KNDocumentModeCommenting::underline() {
  selectWithInstruction(folivo::kPVToolUnderline, 3, KNString::IDS_UNDERLINE_INSTRUCTION(),
                        underlineInstructionCountPrefKey);
}
void KNDocumentModeCommenting::freeText() {
  selectWithInstruction(folivo::kPVToolFreeText, 4, KNString::IDS_ADDTEXTTOOL_INSTRUCTION(),
                        freeTextInstructionCountPrefKey);
}

void KNDocumentModeCommenting::ink() {
  // Ink authoring is refused while other authoring is under way, so the selected tool is let go
  // before the ink mode starts.
  deselectSelectedTool();
  if (screen_) screen_->enterFreehandInkMode();
}

// Both exitMode and ink come through here, so a toast about the old tool does not stay up after
// either.
void KNDocumentModeCommenting::deselectSelectedTool() {
  if (screen_) screen_->dismissToastsOfStyle(kInstructionToastStyle);
  KNDocumentModeSignatureSupport::deselectSelectedTool();
}

void KNDocumentModeCommenting::showToastWithInstruction(const std::string& instruction, const char* prefKey) {
  if (screen_) showInstructionToast(*screen_, instruction, prefKey, showToastCount);
}

const KNTool& KNDocumentModeCommenting::tool() const { return KNTool::comment(); }

// Done is answered for one value of showing_done_button_, Tools and Back for the other, so either
// variant has a way out of the mode.
bool KNDocumentModeCommenting::respondsToTopBarAction(KNTopBarAction action) const {
  switch (action) {
    case KNTopBarAction::kDone:
      return showing_done_button_;
    case KNTopBarAction::kTools:
    case KNTopBarAction::kBack:
      return !showing_done_button_;
    case KNTopBarAction::kUndo:
      return true;
    default:
      return false;
  }
}

void KNDocumentModeCommenting::topBarDone(platform::ui::View*) {
  if (screen_) screen_->switchToViewer();
}

}  // namespace app
