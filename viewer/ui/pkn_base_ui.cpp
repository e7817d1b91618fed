/*
 * Brings sheets, popovers and modal controllers down through notices on the default notification
 * centre, and keeps the sets of objects that block external opens or the tool switcher. Presenting
 * a sheet or popover posts the popover notice first and then writes a weak record of what is
 * visible; a forced dismissal acts on that record, not on the receiver. Dismissals from code and
 * from the toolkit meet in one method per element, which lets go of the hold that kept the object
 * alive.
 */
#include "viewer/ui/pkn_base_ui.h"

#include <map>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

namespace {

platform::dispatch::NotificationCenter& centre() { return platform::dispatch::NotificationCenter::Default(); }

bool isPortraitOrientation(platform::ui::Orientation o) {
  return o == platform::ui::Orientation::kPortrait || o == platform::ui::Orientation::kPortraitUpsideDown;
}

// Weak, so the record never keeps a sheet alive: once the sheet is destroyed, lock() gives null
// and no one has to clear it.
std::weak_ptr<PKNBaseUIActionSheet>& visibleSheetRecord() {
  static std::weak_ptr<PKNBaseUIActionSheet> record;
  return record;
}

std::weak_ptr<PKNBaseUIPopoverController>& visiblePopoverRecord() {
  static std::weak_ptr<PKNBaseUIPopoverController> record;
  return record;
}

// Never freed, so it stays usable while other statics are destroyed. The raw pointers serve only
// as keys and are not followed through the map.
std::map<const platform::ui::ViewController*, std::weak_ptr<PKNBaseUIPopoverController>>& popoverAncestors() {
  static auto* ancestors = new std::map<const platform::ui::ViewController*, std::weak_ptr<PKNBaseUIPopoverController>>;
  return *ancestors;
}

// Turns of the screen: the one before comes with the notification.
template <class T>
platform::dispatch::Observation observeTurns(const std::shared_ptr<T>& owner) {
  return centre().AddObserver<T>(
      owner, platform::ui::kDidChangeStatusBarOrientationNotification, nullptr, nullptr,
      [](T& target, const platform::dispatch::Notification& turn) {
        using platform::ui::Orientation;
        const Orientation now = platform::ui::Screen::Main().orientation();
        // Starting from the current orientation means a notice without the number, or with an
        // unknown one, reads as no turn and dismisses nothing.
        Orientation before = now;
        if (const long* number = turn.Info<long>(platform::ui::kStatusBarOrientationUserInfoKey)) {
          for (Orientation o : {Orientation::kPortrait, Orientation::kPortraitUpsideDown, Orientation::kLandscapeRight,
                                Orientation::kLandscapeLeft})
            if (platform::ui::OrientationNumber(o) == *number) before = o;
        }
        target.didChangeOrientation(before, now);
      });
}

}  // namespace

void UIApplicationKNUtils::forceDismissPopovers() { centre().Post(UIApplicationConstants::notificationForceDismissPopovers()); }
void UIApplicationKNUtils::forceDismissModals() { centre().Post(UIApplicationConstants::notificationForceDismissModals()); }

bool isEffectiveOrientationChange(platform::ui::Orientation from, platform::ui::Orientation to) {
  // Portrait to upside down compares true with true and gives false; portrait to landscape left
  // compares true with false and gives true.
  return isPortraitOrientation(from) != isPortraitOrientation(to);
}

// ---- Gates

void PKNPreventGate::beginFor(const std::shared_ptr<const void>& object) {
  if (!object) return;
  // Only the step from empty to held is announced: with A held, adding B posts nothing. Inserting
  // before posting lets observers see the gate held.
  const bool before = isPrevented();
  holders_.insert(object);
  if (announces && !before && isPrevented()) centre().Post(notificationBegin());
}

void PKNPreventGate::endFor(const void* object) {
  if (!object) return;
  const bool before = isPrevented();
  // A linear search, because the caller has only a raw pointer while the set is ordered on shared
  // pointers; a destructor, for one, can no longer make one.
  for (auto it = holders_.begin(); it != holders_.end(); ++it) {
    if (it->get() == object) {
      // Released after the set no longer names it: its end may come back here.
      std::shared_ptr<const void> released = *it;
      holders_.erase(it);
      // With A and B held, ending A posts nothing and ending B posts the end. The entry is already
      // erased, so observers find the gate open.
      if ((announces || announces_end) && before && !isPrevented()) centre().Post(notificationEnd());
      return;
    }
  }
}

bool PKNPreventGate::holds(const void* object) const {
  for (const auto& held : holders_)
    if (held.get() == object) return true;
  return false;
}

PKNPreventGate& PKNPreventExternalOpen::preventingObjects() {
  static auto* gate = [] {
    auto* made = new PKNPreventGate("PKNPreventExternalOpen");
    made->announces_end = true;
    made->notice_stem = "notificationPreventExternalOpen";
    return made;
  }();
  return *gate;
}

PKNPreventGate& PKNPreventToolSwitcher::preventingObjects() {
  static auto* gate = [] {
    auto* made = new PKNPreventGate("PKNPreventToolSwitcher");
    made->announces = true;
    return made;
  }();
  return *gate;
}

// ---- PKNBaseUIActionSheet

std::shared_ptr<PKNBaseUIActionSheet> PKNBaseUIActionSheet::Make(std::string title) {
  std::shared_ptr<PKNBaseUIActionSheet> sheet(new PKNBaseUIActionSheet);
  sheet->alert_ = platform::ui::AlertController::Make(std::move(title), "", platform::ui::AlertController::Style::kActionSheet);
  // forceDismiss goes to the sheet on record, so an idle sheet that hears the notice can bring
  // down the visible one.
  const auto forced = [](PKNBaseUIActionSheet& s, const platform::dispatch::Notification&) { s.forceDismiss(); };
  if (KNApp::IsRegistered() && KNApp::Get().isTablet()) {
    sheet->orientationChangeBehavior = 0;
    sheet->observations_.push_back(observeTurns(sheet));
    sheet->observations_.push_back(centre().AddObserver<PKNBaseUIActionSheet>(
        sheet, UIApplicationConstants::notificationForceDismissPopovers(), nullptr, nullptr, forced));
  }
  sheet->observations_.push_back(centre().AddObserver<PKNBaseUIActionSheet>(
      sheet, UIApplicationConstants::notificationForceDismissModals(), nullptr, nullptr, forced));
  return sheet;
}

PKNBaseUIActionSheet::~PKNBaseUIActionSheet() {
  // A sheet that goes without having been dismissed gives the gate back.
  PKNPreventExternalOpen::endFor(this);
}

std::shared_ptr<PKNBaseUIActionSheet> PKNBaseUIActionSheet::visibleActionSheet() { return visibleSheetRecord().lock(); }

void PKNBaseUIActionSheet::dismissVisibleActionSheet() {
  const std::shared_ptr<PKNBaseUIActionSheet> sheet = visibleActionSheet();
  if (!sheet || sheet->ignoreDismissVisibleActionSheet) return;
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

void PKNBaseUIActionSheet::addButton(std::string title, platform::ui::AlertAction::Style style) {
  // Taken before the append, so it equals the new button's position: the third button gets 2.
  const std::int64_t index = static_cast<std::int64_t>(buttons_.size());
  buttons_.emplace_back(title, style);
  // The sheet owns the alert and the alert its actions; a strong pointer in the closure would
  // close a cycle and neither would be freed.
  const std::weak_ptr<PKNBaseUIActionSheet> weak = weak_from_this();
  alert_->AddAction({std::move(title), style, [weak, index](const platform::ui::AlertAction&) {
                       if (const std::shared_ptr<PKNBaseUIActionSheet> sheet = weak.lock())
                         if (sheet->onClickedButton) sheet->onClickedButton(index);
                     }});
}

// The first cancel-style button wins: default, default, cancel gives 2. With none the result is
// -1, which dismissWithClickedButtonIndex takes as no button to report.
std::int64_t PKNBaseUIActionSheet::cancelButtonIndex() const {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].second == platform::ui::AlertAction::Style::kCancel) return static_cast<std::int64_t>(i);
  return -1;
}

void PKNBaseUIActionSheet::prepForPresent() {
  // Posted before the record is written. Handlers dismiss whatever the record names, so in the
  // other order a tablet's sheet would be told to dismiss itself.
  UIApplicationKNUtils::forceDismissPopovers();
  visibleSheetRecord() = weak_from_this();
  // The gate holds a strong pointer, so a shown sheet lives on without any other owner until
  // didDismiss gives the gate back.
  PKNPreventExternalOpen::beginFor(shared_from_this());
}

void PKNBaseUIActionSheet::present(platform::ui::ViewController& presenter) {
  prepForPresent();
  shown_ = true;
  const std::weak_ptr<PKNBaseUIActionSheet> weak = weak_from_this();
  alert_->on_did_dismiss = [weak] {
    if (const std::shared_ptr<PKNBaseUIActionSheet> sheet = weak.lock()) sheet->didDismiss();
  };
  presenter.Present(alert_, true);
}

void PKNBaseUIActionSheet::showFromRect(platform::ui::ViewController& presenter,
                                        const std::shared_ptr<platform::ui::View>& view, const platform::ui::Rect& rect) {
  if (view) {
    alert_->popover_presentation_controller()->set_source_view(view);
    alert_->popover_presentation_controller()->set_source_rect(rect);
  }
  present(presenter);
}

void PKNBaseUIActionSheet::showInView(platform::ui::ViewController& presenter) { present(presenter); }

void PKNBaseUIActionSheet::dismissWithClickedButtonIndex(std::int64_t index, bool animated) {
  // Dismissing the alert or giving back the gate can lead back here. The nested call stops at
  // once, and its index is not reported.
  if (dismissing_) return;
  dismissing_ = true;
  if (shown_ && alert_->presenting_view_controller()) alert_->Dismiss(animated);
  // The did-dismiss gives the gate back whichever way the sheet went; here
  // too, for a sheet whose dismissal is already under way.
  didDismiss();
  // Cleared before the handler runs, so the handler may show or dismiss this sheet again. By then
  // the gate has been given back.
  dismissing_ = false;
  if (index >= 0 && onClickedButton) onClickedButton(index);
}

void PKNBaseUIActionSheet::dismissWithoutClearingPresentedInfo() {
  // Only the record is spared: the gate is still given back and onClickedButton still hears the
  // index of a cancel button.
  suppressClearingPresentedInfoOnDismiss = true;
  dismissWithClickedButtonIndex(cancelButtonIndex(), false);
  suppressClearingPresentedInfoOnDismiss = false;
}

void PKNBaseUIActionSheet::didDismiss() {
  // Can run twice for one dismissal, from code and from the alert's callback. The record is
  // cleared only while it names this sheet, so a newer sheet's entry survives.
  shown_ = false;
  PKNPreventExternalOpen::endFor(this);
  if (!suppressClearingPresentedInfoOnDismiss && visibleSheetRecord().lock().get() == this) visibleSheetRecord().reset();
}

void PKNBaseUIActionSheet::didChangeOrientation(platform::ui::Orientation from, platform::ui::Orientation to) {
  if (orientationChangeBehavior == 1 && isEffectiveOrientationChange(from, to)) dismissWithoutClearingPresentedInfo();
}

// ---- PKNBaseUIPopoverController

bool PKNBaseUIPopoverControllerProxyDelegate::ShouldDismissPopover(platform::ui::PopoverPresentationController&) {
  const std::shared_ptr<PKNPopoverControllerDelegate> d = proxiedDelegate.lock();
  return d ? d->popoverControllerShouldDismissPopover(popover_) : true;
}

void PKNBaseUIPopoverControllerProxyDelegate::DidDismissPopover(platform::ui::PopoverPresentationController&) {
  popoverControllerDidDismissPopover(popover_);
}

void PKNBaseUIPopoverControllerProxyDelegate::popoverControllerDidDismissPopover(PKNBaseUIPopoverController& popover) {
  // Held to the end of the call: clearing its own hold may release it.
  const std::shared_ptr<PKNBaseUIPopoverController> keep = popover.selfRetain_;
  // The record goes first, so a delegate that asks for the visible popover does not get this one
  // back. The popover's own hold goes last.
  if (visiblePopoverRecord().lock().get() == &popover) visiblePopoverRecord().reset();
  if (const std::shared_ptr<PKNPopoverControllerDelegate> d = proxiedDelegate.lock())
    d->popoverControllerDidDismissPopover(popover);
  popover.selfRetain_.reset();
}

std::shared_ptr<PKNBaseUIPopoverController> PKNBaseUIPopoverController::Make(
    std::shared_ptr<platform::ui::ViewController> content) {
  std::shared_ptr<PKNBaseUIPopoverController> popover(new PKNBaseUIPopoverController);
  // Held from creation, not from presentation: a popover that is never shown lives until
  // dismissPopoverAnimated drops the hold.
  popover->selfRetain_ = popover;
  // Must exist before setContentViewController, which installs it as the content's delegate.
  popover->proxy_ = std::make_shared<PKNBaseUIPopoverControllerProxyDelegate>(*popover);
  popover->setContentViewController(std::move(content));
  const auto forced = [](PKNBaseUIPopoverController& p, const platform::dispatch::Notification&) { p.forceDismiss(); };
  popover->observations_.push_back(observeTurns(popover));
  for (const std::string& name : {UIApplicationConstants::notificationForceDismissPopovers(),
                                  UIApplicationConstants::notificationForceDismissModals(),
                                  std::string(platform::ui::kWillResignActiveNotification)})
    popover->observations_.push_back(
        centre().AddObserver<PKNBaseUIPopoverController>(popover, name, nullptr, nullptr, forced));
  return popover;
}

PKNBaseUIPopoverController::~PKNBaseUIPopoverController() {
  // The proxy refers to the popover by plain reference, so the content, which may outlive it, must
  // not keep calling the proxy.
  if (content_) content_->popover_presentation_controller()->set_delegate(nullptr);
}

std::shared_ptr<PKNBaseUIPopoverController> PKNBaseUIPopoverController::visiblePopover() {
  return visiblePopoverRecord().lock();
}

void PKNBaseUIPopoverController::dismissVisiblePopover() {
  const std::shared_ptr<PKNBaseUIPopoverController> popover = visiblePopover();
  if (popover && !popover->ignoreDismissVisiblePopover) popover->dismissPopoverAnimated(false);
}

void PKNBaseUIPopoverController::setContentViewController(std::shared_ptr<platform::ui::ViewController> content) {
  content_ = std::move(content);
  if (!content_) return;
  setPopoverAncestor(*content_, shared_from_this());
  content_->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  content_->popover_presentation_controller()->set_delegate(proxy_);
}

bool PKNBaseUIPopoverController::isPopoverVisible() const {
  // A popover on its way out counts as not visible, so a second dismissal during the animation
  // does not report to the delegate again.
  return content_ && content_->presenting_view_controller() && !content_->is_being_dismissed();
}

void PKNBaseUIPopoverController::prepForPresent() {
  UIApplicationKNUtils::forceDismissPopovers();
  visiblePopoverRecord() = weak_from_this();
}

void PKNBaseUIPopoverController::presentPopoverFromRect(const platform::ui::Rect& rect,
                                                        const std::shared_ptr<platform::ui::View>& view,
                                                        int arrow_directions, bool animated) {
  // Checked before prepForPresent, so a call that cannot present leaves the popover now showing
  // and the record alone.
  if (!content_ || !view || !view->window()) return;
  prepForPresent();
  platform::ui::PopoverPresentationController* p = content_->popover_presentation_controller();
  p->set_source_view(view);
  p->set_source_rect(rect);
  p->permitted_arrow_directions = arrow_directions;
  // Climbs to the controller on top of the stack: if the root presents A and A presents B, B does
  // the presenting.
  platform::ui::ViewController* root = view->window()->root_view_controller();
  while (root && root->presented_view_controller()) root = root->presented_view_controller();
  if (root) root->Present(content_, animated);
}

void PKNBaseUIPopoverController::dismissPopoverAnimated(bool animated) {
  // The report below drops the popover's own hold, and content_ is still used after it; without
  // this pointer the object could be gone by then.
  const std::shared_ptr<PKNBaseUIPopoverController> keep = shared_from_this();
  if (isPopoverVisible()) {
    proxy_->popoverControllerDidDismissPopover(*this);
    content_->Dismiss(animated);
  }
  selfRetain_.reset();
}

void PKNBaseUIPopoverController::didChangeOrientation(platform::ui::Orientation from, platform::ui::Orientation to) {
  if (orientationChangeBehavior == 1 && isEffectiveOrientationChange(from, to)) dismissPopoverAnimated(true);
}

std::shared_ptr<PKNBaseUIPopoverController> popoverAncestor(const platform::ui::ViewController& controller) {
  // The nearest live entry wins. An expired one is erased and the climb goes on from the parent
  // with a fresh lookup.
  for (const platform::ui::ViewController* c = &controller; c; c = c->parent()) {
    const auto found = popoverAncestors().find(c);
    if (found == popoverAncestors().end()) continue;
    if (std::shared_ptr<PKNBaseUIPopoverController> popover = found->second.lock()) return popover;
    popoverAncestors().erase(found);
  }
  return nullptr;
}

void setPopoverAncestor(const platform::ui::ViewController& controller,
                        const std::shared_ptr<PKNBaseUIPopoverController>& popover) {
  popoverAncestors()[&controller] = popover;
}

// ---- Controllers

void PKNBaseUIViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // Registered here and not in a constructor, where shared_from_this() has no owner to share yet.
  // An override of forceDismiss is honoured.
  force_dismiss_ = centre().AddObserver<PKNBaseUIViewController>(
      std::static_pointer_cast<PKNBaseUIViewController>(shared_from_this()),
      UIApplicationConstants::notificationForceDismissModals(), nullptr, nullptr,
      [](PKNBaseUIViewController& c, const platform::dispatch::Notification&) { c.forceDismiss(); });
}

void PKNBaseUIViewController::forceDismiss() {
  if (dismissOnForceDismissUIElement) Dismiss(false);
}

void PKNBaseUINavigationController::ViewDidLoad() {
  NavigationController::ViewDidLoad();
  force_dismiss_ = centre().AddObserver<PKNBaseUINavigationController>(
      std::static_pointer_cast<PKNBaseUINavigationController>(shared_from_this()),
      UIApplicationConstants::notificationForceDismissModals(), nullptr, nullptr,
      [](PKNBaseUINavigationController& c, const platform::dispatch::Notification&) { c.forceDismiss(); });
}

void PKNBaseUINavigationController::forceDismiss() {
  if (dismissOnForceDismissUIElement) Dismiss(false);
}

}  // namespace folivo
