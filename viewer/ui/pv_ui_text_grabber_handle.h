// A grabber handle of a text selection: a knob image with a thin pole
// along the edge of the selection's first (start handle) or last (end
// handle) character, placed over the page canvas as a platform view.
// Dragging it moves that end of the selection through the selector that
// made it, under a loupe that floats above the finger showing the text
// at the pole enlarged. Frames are worked out in canvas pixels from the
// edge's two page-space ends; the knob points away from the text (above
// or below it, or beside it on a quarter-turned page), the touch area
// grown by a margin on the sides away from the text. Main loop only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/range_info.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class KNDocViewManager;
class PKNDocControllerProtocol;
class PVGrabberPole;
class PVGrabberTextSelector;
class PVMagnifierView;

struct PVUITextGrabberHandleConstants {
  // Points of touch margin around the knob and pole, away from the text.
  static std::int32_t grabbersHitAreaBuffer() { return 20; }
  static float magnifierViewWidth() { return 120; }
  static float magnifierViewHeight() { return 60; }
  // Added to the pole's height for the loupe's height while dragging.
  static float magnifierTextGap() { return 20; }
  // Between the loupe's bottom and the finger.
  static float magnifierVerticalDistance() { return 30; }
};

class PVUITextGrabberHandle final : public platform::ui::View, public PKNPlatformView {
 public:
  // The knob images of the viewer's resources.
  static constexpr char kStartKnobImage[] = "mp_textselection_left";
  static constexpr char kEndKnobImage[] = "mp_textselection_right";

  // Made with its knob, pole and pan recogniser (the handle's shared
  // owner is needed for the recogniser's target).
  static std::shared_ptr<PVUITextGrabberHandle> initWithFrame(
      const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> docController,
      PVGrabberTextSelector* textSelector, const nqdoc::PageID& page, bool isStartHandle);
  PVUITextGrabberHandle(const platform::ui::Rect& frame,
                        std::weak_ptr<PKNDocControllerProtocol> docController,
                        PVGrabberTextSelector* textSelector, const nqdoc::PageID& page,
                        bool isStartHandle);
  ~PVUITextGrabberHandle() override;
  std::string DebugName() const override {
    return isStartHandle_ ? "PVUITextGrabberHandle.start" : "PVUITextGrabberHandle.end";
  }

  // The handles the selector shows, one of each for the whole process
  // (held until replaced or set to null).
  static void setLeftView(std::shared_ptr<PVUITextGrabberHandle> handle);
  static std::shared_ptr<PVUITextGrabberHandle> getLeftView();
  static void setRightView(std::shared_ptr<PVUITextGrabberHandle> handle);
  static std::shared_ptr<PVUITextGrabberHandle> getRightView();

  // The canvas rectangle in pixels of a handle on the edge whose canvas
  // ends are (x1, y1) and (x2, y2), for a knob of the size in points at
  // the screen scale; rotation is set to the knob's direction (0 above,
  // 90 right of, 180 below, 270 left of the edge).
  static nq::IntegralRect frameForCanvasEdge(bool isStartHandle, nq::RealPoint first,
                                             nq::RealPoint second, double iconWidth,
                                             double iconHeight, double scale,
                                             std::int32_t* rotation);

  // Stores the edge (page space, its first and second end) and moves the
  // handle there.
  void updateGrabberPosition(const std::array<nq::RealPoint, 2>& edge);
  // The frame in canvas pixels for the edge on this handle's page; sets
  // rotation. Zero without a manager.
  nq::IntegralRect frameFromSelectionRect(nq::RealPoint first, nq::RealPoint second,
                                          KNDocViewManager* manager);
  // The frame for the stored edge; zero without a manager.
  nq::IntegralRect getKNRect(KNDocViewManager* manager);
  nq::IntegralRect getKNRect(KNDocViewManager& manager) override { return getKNRect(&manager); }
  bool shouldHideDuringZoom() override { return true; }

  void LayoutSubviews() override;
  void handlePan(platform::ui::GestureRecognizer& pan);
  // The pan's step with the touch in the handle's superview (the canvas)
  // and in the controller's pages view.
  void handlePanState(platform::ui::GestureState state, platform::ui::Point inCanvas,
                      platform::ui::Point inPages);
  void updateMagnifierViewRelativeToTouchPosition(platform::ui::Point touch);

  bool isStartHandle() const { return isStartHandle_; }
  std::int32_t rotation() const { return rotation_; }
  double iconWidth() const { return iconWidth_; }
  double iconHeight() const { return iconHeight_; }
  platform::ui::View* iconView() const { return iconView_.get(); }
  PVGrabberPole* grabberPoleView() const { return grabberPoleView_.get(); }
  PVMagnifierView* magnifierView() const { return magnifierView_.get(); }
  PVGrabberTextSelector* textSelector() const { return textSelector_; }
  const nqdoc::PageID& page() const { return page_; }
  nq::RealPoint grabberFirstPointInDocSpace() const { return grabberFirstPointInDocSpace_; }
  nq::RealPoint grabberSecondPointInDocSpace() const { return grabberSecondPointInDocSpace_; }

 private:
  KNDocViewManager* manager() const;
  platform::ui::View* pagesView() const;

  bool isStartHandle_;
  std::int32_t rotation_ = 0;
  double iconWidth_ = 0, iconHeight_ = 0;
  std::shared_ptr<platform::ui::View> iconView_;
  std::shared_ptr<PVGrabberPole> grabberPoleView_;
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  PVGrabberTextSelector* textSelector_;
  std::shared_ptr<PVMagnifierView> magnifierView_;
  nq::RealPoint grabberFirstPointInDocSpace_, grabberSecondPointInDocSpace_;
  nqdoc::PageID page_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_;
};

}  // namespace folivo
