// PVDocViewContextMenu: a context menu anchored to a point or a rectangle
// of a page. It keeps the anchor in page space and converts it through the
// document view manager when it shows (on the main loop's next pass), so
// that it follows zooming, panning and turns; and it chooses where a menu
// can sit around a rectangle.
//
// Coordinates: page space; canvas pixels (the whole laid-out document at
// the zoom); screen pixels (canvas minus the scroll offset); points
// (pixels over the screen scale). The view lives on the document canvas:
// its frame is in canvas points.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pv_context_menu.h"

namespace folivo {

class KNDocViewManager;

class PVDocViewContextMenu : public PVContextMenu {
 public:
  explicit PVDocViewContextMenu(std::weak_ptr<PKNDocControllerProtocol> docController);
  std::string DebugName() const override { return "PVDocViewContextMenu"; }

  std::weak_ptr<PKNDocControllerProtocol> docController;
  // The anchor in canvas pixels and in page space (truncated toward zero).
  nq::IntegralPoint location;
  nq::IntegralPoint locationInDocSpace;
  nqdoc::PageID pageID;

  // The deferred show's anchor: a rectangle (kind rectValueKey) or a
  // point (pointValueKey), in page points.
  static const char* rectValueKey() { return "Rect"; }
  static const char* pointValueKey() { return "Point"; }
  struct Anchor {
    std::string key;
    platform::ui::Rect value;
  };

  // At a canvas point of the page: false, not visible, when the point is
  // off screen or there is no view manager.
  virtual bool showContextualMenuAtLocation(nq::IntegralPoint point, const nqdoc::PageID& page);
  // At a rectangle of screen pixels of the page: false when it misses the
  // viewport or there is no view manager.
  bool showContextualMenuAtRect(const nq::IntegralRect& rect, const nqdoc::PageID& page);
  // The deferred show: nothing unless still visible with a view manager.
  void showMenuWithItemsAfterDelay(const Anchor& anchor);
  // Page space to canvas pixels, ordered per axis; zero without a manager.
  nq::IntegralRect rectInScrollSpace(const nq::IntegralRect& rect) const;
  void updateLocation();
  virtual void handlePanBegin() {}
  virtual void handlePanEnd() { updateLocation(); }
  virtual void handleOrientationChange() { updateLocation(); }

  // Through the view manager, on no page; nothing without one.
  void attachToView() override;

  // Where a menu can sit around rect (screen pixels): the point it points
  // at (canvas pixels) and the arrow, 2 down (menu above), 1 up (below),
  // 0 none (out point unchanged).
  static int calculateContextMenuLocation(const nq::IntegralRect& rect, nq::IntegralPoint* point,
                                          const KNDocViewManager* manager);

 protected:
  KNDocViewManager* viewManager() const;

 private:
  // Visible, and shown with the anchor on the main loop's next pass.
  void scheduleShow(const Anchor& anchor);
};

}  // namespace folivo
