/*
 * Builds the view that covers a date field's editor and turns a tap or a gained focus into a shown
 * date picker. The factory does all the wiring; afterwards the tap handler and the focus callback
 * both reach the date input through one weak reference, so they present nothing once it is gone.
 */
#include "viewer/forms/kn_ui_date_view.h"

#include "platform/ui/gesture_recognizer.h"
#include "pods/building-blocks/invariant.h"
#include "viewer/forms/kn_ui_date_input.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_scroll_into_view.h"

std::shared_ptr<KNUIDateView> KNUIDateView::initWithParent(
    platform::ui::View* parent, const std::shared_ptr<PKNFormsKeyboardToolbarViewController>& toolbar,
    const std::shared_ptr<KNUIDateInput>& dateInput) {
  pods::CheckInvariant(parent && toolbar && dateInput, "a date view has its editor, bar and date input");
  std::shared_ptr<KNUIDateView> view(new KNUIDateView);
  view->set_frame(parent->bounds());
  view->date_input_ = dateInput;
  view->set_input_accessory_view(toolbar->shared_view());
  view->set_accessibility_label(parent->accessibility_label());
  view->set_is_accessibility_element(true);
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap->AddTarget<KNUIDateView>(view, [](KNUIDateView& self, platform::ui::GestureRecognizer& r) {
    if (r.state() != platform::ui::GestureState::kEnded) return;
    // Presenting does not wait for the focus, which may be refused: in a popover with no keyboard
    // showing, the tap still brings up the picker.
    if (auto input = self.date_input_.lock()) input->present();
    self.BecomeFirstResponder();
  });
  view->AddGestureRecognizer(tap);
  parent->AddSubview(view);
  view->PinEdges();
  return view;
}

bool KNUIDateView::CanBecomeFirstResponder() const {
  if (KNUIAutoscrollAwareInput::inKeyboardArea()) return true;
  // The registration test comes first, so Get() is not reached without a registered app.
  return folivo::KNApp::IsRegistered() && dynamic_cast<folivo::PKNApp*>(&folivo::KNApp::Get()) &&
         folivo::PKNApp::keyboardVisible();
}

void KNUIDateView::DidBecomeFirstResponder() {
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
  if (auto input = date_input_.lock()) input->present();
}
