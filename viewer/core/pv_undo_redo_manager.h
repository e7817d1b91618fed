// The undo button's logic for one document screen: it follows the
// document's undo and redo state through a handler of the view manager and,
// when the button is pressed, says what sheet to offer (undo the newest
// change, redo the newest undone one, each with the change's title, then
// Cancel; or the alert that nothing can be undone). The undo and redo run on
// the engine thread while the main loop waits. The toolkit's half presents
// the sheet and runs the chosen action's handler. The keys undo and redo at
// once, without a sheet.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivo {

class KNDocViewManager;
class PVUndoRedoHandler;

struct PVUndoSheetAction {
  enum class Style { kDefault, kCancel };
  std::string title;
  Style style = Style::kDefault;
  // Null for an action that only dismisses the sheet.
  std::function<void()> handler;
};

struct PVUndoSheet {
  enum class Kind { kActionSheet, kAlert };
  Kind kind = Kind::kActionSheet;
  // The alert's, or the action sheet's heading.
  std::string title;
  std::vector<PVUndoSheetAction> actions;
};

class PVUndoRedoManager {
 public:
  // Lists its handler with the view manager, which owns it from then on.
  explicit PVUndoRedoManager(KNDocViewManager* view_manager);
  ~PVUndoRedoManager();
  PVUndoRedoManager(const PVUndoRedoManager&) = delete;
  PVUndoRedoManager& operator=(const PVUndoRedoManager&) = delete;

  bool canUndo() const { return can_undo_; }
  bool canRedo() const { return can_redo_; }
  const std::vector<std::string>& undoStrings() const { return undo_strings_; }
  const std::vector<std::string>& redoStrings() const { return redo_strings_; }
  // The handler's report of the document's state.
  void updateUndoRedoState(bool can_undo, bool can_redo, std::vector<std::string> undo_strings,
                           std::vector<std::string> redo_strings);

  // The button was pressed: an active tool that refuses to give way means
  // nothing is shown (none); one that gives way is deactivated first (its
  // edit becomes undoable). The titles are those of this moment.
  std::optional<PVUndoSheet> undoPressed();
  // The keys' undo (redo), as a desktop's Edit menu does it: the newest
  // change undone (redone) at once, no sheet. Answers the toast's words,
  // naming the step ("Undid Rotate Page"), or saying there is nothing to
  // undo (redo); none when an active tool refuses to give way.
  std::optional<std::string> undoNow();
  std::optional<std::string> redoNow();
  // Undoes (redoes) the newest change when there is one; the state as it
  // stands after the wait (the new state comes later through the handler).
  bool doUndo();
  bool doRedo();
  // index 0: the newest change; n: the newest n + 1.
  void doUndoTransaction(std::size_t index);
  void doRedoTransaction(std::size_t index);

  PVUndoRedoHandler* getDocViewHandler() const { return handler_; }

 private:
  friend class PVUndoRedoHandler;
  void track(std::string_view event);
  // An active tool gives way first (its edit becomes a step of its own);
  // false when it refuses.
  bool activeToolGaveWay();

  KNDocViewManager* view_manager_;
  PVUndoRedoHandler* handler_ = nullptr;
  bool can_undo_ = false;
  bool can_redo_ = false;
  std::vector<std::string> undo_strings_;
  std::vector<std::string> redo_strings_;
};

}  // namespace folivo
