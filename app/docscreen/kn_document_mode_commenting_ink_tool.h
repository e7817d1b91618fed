// The freehand ink mode: the top bar becomes cancel, undo, redo and save;
// ink authoring starts in the comment manager's ink handler (refused while
// authoring is under way, leaving the mode with nothing started); undo and
// redo follow the ink view's state; an instruction toast shows the first
// three times (announced every time). Cancel drops the drawing, save makes
// the ink comment (or the signature); both return to the mode that opened
// this one. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace app {

class KNTool;

class KNDocumentModeCommentingInkTool final : public std::enable_shared_from_this<KNDocumentModeCommentingInkTool> {
 public:
  static constexpr std::int32_t showToastCount = 3;
  static constexpr char pencilInstructionCountKey[] = "pencilInstructionCount";

  // returnToPreviousMode makes the mode that opened this one current again
  // (it holds that mode).
  static std::shared_ptr<KNDocumentModeCommentingInkTool> Make(KNCommentingModeScreen* screen,
                                                               std::function<void()> returnToPreviousMode);

  void enterMode();
  void exitMode();
  void cancel();
  void undo();
  void redo();
  void save();
  void showToastWithInstruction(const std::string& instruction, const char* prefKey);

  const KNTool& tool() const;
  const std::shared_ptr<platform::ui::View>& topBarView() const { return top_bar_; }
  platform::ui::Button& cancelButton() { return *cancel_; }
  platform::ui::Button& undoButton() { return *undo_; }
  platform::ui::Button& redoButton() { return *redo_; }
  platform::ui::Button& saveButton() { return *save_; }

 private:
  KNDocumentModeCommentingInkTool(KNCommentingModeScreen* screen, std::function<void()> returnToPreviousMode)
      : screen_(screen), return_(std::move(returnToPreviousMode)) {}
  void setupTopBar();
  void returnToPreviousMode();

  KNCommentingModeScreen* screen_;
  std::function<void()> return_;
  std::shared_ptr<platform::ui::View> top_bar_;
  std::shared_ptr<platform::ui::Button> cancel_, undo_, redo_, save_;
  platform::dispatch::Observation undo_state_;
};

}  // namespace app
