/*
 * Passes the view manager's events to a delegate that may have gone, and answers the manager's
 * questions either way. Each method takes a strong reference from delegate() first, so the
 * delegate cannot be destroyed in the middle of its own call even if it lets go of its last owner
 * there. Events that find no delegate are dropped. Questions go through answerOr, which puts a
 * fixed fallback in place of a missing delegate or a missing answer. The object's one piece of
 * state is the weak pointer, so nothing is queued or remembered between calls.
 */
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

// Every event goes to the delegate while it lives; a query it does not
// answer, or one asked after it went, gets the interface's default.
#define FOLIVO_FORWARD(call)                                        \
  do {                                                              \
    if (std::shared_ptr<KNDocViewHandlerProtocol> d = delegate()) d->call; \
  } while (false)

namespace {
// T is what the manager gets back and ask returns an optional of it. The delegate parameter is
// bound to the temporary that delegate() returns, which lives until the whole call ends and so
// keeps the object alive while ask runs.
template <class T, class F>
T answerOr(const std::shared_ptr<KNDocViewHandlerProtocol>& delegate, T fallback, F&& ask) {
  if (!delegate) return fallback;
  // ask runs here and is not stored, which is why the callers' lambdas may capture their
  // parameters by reference.
  const std::optional<T> answer = ask(*delegate);
  // The test is whether there is an answer, not whether it is true: a delegate that answers false
  // to executeTapInUIThread gets false, although the fallback there is true.
  return answer ? *answer : fallback;
}
}  // namespace

// The body runs before the members are destroyed, so delegate_ can still be locked here. A
// delegate that is itself being destroyed no longer locks and is not told.
PKNDocViewHandler::~PKNDocViewHandler() { FOLIVO_FORWARD(handlerWillBeDestroyed()); }

void PKNDocViewHandler::ScreenSizeChanged(nq::IntegralSize size) { FOLIVO_FORWARD(screenSizeChanged(size)); }
void PKNDocViewHandler::RequestCanvasRedraw(KNTileKey key) { FOLIVO_FORWARD(requestCanvasRedraw(key)); }
void PKNDocViewHandler::UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) {
  // The commas sit inside the call's own parentheses, so the macro still sees one argument. A bare
  // comma, as in a braced list, would split it.
  FOLIVO_FORWARD(updateTextHighlightView(bounds, colour));
}
void PKNDocViewHandler::UpdateZoom(double zoom, nq::IntegralSize galley_size, nq::IntegralPoint scroll_offset,
                                   bool animate) {
  FOLIVO_FORWARD(updateZoom(zoom, galley_size, scroll_offset, animate));
}
void PKNDocViewHandler::DidGoToPage(const nqdoc::PageID& page, bool animate) {
  FOLIVO_FORWARD(didGoToPage(page, animate));
}
void PKNDocViewHandler::PageRotated(const nqdoc::PageID& page) { FOLIVO_FORWARD(pageRotated(page)); }
void PKNDocViewHandler::PagesDeleted() { FOLIVO_FORWARD(pagesDeleted()); }
void PKNDocViewHandler::UpdatePagesInfo() { FOLIVO_FORWARD(updatePagesInfo()); }
void PKNDocViewHandler::ViewModeChanged(PDFViewMode mode) { FOLIVO_FORWARD(viewModeChanged(mode)); }
void PKNDocViewHandler::NightModeToggled(bool on) { FOLIVO_FORWARD(nightModeToggled(on)); }
void PKNDocViewHandler::ReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) {
  FOLIVO_FORWARD(reflowInfoReady(key, info));
}
void PKNDocViewHandler::ReflowFontSizeChanged(double font_size) { FOLIVO_FORWARD(reflowFontSizeChanged(font_size)); }

bool PKNDocViewHandler::IsGestureHandlingEnabledForViewMode(PDFViewMode mode) {
  // The one fallback that depends on its argument: without an answer gestures are on for
  // SinglePage and Continuous and off for Reflow.
  return answerOr(delegate(), mode != PDFViewMode::Reflow,
                  [&](KNDocViewHandlerProtocol& d) { return d.isGestureHandlingEnabledForViewMode(mode); });
}
std::int32_t PKNDocViewHandler::GesturePriority() {
  // T is spelled out so that it comes from the return type and not from the literal 0.
  return answerOr<std::int32_t>(delegate(), 0, [](KNDocViewHandlerProtocol& d) { return d.gesturePriority(); });
}
bool PKNDocViewHandler::WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
  // Silence means no: an object that implements only part of the protocol does not claim drags by
  // accident.
  return answerOr(delegate(), false,
                  [&](KNDocViewHandlerProtocol& d) { return d.wantsDragGesture(id, page, point); });
}
GestureResponse PKNDocViewHandler::HandleDragGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                                     const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), GestureResponse::NotHandled, [&](KNDocViewHandlerProtocol& d) {
    // handled_previously comes first in the manager's interface and last in the delegate's. The
    // other gesture methods with such a flag move it the same way, and a bool put in the wrong
    // place could convert silently to another arithmetic type.
    return d.handleDragGesture(id, phase, page, point, handled_previously);
  });
}
bool PKNDocViewHandler::ExecuteDragInUIThread() {
  // Without an answer the drag is run in the UI thread; a delegate has to answer false to have it
  // otherwise. Tap, double tap and long press share this fallback.
  return answerOr(delegate(), true, [](KNDocViewHandlerProtocol& d) { return d.executeDragInUIThread(); });
}
bool PKNDocViewHandler::WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                                        KNPoint point) {
  return answerOr(delegate(), false, [&](KNDocViewHandlerProtocol& d) {
    // Here the moved flag is wanted_previously, from the question about wanting the tap, not from
    // the handling of it.
    return d.wantsTapGesture(id, page, point, wanted_previously);
  });
}
GestureResponse PKNDocViewHandler::HandleTapGesture(bool handled_previously, GestureID id,
                                                    const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), GestureResponse::NotHandled, [&](KNDocViewHandlerProtocol& d) {
    return d.handleTapGesture(id, page, point, handled_previously);
  });
}
bool PKNDocViewHandler::ExecuteTapInUIThread() {
  return answerOr(delegate(), true, [](KNDocViewHandlerProtocol& d) { return d.executeTapInUIThread(); });
}
bool PKNDocViewHandler::WantsDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), false,
                  [&](KNDocViewHandlerProtocol& d) { return d.wantsDoubleTapGesture(id, page, point); });
}
GestureResponse PKNDocViewHandler::HandleDoubleTapGesture(bool handled_previously, GestureID id,
                                                          const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), GestureResponse::NotHandled, [&](KNDocViewHandlerProtocol& d) {
    return d.handleDoubleTapGesture(id, page, point, handled_previously);
  });
}
bool PKNDocViewHandler::ExecuteDoubleTapInUIThread() {
  return answerOr(delegate(), true, [](KNDocViewHandlerProtocol& d) { return d.executeDoubleTapInUIThread(); });
}
bool PKNDocViewHandler::WantsLongPressGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), false,
                  [&](KNDocViewHandlerProtocol& d) { return d.wantsLongPressGesture(id, page, point); });
}
GestureResponse PKNDocViewHandler::HandleLongPressGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                                          const nqdoc::PageID& page, KNPoint point) {
  return answerOr(delegate(), GestureResponse::NotHandled, [&](KNDocViewHandlerProtocol& d) {
    return d.handleLongPressGesture(id, phase, page, point, handled_previously);
  });
}
bool PKNDocViewHandler::ExecuteLongPressInUIThread() {
  return answerOr(delegate(), true, [](KNDocViewHandlerProtocol& d) { return d.executeLongPressInUIThread(); });
}
// The page is left unnamed because the delegate's message has no place for it; a delegate that
// needs the page must find it through the view.
void PKNDocViewHandler::AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID&) {
  // The view is held for the call: the delegate may drop its last owner.
  const KNPlatformView held = view;
  FOLIVO_FORWARD(attachPlatformView(held));
}
void PKNDocViewHandler::UpdatePlatformViewBounds(const KNPlatformView& view) {
  FOLIVO_FORWARD(updatePlatformViewBounds(view));
}
void PKNDocViewHandler::DetachPlatformView(const KNPlatformView& view) { FOLIVO_FORWARD(detachPlatformView(view)); }
void PKNDocViewHandler::UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo_titles,
                                            const std::vector<std::string>& redo_titles) {
  FOLIVO_FORWARD(updateUndoRedoState(can_undo, can_redo, undo_titles, redo_titles));
}
void PKNDocViewHandler::docDidOpen() { FOLIVO_FORWARD(docDidOpen()); }
void PKNDocViewHandler::docWillSave() { FOLIVO_FORWARD(docWillSave()); }
void PKNDocViewHandler::docDidSave() { FOLIVO_FORWARD(docDidSave()); }
void PKNDocViewHandler::docWillClose() { FOLIVO_FORWARD(docWillClose()); }
void PKNDocViewHandler::appPause() { FOLIVO_FORWARD(appPause()); }
void PKNDocViewHandler::appResume() { FOLIVO_FORWARD(appResume()); }
bool PKNDocViewHandler::ignoreGesturesDuringOnScreenRendering() {
  // Gestures are ignored during on-screen rendering unless a delegate answers false.
  return answerOr(delegate(), true,
                  [](KNDocViewHandlerProtocol& d) { return d.ignoreGesturesDuringOnScreenRendering(); });
}
bool PKNDocViewHandler::canDeactivate() {
  // A missing delegate or answer does not hold back deactivation; it takes an explicit false to
  // refuse.
  return answerOr(delegate(), true, [](KNDocViewHandlerProtocol& d) { return d.canDeactivate(); });
}
void PKNDocViewHandler::presentPopover(const KNPopoverRequest& request) { FOLIVO_FORWARD(presentPopover(request)); }

#undef FOLIVO_FORWARD

}  // namespace folivo
