/*
 * Runs the screen of one open document: it makes the view manager, shows the pages in the current
 * view mode, keeps their insets clear of bars and keyboard, and takes everything down at the end.
 * initWithDocument must follow construction, since it needs a shared pointer to the controller; it
 * subscribes to notifications and registers the handlers through which the view manager's events
 * come back here. The first ViewDidAppear applies the starting position and builds the first page
 * view, and viewModeChanged swaps that view later. closeDocument runs once, from leaving the
 * parent or from the destructor, and releases objects before the ones they point to. A memory
 * warning is answered by shrinking the engine's memory through replaceable hooks.
 */
#include "viewer/ui/pkn_document_view_controller_base.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_heap.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/ui/file_open_utils.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/pkn_keyboard_watcher.h"
#include "viewer/ui/pkn_page_gesture_view.h"
#include "viewer/ui/pkn_pdf_link_handler_ios.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pkn_reflow_page_view_controller.h"
#include "viewer/ui/pkn_side_swipe_scroll_view.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/pv_undo_redo_view.h"

namespace folivo {

namespace {

// One MiB is 1,048,576 bytes. The 64-bit type makes the products below 64-bit as well.
constexpr std::uint64_t kMiB = 1024 * 1024;
// All bits set, the largest 64-bit value.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// One value for the whole process, shared by all controllers and made on first use. Empty means
// that the engine's own hooks apply.
std::optional<KNEngineMemoryHooks>& testMemoryHooks() {
  static std::optional<KNEngineMemoryHooks> hooks;
  return hooks;
}

}  // namespace

// The functions are matched by position, so their order has to follow that of the struct's
// members: read usage, set limits, reclaim, restore limits, wait for queued work.
KNEngineMemoryHooks KNEngineMemoryHooks::engine() {
  return {[] { return mvk::memory_in_use(); },
          [](std::uint64_t t, std::uint64_t a, std::uint64_t h, std::uint64_t l) { mvk::set_memory_limits(t, a, h, l); },
          [](std::uint64_t target) { mvk::reclaim_memory(target); }, [] { KNApp::applyMemoryLimits(); },
          [] { KNThreadManager::waitForAllRunnables(); }};
}

// Passing nullopt brings the engine's hooks back. The value is read afresh at each memory warning,
// so a change also reaches controllers that already exist.
void PKNDocumentViewControllerBase::setEngineMemoryHooksForTesting(std::optional<KNEngineMemoryHooks> hooks) {
  testMemoryHooks() = std::move(hooks);
}

// ---- Making and closing

PKNDocumentViewControllerBase::PKNDocumentViewControllerBase(KNDocument* document, KNDocLoaderManager* loader)
    : document_(document), loader_(loader) {}

std::unique_ptr<KNDocViewManager> PKNDocumentViewControllerBase::makeViewManager(KNDocument* document,
                                                                                 KNDocLoaderManager* loader,
                                                                                 nq::IntegralSize screen) {
  return std::make_unique<KNDocViewManager>(document, loader, screen);
}

// Kept out of the constructor because shared_from_this works only once a shared pointer owns the
// object. didInitWithDocument is called last, when the managers and the initial position are in
// place.
void PKNDocumentViewControllerBase::initWithDocument() {
  auto& centre = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<PKNDocumentViewControllerBase>(shared_from_this());
  using Note = platform::dispatch::Notification;
  // The callbacks receive the controller as an argument and capture nothing, so none of them adds
  // a reference that would keep it alive.
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, platform::ui::kWillEnterForegroundNotification, nullptr, nullptr,
      [](PKNDocumentViewControllerBase& c, const Note&) { c.applicationWillEnterForeground(); }));
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, platform::ui::kDidEnterBackgroundNotification, nullptr, nullptr,
      [](PKNDocumentViewControllerBase& c, const Note&) { c.applicationDidEnterBackground(); }));
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, PVPageGesturesNotifications::gestureHappened(), nullptr, nullptr,
      [](PKNDocumentViewControllerBase& c, const Note&) { c.gestureHappened(); }));
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, kKeyboardWillShowNotification, nullptr, nullptr, [](PKNDocumentViewControllerBase& c, const Note& note) {
        // A notification without a frame is ignored, as there is no height to take from it.
        if (const auto* frame = note.Info<platform::ui::Rect>(kKeyboardFrameEndKey)) c.keyboardWillShow(*frame);
      }));
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, kKeyboardWillHideNotification, nullptr, nullptr, [](PKNDocumentViewControllerBase& c, const Note& note) {
        const auto* duration = note.Info<double>(kKeyboardAnimationDurationKey);
        // A notification without a duration still hides the keyboard inset, over 0.25.
        c.keyboardWillBeHidden(duration ? *duration : 0.25);
      }));
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, kBBContentInsetChangedNotification, nullptr, nullptr,
      [](PKNDocumentViewControllerBase& c, const Note&) { c.contentInsetChanged(); }));
  // The memory warning is the application's notice (the toolkit's view
  // controllers hear none of their own).
  observations_.push_back(centre.AddObserver<PKNDocumentViewControllerBase>(
      self, platform::ui::kDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [](PKNDocumentViewControllerBase& c, const Note&) { c.didReceiveMemoryWarning(); }));

  const KNScreenSize screen = KNApp::Get().getScreenSize();
  docViewManager_ = makeViewManager(document_, loader_, {screen.width, screen.height});
  // The view manager owns the handler and this is a borrowed pointer. The handler refers back
  // weakly, so the two do not keep each other alive.
  docViewHandler_ = registerDocViewHandler(self, docViewManager_.get());
  // release hands the link handler over to the view manager's list, which deletes it.
  docViewManager_->addHandler(PKNPDFLinkHandlerIOS::create(self).release());
  undoRedoManager_ = std::make_shared<PVUndoRedoManager>(docViewManager_.get());
  // The conditional yields a temporary shared pointer, and binding it to a const reference keeps
  // it alive to the end of the function.
  const std::shared_ptr<PVFile>& file = loader_ ? loader_->getFile() : nullptr;
  // Without a file there is no stored position, so the document starts at page 0 with no offset.
  initialPosition_ = file ? FileOpenUtils::shared().lastViewedPositionForFile(std::string(file->getFilePath().view()))
                          : KNLastViewedPosition{0, {0, 0}, 0, 0, 0};
  didInitWithDocument();
}

// Covers a controller that was never taken out of a parent. The weak references to it have expired
// by now, so the handler deleted in the course of this no longer calls back into it.
PKNDocumentViewControllerBase::~PKNDocumentViewControllerBase() { closeDocument(); }

// To be called after initWithDocument, which supplies the page count and the stored text size, and
// before the first ViewDidAppear, which uses the result.
void PKNDocumentViewControllerBase::setInitialPage(std::int32_t index, double zoom, std::int32_t view_mode) {
  const std::int32_t count = docViewManager_ ? docViewManager_->getPageCount() : 0;
  // The file's reflow text size stays: another page is asked for, not
  // another size.
  initialPosition_ = {std::clamp(index, 0, std::max(count - 1, 0)), {0, 0}, 0, initialPosition_.reflowFontSize,
                      view_mode};
  // Zero stands for no zoom asked for. Negative values, infinity and NaN all end up there, so
  // ViewDidAppear need only test for more than zero.
  initialZoom_ = zoom > 0 && std::isfinite(zoom) ? zoom : 0;
}

// Goes through the view manager and not through loader_, so it answers null as soon as the view
// manager is gone.
KNDocLoaderManager* PKNDocumentViewControllerBase::docLoaderManager() const {
  return docViewManager_ ? docViewManager_->getDocLoaderManager() : nullptr;
}

void PKNDocumentViewControllerBase::WillMoveToParent(platform::ui::ViewController* parent) {
  PKNBaseUIViewController::WillMoveToParent(parent);
  // A null parent means the controller is being taken out of its container. The document closes
  // now, even if something else still holds the controller.
  if (!parent) closeDocument();
}

void PKNDocumentViewControllerBase::closeDocument() {
  if (closed_) return;
  // Set before the work starts, so that a call made again during the teardown, or later from the
  // destructor, returns at once.
  closed_ = true;
  if (pagesView_) {
    // A copy, because removing a view changes the list that would otherwise be walked.
    std::vector<std::shared_ptr<platform::ui::View>> all = pagesView_->subviews();
    for (const auto& v : all) v->RemoveFromSuperview();
  }
  viewModeController_.reset();
  // Fetched while the view manager still exists; after the reset below docLoaderManager() would
  // answer null and there would be nothing to delete.
  KNDocLoaderManager* loader = docLoaderManager();
  if (loader) loader->setDocumentState(DocumentState::Closed);
  // The view manager goes first (it reaches the document; its tile and
  // thumbnail managers go with it), then the loader manager, which deletes
  // the document.
  undoSheet_.reset();
  // Built on a raw pointer to the view manager, so it is let go before that.
  undoRedoManager_.reset();
  // The handler goes with the view manager's list, so the borrowed pointer is cleared first and is
  // never left dangling.
  docViewHandler_ = nullptr;
  docViewManager_.reset();
  delete loader;
  loader_ = nullptr;
}

// ---- Views

namespace {

// The pages: a stop of the keyboard's focus while a view mode shows them
// (the screen's own when it opens), named by the page shown; the keys
// scroll and turn them, so Space and Return press nothing.
class PagesView final : public platform::ui::View {
 public:
  // As an accessibility element the view can carry the page label that updateZoom sets.
  explicit PagesView(const platform::ui::Rect& frame) : View(frame) { set_is_accessibility_element(true); }
  std::string DebugName() const override { return "PKNPagesView"; }
  bool TakesKeyboardFocus() const override { return !subviews().empty(); }
  bool PressedByKeys() const override { return false; }
};

}  // namespace

platform::ui::View* PKNDocumentViewControllerBase::PreferredFocusView() { return pagesView_.get(); }

// The arguments are unused: this event serves as the sign that the shown page may have changed,
// and the page itself is read from the view manager.
void PKNDocumentViewControllerBase::updateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) {
  if (!pagesView_ || !docViewManager_) return;
  const std::int32_t index = docViewManager_->getCurrentPageIndex(), count = docViewManager_->getPageCount();
  if (index < 0 || count <= 0) return;
  // Indexes count from 0 and the label from 1: index 4 of 12 pages is labelled with 5 and 12.
  const std::string label = KNDocumentScrubber::pageAccessibilityLabel(index + 1, count);
  // Set only when the text differs, so zooming or scrolling within one page does not set the same
  // label again.
  if (label != pagesView_->accessibility_label()) pagesView_->set_accessibility_label(label);
}

void PKNDocumentViewControllerBase::LoadView() {
  auto root = std::make_shared<platform::ui::View>(platform::ui::Screen::Main().bounds());
  set_view(root);
  // Has to come after set_view, because it does nothing while no view is loaded.
  updateBackgroundColor();
  set_takes_focus_when_shown(true);
  pagesView_ = std::make_shared<PagesView>(root->bounds());
  // The single page view is wider than this one on both sides; clipping hides what sticks out.
  pagesView_->set_clips_to_bounds(true);
  root->AddSubview(pagesView_);
  pagesView_->PinEdges();
}

// The day grey is 192/255, about 0.753, and the night grey 1 - 0.753, about 0.247. The day grey is
// also used while no application object is registered.
void PKNDocumentViewControllerBase::updateBackgroundColor() {
  if (!is_view_loaded()) return;
  constexpr double kGrey = 192.0 / 255;
  // The night flip of a grey: one minus its level.
  const bool night = KNApp::IsRegistered() && KNApp::Get().showsNightColours();
  view()->set_background_color(platform::ui::Color::Gray(night ? 1 - kGrey : kGrey));
}

platform::ui::ScrollView* PKNDocumentViewControllerBase::activeScrollView() const {
  return viewModeController_ ? viewModeController_->activeScrollView() : nullptr;
}

// The mode is told to dismiss itself before the reference is dropped, while its object is certain
// to exist.
void PKNDocumentViewControllerBase::dismissCurrentViewMode() {
  if (viewModeController_) viewModeController_->dismissViewMode();
  viewModeController_.reset();
}

void PKNDocumentViewControllerBase::updatePagesInfo() {
  if (viewModeController_) viewModeController_->rebuildPages();
}

void PKNDocumentViewControllerBase::viewModeChanged(PDFViewMode mode) {
  if (!docViewManager_) return;
  // Called for its effect: loading the view runs LoadView, which makes pagesView_.
  view();
  // Cast down to this class and then up to the protocol, since the toolkit's base class is not
  // related to the protocol and no static cast leads straight across.
  const auto self = std::static_pointer_cast<PKNDocControllerProtocol>(
      std::static_pointer_cast<PKNDocumentViewControllerBase>(shared_from_this()));
  if (mode == PDFViewMode::SinglePage) {
    // A mode already on screen is kept, so a repeated event does not rebuild it. With no mode yet
    // the cast gives null and the code goes on.
    if (dynamic_cast<PKNSideSwipeScrollView*>(viewModeController_.get())) return;
    dismissCurrentViewMode();
    auto swipe = PKNSideSwipeScrollView::Make(pagesView_->bounds(), self, docViewManager_->getCurrentPageID());
    pagesView_->AddSubview(swipe);
    // Negative side insets push the edges outwards: with a padding of 10, a 400 wide page area
    // gets a 420 wide scroll view.
    swipe->PinEdges({0, -PKNSideSwipeScrollViewConstants::padding, 0, -PKNSideSwipeScrollViewConstants::padding});
    viewModeController_ = swipe;
    return;
  }
  if (mode == PDFViewMode::Reflow) {
    if (dynamic_cast<PKNReflowPageViewController*>(viewModeController_.get())) return;
    dismissCurrentViewMode();
    auto pages =
        PKNReflowPageViewController::initWithFrame(pagesView_->bounds(), self, docViewManager_->getCurrentPageID());
    pagesView_->AddSubview(pages->shared_view());
    pages->view()->PinEdges();
    viewModeController_ = pages;
    return;
  }
  // Any other mode leaves the current view as it is.
  if (mode != PDFViewMode::Continuous) return;
  if (dynamic_cast<PKNPanAndZoomScrollView*>(viewModeController_.get())) return;
  dismissCurrentViewMode();
  // The view manager's offset is in pixels and the scroll view's in points. At scale 2 with a top
  // inset of 20, an offset of 300 becomes 300 / 2 - 20 = 130.
  const double s = nq::getScreenScale();
  const nq::IntegralPoint offset = docViewManager_->getScrollOffset();
  auto scroll = PKNPanAndZoomScrollView::Make(
      pagesView_->bounds(), self, nqdoc::PageID{},
      {offset.x / s - contentInset_.left, offset.y / s - contentInset_.top});
  if (automaticallyAdjustsScrollViewInsets) {
    scroll->setContentInsetAndVisibleSize(contentInset_);
    scroll->SetContentOffset({0, -contentInset_.top});
  }
  pagesView_->AddSubview(scroll);
  scroll->PinEdges();
  viewModeController_ = scroll;
}

std::shared_ptr<platform::ui::AlertController> PKNDocumentViewControllerBase::undoPressed(
    const std::shared_ptr<platform::ui::View>& button, const platform::ui::Rect& rect) {
  PVUndoPresentation shown = presentUndoPressed(undoRedoManager_, button, rect);
  // The sheet is kept only along with an alert, so that it lives while the alert is up; otherwise
  // the one held before stays.
  if (shown.alert) undoSheet_ = std::move(shown.sheet);
  return shown.alert;
}

// ---- Insets and keyboard

platform::ui::EdgeInsets PKNDocumentViewControllerBase::contentInsetForParent(platform::ui::ViewController* parent) const {
  // A parent passed in wins over the current one, so insets can be worked out for a parent the
  // controller has not joined yet.
  platform::ui::ViewController* p = parent ? parent : this->parent();
  const auto* insets = dynamic_cast<const BBContentInset*>(p);
  // The cast gives null for no parent and for one that does not provide insets; both mean zero
  // insets.
  return insets ? insets->contentInset() : platform::ui::EdgeInsets{};
}

void PKNDocumentViewControllerBase::updateContentInsetForParent(platform::ui::ViewController* parent) {
  contentInset_ = contentInsetForParent(parent);
  // Added to a value just read afresh, so repeated calls do not pile up: 34 from the parent and a
  // keyboard of 300 give 334 every time, and 34 again once it hides.
  contentInset_.bottom += keyboardHeight_;
  if (pagesView_) recursivelyUpdateContentInsetsForView(*pagesView_);
}

void PKNDocumentViewControllerBase::recursivelyUpdateContentInsetsForView(platform::ui::View& view) {
  // The superview is required because the free area is converted into its coordinates, the ones
  // the frame is given in.
  if (auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(&view); scroll && scroll->superview()) {
    // The part of the page area left free by bars and keyboard. If it runs from 20 to 700 and the
    // frame from 0 to 800, the insets are 20 at the top and 100 at the bottom.
    const platform::ui::Rect free = pagesView_->ConvertRectTo(pagesView_->bounds().Inset(contentInset_), scroll->superview());
    const platform::ui::Rect frame = scroll->frame();
    // Never negative: a view wholly inside the free area needs none.
    const platform::ui::EdgeInsets inset{std::max(0.0, free.MinY() - frame.MinY()), 0,
                                         std::max(0.0, frame.MaxY() - free.MaxY()), 0};
    scroll->setContentInsetAndVisibleSize(inset);
  }
  for (const auto& child : view.subviews()) recursivelyUpdateContentInsetsForView(*child);
}

void PKNDocumentViewControllerBase::keyboardWillShow(const platform::ui::Rect& end_frame) {
  // The shorter side is taken as the height, whichever way round the frame is given: 1024 by 300
  // and 300 by 1024 both yield 300.
  keyboardHeight_ = std::min(end_frame.width(), end_frame.height());
  updateContentInsetForParent(nullptr);
}

void PKNDocumentViewControllerBase::keyboardWillBeHidden(double duration) {
  keyboardHeight_ = 0;
  platform::ui::View::Animate(duration, [this] { updateContentInsetForParent(nullptr); });
}

void PKNDocumentViewControllerBase::ViewWillTransitionToSize(platform::ui::Size size) {
  PKNBaseUIViewController::ViewWillTransitionToSize(size);
  // The start is announced at once, while the old size still holds. The end is posted to the main
  // loop and so comes after the current work.
  if (viewModeController_) viewModeController_->willTransitionToNewSize();
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  platform::dispatch::MainLoop::Main().Post(
      [weak] {
        // The controller may be gone by the time this runs, and its mode may have been closed or
        // replaced, so both are checked again.
        if (auto self = std::static_pointer_cast<PKNDocumentViewControllerBase>(weak.lock()))
          if (self->viewModeController_) self->viewModeController_->didTransitionToNewSize();
      },
      "size transition end");
}

// ---- Appearance, application and memory

void PKNDocumentViewControllerBase::ViewDidAppear(bool animated) {
  PKNBaseUIViewController::ViewDidAppear(animated);
  if (viewDidAppearHasBeenCalled_) return;
  // Only the first appearance sets the position; doing it again on return from a covering screen
  // would throw away where the reader had got to.
  viewDidAppearHasBeenCalled_ = true;
  if (!docViewManager_) return;
  docViewManager_->applyLastViewedPosition(initialPosition_);
  // A page asked for at a zoom: the page's top at that zoom (the stored
  // position's offset was another page's, so none was kept).
  if (initialZoom_ > 0) {
    const nqdoc::PageID page = docViewManager_->getPageID(initialPosition_.pageIndex);
    // Limited to the allowed scales: with 1 to 8, a request for 12 gives 8 and one for 0.5 gives
    // 1. If the two limits ever crossed, the minimum would win.
    const double zoom =
        std::max(docViewManager_->getMinimumScale(), std::min(initialZoom_, docViewManager_->getMaximumScale()));
    const nq::IntegralPoint origin =
        docViewManager_->getNavigationState()->getPageOrigin(page, PDFViewMode::Invalid, zoom);
    // The gutter above the page stays in sight: an origin of 500 with a gutter of 10 scrolls to
    // 490. Near the top the result stops at 0.
    docViewManager_->setZoomAndScrollOffset({0, std::max(0, origin.y - docViewManager_->getVerticalGutter())}, zoom);
  }
  // Comes after the position and zoom, because the view built here takes its page or scroll offset
  // from the view manager.
  viewModeChanged(docViewManager_->getViewMode());
  KNDocLoaderManager* loader = docLoaderManager();
  if (loader && loader->getFile() && loader->getFile()->isAttachment())
    PKNToast::initWithText(viewerString("IDS_ATTACHMENT_MODIFICATION_STR"))->showInView(*view());
}

void PKNDocumentViewControllerBase::applicationDidEnterBackground() {
  if (docViewManager_) docViewManager_->appPause(false);
}

void PKNDocumentViewControllerBase::applicationWillEnterForeground() {
  if (docViewManager_) docViewManager_->appResume();
}

// The base has no alert to show and goes straight on; an empty completion is allowed.
void PKNDocumentViewControllerBase::displayAlertIfReadOnlyFileWithCompletion(const std::function<void()>& completion) {
  if (completion) completion();
}

void PKNDocumentViewControllerBase::didReceiveMemoryWarning() {
  if (!docViewManager_) return;
  const KNEngineMemoryHooks hooks = testMemoryHooks() ? *testMemoryHooks() : KNEngineMemoryHooks::engine();
  const std::uint64_t in_use = hooks.memoryInUse();
  // Four fifths of the memory in use, measured before anything is cancelled. The limits below are
  // derived from it.
  const std::uint64_t h = in_use * 80 / 100;
  KNDocument* document = docViewManager_->getDocument();
  // Drawing work is cancelled before the wait, so that the wait is spent on the other queued work.
  for (const RunnableType type : {RunnableType::RenderTiles, RunnableType::PaintThumbnail, RunnableType::PreCacheTiles})
    KNThreadManager::cancelMessages(document, type, false);
  // What is still queued (an open, a save) runs first, under the normal
  // limits: under the hard limit below it might fail for want of memory
  // already in use.
  hooks.waitForAllRunnables();
  // With 400 MiB in use h is 320, 40 percent of it is 128, and the cap makes this 50 MiB. With 100
  // MiB in use h is 80 and this is 32 MiB.
  const std::uint64_t threshold = std::min<std::uint64_t>(h * 40 / 100, 50 * kMiB);
  // For 400 MiB in use the values are 50, 7.5 and 200 MiB; for 100 MiB they are 32, 4.8 and 80.
  hooks.setMemoryLimits(threshold, threshold * 15 / 100, std::min<std::uint64_t>(h, 200 * kMiB), kNoLimit);
  hooks.reclaimMemory(threshold);
  // The tight limits are meant for the reclaim alone; left in place they would bind all later work
  // too.
  hooks.restoreMemoryLimits();
  {
    morvane::ContextLock engine;
    // The preference is in MiB, so 1.5 means 1,572,864 bytes. Negative values become 0, since
    // converting a negative double to an unsigned integer is undefined.
    const double trim = std::max(0.0, KNPrefs::shared().get_trimCache());
    hooks.reclaimMemory(static_cast<std::uint64_t>(trim * kMiB));
  }
  // Tiles, thumbnails and the view manager's caches are dropped only for an inactive document; one
  // in use keeps them and need not draw its pages again.
  if (document && document->getState() == DocumentState::Inactive) {
    if (KNTileManager* tiles = tileManager()) tiles->clearCache(false);
    if (KNThumbnailManager* thumbnails = thumbnailManager()) thumbnails->clearThumbnailCache(false);
    docViewManager_->clearCaches(true);
  }
}

}  // namespace folivo
