// How views and controllers of the document screen take part in the view
// manager's event stream. A platform object implements the messages of
// KNDocViewHandlerProtocol it cares about (every one is optional: a query
// it does not answer returns nothing) and registers a PKNDocViewHandler,
// which holds it weakly and forwards each event to it. The handler lives
// in the view manager's list: the manager deletes it when it goes (the
// delegate first hears handlerWillBeDestroyed and forgets it), or the
// delegate deletes it earlier.
//
// PKNDocControllerProtocol is how those views reach the engine objects of
// the screen that shows the document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/kn_doc_view_handler.h"

namespace folivo {

class KNDocLoaderManager;
class KNDocViewManager;
class KNThumbnailManager;
class KNTileManager;

class KNDocViewHandlerProtocol {
 public:
  virtual ~KNDocViewHandlerProtocol() = default;

  virtual void handlerWillBeDestroyed() {}
  virtual void screenSizeChanged(nq::IntegralSize) {}
  virtual void requestCanvasRedraw(const KNTileKey&) {}
  virtual void updateTextHighlightView(const KNSelectionRangeBounds&, std::int32_t) {}
  virtual void updateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) {}
  virtual void didGoToPage(const nqdoc::PageID&, bool) {}
  virtual void pageRotated(const nqdoc::PageID&) {}
  virtual void pagesDeleted() {}
  virtual void updatePagesInfo() {}
  virtual void viewModeChanged(PDFViewMode) {}
  virtual void nightModeToggled(bool) {}
  virtual void reflowInfoReady(const KNReflowInfoKey&, const KNReflowInfo&) {}
  virtual void reflowFontSizeChanged(double) {}
  virtual void attachPlatformView(const KNPlatformView&) {}
  virtual void updatePlatformViewBounds(const KNPlatformView&) {}
  virtual void detachPlatformView(const KNPlatformView&) {}
  virtual void updateUndoRedoState(bool, bool, const std::vector<std::string>&, const std::vector<std::string>&) {}
  virtual void docDidOpen() {}
  virtual void docWillSave() {}
  virtual void docDidSave() {}
  virtual void docWillClose() {}
  virtual void appPause() {}
  virtual void appResume() {}
  virtual void presentPopover(const KNPopoverRequest&) {}

  // Queries: nothing means the object does not answer them.
  virtual std::optional<std::int32_t> gesturePriority() { return std::nullopt; }
  virtual std::optional<bool> isGestureHandlingEnabledForViewMode(PDFViewMode) { return std::nullopt; }
  virtual std::optional<bool> wantsDragGesture(GestureID, const nqdoc::PageID&, KNPoint) { return std::nullopt; }
  virtual std::optional<GestureResponse> handleDragGesture(GestureID, GesturePhase, const nqdoc::PageID&, KNPoint,
                                                           bool) {
    return std::nullopt;
  }
  virtual std::optional<bool> executeDragInUIThread() { return std::nullopt; }
  virtual std::optional<bool> wantsTapGesture(GestureID, const nqdoc::PageID&, KNPoint, bool) { return std::nullopt; }
  virtual std::optional<GestureResponse> handleTapGesture(GestureID, const nqdoc::PageID&, KNPoint, bool) {
    return std::nullopt;
  }
  virtual std::optional<bool> executeTapInUIThread() { return std::nullopt; }
  virtual std::optional<bool> wantsDoubleTapGesture(GestureID, const nqdoc::PageID&, KNPoint) { return std::nullopt; }
  virtual std::optional<GestureResponse> handleDoubleTapGesture(GestureID, const nqdoc::PageID&, KNPoint, bool) {
    return std::nullopt;
  }
  virtual std::optional<bool> executeDoubleTapInUIThread() { return std::nullopt; }
  virtual std::optional<bool> wantsLongPressGesture(GestureID, const nqdoc::PageID&, KNPoint) { return std::nullopt; }
  virtual std::optional<GestureResponse> handleLongPressGesture(GestureID, GesturePhase, const nqdoc::PageID&,
                                                                KNPoint, bool) {
    return std::nullopt;
  }
  virtual std::optional<bool> executeLongPressInUIThread() { return std::nullopt; }
  virtual std::optional<bool> ignoreGesturesDuringOnScreenRendering() { return std::nullopt; }
  virtual std::optional<bool> canDeactivate() { return std::nullopt; }
};

class PKNDocViewHandler final : public KNDocViewHandler {
 public:
  explicit PKNDocViewHandler(std::weak_ptr<KNDocViewHandlerProtocol> delegate) : delegate_(std::move(delegate)) {}
  // Tells a delegate still alive, then leaves the manager's list.
  ~PKNDocViewHandler() override;

  void ScreenSizeChanged(nq::IntegralSize size) override;
  void RequestCanvasRedraw(KNTileKey key) override;
  void UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) override;
  void UpdateZoom(double zoom, nq::IntegralSize galley_size, nq::IntegralPoint scroll_offset, bool animate) override;
  void DidGoToPage(const nqdoc::PageID& page, bool animate) override;
  void PageRotated(const nqdoc::PageID& page) override;
  void PagesDeleted() override;
  void UpdatePagesInfo() override;
  void ViewModeChanged(PDFViewMode mode) override;
  void NightModeToggled(bool on) override;
  void ReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) override;
  void ReflowFontSizeChanged(double font_size) override;
  bool IsGestureHandlingEnabledForViewMode(PDFViewMode mode) override;
  std::int32_t GesturePriority() override;
  bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDragGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                    const nqdoc::PageID& page, KNPoint point) override;
  bool ExecuteDragInUIThread() override;
  bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;
  bool ExecuteTapInUIThread() override;
  bool WantsDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDoubleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                         KNPoint point) override;
  bool ExecuteDoubleTapInUIThread() override;
  bool WantsLongPressGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleLongPressGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                         const nqdoc::PageID& page, KNPoint point) override;
  bool ExecuteLongPressInUIThread() override;
  void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID& page) override;
  void UpdatePlatformViewBounds(const KNPlatformView& view) override;
  void DetachPlatformView(const KNPlatformView& view) override;
  void UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo_titles,
                           const std::vector<std::string>& redo_titles) override;
  void docDidOpen() override;
  void docWillSave() override;
  void docDidSave() override;
  void docWillClose() override;
  void appPause() override;
  void appResume() override;
  bool ignoreGesturesDuringOnScreenRendering() override;
  bool canDeactivate() override;
  void presentPopover(const KNPopoverRequest& request) override;

  std::shared_ptr<KNDocViewHandlerProtocol> delegate() const { return delegate_.lock(); }

 private:
  std::weak_ptr<KNDocViewHandlerProtocol> delegate_;
};

// What the views of a document screen ask of it. The managers are null
// before the document shows and after it closed.
class PKNDocControllerProtocol {
 public:
  virtual ~PKNDocControllerProtocol() = default;
  virtual KNDocViewManager* docViewManager() const = 0;
  virtual KNDocLoaderManager* docLoaderManager() const = 0;
  // The view over which transient views of the pages float (a handle's
  // loupe); null when the controller has none.
  virtual platform::ui::View* pagesView() const { return nullptr; }
  bool hasDocViewManager() const { return docViewManager() != nullptr; }
  bool hasDocLoaderManager() const { return docLoaderManager() != nullptr; }
  // The view's tile and thumbnail managers (null without a view manager).
  KNTileManager* tileManager() const;
  KNThumbnailManager* thumbnailManager() const;
  // Asked when a pinch goes below the fit zoom (scale below 1); setting the
  // flag cancels the pinch. The base never sets it.
  virtual void excessPinchHappened(double scale, bool* cancel) {}
};

// Makes a bridge for the object, registers it with the manager and answers
// it (null without a manager).
template <class T>
PKNDocViewHandler* registerDocViewHandler(const std::shared_ptr<T>& object, KNDocViewManager* manager);

}  // namespace folivo

#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

template <class T>
PKNDocViewHandler* registerDocViewHandler(const std::shared_ptr<T>& object, KNDocViewManager* manager) {
  if (!manager) return nullptr;
  auto* handler = new PKNDocViewHandler(std::weak_ptr<KNDocViewHandlerProtocol>(
      std::static_pointer_cast<KNDocViewHandlerProtocol>(object)));
  manager->addHandler(handler);
  return handler;
}

inline KNTileManager* PKNDocControllerProtocol::tileManager() const {
  KNDocViewManager* manager = docViewManager();
  return manager ? manager->getTileManager() : nullptr;
}

inline KNThumbnailManager* PKNDocControllerProtocol::thumbnailManager() const {
  KNDocViewManager* manager = docViewManager();
  return manager ? manager->getThumbnailManager() : nullptr;
}

}  // namespace folivo
