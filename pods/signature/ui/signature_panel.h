// The small pieces around the handwriting screen: the result it hands its
// delegate, the panel's texts, the tablet sheet's curtain and timing, and
// the phone's stand-in for a popover (a dimmed layer with a white box
// above an arrow that points at the anchor).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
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

// The panel's texts: the English wording is the key.
const std::string& SSPLocalized(const std::string& key);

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
