/*
 * Ties one document view together: gestures, notices to its handlers, geometry, tiles and the
 * saved position pass through here between the UI and the engine thread. A gesture is placed on a
 * page and offered to handlers in ascending priority order, each answering directly or through a
 * runnable the caller waits for. View changes reach the navigation object first, then a published
 * context snapshot, then the handlers. Much posted work captures the document and finds the view
 * again through it; recreateTiles captures the view itself, so a counter lets the destructor wait
 * for it.
 */
#include "viewer/core/kn_doc_view_manager.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <typeinfo>

#include "docapi/empdf/pdf_renderer.h"
#include "engine/document/accessible.h"
#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_page_accessible_content.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_tile_utils.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

// A handler deleted on its own takes itself out of its manager's list. removeHandler clears
// owner_, so a handler already removed does not call back here.
KNDocViewHandler::~KNDocViewHandler() {
  if (owner_) owner_->removeHandler(this);
}

// Brings a position into a range that can be stored. A scroll offset with one negative side is
// reset on both, so (-1, 250) becomes (0, 0) and not (0, 250). A view mode outside 1 to 6 becomes
// 4.
KNNavigationPosition normalisedPosition(KNNavigationPosition position) {
  // Written as a negated >= so that NaN, which fails every comparison, is turned into 0 along with
  // the negative values.
  if (!(position.zoom >= 0)) position.zoom = 0;
  if (!(position.reflowFontSize >= 0)) position.reflowFontSize = 0;
  if (position.scrollX < 0 || position.scrollY < 0) position.scrollX = position.scrollY = 0;
  if (position.viewMode < 1 || position.viewMode > 6) position.viewMode = 4;
  return position;
}

KNDocViewManager::KNDocViewManager(KNDocument* document, KNDocLoaderManager* loader_manager,
                                   nq::IntegralSize screen_size)
    : document_(document), loader_manager_(loader_manager) {
  if (document_ && document_->hasRendererClient()) saved_position_.page = document_->getPageID(0);
  // The navigation state comes before the reflow, tile and thumbnail managers, which are handed
  // this view while they are built. It is made without a document too, since the geometry methods
  // use navigation_ unchecked.
  navigation_ = std::make_unique<KNDocViewNavigationState>(this, screen_size);
  if (document_) {
    KNThreadManager::postToBackgroundThread(
        std::make_shared<KNSetScreenSizeRunnable>(document_, screen_size));
    // From here on, work posted with just the document can find this view through
    // getViewManager().
    document_->setViewManager(this);
    reflow_view_manager_ = std::make_unique<KNReflowViewManager>(this, screen_size);
    KNAnalytics::getInstance().resetCounters();
    // Tiles are painted through the renderer client: a document without
    // one has none to show.
    if (document_->hasRendererClient()) {
      setTileManager(std::make_unique<KNTileManager>(this, screen_size));
      setThumbnailManager(std::make_unique<KNThumbnailManagerIOS>(this));
    }
  }
  // Has an effect here if a factory is set and the document already has its renderer client.
  // Otherwise didOpen() tries again.
  makePDFEditToolHandler();
}

namespace {
// One factory serves every view in the process. It is atomic, so setting it and reading it from
// different threads is no data race.
std::atomic<KNDocViewManager::PDFEditToolHandlerFactory> pdf_edit_tool_handler_factory{nullptr};
}  // namespace

void KNDocViewManager::setPDFEditToolHandlerFactory(PDFEditToolHandlerFactory factory) {
  pdf_edit_tool_handler_factory.store(factory);
}

// Can be called repeatedly: once a handler exists, later calls return early. removeHandler clears
// the pointer, after which a new call may make another.
void KNDocViewManager::makePDFEditToolHandler() {
  const PDFEditToolHandlerFactory factory = pdf_edit_tool_handler_factory.load();
  if (!factory || pdf_edit_tool_handler_ || !document_ || !document_->hasRendererClient()) return;
  // The factory returns two pointers for the tool handler. The base one is kept so that
  // removeHandler can compare it with the handler it is given.
  std::tie(pdf_edit_tool_handler_, pdf_edit_tool_handler_base_) = factory(*this);
}

KNDocViewManager::KNDocViewManager()
    : navigation_(std::make_unique<KNDocViewNavigationState>(this, nq::IntegralSize{})) {}

// The order matters. Handlers are warned while everything still exists, engine steps that use this
// view end next, then the managers go, and the handlers are deleted last. Handlers in the list at
// this point are owned by the view and deleted with it.
KNDocViewManager::~KNDocViewManager() {
  {
    // Walks a copy, because a handler may add or remove handlers while it is being told.
    const std::vector<KNDocViewHandler*> handlers = handlers_;
    for (KNDocViewHandler* handler : handlers) handler->willBeDestroyed();
  }
  // Steps posted by recreateTiles hold a plain pointer to this view, so they have to finish before
  // any member is torn down.
  waitForEngineSteps();
  // The reflow view's engine steps read this view: they end first.
  reflow_view_manager_.reset();
  // Posted work finds the managers again through this view; what runs now
  // ends before they go.
  setTileManager(nullptr);
  setThumbnailManager(nullptr);
  // Each deletion takes its handler out of the list.
  while (!handlers_.empty()) {
    // The size is compared so that the loop surely ends: if a deletion did not shorten the list,
    // the entry is popped here instead of being deleted a second time.
    const std::size_t before = handlers_.size();
    delete handlers_.back();
    if (handlers_.size() == before) handlers_.pop_back();
  }
  // The document may have been given another view meanwhile; that link is left alone.
  if (document_ && document_->getViewManager() == this) document_->setViewManager(nullptr);
}

// ---- Handlers

void KNDocViewManager::addHandler(KNDocViewHandler* handler) {
  // Keeps the list in ascending GesturePriority, which is the order in which gestures are offered.
  // The sort is stable, so handlers of equal priority stay in the order they were added: adding
  // priorities 10, 5 and 10 gives 5, first 10, second 10. Priorities are compared again on each
  // add, so a handler that changes its own moves at the next add at the earliest.
  handlers_.push_back(handler);
  std::stable_sort(handlers_.begin(), handlers_.end(),
                   [](KNDocViewHandler* a, KNDocViewHandler* b) {
                     return a->GesturePriority() < b->GesturePriority();
                   });
  handler->owner_ = this;
}

void KNDocViewManager::removeHandler(KNDocViewHandler* handler) {
  // An active handler is dropped without deactivate(). This can run from the handler's base
  // destructor, when its derived part is already gone.
  if (active_handler_ == handler) setActiveHandler(nullptr);
  if (handler == pdf_edit_tool_handler_base_) {
    pdf_edit_tool_handler_ = nullptr;
    pdf_edit_tool_handler_base_ = nullptr;
  }
  // Without this the handler's destructor would call removeHandler again, perhaps on a view that
  // no longer exists.
  handler->owner_ = nullptr;
  // Erases every equal entry, so a handler added twice leaves no stale pointer behind.
  std::erase(handlers_, handler);
}

namespace {

// Gives a readable class name for the log. typeid on the dereferenced pointer yields the dynamic
// type, so the handler must be alive. If demangling fails, the raw name is returned.
std::string handlerTypeName(KNDocViewHandler* handler) {
  if (!handler) return "null";
  const char* mangled = typeid(*handler).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter and not
  // delete.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

// Writes to the log set on this view if there is one, otherwise to the shared log.
void KNDocViewManager::logActiveHandlerChange(KNDocViewHandler* from, KNDocViewHandler* to) {
  pods::BBBreadcrumbLog& log = breadcrumbs_ ? *breadcrumbs_ : pods::BBBreadcrumbLog::shared();
  log.logAsync(false, true,
               "SetActiveHandler: " + handlerTypeName(from) + " -> " + handlerTypeName(to));
}

// Makes a handler active, or none with null. Moving from A to B deactivates A, clears the active
// handler and then sets B, which leaves two log entries: A to B, then A to null. Passing null does
// not call deactivate(); deactivateActiveHandler() does that first.
void KNDocViewManager::setActiveHandler(KNDocViewHandler* handler) {
  if (handler == active_handler_) return;
  logActiveHandlerChange(active_handler_, handler);
  if (handler && active_handler_) {
    active_handler_->deactivate();
    // If deactivate() has already cleared the active handler, this call finds null equal to null
    // and returns at once, so nothing is logged twice.
    setActiveHandler(nullptr);
  }
  active_handler_ = handler;
}

void KNDocViewManager::deactivateActiveHandler() {
  if (!active_handler_) return;
  active_handler_->deactivate();
  setActiveHandler(nullptr);
}

// With no active handler there is nothing to object, so the answer is true.
bool KNDocViewManager::canDeactivateActiveHandler() {
  return active_handler_ ? active_handler_->canDeactivate() : true;
}

// Returns the first match in list order, so among equal priorities the one added earliest wins;
// null if there is none.
KNDocViewHandler* KNDocViewManager::getHandlerWithPriority(std::int32_t priority) {
  const std::vector<KNDocViewHandler*> handlers = handlers_;
  for (KNDocViewHandler* handler : handlers)
    if (handler->GesturePriority() == priority) return handler;
  return nullptr;
}

// ---- Gestures

nqdoc::PageID KNDocViewManager::pageAtCanvasPoint(KNPoint point) {
  return navigation_->getPageIDAtPoint(point, PDFViewMode::Invalid, -1);
}

// Decides whether a handler may see a gesture at all. The two reference flags belong to the
// caller's walk and hold the answer about on-screen tiles, which is worked out at most once per
// walk and not at all if no handler gets that far.
bool KNDocViewManager::isEligible(KNDocViewHandler* handler, bool& finished_known, bool& finished) {
  if (!handler->isEnabled() || !handler->IsGestureHandlingEnabledForViewMode(getViewMode()))
    return false;
  // While some handler is active, unfinished tiles hold nobody back, so a drag in progress is not
  // interrupted by rendering.
  if (active_handler_) return true;
  if (!finished_known) {
    finished = areOnScreenTilesFinished();
    finished_known = true;
  }
  return finished || !handler->ignoreGesturesDuringOnScreenRendering();
}

namespace {

// Each handler says per kind of gesture whether it must run on the calling thread. A false answer
// sends the call to the engine thread, with the caller waiting.
bool executesOnMainLoop(KNDocViewHandler* handler, KNGestureKind kind) {
  switch (kind) {
    case KNGestureKind::Tap:
      return handler->ExecuteTapInUIThread();
    case KNGestureKind::DoubleTap:
      return handler->ExecuteDoubleTapInUIThread();
    case KNGestureKind::Drag:
      return handler->ExecuteDragInUIThread();
    case KNGestureKind::LongPress:
      return handler->ExecuteLongPressInUIThread();
  }
  return true;
}

// Of the four kinds, a tap alone is told whether an earlier handler already wants the gesture.
bool callWants(KNDocViewHandler* handler, KNGestureKind kind, bool previously, GestureID id,
               const nqdoc::PageID& page, KNPoint point) {
  switch (kind) {
    case KNGestureKind::Tap:
      return handler->WantsTapGesture(previously, id, page, point);
    case KNGestureKind::DoubleTap:
      return handler->WantsDoubleTapGesture(id, page, point);
    case KNGestureKind::Drag:
      return handler->WantsDragGesture(id, page, point);
    case KNGestureKind::LongPress:
      return handler->WantsLongPressGesture(id, page, point);
  }
  return false;
}

// Here all four kinds get the previously flag, while the phase goes to drag and long press; taps
// and double taps have no phases to report.
GestureResponse callHandle(KNDocViewHandler* handler, KNGestureKind kind, bool previously,
                           GestureID id, GesturePhase phase, const nqdoc::PageID& page,
                           KNPoint point) {
  switch (kind) {
    case KNGestureKind::Tap:
      return handler->HandleTapGesture(previously, id, page, point);
    case KNGestureKind::DoubleTap:
      return handler->HandleDoubleTapGesture(previously, id, page, point);
    case KNGestureKind::Drag:
      return handler->HandleDragGesture(previously, id, phase, page, point);
    case KNGestureKind::LongPress:
      return handler->HandleLongPressGesture(previously, id, phase, page, point);
  }
  return GestureResponse::NotHandled;
}

}  // namespace

// Runs on the engine thread and leaves its answer in the runnable. The poster reads it after
// waiting, so the two threads do not touch it at once.
void KNWantsGestureRunnable::operator()() {
  answer_ = callWants(handler_, kind_, previously_, id_, page_, point_);
}

void KNHandleGestureRunnable::operator()() {
  answer_ = callHandle(handler_, kind_, previously_, id_, phase_, page_, point_);
}

// The document and its client are checked when the step runs, not when it is posted, since the
// client may come or go in between.
void KNSetScreenSizeRunnable::operator()() {
  KNDocument* document = getDocument();
  if (document && document->hasRendererClient()) document->SetScreenSize(size_.width, size_.height);
}

// Blocks until the handler has answered, whichever thread it runs on, so handlers are asked
// strictly one after another and each sees the result of those before it.
bool KNDocViewManager::askWants(KNDocViewHandler* handler, KNGestureKind kind, bool previously,
                                GestureID id, const nqdoc::PageID& page, KNPoint point) {
  if (executesOnMainLoop(handler, kind))
    return callWants(handler, kind, previously, id, page, point);
  auto runnable = std::make_shared<KNWantsGestureRunnable>(document_, handler, kind, previously, id,
                                                           page, point);
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  return runnable->answer();
}

GestureResponse KNDocViewManager::askHandle(KNDocViewHandler* handler, KNGestureKind kind,
                                            bool previously, GestureID id, GesturePhase phase,
                                            const nqdoc::PageID& page, KNPoint point) {
  if (executesOnMainLoop(handler, kind))
    return callHandle(handler, kind, previously, id, phase, page, point);
  auto runnable = std::make_shared<KNHandleGestureRunnable>(document_, handler, kind, previously,
                                                            id, phase, page, point);
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  return runnable->answer();
}

// Tells whether at least one handler wants the gesture. The running result is passed on as the
// previously flag: if the first of three says yes, the second and third are asked with true.
bool KNDocViewManager::wantsGesture(KNGestureKind kind, GestureID id, KNPoint point) {
  if (handlers_.empty()) return false;
  const nqdoc::PageID page = pageAtCanvasPoint(point);
  bool finished_known = false, finished = true, wanted = false;
  const std::vector<KNDocViewHandler*> handlers = handlers_;
  for (KNDocViewHandler* handler : handlers) {
    // The walk uses a copy of the list, and a handler asked earlier may have removed or deleted
    // this one. It is looked up in the live list by pointer value before it is dereferenced.
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) continue;
    if (!isEligible(handler, finished_known, finished)) continue;
    // Every eligible handler is asked: one wanting it does not stop the walk.
    if (askWants(handler, kind, wanted, id, page, point)) wanted = true;
  }
  return wanted;
}

// Offers the gesture to the active handler, then to the eligible ones in order, until one answers
// HandledAndStop. With the answers NotHandled, handled, HandledAndStop from three handlers, the
// third is called with previously true and a fourth is not called. The active handler stays in the
// list, so when it does not stop the gesture the walk can reach it again.
void KNDocViewManager::handleGesture(KNGestureKind kind, GesturePhase phase, GestureID id,
                                     KNPoint point) {
  if (handlers_.empty()) return;
  const nqdoc::PageID page = pageAtCanvasPoint(point);
  bool handled = false;
  if (KNDocViewHandler* active = active_handler_) {
    // The active handler comes first whatever its switches say.
    const GestureResponse response = askHandle(active, kind, false, id, phase, page, point);
    if (response == GestureResponse::HandledAndStop) return;
    handled = response != GestureResponse::NotHandled;
  }
  // finished_known starts false for every gesture, so the state of the tiles is read afresh and
  // not carried over from the last one.
  bool finished_known = false, finished = true;
  const std::vector<KNDocViewHandler*> handlers = handlers_;
  for (KNDocViewHandler* handler : handlers) {
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) continue;
    if (!isEligible(handler, finished_known, finished)) continue;
    const GestureResponse response = askHandle(handler, kind, handled, id, phase, page, point);
    if (response == GestureResponse::HandledAndStop) return;
    if (response != GestureResponse::NotHandled) handled = true;
  }
}

bool KNDocViewManager::wantsTapGesture(GestureID id, KNPoint point) {
  return wantsGesture(KNGestureKind::Tap, id, point);
}
bool KNDocViewManager::wantsDoubleTapGesture(GestureID id, KNPoint point) {
  return wantsGesture(KNGestureKind::DoubleTap, id, point);
}
bool KNDocViewManager::wantsDragGesture(GestureID id, KNPoint point) {
  return wantsGesture(KNGestureKind::Drag, id, point);
}
bool KNDocViewManager::wantsLongPressGesture(GestureID id, KNPoint point) {
  return wantsGesture(KNGestureKind::LongPress, id, point);
}
void KNDocViewManager::handleTapGesture(GestureID id, KNPoint point) {
  handleGesture(KNGestureKind::Tap, GesturePhase::Ended, id, point);
}
void KNDocViewManager::handleDoubleTapGesture(GestureID id, KNPoint point) {
  handleGesture(KNGestureKind::DoubleTap, GesturePhase::Ended, id, point);
}
void KNDocViewManager::handleDragGesture(GesturePhase phase, GestureID id, KNPoint point) {
  handleGesture(KNGestureKind::Drag, phase, id, point);
}
void KNDocViewManager::handleLongPressGesture(GesturePhase phase, GestureID id, KNPoint point) {
  handleGesture(KNGestureKind::LongPress, phase, id, point);
}

// ---- Gesture groups

namespace {

// The group number is part of the notice's name, so group 2 posts the prefix followed by 2. The
// longer prefix has 28 characters, which leaves ample room in the buffer for any int.
void postGestureGroupNotice(const char* prefix, int group) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%d", prefix, group);
  platform::dispatch::NotificationCenter::Default().Post(name);
}

}  // namespace

// Disables nest, with a count for each group whose bit is set in the mask; bits beyond the last
// group are ignored. Two disables of group 0 take its count 0, 1, 2 and post one notice, on the
// first step.
void KNDocViewManager::disableGestures(std::int32_t mask) {
  for (int group = 0; group < kGestureGroupCount; ++group) {
    if (!(mask & (1 << group))) continue;
    if (gesture_counts_[group]++ == 0)
      postGestureGroupNotice("notificationDisableGestures_", group);
  }
}

void KNDocViewManager::enableGestures(std::int32_t mask) {
  for (int group = 0; group < kGestureGroupCount; ++group) {
    if (!(mask & (1 << group))) continue;
    // An enable with no disable to balance is a caller's slip: letting the
    // count go below 0 would keep the group off after the next disable's
    // enable, so it is ignored.
    assert(gesture_counts_[group] > 0 && "enableGestures without a matching disableGestures");
    if (gesture_counts_[group] <= 0) continue;
    // The value before the decrement is tested, so the notice goes out on the step from 1 to 0.
    // After two disables the first enable is silent and the second one posts.
    if (gesture_counts_[group]-- == 1) postGestureGroupNotice("notificationEnableGestures_", group);
  }
}

// ---- Broadcasts


void KNDocViewManager::updateTextHighlightView(const KNSelectionRangeBounds& bounds,
                                               std::int32_t colour) {
  broadcast([&](KNDocViewHandler& h) { h.UpdateTextHighlightView(bounds, colour); });
}
// Collects what handlers and other threads may want to know about the view into one snapshot. It
// is built from the navigation state without the lock, which is then held just for the swap, so
// readers wait briefly and never see a half-filled context.
void KNDocViewManager::publishViewContext() {
  KNViewContext context;
  const PDFViewMode mode = navigation_->getViewMode();
  context.viewMode = static_cast<std::int32_t>(mode);
  context.zoom = navigation_->getZoom();
  context.visibleRect = navigation_->getVisibleRect();
  // In continuous mode the snapshot's currentPage keeps its default value, so readers there should
  // go by visiblePages.
  if (mode != PDFViewMode::Continuous) context.currentPage = navigation_->getCurrentPageID();
  nqdoc::PageID first, last;
  navigation_->getVisiblePageRange(first, last);
  const int from = navigation_->indexOf(first), to = navigation_->indexOf(last);
  // An unknown first page has a negative index, and then no page is listed. With from 2 and to 4,
  // pages 2, 3 and 4 are listed, both ends included.
  for (int i = std::max(from, 0); from >= 0 && i <= to; ++i) {
    const nqdoc::PageID page = navigation_->pageAt(i);
    context.visiblePages.emplace_back(page, navigation_->getPageBounds(page));
  }
  std::lock_guard lock(context_mutex_);
  context_ = std::move(context);
}

// Returns a copy made under the lock, so it stays the same for the caller when the next context is
// published.
KNViewContext KNDocViewManager::getViewContext() const {
  std::lock_guard lock(context_mutex_);
  return context_;
}

void KNDocViewManager::notifyZoomChanged(double zoom, nq::IntegralSize galley_size,
                                         nq::IntegralPoint scroll_offset, bool animate) {
  // Published before the broadcast, so a handler that calls getViewContext() from UpdateZoom gets
  // the new zoom. Page and mode changes keep the same order.
  publishViewContext();
  broadcast([&](KNDocViewHandler& h) { h.UpdateZoom(zoom, galley_size, scroll_offset, animate); });
}
void KNDocViewManager::notifyPageChanged(const nqdoc::PageID& page, bool animate) {
  publishViewContext();
  broadcast([&](KNDocViewHandler& h) { h.DidGoToPage(page, animate); });
}
void KNDocViewManager::notifyTilesUpdated(std::int64_t generation) {
  broadcast([&](KNDocViewHandler& h) { h.TilesUpdated(generation); });
}
void KNDocViewManager::notifyReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) {
  broadcast([&](KNDocViewHandler& h) { h.ReflowInfoReady(key, info); });
}
void KNDocViewManager::notifyReflowFontSizeChanged(double font_size) {
  broadcast([&](KNDocViewHandler& h) { h.ReflowFontSizeChanged(font_size); });
}
void KNDocViewManager::attachPlatformView(KNPlatformView view, const nqdoc::PageID& page) {
  broadcast([&](KNDocViewHandler& h) { h.AttachPlatformView(view, page); });
}
void KNDocViewManager::detachPlatformView(KNPlatformView view) {
  broadcast([&](KNDocViewHandler& h) { h.DetachPlatformView(view); });
}
// Tells the handlers when the undo state differs from the last one sent; a repeat with equal flags
// and titles is dropped. The new state is stored before the broadcast, so a handler that calls
// back with the same state does not start a second round.
void KNDocViewManager::updateUndoRedoState(bool can_undo, bool can_redo,
                                           const std::vector<std::string>& undo_titles,
                                           const std::vector<std::string>& redo_titles) {
  UndoRedoState state{can_undo, can_redo, undo_titles, redo_titles};
  if (last_undo_redo_state_ == state) return;
  last_undo_redo_state_ = std::move(state);
  // The arguments are sent and not the local state, which has just been moved from.
  broadcast([&](KNDocViewHandler& h) {
    h.UpdateUndoRedoState(can_undo, can_redo, undo_titles, redo_titles);
  });
}
void KNDocViewManager::updateUndoRedoStateForEdit(const std::string& undo_title) {
  // A fresh edit can be undone and leaves nothing to redo, so the redo titles are sent empty.
  updateUndoRedoState(true, false, {undo_title}, {});
}
void KNDocViewManager::presentPopover(KNPopoverRequest request) {
  broadcast([&](KNDocViewHandler& h) { h.presentPopover(request); });
}
void KNDocViewManager::viewModeChanged(PDFViewMode mode) {
  publishViewContext();
  broadcast([&](KNDocViewHandler& h) { h.ViewModeChanged(mode); });
  // The tile cache and the reflow tiles come with their managers.
}
void KNDocViewManager::nightModeToggled(bool on) {
  // Views still showing a tile see it discarded; the caches are emptied
  // so that the tiles are painted again in the new colours.
  if (KNTileManager* tiles = getTileManager()) {
    tiles->discardTiles();
    tiles->clearCache(false);
  }
  if (KNThumbnailManager* thumbnails = getThumbnailManager()) {
    thumbnails->discardThumbnails();
    thumbnails->clearThumbnailCache(false);
  }
  redrawScreen();
  broadcast([&](KNDocViewHandler& h) { h.NightModeToggled(on); });
}
void KNDocViewManager::refreshPagesInfo() {
  // Comes before the redraw, because redrawScreen reads the offset, zoom and page from the
  // navigation state.
  navigation_->fetchPagesGeometry(true);
  redrawScreen();
  broadcast([](KNDocViewHandler& h) { h.UpdatePagesInfo(); });
}
void KNDocViewManager::docWillSave() {
  broadcast([](KNDocViewHandler& h) { h.docWillSave(); });
}
void KNDocViewManager::docDidSave() {
  broadcast([](KNDocViewHandler& h) { h.docDidSave(); });
}
void KNDocViewManager::docWillClose() {
  broadcast([](KNDocViewHandler& h) { h.docWillClose(); });
}
void KNDocViewManager::docDidSwapFilePath() {
  broadcast([](KNDocViewHandler& h) { h.docDidSwapFilePath(); });
}

// ---- Application

void KNDocViewManager::appPause(bool flatten) {
  // Without a document the handlers are not told of the pause either.
  if (!document_) return;
  // busy covers the time from the handlers' notice to the end of saving. Handlers go first, so
  // changes they make in appPause precede saveDocument.
  document_->busy.store(true);
  broadcast([](KNDocViewHandler& h) { h.appPause(); });
  KNThreadManager::cancelMessages(document_, RunnableType::PreCacheTiles, false);
  KNThreadManager::cancelMessages(document_, RunnableType::PortfolioOpenFile, false);
  // Saving needs an active document, but the reading position below is stored in any state as long
  // as there is a loader manager.
  if (document_->getState() == DocumentState::Active && loader_manager_)
    loader_manager_->saveDocument(flatten);
  if (loader_manager_) {
    const KNNavigationPosition position = getNavigationPosition();
    loader_manager_->saveLastViewedPosition(
        lastViewedPositionFrom(position, getPageIndex(position.page)));
  }
  document_->busy.store(false);
  if (loader_manager_) loader_manager_->appPause();
}

void KNDocViewManager::appResume() {
  broadcast([](KNDocViewHandler& h) { h.appResume(); });
  if (loader_manager_) loader_manager_->appResume();
  redrawScreen();
}

// ---- Permissions

bool KNDocViewManager::IsOperationPermitted(std::int32_t object, std::int32_t operation,
                                            bool check_usage) const {
  // Numbers outside objects 0 to 3 and operations 0 to 7 are refused here and do not reach the
  // permission check.
  if (!document_ || object < 0 || object > 3 || operation < 0 || operation > 7) return false;
  return KNApp::IsOperationPermitted(document_, object, operation, check_usage);
}

// True when the file itself allows the operation but the permission check, made without usage,
// refuses it. An operation the file forbids is therefore not reported as restricted.
bool KNDocViewManager::isOperationRestricted(std::int32_t object, std::int32_t operation) const {
  return document_ && KNApp::isOperationAllowedForFile(document_->getFile(), object, operation) &&
         !IsOperationPermitted(object, operation, false);
}

bool KNDocViewManager::hasRestrictedOperations() const {
  for (std::int32_t object = 0; object < KNApp::kPermissionObjects; ++object)
    for (std::int32_t operation = 0; operation < KNApp::kPermissionOperations; ++operation)
      if (isOperationRestricted(object, operation)) return true;
  return false;
}

// ---- Geometry

bool KNDocViewManager::isCanvasRectLargerThan(const nq::IntegralRect& rect,
                                              nq::IntegralSize screen) {
  // A rectangle spans at most 2^32 pixels a side: the area fits unsigned.
  const auto extent = [](std::int32_t low, std::int32_t high) {
    // Widened before subtracting: from -2147483648 to 2147483647 is 4294967295, which would
    // overflow 32 bits. Inverted or empty sides count as 0.
    return high > low ? static_cast<std::uint64_t>(std::int64_t{high} - low) : std::uint64_t{0};
  };
  // Compares areas, not sides: 2000 x 300 is larger than a screen of 800 x 600, since 600000
  // exceeds 480000, although it is less high. Equal areas give false.
  return extent(rect.xMin, rect.xMax) * extent(rect.yMin, rect.yMax) >
         extent(0, screen.width) * extent(0, screen.height);
}

nq::IntegralRect KNDocViewManager::convertPageRectToCanvas(const nq::DocRect& rect,
                                                           const nqdoc::PageID& page) const {
  const nq::RealRect canvas = navigation_->convertPageRectToCanvas(
      {rect.xMin, rect.yMin, rect.xMax, rect.yMax}, page, PDFViewMode::Invalid, -1);
  return nq::toIntegralRect(canvas);
}

namespace {

// Drops the fraction, so 612.9 gives 612, and returns 0 for NaN and infinities. Larger values are
// clamped first, because converting a double that does not fit an int32 is undefined: 1e12 gives
// 2147483647.
std::int32_t truncatedPixels(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

std::int32_t KNDocViewManager::getPageDisplayWidth(const nqdoc::PageID& page) const {
  return truncatedPixels(navigation_->getPageDisplayWidth(page, -1));
}

std::int32_t KNDocViewManager::getPageDisplayHeight(const nqdoc::PageID& page) const {
  return truncatedPixels(navigation_->getPageDisplayHeight(page, -1));
}

void KNDocViewManager::convertPageToCanvas(double& out_x, double& out_y, const nqdoc::PageID& page,
                                           double x, double y) const {
  // The coordinates come in by value and the result is complete before it is written, so a caller
  // may pass the same two variables as input and output. The three conversions below work alike.
  const nq::RealPoint p = navigation_->convertPageToCanvas({x, y}, page);
  out_x = p.x;
  out_y = p.y;
}

void KNDocViewManager::convertCanvasToPage(double& out_x, double& out_y, const nqdoc::PageID& page,
                                           double x, double y) const {
  const nq::RealPoint p = navigation_->convertCanvasToPage({x, y}, page);
  out_x = p.x;
  out_y = p.y;
}

void KNDocViewManager::convertPageToScreen(double& out_x, double& out_y, const nqdoc::PageID& page,
                                           double x, double y) const {
  const nq::RealPoint p = navigation_->convertPageToScreen({x, y}, page);
  out_x = p.x;
  out_y = p.y;
}

void KNDocViewManager::convertScreenToPage(double& out_x, double& out_y, const nqdoc::PageID& page,
                                           double x, double y) const {
  const nq::RealPoint p = navigation_->convertScreenToPage({x, y}, page);
  out_x = p.x;
  out_y = p.y;
}

bool KNDocViewManager::isPageRectLargerThanScreen(const nq::DocRect& rect,
                                                  const nqdoc::PageID& page) const {
  return isCanvasRectLargerThan(convertPageRectToCanvas(rect, page), navigation_->getScreenSize());
}

namespace {

std::int32_t positivePart(std::int32_t v) { return v > 0 ? v : 0; }

// Adds in 64 bits and clamps, so a point near the limit stays there instead of wrapping to the
// other side: 2147483600 shifted by 100 gives 2147483647.
std::int32_t shifted(std::int32_t v, std::int64_t by) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX));
}

}  // namespace

// Subtracts the scroll offset: with an offset of (0, 500), canvas point (100, 620) is at (100,
// 120) on screen. A negative offset counts as 0 here and in convertScreenPointToCanvas, which
// keeps the two exact inverses unless a value is clamped.
nq::IntegralPoint KNDocViewManager::convertCanvasPointToScreen(nq::IntegralPoint point) const {
  const nq::IntegralPoint s = navigation_->getScrollOffset();
  return {shifted(point.x, -std::int64_t{positivePart(s.x)}),
          shifted(point.y, -std::int64_t{positivePart(s.y)})};
}

nq::IntegralPoint KNDocViewManager::convertScreenPointToCanvas(nq::IntegralPoint point) const {
  const nq::IntegralPoint s = navigation_->getScrollOffset();
  return {shifted(point.x, positivePart(s.x)), shifted(point.y, positivePart(s.y))};
}

// Both corners move by the same amount, so the rectangle keeps its size, unless one corner is
// clamped at the int32 limits. It is not cut to the screen.
nq::IntegralRect KNDocViewManager::convertCanvasRectToScreen(const nq::IntegralRect& rect) const {
  const nq::IntegralPoint a = convertCanvasPointToScreen({rect.xMin, rect.yMin});
  const nq::IntegralPoint b = convertCanvasPointToScreen({rect.xMax, rect.yMax});
  return {a.x, a.y, b.x, b.y};
}

nq::IntegralRect KNDocViewManager::convertScreenRectToCanvas(const nq::IntegralRect& rect) const {
  const nq::IntegralPoint a = convertScreenPointToCanvas({rect.xMin, rect.yMin});
  const nq::IntegralPoint b = convertScreenPointToCanvas({rect.xMax, rect.yMax});
  return {a.x, a.y, b.x, b.y};
}

bool KNDocViewManager::isCanvasPointOnScreen(nq::IntegralPoint point) const {
  const nq::IntegralPoint p = convertCanvasPointToScreen(point);
  const nq::IntegralSize screen = navigation_->getScreenSize();
  // All four edges count as on screen, so on 800 x 600 a point at x = 800 still gives true.
  return p.x >= 0 && p.x <= screen.width && p.y >= 0 && p.y <= screen.height;
}

bool KNDocViewManager::hitTestPage(nq::IntegralPoint point, nqdoc::PageID& page) const {
  // Cleared first, so a miss leaves an empty ID and not whatever the caller had in the variable.
  page = nqdoc::PageID{};
  // Reflow has no page under the point to look up: the current page is the answer wherever the
  // point lies.
  if (getViewMode() == PDFViewMode::Reflow) {
    page = navigation_->getCurrentPageID();
    return true;
  }
  const nqdoc::PageID hit = navigation_->getPageIDContainingPoint(point, PDFViewMode::Invalid, -1);
  if (navigation_->indexOf(hit) < 0) return false;
  page = hit;
  return true;
}

// ---- Engine work

void KNDocViewManager::didOpen() {
  // A renderer client that was not there at construction may be there now. Trying before the
  // broadcast means the tool handler can already exist when handlers hear docDidOpen.
  makePDFEditToolHandler();
  broadcast([](KNDocViewHandler& h) { h.docDidOpen(); });
  if (!document_) return;
  KNDocument* document = document_;
  // The mode is read here, on the calling thread. The posted step then needs the document and a
  // number, and does not touch this view. willClose does the same.
  const auto mode = static_cast<std::int32_t>(getViewMode());
  KNThreadManager::postFunctionToBackgroundThread(
      document, [document, mode] { KNAnalytics::getInstance().trackDocumentOpen(*document, mode); },
      RunnableType::DidOpen, true);
}

void KNDocViewManager::willClose() {
  docWillClose();
  if (!document_) return;
  KNDocument* document = document_;
  const auto mode = static_cast<std::int32_t>(getViewMode());
  KNThreadManager::postFunctionToBackgroundThread(
      document, [document, mode] { KNAnalytics::getInstance().trackDocumentClose(*document, mode); },
      RunnableType::WillClose, true);
}

// Runs f on the engine thread and waits for it, so f may capture the caller's locals by reference.
// Without a document or renderer client f does not run at all, so callers set their result
// beforehand to what that should mean: false, or empty.
template <class F>
void KNDocViewManager::askOpenDocument(F&& f) {
  if (!document_) return;
  KNDocument* document = document_;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    if (document->hasRendererClient()) f(*document);
  });
}

bool KNDocViewManager::IsOperationPermittedByNonUBPerms(nqdoc::PermReqObj object,
                                                        nqdoc::PermReqOpr operation) {
  bool permitted = false;
  askOpenDocument([&](KNDocument& document) {
    permitted = document.IsOperationPermittedByNonUBPerms(object, operation);
  });
  return permitted;
}

bool KNDocViewManager::documentAllowsChanges() {
  bool allowed = false;
  askOpenDocument([&](KNDocument& document) { allowed = document.allowsChanges(); });
  return allowed;
}

void KNCreateFlattenedCopyRunnable::operator()() {
  KNDocument* document = getDocument();
  if (document && document->hasRendererClient()) result_ = document->createFlattenedCopy(path_, option_);
}

bool KNDocViewManager::createFlattenedCopy(const nq::String& path, std::int32_t option) {
  if (!document_) return false;
  // The copy is made from the file, so the edits go into it first.
  if (loader_manager_) loader_manager_->saveDocument(false);
  auto runnable = std::make_shared<KNCreateFlattenedCopyRunnable>(document_, path, option);
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  return runnable->result();
}

// Writes the copy from the open document, without saving the file first as createFlattenedCopy
// does. The option is used for a flattened copy and ignored for a plain one.
bool KNDocViewManager::createCurrentCopy(const nq::String& path, std::int32_t option, bool flatten) {
  bool written = false;
  askOpenDocument([&](KNDocument& document) {
    written = flatten ? document.createFlattenedCopy(path, option) : document.saveAsCopy(path);
  });
  return written;
}

bool KNDocViewManager::isDocumentModified() { return document_ && document_->isModified(); }

void KNDocViewManager::requestCanvasRedraw(const KNTileKey& key) {
  if (!document_) return;
  KNDocument* document = document_;
  // Found again through the document when it runs: a manager gone meanwhile
  // is not reached.
  KNThreadManager::postFunctionToUIThread(document, [document, key] {
    if (KNDocViewManager* manager = document->getViewManager())
      manager->broadcast([&](KNDocViewHandler& h) { h.RequestCanvasRedraw(key); });
  });
}

// Describes the whole screen as a single tile: its position is the scroll offset and its size is
// the screen size. With no document the request is dropped in requestCanvasRedraw.
void KNDocViewManager::redrawScreen() {
  KNTileKey key;
  key.mPos = navigation_->getScrollOffset();
  key.mZoomLevel = navigation_->getZoom();
  key.mPageID = navigation_->getCurrentPageID();
  key.mTileSize = navigation_->getScreenSize();
  requestCanvasRedraw(key);
}

void KNDocViewManager::recreateTiles(const std::vector<KNDocRect>& rects) {
  if (!document_) return;
  KNDocument* document = document_;
  // Raised before posting, so a destructor that starts while the step is still queued sees it and
  // waits.
  pending_engine_steps_.fetch_add(1);
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [this, document, rects] {
        for (const KNDocRect& rect : rects) removeTilesInRect(rect);
        // Posted after the removal, so the repaint does not find the old tiles. It goes through
        // the document, since this view may be gone by the time it runs.
        KNThreadManager::postFunctionToUIThread(document, [document] {
          if (KNDocViewManager* manager = document->getViewManager()) manager->redrawScreen();
        });
        // Must stay the step's last use of this view: once the count is back to 0,
        // waitForEngineSteps no longer waits.
        pending_engine_steps_.fetch_sub(1);
      },
      RunnableType::Default, false);
}

namespace {

// Lets what the engine thread is doing end: work already running may hold
// a manager about to be destroyed.
void finishEngineWork() {
  // Skipped on the engine thread itself, which would be waiting for its own queue, and when no
  // thread manager exists.
  if (KNThreadManager::exists() && !KNThreadManager::isBackgroundThread())
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
}

}  // namespace

void KNDocViewManager::setTileManager(std::unique_ptr<KNTileManager> manager) {
  // The pointer is swapped before waiting, so engine work that starts now sees the new manager or
  // null. Work that already took the old pointer then ends, and the assignment below destroys the
  // old manager. Any other order could leave a running step with a destroyed manager.
  // setThumbnailManager follows the same order.
  tile_manager_.store(manager.get());
  if (owned_tile_manager_) finishEngineWork();
  owned_tile_manager_ = std::move(manager);
}

void KNDocViewManager::setThumbnailManager(std::unique_ptr<KNThumbnailManager> manager) {
  thumbnail_manager_.store(manager.get());
  if (owned_thumbnail_manager_) finishEngineWork();
  owned_thumbnail_manager_ = std::move(manager);
}

std::int32_t KNDocViewManager::drawTiles(KNCanvas& canvas, const nqdoc::PageID& page,
                                        const nq::IntegralRect& requested,
                                        const nq::IntegralRect& destination, double zoom) {
  KNTileManager* tiles = getTileManager();
  if (!tiles) return kDrawNothing;
  // Continuous mode shows several pages in one canvas, so its tiles are asked for with an empty
  // page ID; other modes name the page.
  const PDFViewMode mode = getViewMode();
  return tiles->drawTiles(canvas, requested, destination,
                          mode == PDFViewMode::Continuous ? nqdoc::PageID{} : page, mode, true, zoom);
}

std::int32_t KNDocViewManager::drawTilesAtZoom(KNCanvas& canvas, const nqdoc::PageID& page,
                                              const nq::IntegralRect& source,
                                              const nq::IntegralRect& destination, double zoom) {
  KNTileManager* tiles = getTileManager();
  if (!tiles) return kDrawNothing;
  const PDFViewMode mode = getViewMode();
  // The tile manager moves the mapped rectangle by the source's place
  // against the scroll offset, plus the origin: this origin undoes that,
  // leaving the source itself, mapped.
  const nq::IntegralPoint offset = navigation_->getScrollOffset();
  // As an example, with a scroll offset of (100, 500) and a source starting at (40, 620), the
  // manager's move is (-60, 120) and this origin is (60, -120); together they come to zero.
  return tiles->drawTilesAtZoom(canvas, source, destination,
                                {offset.x - source.xMin, offset.y - source.yMin},
                                mode == PDFViewMode::Continuous ? nqdoc::PageID{} : page, mode, zoom);
}

std::int32_t KNDocViewManager::getTileRectState(const nq::IntegralRect& rect,
                                                const nqdoc::PageID& page, bool need_overlays) {
  KNTileManager* tiles = getTileManager();
  if (!tiles) return kDrawNothing;
  const PDFViewMode mode = getViewMode();
  return tiles->areTilesComplete(rect, mode == PDFViewMode::Continuous ? nqdoc::PageID{} : page,
                                 mode, need_overlays, getZoom());
}

void KNDocViewManager::invalidateOverlayTiles(const KNDocRect& rect) {
  KNTileManager* tiles = getTileManager();
  // Empty and inverted rectangles are ignored.
  if (tiles && rect.xMax > rect.xMin && rect.yMax > rect.yMin)
    tiles->invalidateOverlayTiles(rect, rect.page);
}

void KNDocViewManager::waitForEngineSteps() {
  // The engine queue runs in order: a no-op behind the steps ends after
  // them.
  if (pending_engine_steps_.load() > 0)
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
}

std::int64_t KNDocViewManager::updateTilesForRects(const std::vector<KNDocRect>& rects) {
  // One counter for all views in the process, so no two calls share a number. fetch_add returns
  // the old value, hence the + 1: the first call gets 1.
  static std::atomic<std::int64_t> generation{0};
  const std::int64_t current = generation.fetch_add(1) + 1;
  updateTiles(rects, navigation_->getZoom(), current);
  return current;
}

void KNDocViewManager::updateTiles(const std::vector<KNDocRect>& rects, double zoom,
                                   std::int64_t generation) {
  if (getTileManager()) KNTileUtils::updateTiles(this, rects, generation, zoom);
}

void KNDocViewManager::removeTilesInRect(const KNDocRect& rect) {
  // Thumbnails show the same page content as tiles, so both are dropped together; otherwise an old
  // thumbnail would outlive the change.
  if (KNTileManager* tiles = getTileManager()) tiles->removeTiles(rect.real(), rect.page);
  if (KNThumbnailManager* thumbnails = getThumbnailManager())
    thumbnails->removeThumbnails(rect.real(), rect.page);
}

void KNDocViewManager::clearCaches(bool thumbnails) {
  // The flag governs the thumbnails; tiles are cleared either way.
  if (KNThumbnailManager* manager = getThumbnailManager(); manager && thumbnails)
    manager->clearThumbnailCache(false);
  if (KNTileManager* tiles = getTileManager()) tiles->clearCache(false);
}

void KNDocViewManager::releaseOffscreenTilesAndThumbnails(bool wait) {
  // Tiles on screen are kept, whereas the thumbnail cache is cleared as a whole.
  if (KNTileManager* tiles = getTileManager()) tiles->releaseOffscreenTiles(wait);
  if (KNThumbnailManager* manager = getThumbnailManager()) manager->clearThumbnailCache(wait);
}

std::vector<KNPageRegion> KNDocViewManager::getPreCacheRegions() const {
  std::lock_guard lock(pre_cache_mutex_);
  return pre_cache_regions_;
}

void KNDocViewManager::setPreCacheRegions(std::vector<KNPageRegion> regions) {
  std::lock_guard lock(pre_cache_mutex_);
  pre_cache_regions_ = std::move(regions);
}

void KNDocViewManager::SetCurrentPageID(const nqdoc::PageID& page, bool animate) {
  navigation_->goToPage(page, animate);
  if (!document_) return;
  // Drops page samples still in the queue, so leafing quickly through ten pages does not leave ten
  // steps waiting behind the engine's other work.
  KNThreadManager::cancelMessages(document_, RunnableType::SetCurrentPage, false);
  KNDocument* document = document_;
  KNThreadManager::postFunctionToBackgroundThread(
      document, [document, page] { document->getAnalyticsData().addPageSample(*document, page); },
      RunnableType::SetCurrentPage, true);
}

nq::String KNDocViewManager::getPageTextData(const nqdoc::PageID& page, bool structure_order) {
  nq::String text;
  askOpenDocument([&](KNDocument& document) {
    text = document.GetDocument()->getPageText(page, structure_order);
  });
  return text;
}

std::vector<nqdoc::AccessibleTextItem> KNDocViewManager::getPageAccessibleContent(
    const nqdoc::PageID& page) {
  std::vector<nqdoc::AccessibleTextItem> items;
  askOpenDocument([&](KNDocument& document) {
    items = document.GetDocument()->getPageAccessibleContent(page);
  });
  return items;
}

void KNDocViewManager::fetchAccessibleContent(const nqdoc::PageID& page,
                                              const AccessibleContentCallback& callback) const {
  // Any of these early returns leaves the callback uncalled, so a caller must not count on an
  // answer.
  if (!document_ || !document_->hasRendererClient() || !document_->GetDocument()) return;
  nqdoc::Document* api = document_->GetDocument();
  std::shared_ptr<mvk::pdf::document>* record = api->getEngineDocument();
  if (!record || !*record) return;
  // A new request replaces those still queued, so an earlier caller's callback may not come.
  KNThreadManager::cancelMessages(document_, RunnableType::AccessibleContent, false);
  KNDocument* document = document_;
  // This copy of the shared pointer keeps the engine document alive until the posted step has run,
  // even if the record is reset meanwhile.
  std::shared_ptr<mvk::pdf::document> engine = *record;
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [document, api, engine, page, callback] {
        std::vector<mvk::aaa::accessible> records;
        try {
          bool tagged = false;
          const std::int32_t index = api->getPageIndex(page);
          // The page's structure is tried first. If the page is unknown or not tagged, the records
          // come from the renderer client instead.
          if (index >= 0) records = tryPageAccessibleStructure(*engine, index, tagged);
          if (!tagged)
            records = document->getRendererClient()->get_aaa_PageAccessibleContent(page);
        } catch (const std::bad_alloc&) {
          // Running out of memory is passed on. Any other standard exception ends in an empty
          // list, so the callback still runs.
          throw;
        } catch (const std::exception&) {
          records.clear();
        }
        KNThreadManager::postFunctionToUIThread(
            document, [page, records = std::move(records), callback] { callback(page, records); });
      },
      RunnableType::AccessibleContent, true);
}

// Several calls before the fetch runs result in one posted step, and the delay of the first call
// counts. The document is tested before the flag is set: otherwise a view without one would keep
// the flag raised with no step to lower it.
void KNDocViewManager::scheduleFetchTiles(int delay_ms) {
  // Without a document there are no tiles to fetch.
  if (!document_ || fetch_tiles_scheduled_.exchange(true)) return;
  KNThreadManager::postToUIThreadDelayed(std::make_shared<KNFetchTilesIfNeededRunnable>(document_),
                                         delay_ms);
}

void KNFetchTilesIfNeededRunnable::operator()() {
  // Looked up when the delay is over, since the view may have gone or been replaced by then.
  if (KNDocViewManager* manager = getDocument()->getViewManager()) manager->fetchTilesIfNeeded();
}

void KNDocViewManager::fetchTilesIfNeeded() {
  // Lowered before the early return for reflow, so that scheduling works again after a switch back
  // to another mode.
  fetch_tiles_scheduled_.store(false);
  // Reflow tiles have no manager yet: nothing to pre-cache in reflow.
  if (getViewMode() == PDFViewMode::Reflow) return;
  if (KNTileManager* tiles = getTileManager()) tiles->preCacheTiles();
}

bool KNDocViewManager::hitTestForParagraph(const nqdoc::PageID& page, double x, double y, nq::DocRect& box) {
  if (!document_ || !document_->hasRendererClient()) return false;
  // Another kind of renderer, or none, gives a null pointer from the cast and so the answer false.
  auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document_->GetRenderer());
  // The box is filled in the order xMin, xMax, yMin, yMax, not corner by corner.
  return renderer && renderer->hitTestForParagraph(page, box.xMin, box.xMax, box.yMin, box.yMax, x, y);
}

// Runs on the engine thread while zoomToParagraph waits; the box is meaningful only if found() is
// true.
void KNParagraphDetectRunnable::operator()() {
  if (!manager_->hitTestForParagraph(page_, x_, y_, box_)) return;
  found_ = true;
  // Adds a margin of 3 percent of the size on each side: a box from x = 100 to 300 becomes 94 to
  // 306.
  const double dx = (box_.xMax - box_.xMin) * 0.03, dy = (box_.yMax - box_.yMin) * 0.03;
  box_ = {box_.xMin - dx, box_.yMin - dy, box_.xMax + dx, box_.yMax + dy};
}

// Works out the zoom for a double tap on a paragraph. On success the double-tap zoom is set and
// point moves to the centre of the part to show. On any early return the zoom stays at -1 and
// point is unchanged.
void KNDocViewManager::zoomToParagraph(nq::IntegralPoint& point, const nqdoc::PageID& page) {
  KNDocViewNavigationState& nav = *navigation_;
  nav.setDoubleTapZoom(-1);
  const nq::RealPoint at = nav.convertCanvasPointToPage(
      {static_cast<double>(point.x), static_cast<double>(point.y)}, page, PDFViewMode::Invalid, -1);
  if (!nav.isPointOnPage(at, page)) return;
  auto detect =
      std::make_shared<KNParagraphDetectRunnable>(this, page, at.x, at.y);
  KNThreadManager::postToBackgroundThreadAndWait(detect);
  if (!detect->found()) return;
  KNAnalytics::getInstance().incrementCounter(1);
  const nq::DocRect& box = detect->box();
  const nq::RealPoint a =
      nav.convertPagePointToCanvas({box.xMin, box.yMin}, page, PDFViewMode::Invalid, -1);
  const nq::RealPoint b =
      nav.convertPagePointToCanvas({box.xMax, box.yMax}, page, PDFViewMode::Invalid, -1);
  const nq::IntegralPoint p = nq::toIntegralPoint(a), q = nq::toIntegralPoint(b);
  // A box that rounds to no width or height would divide by zero below.
  if (p.x == q.x || p.y == q.y) return;
  // The conversion may swap the corners, for instance when the vertical axis is reversed, so the
  // smaller and larger values are sorted out here.
  std::int64_t x_min = std::min(p.x, q.x), x_max = std::max(p.x, q.x);
  std::int64_t y_min = std::min(p.y, q.y), y_max = std::max(p.y, q.y);
  const nq::IntegralSize screen = nav.getScreenSize();
  // How many times the box would fit across the screen at the current zoom: a box 400 wide on a
  // screen 800 wide gives 2.
  const double zoom_w = static_cast<double>(screen.width) / static_cast<double>(x_max - x_min);
  double zoom_h = static_cast<double>(screen.height) / static_cast<double>(y_max - y_min);
  // Narrow the rows around the tap while the paragraph is taller than wide
  // on screen; a range too small to halve any more ends it (as it would
  // otherwise go round for ever), and so does a bound on the rounds.
  for (int round = 0; zoom_h <= zoom_w && round < 64; ++round) {
    // Cuts about a quarter off the top or bottom, keeping the tapped row inside. On 800 x 600 with
    // a box 400 wide, rows 0 to 900 and a tap at 100, the lower end goes to 675, 506 and 379, then
    // the upper end to 94. The 285 rows left give a zoom_h of 2.1, above zoom_w at 2, and the loop
    // ends.
    const std::int64_t mid = (y_min + y_max) / 2;
    const std::int64_t q1 = y_min + (mid - y_min) / 2, q3 = mid + (y_max - mid) / 2;
    if (point.y > q1 && q1 != y_min)
      y_min = q1;
    else if (point.y < q3 && q3 != y_max)
      y_max = q3;
    else
      break;
    zoom_h = static_cast<double>(screen.height) / static_cast<double>(y_max - y_min);
  }
  const double zoom = nav.getZoom(), maximum = nav.getMaximumScale(nqdoc::PageID{});
  // At the maximum zoom there is nothing to gain, so the double-tap zoom stays at -1.
  if (utils::isEqualAtPrecision(maximum, zoom)) return;
  // Truncated to whole percent: 1.009 counts as 100 and stops here, while 1.02 goes on. Paragraphs
  // wider than the screen stop here too, so this method does not zoom out to fit them.
  if (static_cast<std::int64_t>(zoom_w * 100) <= 100) return;  // already as wide as the screen
  // zoom_w is relative to the current zoom, so the two are multiplied: 2 at zoom 1.5 asks for 3,
  // which a maximum of 2.5 cuts to 2.5.
  double target = zoom_w * zoom;
  const double minimum = nav.computeMinimumScale();
  if (target > maximum)
    target = maximum;
  else if (target < minimum)
    target = minimum;
  nav.setDoubleTapZoom(target);
  // The centre is in canvas pixels at the zoom still in force, not at the target zoom. Rows 94 to
  // 379 give 94 + 142 = 236.
  point = {static_cast<std::int32_t>(x_min + (x_max - x_min) / 2),
           static_cast<std::int32_t>(y_min + (y_max - y_min) / 2)};
}

void KNDocViewManager::applyLastViewedPosition(const KNLastViewedPosition& position) {
  // A stored font size of 0 means none was chosen, as normalisedPosition also writes it, and
  // leaves the reflow view's size alone.
  navigation_->restoreLastViewedPosition(position);
  // The text size the reader chose for this file.
  if (reflow_view_manager_ && position.reflowFontSize > 0)
    reflow_view_manager_->restoreFontSize(position.reflowFontSize);
}

void KNDocViewManager::setScreenSize(nq::IntegralSize size) {
  if (size == navigation_->getScreenSize()) return;
  // The navigation state changes before the tile manager and the handlers are told, so whatever
  // they read back from it already fits the new screen. The document learns of the size later, on
  // the engine thread.
  navigation_->setScreenSize(size);
  if (KNTileManager* tiles = getTileManager()) tiles->setScreenSize(size);
  if (document_)
    KNThreadManager::postToBackgroundThread(
        std::make_shared<KNSetScreenSizeRunnable>(document_, size));
  broadcast([&](KNDocViewHandler& h) { h.ScreenSizeChanged(size); });
}

// ---- Position

KNNavigationPosition KNDocViewManager::getNavigationPosition() {
  // Starts from the saved position, so fields not overwritten below keep their stored values.
  KNNavigationPosition position = saved_position_;
  position.page = navigation_->getCurrentPageID();
  const nq::IntegralPoint offset = navigation_->getScrollOffset();
  position.scrollX = offset.x;
  position.scrollY = offset.y;
  position.zoom = navigation_->getZoom();
  position.reflowFontSize = reflow_view_manager_ ? static_cast<float>(reflow_view_manager_->chosenFontSize()) : 0;
  position.viewMode = static_cast<std::int32_t>(getViewMode());
  // A view scrolled past its top or left edge reports negative offsets; these are stored as (0,
  // 0).
  return normalisedPosition(position);
}

std::int32_t KNDocViewManager::getPageIndex(const nqdoc::PageID& page) {
  return navigation_->indexOf(page);
}

}  // namespace folivo
