// The reader's document screen in the view's event stream: taps at the
// screen's edges turn pages (but in continuous mode), a long press opens
// the page's context menu, gestures close instruction toasts, the page
// scrubber is rebuilt with the page count and the view mode, a change of
// view mode fades the pages (but the first one and any into reflow), and a
// screen reader starting moves the view to single page.
#include <cmath>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_doc_context_menu.h"

namespace app {
namespace {

// The toasts that say how to do something: any gesture closes them.
constexpr std::int32_t kInstructionalToastStyle = 1;
// A long press asks whether page objects may be worked on (object kind 1,
// operation 0 of the document's permissions).
constexpr std::int32_t kPermissionObject = 1, kPermissionOperation = 0;

bool ReaderScreenReaderRunning() { return platform::ui::Application::Shared().screen_reader_running(); }

}  // namespace

// Read afresh at each call, so the threshold follows the screen reader: a document of 3 pages gets
// a scrubber while one runs and none otherwise, while one of 5 pages gets it either way.
std::int32_t PKNDocumentViewControllerReader::minPagesToShowScrubber() { return ReaderScreenReaderRunning() ? 2 : 5; }

// The screen must already be owned by a shared_ptr here: before that, weak_from_this() is empty
// and the callback would never find the screen. The weak capture keeps the registration from
// holding the screen alive, and a notification that comes after it has gone does nothing.
void PKNDocumentViewControllerReader::observeScreenReader() {
  screen_reader_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kScreenReaderStatusDidChangeNotification, nullptr, nullptr,
      [weak = weak_from_this()](const platform::dispatch::Notification&) {
        if (const auto self = std::static_pointer_cast<PKNDocumentViewControllerReader>(weak.lock()))
          self->voiceOverStatusChanged();
      });
}

// Acts only on a start: when the screen reader stops, the view stays in single page.
void PKNDocumentViewControllerReader::voiceOverStatusChanged() {
  folivo::KNDocViewManager* manager = docViewManager();
  if (ReaderScreenReaderRunning() && manager) manager->setViewMode(folivo::PDFViewMode::SinglePage);
}

// True only when an open menu was closed, which the tap and long-press handlers take as the
// gesture being used up. An inactive menu is dropped too, but gives false.
bool PKNDocumentViewControllerReader::dismissDocContextMenu() {
  // The member is emptied before the menu is told to close, so code reached from that call finds
  // no menu here; the local pointer keeps the menu alive until it returns.
  const std::shared_ptr<folivo::PVDocContextMenu> menu = std::move(docContextMenu_);
  docContextMenu_.reset();
  if (!menu || !menu->active) return false;
  menu->dismissContextualMenu();
  return true;
}

// Claims every tap, even one in the middle of the page; handleTapGesture then decides by mode and
// position.
std::optional<bool> PKNDocumentViewControllerReader::wantsTapGesture(folivo::GestureID, const nqdoc::PageID&,
                                                                      folivo::KNPoint, bool) {
  folivo::PKNToast::dismissActiveToastsOfStyle(kInstructionalToastStyle);
  return true;
}

std::optional<folivo::GestureResponse> PKNDocumentViewControllerReader::handleTapGesture(folivo::GestureID,
                                                                                       const nqdoc::PageID&,
                                                                                       folivo::KNPoint point,
                                                                                       bool handled_previously) {
  using folivo::GestureResponse;
  if (handled_previously) return GestureResponse::NotHandled;
  // Comes before the mode check, so a tap closes the menu in continuous mode too, and a tap that
  // closes it never also turns the page.
  if (dismissDocContextMenu()) return GestureResponse::Handled;
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager || manager->getViewMode() == folivo::PDFViewMode::Continuous) return GestureResponse::NotHandled;
  const std::int32_t width = manager->getScreenSize().width;
  // With a width of 390, 70.2 is cut to 70: x below 70 goes back and x above 320 goes forward,
  // while 70 to 320 is left unhandled.
  const auto zone = static_cast<std::int32_t>(std::trunc(width * kPageTurnZone));
  // The point includes the scroll offset, while the zones are measured on the screen: a point at
  // 1010 with an offset of 1000 is 10 from the left edge.
  const std::int32_t x = point.x - manager->getScrollOffset().x;
  const std::int32_t index = manager->getCurrentPageIndex();
  nqdoc::PageID target;
  if (index >= 1 && x < zone) {
    target = manager->getPageID(index - 1);
  } else {
    // A left-edge tap on the first page also lands here and is refused by the x test. With 10
    // pages, index 9 is refused as the last; an empty document is refused at any index.
    if (index < 0 || index >= manager->getPageCount() - 1 || x <= width - zone) return GestureResponse::NotHandled;
    target = manager->getPageID(index + 1);
  }
  manager->SetCurrentPageID(target, true);
  return GestureResponse::HandledAndStop;
}

// Never claims the drag; it is asked only for the side effect of closing the toasts.
std::optional<bool> PKNDocumentViewControllerReader::wantsDragGesture(folivo::GestureID, const nqdoc::PageID&,
                                                                       folivo::KNPoint) {
  folivo::PKNToast::dismissActiveToastsOfStyle(kInstructionalToastStyle);
  return false;
}

std::optional<bool> PKNDocumentViewControllerReader::wantsLongPressGesture(folivo::GestureID, const nqdoc::PageID&,
                                                                            folivo::KNPoint point) {
  folivo::PKNToast::dismissActiveToastsOfStyle(kInstructionalToastStyle);
  // An open menu claims the press wherever it falls, even off the pages, so that
  // handleLongPressGesture can close it.
  if (docContextMenu_ && docContextMenu_->active) return true;
  folivo::KNDocViewManager* manager = docViewManager();
  nqdoc::PageID page;
  if (!manager || !manager->hitTestPage(point, page)) return false;
  return manager->IsOperationPermitted(kPermissionObject, kPermissionOperation, true);
}

std::optional<folivo::GestureResponse> PKNDocumentViewControllerReader::handleLongPressGesture(
    folivo::GestureID, folivo::GesturePhase phase, const nqdoc::PageID&, folivo::KNPoint point,
    bool handled_previously) {
  using folivo::GestureResponse;
  // Only the start of the press does any work; later phases are answered as handled, so one press
  // cannot open a second menu.
  if (phase != folivo::GesturePhase::Began) return GestureResponse::Handled;
  if (handled_previously) return GestureResponse::NotHandled;
  // A press that closes an open menu opens no new one.
  if (dismissDocContextMenu()) return GestureResponse::NotHandled;
  folivo::KNDocViewManager* manager = docViewManager();
  nqdoc::PageID page;
  if (!manager || !manager->hitTestPage(point, page)) return GestureResponse::NotHandled;
  if (!manager->IsOperationPermitted(kPermissionObject, kPermissionOperation, true)) return GestureResponse::NotHandled;
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // Without a loader or a file this check is passed over and the menu is tried. The null tool
  // means none is chosen again on the writable copy.
  if (loader && loader->getFile() && !loader->getFile()->isWritable()) {
    docContextMenu_.reset();
    displayAlertForReadOnlyFileWithToolToSelect(nullptr);
    return GestureResponse::HandledAndStop;
  }
  docContextMenu_ = folivo::PVDocContextMenu::Make(
      std::static_pointer_cast<folivo::PKNDocControllerProtocol>(
          std::static_pointer_cast<PKNDocumentViewControllerReader>(shared_from_this())));
  if (!docContextMenu_->showContextualMenuAtLocation(point, page)) {
    docContextMenu_.reset();
    return GestureResponse::NotHandled;
  }
  // Reached only once the menu shows, so a refused menu leaves the active handler as it was.
  manager->setActiveHandler(docViewHandler());
  return GestureResponse::HandledAndStop;
}

// In the other modes the menu stays open when the current page changes.
void PKNDocumentViewControllerReader::didGoToPage(const nqdoc::PageID&, bool) {
  folivo::KNDocViewManager* manager = docViewManager();
  if (manager && manager->getViewMode() == folivo::PDFViewMode::SinglePage) dismissDocContextMenu();
}

void PKNDocumentViewControllerReader::updatePagesInfo() {
  PKNDocumentViewControllerBase::updatePagesInfo();
  reloadScrubber();
}

// Rebuilds from nothing each time. The old scrubber goes before any early return, so a document
// that has dropped below the threshold ends up with none.
void PKNDocumentViewControllerReader::reloadScrubber() {
  if (scrubber_) scrubber_->RemoveFromSuperview();
  scrubber_.reset();
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager || !pagesView() || manager->getPageCount() < minPagesToShowScrubber()) return;
  // Before the first layout has chosen a mode there is no kind of
  // scrubber to make.
  const auto mode = static_cast<std::int32_t>(manager->getViewMode());
  if (mode < 1 || mode > 3) return;
  scrubber_ = folivo::KNDocumentScrubber::scrubberWithDocViewController(
      std::static_pointer_cast<PKNDocumentViewControllerBase>(shared_from_this()), mode);
  pagesView()->AddSubview(scrubber_);
  if (mode == 1)
    if (platform::ui::ScrollView* scroll = activeScrollView()) scroll->shows_vertical_scroll_indicator = false;
}

void PKNDocumentViewControllerReader::viewModeChanged(folivo::PDFViewMode mode) {
  // Settled once, before the flag below is set, so the first change never fades and the fade-out
  // always has its matching fade-in. The loaded check keeps view() from being used before there is
  // a view.
  const bool fade = mode != folivo::PDFViewMode::Reflow && haveReceivedInitialViewModeChange_ && is_view_loaded();
  if (fade) platform::ui::View::Animate(fadeOutDuration, [this] { view()->set_alpha(0); });
  PKNDocumentViewControllerBase::viewModeChanged(mode);
  if (fade) platform::ui::View::Animate(fadeInDuration, [this] { view()->set_alpha(1); });
  haveReceivedInitialViewModeChange_ = true;
  dismissDocContextMenu();
  // Comes after the base class has handled the change, since the scrubber's kind is read from the
  // view manager and not from the argument.
  reloadScrubber();
}

}  // namespace app
