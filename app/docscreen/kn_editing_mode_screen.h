// What the editing mode needs of the document screen: its view manager
// (whose paragraph editor the mode switches), the file's state, the
// screen's back, undo and tools, and the paragraph editor's own undo menu
// (its platform part's).
#pragma once

namespace folivo {
class KNDocViewManager;
}
namespace platform::ui {
class View;
}

namespace app {

class KNTool;

class KNEditingModeScreen {
 public:
  virtual ~KNEditingModeScreen() = default;
  virtual folivo::KNDocViewManager* docViewManager() = 0;
  virtual bool fileIsAttachment() = 0;
  virtual bool fileIsWritable() = 0;
  virtual void showReadOnlyAlertForTool(const KNTool& tool) = 0;
  virtual void back(platform::ui::View* sender) = 0;
  virtual void undo(platform::ui::View* sender) = 0;
  virtual void showToolsMenu() = 0;
  // Undo, redo and cancel of the paragraph being edited, at the sender.
  virtual void showParagraphUndoMenu(platform::ui::View* sender) = 0;
};

}  // namespace app
