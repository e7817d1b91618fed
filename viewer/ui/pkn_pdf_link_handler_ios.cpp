/*
 * Flashes a coloured rectangle over a link and opens link addresses, at once or after asking. A
 * flash starts its own removal timer on entering a window, while the handler keeps hold of the
 * latest one so that a zoom or its own end can remove it sooner. For addresses, `decideLinkURL`
 * picks between ignoring, opening and showing an alert.
 */
#include "viewer/ui/pkn_pdf_link_handler_ios.h"

#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

void openWithTheSystem(const std::string& url) { platform::ui::Application::Shared().OpenUrl(url); }

}  // namespace

PKNPDFLinkView::PKNPDFLinkView(const platform::ui::Rect& frame, const platform::ui::Color& color, double alpha)
    : View(frame) {
  set_background_color(color);
  set_alpha(alpha);
  // Touches pass through the flash to the page beneath.
  set_user_interaction_enabled(false);
}

// Also runs when the view leaves its window. There is no window then, and no timer is started.
void PKNPDFLinkView::DidMoveToWindow() {
  if (!window()) return;
  platform::dispatch::MainLoop::Main().PostAfterFor(
      kShownFor, std::static_pointer_cast<PKNPDFLinkView>(shared_from_this()),
      [](PKNPDFLinkView& view) { view.RemoveFromSuperview(); }, "link flash");
}

std::unique_ptr<PKNPDFLinkHandlerIOS> PKNPDFLinkHandlerIOS::create(std::weak_ptr<platform::ui::ViewController> screen) {
  return std::make_unique<PKNPDFLinkHandlerIOS>(std::move(screen));
}

PKNPDFLinkHandlerIOS::~PKNPDFLinkHandlerIOS() {
  if (linkView_) linkView_->RemoveFromSuperview();
}

// The flash's frame was computed for the old zoom and would no longer lie over the link.
void PKNPDFLinkHandlerIOS::UpdateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) {
  if (linkView_) linkView_->RemoveFromSuperview();
  linkView_.reset();
}

void PKNPDFLinkHandlerIOS::showLinkHighlight(const nq::DocRect& rect, const nqdoc::PageID& page) {
  KNDocViewManager* manager = getOwner();
  const std::shared_ptr<platform::ui::ViewController> screen = screen_.lock();
  // Without an owner, a living screen or a loaded view there is nowhere to draw, and the flash is
  // skipped.
  if (!manager || !screen || !screen->is_view_loaded()) return;
  const nq::IntegralRect on_screen = manager->convertCanvasRectToScreen(manager->convertPageRectToCanvas(rect, page));
  const platform::ui::Rect frame = utils::pixelRectToPointRect(on_screen);
  // A previous flash is left to its own timer.
  linkView_ = std::make_shared<PKNPDFLinkView>(frame, platform::ui::Color::Rgb(0.6, 0.4, 0.2),
                                               PKNPDFLinkHandlerConstants::pdfLinkViewAlpha);
  screen->view()->AddSubview(linkView_);
}

void PKNPDFLinkHandlerIOS::linkNotFollowed() { PKNToast::initWithText(viewerString("IDS_LINK_NOT_FOLLOWED_STR"))->show(); }

void PKNPDFLinkHandlerIOS::openURL(const nq::String& url) {
  if (url.isNull()) return;
  // An owned copy, because the alert's Open action captures the address and runs after this call
  // has returned.
  const std::string address(url.view());
  const KNLinkURLDecision decision = decideLinkURL(address);
  switch (decision.action) {
    case KNLinkURLDecision::Action::kIgnore:
      return;
    case KNLinkURLDecision::Action::kOpenNow:
      openWithTheSystem(address);
      return;
    case KNLinkURLDecision::Action::kAsk:
      break;
  }
  platform::ui::ViewController* from = utils::topPresentingViewController();
  // With no controller to present from, or one already presenting, the request is dropped without
  // an alert.
  if (!from || from->presented_view_controller()) return;
  using platform::ui::AlertAction;
  auto alert = platform::ui::AlertController::Make(
      viewerString("IDS_LINK_ALERT_TITLE_STR"),
      formatWithArgument(viewerString("IDS_LINK_ALERT_MESSAGE_STR"), decision.shownAddress));
  alert->AddAction({viewerString("IDS_CANCEL_STR"), AlertAction::Style::kCancel, nullptr});
  alert->AddAction({viewerString("IDS_OPEN_STR"), AlertAction::Style::kDefault,
                    [address](const AlertAction&) { openWithTheSystem(address); }});
  from->Present(alert, true);
}

}  // namespace folivo
