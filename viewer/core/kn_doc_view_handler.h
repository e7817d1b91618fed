// A tool of an open document, as the document's view manager sees it: told
// of every change of the view (pages, zoom, view mode, tiles, open, save and
// close, pause and resume, undo state, views and popovers to show) and
// competing for the four touch gestures. Every operation has a harmless
// default, so a tool overrides only what it cares about.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/utilities.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_tile_key.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace folivo {

class KNDocViewManager;

// One gesture, from its recogniser's start to its end.
using GestureID = std::int64_t;
// A canvas position in device pixels.
using KNPoint = nq::IntegralPoint;

enum class GesturePhase : std::int32_t { Began = 1, Changed = 2, Ended = 3, Cancelled = 4 };

// 0 not handled; 1 handled, later handlers are still offered the gesture;
// 2 handled, and no later handler is.
enum class GestureResponse : std::int32_t { NotHandled = 0, Handled = 1, HandledAndStop = 2 };


// The search hit's page, its rectangles and their union.
struct KNSelectionRangeBounds {
  nqdoc::PageID page;
  std::vector<nq::DocRect> rects;
  nq::DocRect bounds;
};

// Reflow layout of a page: the key (page, font size, column width in
// pixels; ordered by page id, font size, width) and the answer (height in
// pixels, whether the page cannot be reflowed: an image page).
struct KNReflowInfoKey {
  nqdoc::PageID page;
  double fontSize = 0;
  std::int32_t width = 0;
  bool operator<(const KNReflowInfoKey& other) const {
    if (page.m_id != other.page.m_id) return page.m_id < other.page.m_id;
    if (fontSize != other.fontSize) return fontSize < other.fontSize;
    return width < other.width;
  }
};
struct KNReflowInfo {
  double height = 0;
  bool notReflowable = false;
};

using KNPlatformView = std::shared_ptr<platform::ui::View>;

// A popover to show from the document's view.
struct KNPopoverRequest {
  std::shared_ptr<platform::ui::ViewController> controller;
  double x = 0, y = 0, width = 0, height = 0;
  std::uint64_t arrowDirections = 0;
  bool animated = false;
};

class KNDocViewHandler {
 public:
  KNDocViewHandler() = default;
  // Leaves its manager's list (and stops being its active handler, without
  // being deactivated).
  virtual ~KNDocViewHandler();
  KNDocViewHandler(const KNDocViewHandler&) = delete;
  KNDocViewHandler& operator=(const KNDocViewHandler&) = delete;

  // Before the manager deletes any handler.
  virtual void willBeDestroyed() {}
  virtual void ScreenSizeChanged(nq::IntegralSize size) {}
  virtual void RequestCanvasRedraw(KNTileKey key) {}
  virtual void UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) {}
  virtual void UpdateZoom(double zoom, nq::IntegralSize galley_size,
                          nq::IntegralPoint scroll_offset, bool animate) {}
  virtual void DidGoToPage(const nqdoc::PageID& page, bool animate) {}
  virtual void PageRotated(const nqdoc::PageID& page) {}
  virtual void PagesDeleted() {}
  virtual void UpdatePagesInfo() {}
  virtual void TilesUpdated(std::int64_t generation) {}
  virtual void ViewModeChanged(PDFViewMode mode) {}
  virtual void NightModeToggled(bool on) {}
  virtual void ReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) {}
  virtual void ReflowFontSizeChanged(double font_size) {}
  // Reflow lays text out anew, so gestures on page positions mean nothing
  // there.
  virtual bool IsGestureHandlingEnabledForViewMode(PDFViewMode mode) {
    return mode != PDFViewMode::Reflow;
  }
  // Lower comes first: -500 comment gestures, -400 links, -300 forms, -200
  // paragraph edit, -100 text selection, 0 default, 1002 search highlight.
  virtual std::int32_t GesturePriority() { return 0; }

  virtual bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
    return false;
  }
  virtual GestureResponse HandleDragGesture(bool handled_previously, GestureID id,
                                            GesturePhase phase, const nqdoc::PageID& page,
                                            KNPoint point) {
    return GestureResponse::NotHandled;
  }
  virtual bool ExecuteDragInUIThread() { return true; }
  virtual bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                               KNPoint point) {
    return false;
  }
  virtual GestureResponse HandleTapGesture(bool handled_previously, GestureID id,
                                           const nqdoc::PageID& page, KNPoint point) {
    return GestureResponse::NotHandled;
  }
  virtual bool ExecuteTapInUIThread() { return true; }
  virtual bool WantsDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
    return false;
  }
  virtual GestureResponse HandleDoubleTapGesture(bool handled_previously, GestureID id,
                                                 const nqdoc::PageID& page, KNPoint point) {
    return GestureResponse::NotHandled;
  }
  virtual bool ExecuteDoubleTapInUIThread() { return true; }
  virtual bool WantsLongPressGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
    return false;
  }
  virtual GestureResponse HandleLongPressGesture(bool handled_previously, GestureID id,
                                                 GesturePhase phase, const nqdoc::PageID& page,
                                                 KNPoint point) {
    return GestureResponse::NotHandled;
  }
  virtual bool ExecuteLongPressInUIThread() { return true; }

  // page is {null, -2} for a view of no page.
  virtual void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID& page) {}
  virtual void UpdatePlatformViewBounds(const KNPlatformView& view) {}
  virtual void DetachPlatformView(const KNPlatformView& view) {}
  virtual void UpdateUndoRedoState(bool can_undo, bool can_redo,
                                   const std::vector<std::string>& undo_titles,
                                   const std::vector<std::string>& redo_titles) {}
  virtual void docDidOpen() {}
  virtual void docWillSave() {}
  virtual void docDidSave() {}
  virtual void docWillClose() {}
  virtual void docDidSwapFilePath() {}
  virtual void appPause() {}
  virtual void appResume() {}
  // Whether gestures pass this handler by while the pages on screen are
  // still being drawn (unless some handler is active).
  virtual bool ignoreGesturesDuringOnScreenRendering() { return true; }
  virtual bool canDeactivate() { return true; }
  virtual void deactivate() {}
  virtual void presentPopover(const KNPopoverRequest& request) {}

  KNDocViewManager* getOwner() const { return owner_; }
  bool isEnabled() const { return enabled_; }
  // When off the handler is offered no gesture; it still hears everything
  // else.
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  friend class KNDocViewManager;
  KNDocViewManager* owner_ = nullptr;
  bool enabled_ = true;
};

}  // namespace folivo
