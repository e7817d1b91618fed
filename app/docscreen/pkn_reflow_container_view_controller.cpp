/*
 * Lends a document screen's pages view to a container that shows it in reflow mode under a bar
 * with a close button, and hands it back when the container disappears. The factory does the
 * lending: it notes the current view mode, pictures the pages, detaches them, and then loads the
 * container's view, which switches the mode. While the container is up, taps slide the bar in and
 * out. ViewDidDisappear undoes the loan, returning the pages first and the noted mode after. The
 * document screen is held weakly, so each step that needs it checks that it is still there.
 */
#include "app/docscreen/pkn_reflow_container_view_controller.h"

#include "app/docscreen/kn_viewer_mode_session.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_document_scrubber_paged.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

// ---- The bar

void PKNReflowTopBarViewController::LoadView() {
  auto bar = std::make_shared<platform::ui::View>();
  auto close = std::make_shared<platform::ui::Button>();
  close->SetTitle(KNString::IDS_CLOSE_STR());
  close->set_accessibility_label(KNString::IDS_CLOSE_STR());
  close->set_accessibility_identifier("ReflowCloseButton");
  // A strong capture would form a cycle: the controller holds the view, the view the button, and
  // the button its action. shared_from_this() also needs the controller to be owned by a
  // shared_ptr before its view loads, which the factory's make_shared provides.
  const std::weak_ptr<PKNReflowTopBarViewController> weak =
      std::static_pointer_cast<PKNReflowTopBarViewController>(shared_from_this());
  close->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak](platform::ui::Control&) {
    if (const auto self = weak.lock()) self->handleButtonClick();
  });
  bar->AddSubview(close);
  close->AddPin(platform::ui::PinEdge::kLeft, 8);
  close->AddPin(platform::ui::PinEdge::kCenterY, 0);
  // The title may widen the button but not shrink it below 44: a title 30 wide gives 44, one 70
  // wide gives 70.
  close->AddPin(platform::ui::PinEdge::kWidth, std::max(44.0, close->SizeThatFits({}).width));
  close->AddPin(platform::ui::PinEdge::kHeight, 44);
  closeButton_ = close;
  bar->set_accessibility_identifier("ReflowTopBar");
  set_view(bar);
}

void PKNReflowTopBarViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  if (const auto close = closeButton_.lock()) {
    close->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
    close->SetTitleColor(PKNAppDelegateConstants::buttonIconColor());
  }
}

void PKNReflowTopBarViewController::handleButtonClick() {
  // The parent is set when the factory adds the bar as a child; before that the cast yields null
  // and a tap does nothing. Dismissing is enough here, as ViewDidDisappear does the restoring.
  if (auto* container = dynamic_cast<PKNReflowContainerViewController*>(parent())) container->Dismiss(true);
}

// ---- The container

std::shared_ptr<PKNReflowContainerViewController> PKNReflowContainerViewController::initWithDocumentViewController(
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen) {
  std::shared_ptr<PKNReflowContainerViewController> container(new PKNReflowContainerViewController);
  container->documentViewController_ = screen;
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  container->docViewHandler_ = folivo::registerDocViewHandler(container, manager);
  if (container->docViewHandler_) container->docViewHandler_->setEnabled(true);
  container->topBarViewController_ = std::make_shared<PKNReflowTopBarViewController>();
  container->topBarView_ = container->topBarViewController_->shared_view();
  container->topBarView_->set_background_color(topBarBackgroundColor());
  // Must be read before container->view() below, because LoadView switches the manager to Reflow.
  // Read later, it would hold Reflow, and leaving the container would restore that instead of the
  // mode the user came from.
  if (manager) container->previousViewMode_ = static_cast<std::int32_t>(manager->getViewMode());

  // The pages leave the document screen for the container, whose view
  // (loaded now) leaves their picture behind and turns to reflow.
  if (screen && screen->pagesView()) {
    // The container takes its own reference first, so the pages view stays alive while it has no
    // superview.
    container->pagesView_ = screen->pagesView()->shared_from_this();
    container->snapshotView();
    container->pagesView_->RemoveFromSuperview();
  }
  platform::ui::View& root = *container->view();
  if (container->pagesView_) root.AddSubview(container->pagesView_);

  // The hairline: one device pixel along the bar's bottom.
  container->topBarBottomBorderView_ = std::make_shared<platform::ui::View>();
  container->topBarBottomBorderView_->set_background_color(topBarBorderColor());
  container->topBarView_->AddSubview(container->topBarBottomBorderView_);
  container->topBarBottomBorderView_->AddPin(platform::ui::PinEdge::kHeight, 1 / platform::ui::Screen::Main().scale());
  container->topBarBottomBorderView_->AddPin(platform::ui::PinEdge::kBottom, 0);
  container->topBarBottomBorderView_->AddPin(platform::ui::PinEdge::kLeft, 0);
  container->topBarBottomBorderView_->AddPin(platform::ui::PinEdge::kRight, 0);

  // This also makes the container the bar's parent, which handleButtonClick looks up to dismiss
  // it.
  pods::addChildViewAndController(*container, container->topBarViewController_);
  container->topBarView_->AddPin(platform::ui::PinEdge::kHeight, topBarHeight);
  container->topBarView_->AddPin(platform::ui::PinEdge::kLeft, 0);
  container->topBarView_->AddPin(platform::ui::PinEdge::kRight, 0);
  // Kept so that updateTopBarWithVisibility can slide the bar by changing the constant; that
  // method uses this pointer without a null check.
  container->topBarViewTop_ = &container->topBarView_->AddPin(platform::ui::PinEdge::kTop, 0);
  // Over the base's pins of the pages view until the pages go back.
  if (container->pagesView_) container->pagesViewTop_ = &container->pagesView_->AddPin(platform::ui::PinEdge::kTop, topBarHeight);
  root.LayoutIfNeeded();
  return container;
}

void PKNReflowContainerViewController::LoadView() {
  auto root = std::make_shared<platform::ui::View>(platform::ui::Screen::Main().bounds());
  root->set_accessibility_identifier("ReflowContainer");
  set_view(root);
  const auto screen = documentViewController_.lock();
  if (!screen) return;
  // There is a picture here when the factory found a pages view to lend. It goes into the document
  // screen, not the container, to fill the place the pages have just left.
  if (snapshotView_ && screen->is_view_loaded()) {
    screen->view()->AddSubview(snapshotView_);
    snapshotView_->PinEdges();
  }
  // Comes after the factory has pictured the pages and noted the old mode, so both reflect the
  // document as it was before reflow.
  if (folivo::KNDocViewManager* manager = screen->docViewManager()) manager->setViewMode(folivo::PDFViewMode::Reflow);
}

void PKNReflowContainerViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  set_may_be_dismissed(true);
}

// Builds the picture on the first call and returns the same view until presentedViewComplete drops
// it. Without a loaded screen its bounds are empty, and without a pages view it holds just the
// dimming layer.
platform::ui::View& PKNReflowContainerViewController::snapshotView() {
  if (snapshotView_) return *snapshotView_;
  const auto screen = documentViewController_.lock();
  const platform::ui::Rect bounds = screen && screen->is_view_loaded() ? screen->view()->bounds() : platform::ui::Rect{};
  snapshotView_ = std::make_shared<platform::ui::View>(bounds);
  if (screen && screen->pagesView())
    snapshotView_->set_contents(pods::imageOfRenderedViewRect(*screen->pagesView(), screen->pagesView()->bounds(), true));
  auto dim = std::make_shared<platform::ui::View>(snapshotView_->bounds());
  dim->set_background_color(platform::ui::Color::Black());
  dim->set_alpha(snapshotOpacity);
  snapshotView_->AddSubview(dim);
  dim->PinEdges();
  return *snapshotView_;
}

void PKNReflowContainerViewController::presentedViewComplete() {
  // A repeated call, or one where no picture was made, ends here.
  if (!snapshotView_) return;
  snapshotView_->RemoveFromSuperview();
  snapshotView_.reset();
}

// The two top pins move together. Shown, the bar sits at 0 and the pages start at topBarHeight;
// hidden, the bar sits at -topBarHeight and the pages start at 0, taking over its space.
void PKNReflowContainerViewController::updateTopBarWithVisibility(bool visible) {
  topBarViewTop_->set_constant(visible ? 0 : -topBarHeight);
  if (pagesViewTop_) pagesViewTop_->set_constant(visible ? topBarHeight : 0);
  // Unhidden before the animation, so that the bar can be seen sliding in; hiding waits for the
  // completion below, so that it can be seen sliding out.
  if (visible) topBarView_->set_hidden(false);
  const auto screen = documentViewController_.lock();
  const std::weak_ptr<PKNReflowContainerViewController> weak =
      std::static_pointer_cast<PKNReflowContainerViewController>(shared_from_this());
  platform::ui::View::Animate(
      topBarAnimationDuration,
      [&] {
        // The scrubber fades along with the bar only if it is the reflow one; another kind keeps
        // its alpha.
        if (screen)
          if (auto* scrubber = dynamic_cast<folivo::KNDocumentScrubberReflow*>(screen->scrubber()))
            scrubber->set_alpha(visible ? 1 : 0);
        // The pin constants were changed above, but the frames move here, inside the animation
        // block, which is what makes the slide animate.
        view()->LayoutIfNeeded();
      },
      [weak, visible](bool) {
        // The container may be gone by the time the animation ends, hence the weak pointer.
        if (const auto self = weak.lock(); self && !visible) self->topBarView_->set_hidden(true);
      });
}

std::optional<folivo::GestureResponse> PKNReflowContainerViewController::handleTapGesture(folivo::GestureID,
                                                                                        const nqdoc::PageID&,
                                                                                        folivo::KNPoint,
                                                                                        bool handled_previously) {
  if (handled_previously) return folivo::GestureResponse::NotHandled;
  // The bar's present hidden state is passed as its new visibility, which makes this a toggle: a
  // hidden bar gives true and is shown, a visible one gives false and is hidden.
  updateTopBarWithVisibility(pods::selfOrAncestorIsHidden(*topBarView_));
  return folivo::GestureResponse::HandledAndStop;
}

void PKNReflowContainerViewController::ViewDidDisappear(bool animated) {
  ViewController::ViewDidDisappear(animated);
  const auto screen = documentViewController_.lock();
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  if (!manager) return;
  if (pagesView_) {
    // The pin ties the pages to the container's layout, so it is switched off before they move.
    // Clearing the pointer makes a later updateTopBarWithVisibility skip the pages.
    if (pagesViewTop_) pagesViewTop_->set_active(false);
    pagesViewTop_ = nullptr;
    pagesView_->RemoveFromSuperview();
    screen->view()->AddSubview(pagesView_);
    pagesView_->set_frame(screen->view()->bounds());
    // With the reference gone, a second disappearance does not move the pages again.
    pagesView_.reset();
  }
  // The mode is restored once the pages are back at the document screen's size, so the old mode
  // applies to them there and not in the container.
  manager->setViewMode(static_cast<folivo::PDFViewMode>(previousViewMode_));
  // The reflow duration is ended before the one for the restored mode starts.
  KNViewerModeSession::trackViewerModeDurationEnd();
  KNViewerModeSession::trackViewerModeDurationStartInViewMode(previousViewMode_, manager->getPageCount());
  folivo::PVAnalytics::shared().trackEvent(std::string(folivo::PVAnalytics::REFLOW_MODE_EXIT));
}

}  // namespace app
