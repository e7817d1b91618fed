// PVDocContextMenu: the menu of a long press on a page, whose items add a
// sticky note or a text box at the pressed point or start freehand
// drawing. The comment tools answer through PVDocContextMenuTools, which
// the comment manager installs; an item whose tool is not installed is not
// offered, and a document that does not permit comments gets no items at
// all. A pan's end, a scroll's end, a scroll to the top or a turn shows
// the menu again at the anchor's new place, or hides it when the anchor
// left the screen. Choosing an item dismisses the menu (and the view
// manager's active handler) before the tool runs.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/observation.h"
#include "viewer/ui/pv_doc_view_context_menu.h"

namespace folivo {

// The comment tools the long-press menu hands over to; empty: no such tool.
struct PVDocContextMenuTools {
  // A sticky note, or a text box, at a canvas point of the page.
  std::function<void(nq::IntegralPoint location, const nqdoc::PageID& page)> addStickyNote;
  std::function<void(nq::IntegralPoint location, const nqdoc::PageID& page)> addFreeText;
  std::function<void()> startFreehand;

  // The tools installed for the run (the comment manager's).
  static PVDocContextMenuTools& installed();
};

class PVDocContextMenu : public PVDocViewContextMenu {
 public:
  // The menu of one long press (items only when the document permits
  // comments); active until dismissed.
  static std::shared_ptr<PVDocContextMenu> Make(std::weak_ptr<PKNDocControllerProtocol> docController);
  explicit PVDocContextMenu(std::weak_ptr<PKNDocControllerProtocol> docController);
  ~PVDocContextMenu() override;
  std::string DebugName() const override { return "PVDocContextMenu"; }

  bool active = false;
  // The notices it listens to while shown.
  std::vector<platform::dispatch::Observation> observers;

  static constexpr const char* kAddStickyNote = "addStickyNote:";
  static constexpr const char* kAddText = "addText:";
  static constexpr const char* kAddFreehand = "addFreehand:";

  bool CanPerformAction(const std::string& action) const override;
  void PerformAction(const std::string& action) override;

  bool showContextualMenuAtLocation(nq::IntegralPoint point, const nqdoc::PageID& page) override;
  void addObservers();
  void removeObservers();
  void dismiss();
  void dismissContextualMenu() override;
  void handlePanEnd() override;
  void handleOrientationChange() override;
  void didChangeOrientation() { handleOrientationChange(); }
  void addStickyNote();
  void addText();
  void addFreehand();

 private:
  void showAgain();
  // Dismisses the menu, then lets the installed tools act (with a view
  // manager only).
  void handOver(const std::function<void(const PVDocContextMenuTools&)>& use);
};

}  // namespace folivo
