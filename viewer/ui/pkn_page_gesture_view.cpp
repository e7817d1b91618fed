/*
 * Passes touches on a page to the document's view manager as taps, double taps, long presses and
 * drags. Each recogniser has a delegate that first asks the manager, in ShouldBegin, whether it
 * wants the gesture, under a new ID; handleGesture then reports the gesture under that same ID.
 * The manager is looked up through a weak controller at every event, so once the controller is
 * gone gestures are refused or dropped. Points are given in the superview's coordinates, scaled to
 * canvas pixels.
 */
#include "viewer/ui/pkn_page_gesture_view.h"

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

using platform::ui::GestureRecognizer;
using platform::ui::GestureState;

namespace {

// The gesture groups the recognisers belong to.
constexpr int kDragGroup = 2, kLongPressGroup = 3, kTapGroup = 4, kDoubleTapGroup = 5;

// Fractions are cut off toward zero: at a scale of 2 the point (10.6, 5.2) becomes (21, 10).
KNPoint toCanvas(platform::ui::Point point) {
  const double s = nq::getScreenScale();
  return {static_cast<std::int32_t>(point.x * s), static_cast<std::int32_t>(point.y * s)};
}

const platform::ui::View* superviewOf(const GestureRecognizer& recognizer) {
  return recognizer.view() ? recognizer.view()->superview() : nullptr;
}

}  // namespace

// IDs start at 1 and are shared by all delegates, so two gestures of different kinds do not get
// the same one.
GestureID PKNGestureRecognizerDelegate::getUniqueID() {
  static GestureID last = 0;
  return ++last;
}

KNPoint PKNGestureRecognizerDelegate::getKNPoint(GestureRecognizer& recognizer) {
  const platform::ui::View* in = superviewOf(recognizer);
  // A recogniser may have no touches left, for example once the finger has lifted, and asking for
  // touch 0 would then be out of range; its own location is used instead.
  return toCanvas(recognizer.NumberOfTouches() > 0 ? recognizer.LocationOfTouch(0, in) : recognizer.LocationIn(in));
}

KNDocViewManager* PKNGestureRecognizerDelegate::manager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = controller_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

// Refuses while the manager still counts a gesture in the same group. The new ID is taken only
// after that test, so a refusal here leaves the ID of the earlier gesture in place.
bool PKNGestureRecognizerDelegate::mayAsk(int group) {
  KNDocViewManager* m = manager();
  if (!m || m->getGestureGroupCount(group) != 0) return false;
  gestureID_ = getUniqueID();
  return true;
}

// Returning false keeps the touch from this recogniser, which serves only to announce that a touch
// arrived.
bool PKNAnyGestureRecognizerDelegate::ShouldReceiveTouch(GestureRecognizer&, const platform::ui::Touch&) {
  platform::dispatch::NotificationCenter::Default().Post(PVPageGesturesNotifications::gestureHappened());
  return false;
}

bool PKNTapGestureRecognizerDelegate::ShouldBegin(GestureRecognizer& recognizer) {
  // The order of the two operands matters: mayAsk has to succeed first, as it proves that there is
  // a manager and sets the ID passed on here.
  return mayAsk(kTapGroup) && manager()->wantsTapGesture(gestureID_, getKNPoint(recognizer));
}

void PKNTapGestureRecognizerDelegate::handleGesture(GestureRecognizer& recognizer) {
  KNDocViewManager* m = manager();
  // A tap is reported once, when it ends; its other states are ignored.
  if (m && recognizer.state() == GestureState::kEnded) m->handleTapGesture(gestureID_, getKNPoint(recognizer));
}

bool PKNDoubleTapGestureRecognizerDelegate::ShouldBegin(GestureRecognizer& recognizer) {
  return mayAsk(kDoubleTapGroup) && manager()->wantsDoubleTapGesture(gestureID_, getKNPoint(recognizer));
}

void PKNDoubleTapGestureRecognizerDelegate::handleGesture(GestureRecognizer& recognizer) {
  KNDocViewManager* m = manager();
  if (m && recognizer.state() == GestureState::kEnded) m->handleDoubleTapGesture(gestureID_, getKNPoint(recognizer));
}

bool PKNLongPressGestureRecognizerDelegate::ShouldBegin(GestureRecognizer& recognizer) {
  return mayAsk(kLongPressGroup) && manager()->wantsLongPressGesture(gestureID_, getKNPoint(recognizer));
}

void PKNLongPressGestureRecognizerDelegate::handleGesture(GestureRecognizer& recognizer) {
  KNDocViewManager* m = manager();
  if (!m) return;
  switch (recognizer.state()) {
    case GestureState::kBegan:
      lastPoint = getKNPoint(recognizer);
      m->handleLongPressGesture(GesturePhase::Began, gestureID_, lastPoint);
      break;
    case GestureState::kChanged:
      lastPoint = getKNPoint(recognizer);
      m->handleLongPressGesture(GesturePhase::Changed, gestureID_, lastPoint);
      break;
    // The end is reported at the last known point, as the recogniser may have no touch left to ask
    // for one.
    case GestureState::kEnded: m->handleLongPressGesture(GesturePhase::Ended, gestureID_, lastPoint); break;
    case GestureState::kCancelled: m->handleLongPressGesture(GesturePhase::Cancelled, gestureID_, lastPoint); break;
    default: break;
  }
}

bool PKNDragGestureRecognizerDelegate::ShouldReceiveTouch(GestureRecognizer& recognizer,
                                                          const platform::ui::Touch& touch) {
  // Kept from the moment of touch, because a pan is recognised only after the finger has moved and
  // its own location is by then somewhere else.
  firstPoint = toCanvas(touch.LocationIn(superviewOf(recognizer)));
  // Set at every touch offered to the drag recogniser, even when no drag comes of it.
  KNPrefs::shared().set_lastDragGestureIsStylus(touch.type == 2);
  return true;
}

bool PKNDragGestureRecognizerDelegate::ShouldBegin(GestureRecognizer&) {
  // Asks about the place where the finger came down, so the manager judges what was touched and
  // not where the movement had got to.
  return mayAsk(kDragGroup) && manager()->wantsDragGesture(gestureID_, firstPoint);
}

void PKNDragGestureRecognizerDelegate::handleGesture(GestureRecognizer& recognizer) {
  KNDocViewManager* m = manager();
  if (!m) return;
  switch (recognizer.state()) {
    case GestureState::kBegan:
      // The drag starts at the first touch, so the way moved before recognition is not lost: down
      // at (100, 100) and recognised at (110, 100), it begins at 100 and the next change brings
      // the rest.
      lastPoint = firstPoint;
      m->handleDragGesture(GesturePhase::Began, gestureID_, lastPoint);
      break;
    case GestureState::kChanged:
      lastPoint = getKNPoint(recognizer);
      m->handleDragGesture(GesturePhase::Changed, gestureID_, lastPoint);
      break;
    // Without a change in between, lastPoint is still the first point, and the drag ends where it
    // began.
    case GestureState::kEnded: m->handleDragGesture(GesturePhase::Ended, gestureID_, lastPoint); break;
    case GestureState::kCancelled: m->handleDragGesture(GesturePhase::Cancelled, gestureID_, lastPoint); break;
    default: break;
  }
}

// ---- PKNPageGestureView

PKNPageGestureView::PKNPageGestureView(const platform::ui::Rect& frame,
                                       std::weak_ptr<PKNDocControllerProtocol> controller)
    : View(frame),
      anyGesture(std::make_shared<GestureRecognizer>()),
      singleTap(std::make_shared<platform::ui::TapGestureRecognizer>()),
      doubleTap(std::make_shared<platform::ui::TapGestureRecognizer>()),
      longPress(std::make_shared<platform::ui::LongPressGestureRecognizer>()),
      drag(std::make_shared<platform::ui::PanGestureRecognizer>()),
      anyGestureDelegate(std::make_shared<PKNAnyGestureRecognizerDelegate>(controller)),
      singleTapDelegate(std::make_shared<PKNTapGestureRecognizerDelegate>(controller)),
      doubleTapDelegate(std::make_shared<PKNDoubleTapGestureRecognizerDelegate>(controller)),
      longPressDelegate(std::make_shared<PKNLongPressGestureRecognizerDelegate>(controller)),
      dragDelegate(std::make_shared<PKNDragGestureRecognizerDelegate>(controller)) {
  doubleTap->number_of_taps_required = 2;
  drag->maximum_number_of_touches = 1;
  // Takes the delegate by its base class, so one function serves all five pairs and handleGesture
  // reaches each delegate's own version.
  const auto wire = [](GestureRecognizer& recognizer, const std::shared_ptr<PKNGestureRecognizerDelegate>& d) {
    recognizer.set_delegate(d);
    recognizer.AddTarget<PKNGestureRecognizerDelegate>(
        d, [](PKNGestureRecognizerDelegate& target, GestureRecognizer& r) { target.handleGesture(r); });
  };
  wire(*anyGesture, anyGestureDelegate);
  wire(*singleTap, singleTapDelegate);
  wire(*doubleTap, doubleTapDelegate);
  wire(*longPress, longPressDelegate);
  wire(*drag, dragDelegate);
  // A double tap beats a single tap.
  singleTap->RequireToFail(doubleTap);
  AddGestureRecognizer(anyGesture);
  AddGestureRecognizer(singleTap);
  AddGestureRecognizer(doubleTap);
  AddGestureRecognizer(longPress);
  AddGestureRecognizer(drag);
}

std::shared_ptr<PKNPageGestureView> PKNPageGestureView::Make(const platform::ui::Rect& frame,
                                                             std::weak_ptr<PKNDocControllerProtocol> controller) {
  // Registering needs a shared pointer to the view, which does not exist yet while the constructor
  // runs. Views should therefore be made here: one constructed directly has no handler.
  auto view = std::make_shared<PKNPageGestureView>(frame, controller);
  const std::shared_ptr<PKNDocControllerProtocol> c = controller.lock();
  // With the controller already gone the handler is registered with a null manager.
  view->docViewHandler_ = registerDocViewHandler(view, c ? c->docViewManager() : nullptr);
  return view;
}

PKNPageGestureView::~PKNPageGestureView() {
  // The view owns the handler. The member is cleared before the delete, so code that the handler's
  // destructor may reach through the view finds null and not a pointer to an object being
  // destroyed.
  PKNDocViewHandler* handler = docViewHandler_;
  docViewHandler_ = nullptr;
  delete handler;
}

}  // namespace folivo
