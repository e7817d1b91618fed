// The panel's result, texts, curtain and pseudo popover.
#include "pods/signature/ui/signature_panel.h"

#include "platform/ui/touch.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/signature/signature_helpers.h"

namespace pods {


// The function-local static runs the lookup on the first call, once even when several threads call
// together. A failed lookup is kept as well, so a bundle installed later is not seen until the
// process starts again. The reference stays valid for the life of the process.
const std::optional<platform::files::ResourceBundle>& SSPResources::bundle() {
  static const std::optional<platform::files::ResourceBundle> found =
      platform::files::ResourceBundle::Named("SSPSignaturePanel_Resources");
  return found;
}

std::string SSPResources::stringForKey(const std::optional<platform::files::ResourceBundle>& found,
                                       const std::string& key) {
  // The key is itself the English wording, so an installation without the bundle still shows
  // readable text.
  if (!found) return key;
  // The bundle reads its tables once, under its own guard.
  return found->LocalizedString(key);
}

std::string SSPLocalized(const std::string& key) { return SSPResources::stringForKey(SSPResources::bundle(), key); }

// A null view, or one not yet in a window, falls through to the key window. The screen's
// orientation is asked only when there is neither, so an answer given before the view is attached
// can differ from one given after. A square window counts as landscape.
bool isLandscape(const sigui::View* view) {
  const sigui::Window* window = view ? view->window() : nullptr;
  if (!window) window = sigui::Application::Shared().key_window();
  if (window) {
    const sigui::Size size = window->bounds().size;
    return size.width >= size.height;
  }
  const sigui::Orientation turned = sigui::Screen::Main().orientation();
  return turned == sigui::Orientation::kLandscapeLeft || turned == sigui::Orientation::kLandscapeRight;
}

sigui::Orientation InterfaceOrientationOf(const sigui::View* view) {
  return isLandscape(view) ? sigui::Orientation::kLandscapeLeft : sigui::Orientation::kPortrait;
}

namespace {

// Lays its subviews out in the landscape frame of its bounds.
class SignatureLandscapeView : public sigui::View {
 public:
  std::string DebugName() const override { return "SSPLandscapeOnlyView"; }
  void LayoutSubviews() override {
    // The frame is worked out again at each layout pass, so a resized window moves the content
    // without the container storing any size.
    const sigui::Rect frame = SSPLandscapeOnlyViewController::LandscapeFrame(bounds().size);
    for (const auto& subview : subviews()) subview->set_frame(frame);
  }
};

}  // namespace

std::shared_ptr<SSPLandscapeOnlyViewController> SSPLandscapeOnlyViewController::wrapping(
    std::shared_ptr<sigui::ViewController> content) {
  auto container = std::make_shared<SSPLandscapeOnlyViewController>();
  // A null content gives an empty container. Otherwise the content is made a child controller as
  // well as a subview, and gets its landscape frame at the container's next layout pass.
  if (content) {
    container->AddChild(content);
    container->view()->AddSubview(content->shared_view());
    container->view()->SetNeedsLayout();
  }
  return container;
}

sigui::Rect SSPLandscapeOnlyViewController::LandscapeFrame(sigui::Size bounds) {
  // A container not yet laid out has no size. Leaving here also keeps the division by the height
  // below away from zero.
  if (bounds.width <= 0 || bounds.height <= 0) return {};
  if (bounds.width >= bounds.height) return sigui::Rect(0, 0, bounds.width, bounds.height);
  // Turned, the window would be bounds.height wide and bounds.width high. Scaling that by width /
  // height makes it fit the width: 600 × 1000 gives 600 × 360, placed 320 from the top.
  const double height = bounds.width * bounds.width / bounds.height;
  return sigui::Rect(0, (bounds.height - height) / 2, bounds.width, height);
}

void SSPLandscapeOnlyViewController::LoadView() { set_view(std::make_shared<SignatureLandscapeView>()); }

void SSPLandscapeOnlyViewController::ViewDidLoad() { view()->set_background_color(sigui::Color::Black()); }

unsigned SSPSignatureFromCameraNavigationController::supportedInterfaceOrientations() {
  return SSPHelpers::isIPad() ? SSPInterfaceOrientationMask::kAll : SSPInterfaceOrientationMask::kLandscape;
}

sigui::Color SSPSignatureHandwritingPresentation::curtainViewColor() { return colorFromHexRGB(0, 0.25); }

SSPSignatureHandwritingPresentationController::SSPSignatureHandwritingPresentationController()
    : curtain_(std::make_shared<sigui::View>()) {
  curtain_->set_background_color(curtainViewColor());
  curtain_->set_alpha(0);
}

void SSPSignatureHandwritingPresentationController::presentationTransitionWillBegin(sigui::View& container) {
  curtain_->set_frame(container.bounds());
  container.InsertSubview(curtain_, 0);
  curtain_->PinEdges();
  // The animation block holds the curtain weakly, so a pending fade does not keep it alive after
  // its owner and its container have let it go.
  std::weak_ptr<sigui::View> curtain = curtain_;
  sigui::View::Animate(SSPSignatureHandwritingPresentation::kTransitionDuration, [curtain] {
    if (auto c = curtain.lock()) c->set_alpha(1);
  });
}

void SSPSignatureHandwritingPresentationController::presentationTransitionDidEnd(bool completed) {
  if (!completed) curtain_->RemoveFromSuperview();
}

void SSPSignatureHandwritingPresentationController::dismissalTransitionWillBegin() {
  std::weak_ptr<sigui::View> curtain = curtain_;
  sigui::View::Animate(SSPSignatureHandwritingPresentation::kTransitionDuration, [curtain] {
    if (auto c = curtain.lock()) c->set_alpha(0);
  });
}

void SSPSignatureHandwritingPresentationController::dismissalTransitionDidEnd(bool completed) {
  if (completed) curtain_->RemoveFromSuperview();
}

void SSPSignatureHandwritingPresentationAnimationController::animateTransition(
    std::function<void(bool)> completeTransition) {
  // The empty block changes nothing. The animation serves as a timer that calls completeTransition
  // once its duration has run, in step with the curtain's fade of the same length.
  sigui::View::Animate(transitionDuration(), [] {}, std::move(completeTransition));
}

// The arrow stands on the anchor's top edge, centred on it, and the box stands on the arrow.
// Upright, the box is centred across the screen. On its side, it starts 30 points left of the
// anchor's middle. For an anchor (100, 300, 40, 40) with content 200 × 120 on a 320 screen the
// middle is 120, so the box is at x 60 upright and x 90 on its side.
SSPPseudoPopoverController::Frames SSPPseudoPopoverController::FramesFor(const UiRect& a, sigui::Size content,
                                                                         double screen_width, bool landscape) {
  const double mid_x = a.origin.x + a.size.width / 2;
  Frames f;
  f.arrow = UiRect(mid_x - 14, a.origin.y - 10, 28, 10);
  const double x = landscape ? mid_x - 30 : (screen_width - content.width) / 2;
  f.box = UiRect(x, a.origin.y - 10 - content.height, content.width, content.height);
  return f;
}

std::shared_ptr<SSPPseudoPopoverController> SSPPseudoPopoverController::initWithContentViewController(
    std::shared_ptr<sigui::ViewController> content, const UiRect& screen) {
  auto popover = std::make_shared<SSPPseudoPopoverController>();
  popover->set_frame(screen);
  popover->set_background_color(sigui::Color::Black().WithAlpha(0.2));
  // It starts invisible, and FadeIn, which both ways of presenting end with, brings it to full
  // alpha.
  popover->set_alpha(0);
  popover->content_ = std::move(content);
  popover->screen_width_ = screen.size.width;
  popover->set_accessibility_label("Dismiss");
  return popover;
}

void SSPPseudoPopoverController::FadeIn(bool animated) {
  if (!animated) return set_alpha(1);
  std::weak_ptr<sigui::View> weak = shared_from_this();
  sigui::View::Animate(SSPSignatureHandwritingPresentation::kTransitionDuration, [weak] {
    if (auto self = weak.lock()) self->set_alpha(1);
  });
}

void SSPPseudoPopoverController::presentPopoverWithFrame(const UiRect& frame, sigui::View& parent, bool animated) {
  parent_ = &parent;
  // An arrow left from an earlier presentation is dropped, so arrowView() is null for a popover
  // shown this way.
  arrow_.reset();
  box_ = std::make_shared<sigui::View>(frame);
  box_->set_background_color(sigui::Color::White());
  box_->set_corner_radius(5);
  box_->set_clips_to_bounds(true);
  if (content_) {
    // The content takes its preferred size here, while presentPopoverFromRect keeps the size its
    // view already has. The box keeps the given frame and clips whatever is larger.
    const sigui::Size size = content_->preferred_content_size();
    content_->view()->set_frame(UiRect(0, 0, size.width, size.height));
    box_->AddSubview(content_->shared_view());
  }
  // The dimmed layer goes in first, so the box lies above it. They are siblings: the layer's fade
  // does not touch the box, and dismissPopover has to remove each by itself.
  parent.AddSubview(std::static_pointer_cast<sigui::View>(shared_from_this()));
  parent.AddSubview(box_);
  FadeIn(animated);
}

void SSPPseudoPopoverController::presentPopoverFromRect(const UiRect& anchor, sigui::View& parent, bool landscape,
                                                        bool animated) {
  parent_ = &parent;
  // The content's view must have its size before this call, because the box is made to fit its
  // current bounds. Without content the box is empty.
  const sigui::Size content = content_ ? content_->view()->bounds().size : sigui::Size{};
  const Frames f = FramesFor(anchor, content, screen_width_, landscape);
  arrow_ = std::make_shared<sigui::View>(f.arrow);
  arrow_->set_background_color(sigui::Color::White());
  box_ = std::make_shared<sigui::View>(f.box);
  box_->set_background_color(sigui::Color::White());
  box_->set_corner_radius(5);
  box_->set_clips_to_bounds(true);
  if (content_) {
    content_->view()->set_frame(UiRect(0, 0, content.width, content.height));
    box_->AddSubview(content_->shared_view());
  }
  parent.AddSubview(std::static_pointer_cast<sigui::View>(shared_from_this()));
  parent.AddSubview(arrow_);
  parent.AddSubview(box_);
  FadeIn(animated);
}

void SSPPseudoPopoverController::dismissPopover() {
  if (box_) box_->RemoveFromSuperview();
  if (arrow_) arrow_->RemoveFromSuperview();
  auto self = shared_from_this();  // alive through its own removal
  RemoveFromSuperview();
  // Cleared before the callback, so isPopoverVisible() is already false inside didDismiss. The box
  // is kept, and fakePopover() still returns the last one.
  parent_ = nullptr;
  if (didDismiss) didDismiss();
}

void SSPPseudoPopoverController::setPopoverContentSize(sigui::Size size) {
  if (!box_) return;
  const UiRect old = box_->frame();
  // The top moves by the difference in height, so the bottom edge stays on the arrow. Before the
  // first presentation there is no box and the call does nothing.
  box_->set_frame(UiRect(old.origin.x, old.origin.y + old.size.height - size.height, size.width, size.height));
}

void SSPPseudoPopoverController::TouchesEnded(const sigui::TouchEvent&) { dismissPopover(); }

}  // namespace pods
