// The small pieces around the handwriting screen: the result it hands its
// delegate, the panel's texts, the tablet sheet's curtain and timing, and
// the phone's stand-in for a popover (a dimmed layer with a white box
// above an arrow that points at the anchor).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "pods/signature/ui/scribble_view.h"
#include "pods/signature/signature_vector_data.h"

namespace pods {

namespace sigui = platform::ui;

struct SSPSignatureResultData {
  std::optional<sigui::Image> image;
  std::shared_ptr<ZFSignatureVectorData> vectorData;         // none for a photo
  std::shared_ptr<ZFSignaturePDFStreamData> pdfStreamData;   // none for a photo
};

// Where the panel's texts (and any pictures it gains) are found: the
// bundle "SSPSignaturePanel_Resources" in the resources folder, looked up
// once for the process; nothing when the installation lacks it.
class SSPResources {
 public:
  static const std::optional<platform::files::ResourceBundle>& bundle();
  // The bundle's text for the key in the user's language; the key itself
  // when there is no bundle or no text for it.
  static std::string stringForKey(const std::optional<platform::files::ResourceBundle>& bundle,
                                  const std::string& key);
};

// The panel's texts: the English wording is the key.
std::string SSPLocalized(const std::string& key);

// The orientations a screen takes: one bit per orientation number (1
// portrait, 2 upside down, 3 landscape right, 4 landscape left).
struct SSPInterfaceOrientationMask {
  static constexpr unsigned kPortrait = 1u << 1;
  static constexpr unsigned kPortraitUpsideDown = 1u << 2;
  static constexpr unsigned kLandscapeRight = 1u << 3;
  static constexpr unsigned kLandscapeLeft = 1u << 4;
  static constexpr unsigned kLandscape = kLandscapeLeft | kLandscapeRight;
  static constexpr unsigned kAll = kPortrait | kPortraitUpsideDown | kLandscape;
};

// Whether the panel lies on its side. On the desktop the shape of the
// window decides (the window the view is in, else the key window): at least
// as wide as tall is landscape. With no window, the screen's orientation.
bool isLandscape(const sigui::View* view = nullptr);
// The orientation that shape stands for: portrait, or landscape left (a
// window is never turned the other way).
sigui::Orientation InterfaceOrientationOf(const sigui::View* view = nullptr);

// A container for a screen that is only ever shown lying on its side (the
// photo picker on a phone). A window cannot be turned, so the content is
// laid out as the window would show it turned: in a window taller than
// wide, the turned window's shape scaled into its width, centred up and
// down; in a wider one, the whole window.
class SSPLandscapeOnlyViewController : public sigui::ViewController {
 public:
  static unsigned supportedInterfaceOrientations() { return SSPInterfaceOrientationMask::kLandscape; }
  // A new container holding the controller as its child, its view filling
  // the container's landscape frame.
  static std::shared_ptr<SSPLandscapeOnlyViewController> wrapping(std::shared_ptr<sigui::ViewController> content);
  static sigui::Rect LandscapeFrame(sigui::Size bounds);

  void LoadView() override;
  void ViewDidLoad() override;
};

// The navigation of the photo workflow: every orientation with the tablet
// sheet, on its side only as the phone panel.
class SSPSignatureFromCameraNavigationController : public sigui::NavigationController {
 public:
  using sigui::NavigationController::NavigationController;
  static unsigned supportedInterfaceOrientations();
};

struct SSPSignatureHandwritingPresentation {
  static constexpr double kTransitionDuration = 0.4;
  static sigui::Color curtainViewColor();
};

// The tablet sheet's presentation: a curtain over what lies behind the
// sheet, faded in alongside the presentation and out alongside the
// dismissal, removed when a presentation is abandoned or a dismissal ends.
class SSPSignatureHandwritingPresentationController {
 public:
  SSPSignatureHandwritingPresentationController();
  static sigui::Color curtainViewColor() { return SSPSignatureHandwritingPresentation::curtainViewColor(); }
  const std::shared_ptr<sigui::View>& curtainView() const { return curtain_; }

  // The curtain goes under everything in the container, pinned to its edges.
  void presentationTransitionWillBegin(sigui::View& container);
  void presentationTransitionDidEnd(bool completed);
  void dismissalTransitionWillBegin();
  void dismissalTransitionDidEnd(bool completed);

 private:
  std::shared_ptr<sigui::View> curtain_;
};

// The sheet's transition: nothing moves but the curtain; the transition is
// complete after transitionDuration.
class SSPSignatureHandwritingPresentationAnimationController {
 public:
  static constexpr double transitionDuration() { return SSPSignatureHandwritingPresentation::kTransitionDuration; }
  static void animateTransition(std::function<void(bool finished)> completeTransition);
};

// The signer-name field: its text 10 points in from either side, while
// editing too.
class SSPSignerIdentifierTextField : public sigui::TextField {
 public:
  sigui::Rect TextRectForBounds(const sigui::Rect& bounds) const override { return bounds.Inset(10, 0); }
};

// Recognised at the first touch, whatever it is: its action runs for any
// touch in the view it is attached to.
class SSPEditSignerIdentifierGestureRecognizer : public sigui::GestureRecognizer {
 public:
  std::string Name() const override { return "edit signer identifier"; }
  void TouchesBegan(const sigui::TouchEvent&) override { SetState(sigui::GestureState::kEnded); }
};

class SSPPseudoPopoverController : public sigui::View {
 public:
  // The arrow's and the box's frames for an anchor in the parent, a content
  // size, the application frame's width and whether the screen lies on its
  // side.
  struct Frames {
    sigui::Rect arrow, box;
  };
  static Frames FramesFor(const sigui::Rect& anchor, sigui::Size content, double screen_width, bool landscape);

  static std::shared_ptr<SSPPseudoPopoverController> initWithContentViewController(
      std::shared_ptr<sigui::ViewController> content, const sigui::Rect& screen);
  // Animated, the dimmed layer fades in over 0.4 s; the arrow and the box
  // show at once either way.
  void presentPopoverFromRect(const sigui::Rect& anchor, sigui::View& parent, bool landscape, bool animated = false);
  // The box at the frame, without an arrow.
  void presentPopoverWithFrame(const sigui::Rect& frame, sigui::View& parent, bool animated = false);
  void dismissPopover();
  bool isPopoverVisible() const { return parent_ != nullptr; }
  // The box keeps its x and bottom edge.
  void setPopoverContentSize(sigui::Size size);
  const std::shared_ptr<sigui::View>& fakePopover() const { return box_; }
  const std::shared_ptr<sigui::View>& arrowView() const { return arrow_; }
  std::function<void()> didDismiss;

  void TouchesEnded(const sigui::TouchEvent& event) override;

 private:
  void FadeIn(bool animated);

  std::shared_ptr<sigui::ViewController> content_;
  sigui::View* parent_ = nullptr;
  std::shared_ptr<sigui::View> box_, arrow_;
  double screen_width_ = 0;
};

}  // namespace pods
