/*
 * Asks the undo manager what a press should offer and puts the answer on screen, either as an
 * alert or as a popover sheet of actions. Both forms wrap the manager's handlers in the same weak
 * guard, and the result hands the caller what it must keep.
 */
#include "viewer/ui/pv_undo_redo_view.h"

#include "platform/ui/popover_presentation_controller.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_base_ui.h"

namespace folivo {

PVUndoPresentation presentUndoPressed(const std::shared_ptr<PVUndoRedoManager>& manager,
                                      const std::shared_ptr<platform::ui::View>& button, const platform::ui::Rect& rect) {
  if (!manager) return {};
  platform::ui::ViewController* from = utils::topPresentingViewController();
  // Checked before the manager is asked, so a press while something is already presented never
  // reaches undoPressed.
  if (!from || from->presented_view_controller()) return {};
  std::optional<PVUndoSheet> sheet = manager->undoPressed();
  if (!sheet) return {};
  using platform::ui::AlertAction;
  const std::weak_ptr<PVUndoRedoManager> weak = manager;
  // An action without a handler is allowed and just closes its alert or sheet.
  const auto guarded = [weak](std::function<void()> handler) {
    return [weak, handler = std::move(handler)] {
      if (handler && weak.lock()) handler();
    };
  };
  const auto style = [](PVUndoSheetAction::Style s) {
    return s == PVUndoSheetAction::Style::kCancel ? AlertAction::Style::kCancel : AlertAction::Style::kDefault;
  };
  std::shared_ptr<platform::ui::AlertController> shown;
  std::shared_ptr<PKNBaseUIActionSheet> base;
  if (sheet->kind == PVUndoSheet::Kind::kAlert) {
    shown = platform::ui::AlertController::Make(sheet->title, "");
    for (PVUndoSheetAction& action : sheet->actions) {
      auto handler = guarded(std::move(action.handler));
      shown->AddAction({action.title, style(action.style), [handler](const AlertAction&) { handler(); }});
    }
    from->Present(shown, true);
  } else {
    base = PKNBaseUIActionSheet::Make(sheet->title);
    std::vector<std::function<void()>> handlers;
    for (PVUndoSheetAction& action : sheet->actions) {
      base->addButton(action.title, style(action.style));
      // Added in step with the buttons, so a button's index is also its handler's.
      handlers.push_back(guarded(std::move(action.handler)));
    }
    base->onClickedButton = [handlers](std::int64_t index) {
      // With three buttons, 0 to 2 run a handler, while -1 or 3 does nothing.
      if (index >= 0 && static_cast<std::size_t>(index) < handlers.size()) handlers[index]();
    };
    shown = base->alert();
    shown->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
    shown->popover_presentation_controller()->permitted_arrow_directions = platform::ui::kArrowUp;
    base->showFromRect(*from, button, rect);
    // The identifier is set only if the sheet really went up.
    if (shown->presenting_view_controller()) shown->view()->set_accessibility_identifier(kUndoSheetAccessibilityIdentifier);
  }
  // The second member is null for an alert.
  return {shown, base};
}

}  // namespace folivo
