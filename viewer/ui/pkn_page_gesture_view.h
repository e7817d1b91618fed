// The transparent view over the pages through which touches reach the view
// manager: a touch spy that announces every touch, single tap, double tap,
// long press and one-finger drag. Each recogniser's delegate decides
// whether it may begin (its gesture group enabled and some handler
// wanting the gesture, asked with a new gesture identity) and turns its
// states into the view manager's gesture calls, every phase of one gesture
// with that identity. Positions are canvas pixels: points in the scroll
// view's content times the screen scale, truncated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class PVPageGesturesNotifications {
 public:
  static std::string gestureHappened(const std::string& class_name = "PVPageGesturesNotifications") {
    return class_name + ".gestureHappened";
  }
};

class PKNGestureRecognizerDelegate : public platform::ui::GestureRecognizer::Delegate {
 public:
  explicit PKNGestureRecognizerDelegate(std::weak_ptr<PKNDocControllerProtocol> controller)
      : controller_(std::move(controller)) {}
  // One process-wide counter: the first gesture is 1 (main loop only).
  static GestureID getUniqueID();
  // The recogniser's first touch (or its location once none is down) in
  // its view's superview, in canvas pixels.
  static KNPoint getKNPoint(platform::ui::GestureRecognizer& recognizer);
  GestureID gestureID() const { return gestureID_; }
  // The recogniser's state changes, as its target hears them.
  virtual void handleGesture(platform::ui::GestureRecognizer& recognizer) {}

 protected:
  KNDocViewManager* manager() const;
  // Steps 1 to 3 of every may-begin question: a manager, the group
  // enabled, a new identity.
  bool mayAsk(int group);

  std::weak_ptr<PKNDocControllerProtocol> controller_;
  GestureID gestureID_ = 0;
};

class PKNAnyGestureRecognizerDelegate final : public PKNGestureRecognizerDelegate {
 public:
  using PKNGestureRecognizerDelegate::PKNGestureRecognizerDelegate;
  // Announces the touch and never takes it.
  bool ShouldReceiveTouch(platform::ui::GestureRecognizer&, const platform::ui::Touch&) override;
};

class PKNTapGestureRecognizerDelegate final : public PKNGestureRecognizerDelegate {
 public:
  using PKNGestureRecognizerDelegate::PKNGestureRecognizerDelegate;
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  void handleGesture(platform::ui::GestureRecognizer& recognizer) override;
};

class PKNDoubleTapGestureRecognizerDelegate final : public PKNGestureRecognizerDelegate {
 public:
  using PKNGestureRecognizerDelegate::PKNGestureRecognizerDelegate;
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  void handleGesture(platform::ui::GestureRecognizer& recognizer) override;
};

class PKNLongPressGestureRecognizerDelegate final : public PKNGestureRecognizerDelegate {
 public:
  using PKNGestureRecognizerDelegate::PKNGestureRecognizerDelegate;
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  void handleGesture(platform::ui::GestureRecognizer& recognizer) override;
  KNPoint lastPoint;
};

class PKNDragGestureRecognizerDelegate final : public PKNGestureRecognizerDelegate {
 public:
  using PKNGestureRecognizerDelegate::PKNGestureRecognizerDelegate;
  // Where the touch went down, and whether a stylus made it.
  bool ShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer, const platform::ui::Touch& touch) override;
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  void handleGesture(platform::ui::GestureRecognizer& recognizer) override;
  KNPoint firstPoint;
  KNPoint lastPoint;
};

class PKNPageGestureView final : public platform::ui::View, public KNDocViewHandlerProtocol {
 public:
  static std::shared_ptr<PKNPageGestureView> Make(const platform::ui::Rect& frame,
                                                  std::weak_ptr<PKNDocControllerProtocol> controller);
  PKNPageGestureView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller);
  // Its handler leaves the manager with it.
  ~PKNPageGestureView() override;
  std::string DebugName() const override { return "PKNPageGestureView"; }
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }

  std::shared_ptr<platform::ui::GestureRecognizer> anyGesture;
  std::shared_ptr<platform::ui::TapGestureRecognizer> singleTap;
  std::shared_ptr<platform::ui::TapGestureRecognizer> doubleTap;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPress;
  std::shared_ptr<platform::ui::PanGestureRecognizer> drag;
  std::shared_ptr<PKNAnyGestureRecognizerDelegate> anyGestureDelegate;
  std::shared_ptr<PKNTapGestureRecognizerDelegate> singleTapDelegate;
  std::shared_ptr<PKNDoubleTapGestureRecognizerDelegate> doubleTapDelegate;
  std::shared_ptr<PKNLongPressGestureRecognizerDelegate> longPressDelegate;
  std::shared_ptr<PKNDragGestureRecognizerDelegate> dragDelegate;

 private:
  PKNDocViewHandler* docViewHandler_ = nullptr;
};

}  // namespace folivo
