// The undo button's view: what a press asks for, put on screen. The sheet
// (undo the newest change, redo the newest undone one, Cancel) is a base
// action sheet shown as a popover at the button, its arrow up; with
// nothing to undo or redo, an alert says so; while the active tool refuses
// to give way, nothing shows. The actions reach the manager only while it
// lives: a sheet left over a closed screen does nothing.
#pragma once

#include <memory>

#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"
#include "viewer/core/pv_undo_redo_manager.h"

namespace folivo {

class PKNBaseUIActionSheet;

inline constexpr char kUndoSheetAccessibilityIdentifier[] = "PDFEditing_AlertActioSheet";

struct PVUndoPresentation {
  // The controller shown; null when nothing was (a refusing tool, nothing
  // to present from).
  std::shared_ptr<platform::ui::AlertController> alert;
  // The sheet's owner, for the action sheet: its choice reaches the
  // manager only while it is held.
  std::shared_ptr<PKNBaseUIActionSheet> sheet;
};

// Presented from the top presenting controller.
PVUndoPresentation presentUndoPressed(const std::shared_ptr<PVUndoRedoManager>& manager,
                                      const std::shared_ptr<platform::ui::View>& button, const platform::ui::Rect& rect);

}  // namespace folivo
