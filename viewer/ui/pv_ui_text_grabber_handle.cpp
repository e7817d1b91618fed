/*
 * Places a selection handle on the page canvas and turns pans on it into moves of the selection's
 * edge. A new edge is stored in page space, converted to canvas pixels and given a rotation and a
 * rectangle; layout later reads that rotation to put the knob and pole inside the frame, so the
 * two calculations must agree on margins and directions. A pan shows a loupe, passes each position
 * to the text selector as a page point, and takes the loupe down at the end. The start and end
 * handles sit in two process-wide slots, through which a drag of either finds the end handle's
 * selector.
 */
#include "viewer/ui/pv_ui_text_grabber_handle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/files/files.h"
#include "platform/ui/button.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pv_grabber_pole.h"
#include "viewer/ui/pv_grabber_text_selector.h"
#include "viewer/ui/pv_magnifier_view.h"

namespace folivo {

namespace {

// Made on first use; the slot shares ownership, so a handle stays alive here even after it leaves
// its superview.
std::shared_ptr<PVUITextGrabberHandle>& leftView() {
  static std::shared_ptr<PVUITextGrabberHandle> view;
  return view;
}

std::shared_ptr<PVUITextGrabberHandle>& rightView() {
  static std::shared_ptr<PVUITextGrabberHandle> view;
  return view;
}

// The images of the viewer's resources: the application's bundle, else
// the installed resources.
std::string viewerImagesFolder() {
  // The bundle is asked for only when the registered application really is a PKNApp; any other
  // application, or none, takes the installed folder.
  if (KNApp::IsRegistered() && dynamic_cast<PKNApp*>(&KNApp::Get()))
    return PKNApp::getBundle().folder() + "/images";
  return platform::files::ResourcesFolder() + "/images";
}

// The knobs are drawn at twice their size in points, for sharp edges on
// screens of scale 2.
platform::ui::Image knobImage(const char* name) {
  // An image of 80 by 80 pixels thus measures 40 by 40 points, and it is this size in points that
  // the constructor stores for the frame calculations.
  const platform::ui::Image pixels =
      pods::imageNamed(std::string(name) + "@2x", viewerImagesFolder());
  if (pixels.empty()) return {};
  return platform::ui::Image(pixels.shared_pixels(), 2);
}

// Drops the fraction towards zero, for negative values too: 12.9 gives 12 and -12.9 gives -12.
std::int32_t truncated(double v) { return static_cast<std::int32_t>(v); }

}  // namespace

std::shared_ptr<PVUITextGrabberHandle> PVUITextGrabberHandle::initWithFrame(
    const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> docController,
    PVGrabberTextSelector* textSelector, const nqdoc::PageID& page, bool isStartHandle) {
  auto handle = std::make_shared<PVUITextGrabberHandle>(frame, std::move(docController),
                                                        textSelector, page, isStartHandle);
  // The target needs a shared owner, which does not exist inside the constructor, hence this
  // second step. The callback receives the handle as an argument and captures nothing, so the
  // lambda itself does not keep the handle alive.
  handle->pan_->AddTarget<PVUITextGrabberHandle>(
      handle, [](PVUITextGrabberHandle& self, platform::ui::GestureRecognizer& pan) {
        self.handlePan(pan);
      });
  handle->AddGestureRecognizer(handle->pan_);
  return handle;
}

PVUITextGrabberHandle::PVUITextGrabberHandle(const platform::ui::Rect& frame,
                                             std::weak_ptr<PKNDocControllerProtocol> docController,
                                             PVGrabberTextSelector* textSelector,
                                             const nqdoc::PageID& page, bool isStartHandle)
    : View(frame),
      isStartHandle_(isStartHandle),
      docController_(std::move(docController)),
      textSelector_(textSelector),
      page_(page),
      pan_(std::make_shared<platform::ui::PanGestureRecognizer>()) {
  const platform::ui::Image knob = knobImage(isStartHandle ? kStartKnobImage : kEndKnobImage);
  iconWidth_ = knob.size().width;
  iconHeight_ = knob.size().height;
  iconView_ = std::make_shared<platform::ui::ImageView>(
      platform::ui::Rect(0, 0, iconWidth_, iconHeight_), knob);
  // Touches on the knob go to the handle, which owns the pan recogniser.
  iconView_->set_user_interaction_enabled(false);
  grabberPoleView_ = std::make_shared<PVGrabberPole>();
  AddSubview(iconView_);
  AddSubview(grabberPoleView_);
  set_user_interaction_enabled(true);
  // The pan moves the selection's end, never the pages under it.
  pan_->cancels_touches_in_view = true;
  set_accessibility_label(isStartHandle ? "Selection start" : "Selection end");
  set_accessibility_traits(kAccessibilityTraitAdjustable);
}

PVUITextGrabberHandle::~PVUITextGrabberHandle() {
  // The loupe is a subview of the pages view, not of the handle, so it would stay on screen if the
  // handle were destroyed during a drag.
  if (magnifierView_) magnifierView_->RemoveFromSuperview();
}

void PVUITextGrabberHandle::setLeftView(std::shared_ptr<PVUITextGrabberHandle> handle) {
  leftView() = std::move(handle);
}
std::shared_ptr<PVUITextGrabberHandle> PVUITextGrabberHandle::getLeftView() { return leftView(); }
void PVUITextGrabberHandle::setRightView(std::shared_ptr<PVUITextGrabberHandle> handle) {
  rightView() = std::move(handle);
}
std::shared_ptr<PVUITextGrabberHandle> PVUITextGrabberHandle::getRightView() { return rightView(); }

// Null once the controller is gone. The manager is fetched at each use and not stored, because the
// handle holds the controller only weakly.
KNDocViewManager* PVUITextGrabberHandle::manager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

platform::ui::View* PVUITextGrabberHandle::pagesView() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  return controller ? controller->pagesView() : nullptr;
}

nq::IntegralRect PVUITextGrabberHandle::frameForCanvasEdge(bool isStartHandle, nq::RealPoint first,
                                                           nq::RealPoint second, double iconWidth,
                                                           double iconHeight, double scale,
                                                           std::int32_t* rotation) {
  // The knob and margin are scaled from points to pixels here, while the edge's ends already are
  // canvas pixels.
  const std::int32_t w = truncated(iconWidth * scale), h = truncated(iconHeight * scale);
  const std::int32_t b = truncated(PVUITextGrabberHandleConstants::grabbersHitAreaBuffer() * scale);
  std::int32_t turn = isStartHandle ? 0 : 180;
  // The longer extent decides the direction, and a tie, such as an edge of zero length, counts as
  // running across. For an edge going down the canvas a start handle gets 0 and an end handle 180;
  // for one going from left to right they get 270 and 180 + 270 = 450, which the modulo brings to
  // 90.
  if (std::abs(first.x - second.x) >= std::abs(first.y - second.y))
    turn += first.x < second.x ? 270 : 90;  // the edge runs across: turned text
  else
    turn += first.y <= second.y ? 0 : 180;
  turn %= 360;
  if (rotation) *rotation = turn;
  const double minX = std::min(first.x, second.x), maxX = std::max(first.x, second.x);
  const double minY = std::min(first.y, second.y), maxY = std::max(first.y, second.y);
  const std::int32_t hw = w / 2, hh = h / 2;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The margin is left out on the text's side. With a 20 by 20 point knob at scale 2, w, h and b
  // are all 40: an edge from (100, 200) to (100, 230) gives a start handle x from 40 to 160 and y
  // from 120 to 230, and an end handle the same x and y from 200 to 310.
  switch (turn) {
    case 0:
      x0 = minX - hw - b, x1 = minX + hw + b, y0 = minY - h - b, y1 = maxY;
      break;
    case 90:
      x0 = minX, x1 = maxX + w + b, y0 = minY - hh - b, y1 = minY + hh + b;
      break;
    case 180:
      x0 = minX - hw - b, x1 = minX + hw + b, y0 = minY, y1 = maxY + h + b;
      break;
    // This is 270, the only other value a turn made of quarter steps can have here.
    default:
      x0 = minX - w - b, x1 = maxX, y0 = minY - hh - b, y1 = minY + hh + b;
      break;
  }
  const std::int32_t ax = truncated(x0), bx = truncated(x1), ay = truncated(y0), by = truncated(y1);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

nq::IntegralRect PVUITextGrabberHandle::frameFromSelectionRect(nq::RealPoint first,
                                                               nq::RealPoint second,
                                                               KNDocViewManager* manager) {
  if (!manager) return {};
  nq::RealPoint a, b;
  manager->convertPageToCanvas(a.x, a.y, page_, first.x, first.y);
  manager->convertPageToCanvas(b.x, b.y, page_, second.x, second.y);
  // Also updates rotation_, so asking for the frame changes what the next layout draws.
  return frameForCanvasEdge(isStartHandle_, a, b, iconWidth_, iconHeight_, nq::getScreenScale(),
                            &rotation_);
}

// Works from the stored page-space edge, so the result follows the manager's current
// page-to-canvas conversion without a new edge being set.
nq::IntegralRect PVUITextGrabberHandle::getKNRect(KNDocViewManager* manager) {
  if (!manager) return {};
  return frameFromSelectionRect(grabberFirstPointInDocSpace_, grabberSecondPointInDocSpace_,
                                manager);
}

void PVUITextGrabberHandle::updateGrabberPosition(const std::array<nq::RealPoint, 2>& edge) {
  // Stored even without a manager, so that a later getKNRect has the current edge.
  grabberFirstPointInDocSpace_ = edge[0];
  grabberSecondPointInDocSpace_ = edge[1];
  KNDocViewManager* m = manager();
  if (!m) return;
  set_frame(utils::pixelRectToPointRect(frameFromSelectionRect(edge[0], edge[1], m)));
  // Asked for explicitly, since the rotation can change while the frame's size stays the same.
  SetNeedsLayout();
}

// Undoes frameForCanvasEdge in points: takes the margin off and splits the rest between knob and
// pole. The start handle of the example there is 60 by 55 points, so the knob is at (20, 20) and
// the pole at (20, 40), 20 wide and 55 - 20 - 20 = 15 high, the edge's 30 pixels.
void PVUITextGrabberHandle::LayoutSubviews() {
  const platform::ui::Rect r = bounds();
  const double x = r.x(), y = r.y(), W = r.width(), H = r.height();
  const double B = PVUITextGrabberHandleConstants::grabbersHitAreaBuffer(), iw = iconWidth_,
               ih = iconHeight_;
  platform::ui::Rect knob, pole;
  switch (rotation_) {
    case 0:
      knob = {x + B, y + B, iw, ih};
      pole = {x + B, y + B + ih, W - 2 * B, H - B - ih};
      break;
    case 90:
      knob = {W - B - iw, y + B, iw, ih};
      pole = {x, y + B, W - B - iw, H - 2 * B};
      break;
    case 180:
      knob = {x + B, H - ih - B, iw, ih};
      pole = {x + B, y, W - 2 * B, H - B - ih};
      break;
    default:
      knob = {x + B, y + B, iw, ih};
      // The pole starts where the knob ends, at the edge.
      pole = {x + B + iw, y + B, W - B - iw, H - 2 * B};
      break;
  }
  // The knob's image meets the pole on its side towards the text (the
  // start knob's bottom, the end knob's top): turned with the handle.
  iconView_->set_transform(platform::ui::AffineTransform::Identity());
  // Set between the reset to identity and the new rotation, so the rectangle applies to an
  // unturned view.
  iconView_->set_frame(knob);
  // Each knob image is drawn for its handle's usual direction, 0 or 180, so only the difference is
  // turned: an end handle at 180 gives 0, at 0 it gives (0 - 180 + 360) % 360 = 180. Adding 360
  // keeps the result from going negative.
  const int turn = (rotation_ - (isStartHandle_ ? 0 : 180) + 360) % 360;
  iconView_->set_transform(platform::ui::AffineTransform::Rotation(turn * std::numbers::pi / 180));
  grabberPoleView_->set_frame(pole);
  grabberPoleView_->isVertical = rotation_ == 0 || rotation_ == 180;
  grabberPoleView_->SetNeedsDisplay();
  SetNeedsDisplay();
}

void PVUITextGrabberHandle::handlePan(platform::ui::GestureRecognizer& pan) {
  // The canvas position drives the selection, and the position in the pages view places the loupe.
  handlePanState(pan.state(), pan.LocationIn(superview()), pan.LocationIn(pagesView()));
}

void PVUITextGrabberHandle::handlePanState(platform::ui::GestureState state,
                                           platform::ui::Point inCanvas,
                                           platform::ui::Point inPages) {
  switch (state) {
    case platform::ui::GestureState::kBegan: {
      platform::ui::View* pages = pagesView();
      if (!pages) return;
      // Drops a loupe left by a pan whose end never arrived, before its pointer is replaced.
      if (magnifierView_) magnifierView_->RemoveFromSuperview();
      magnifierView_ = std::make_shared<PVMagnifierView>(
          platform::ui::Rect(0, 0, PVUITextGrabberHandleConstants::magnifierViewWidth(),
                             PVUITextGrabberHandleConstants::magnifierViewHeight()));
      // The loupe magnifies the canvas but is added to the pages view, so its content and its own
      // place use different coordinates.
      if (superview()) magnifierView_->setViewToMagnify(superview()->shared_from_this());
      updateMagnifierViewRelativeToTouchPosition(inPages);
      pages->AddSubview(magnifierView_);
      return;
    }
    case platform::ui::GestureState::kChanged: {
      KNDocViewManager* m = manager();
      if (!m) return;
      const double s = nq::getScreenScale();
      nq::DocPoint at{0, 0, page_};
      // The touch is in points and the manager takes canvas pixels: 10.5 points at scale 2 become
      // 21. The conversion stays on the handle's own page, even when the finger is over another.
      m->convertCanvasToPage(at.x, at.y, page_, truncated(inCanvas.x * s),
                             truncated(inCanvas.y * s));
      // Both handles edit one selection: the registered end handle's.
      const std::shared_ptr<PVUITextGrabberHandle> right = getRightView();
      PVGrabberTextSelector* selector =
          right && right->textSelector_ ? right->textSelector_ : textSelector_;
      // A position that does not convert to finite numbers leaves the selection as it is, while
      // the loupe still follows the finger.
      if (selector && std::isfinite(at.x) && std::isfinite(at.y))
        selector->moveSelectionEdgeTo(isStartHandle_, at);
      updateMagnifierViewRelativeToTouchPosition(inPages);
      return;
    }
    case platform::ui::GestureState::kEnded:
    case platform::ui::GestureState::kCancelled:
      if (magnifierView_) {
        magnifierView_->RemoveFromSuperview();
        magnifierView_.reset();
      }
      // Runs for a cancelled pan too; the moves already made are not undone here.
      if (textSelector_) textSelector_->selectionDragEnded(page_);
      return;
    default:
      return;
  }
}

void PVUITextGrabberHandle::updateMagnifierViewRelativeToTouchPosition(platform::ui::Point touch) {
  if (!magnifierView_) return;
  // A changed edge only marks the layout as needed, so it is brought up to date before the pole's
  // frame is read.
  LayoutIfNeeded();
  const double height =
      grabberPoleView_->frame().height() + PVUITextGrabberHandleConstants::magnifierTextGap();
  platform::ui::Rect loupe = magnifierView_->frame();
  loupe.size.height = height;
  magnifierView_->set_frame(loupe);
  // With a pole of 15 points the loupe is 35 high; for a touch at y 200 its centre is 200 - 17.5 -
  // 30 = 152.5 and its bottom 170, 30 above the finger.
  magnifierView_->set_center(
      {touch.x,
       touch.y - height / 2 - PVUITextGrabberHandleConstants::magnifierVerticalDistance()});
  // The text at the pole's middle, not under the finger.
  const platform::ui::Rect pole = grabberPoleView_->frame();
  // The pole's frame is relative to the handle, so the handle's origin is added to give a point in
  // the superview, the view being magnified.
  magnifierView_->setLocationInView(
      {frame().origin.x + pole.MidX(), frame().origin.y + pole.MidY()});
}

}  // namespace folivo
