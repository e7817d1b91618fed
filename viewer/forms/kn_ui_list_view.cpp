/*
 * Edits a list box field in place, with a choice input for picking and an indicator around the
 * editor. Entering a window takes the focus where allowed, adds the indicator, presents the
 * choices and runs the field's focus action; leaving it runs the blur action, and leaving the
 * superview unties editor, indicator and field. Selections arrive through setSelectedIndexes() and
 * reach the field at once or at commit().
 */
#include "viewer/forms/kn_ui_list_view.h"

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_next_field.h"
#include "viewer/forms/kn_ui_choice_input.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_scroll_into_view.h"

KNUIListView::KNUIListView(const platform::ui::Rect& frame, KNPoint hitPoint, KNChoiceField* field, bool required)
    : View(frame), field_(field), hit_point_(hitPoint), required_(required) {}

std::shared_ptr<KNUIListView> KNUIListView::initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                          KNChoiceField* field, bool required) {
  pods::CheckInvariant(field != nullptr, "a list box's editor has its field");
  std::shared_ptr<KNUIListView> view(new KNUIListView(frame, hitPoint, field, required));
  view->set_is_accessibility_element(true);
  view->set_accessibility_label(field->getFullyQualifiedName());
  view->tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  view->tap_->AddTarget<KNUIListView>(view, [](KNUIListView& v, platform::ui::GestureRecognizer& r) {
    if (r.state() == platform::ui::GestureState::kEnded) v.tap();
  });
  view->AddGestureRecognizer(view->tap_);
  view->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  view->set_input_accessory_view(view->toolbar_->shared_view());
  // The delegate pointer shares the view's existing ownership while pointing at its delegate
  // interface, so no second owner is created.
  view->choice_input_ =
      KNUIChoiceInput::choiceInputWithDelegate(std::shared_ptr<KNUIChoiceInputDelegate>(view, view.get()));
  view->set_background_color(platform::ui::Color::Clear());
  view->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  return view;
}

KNUIListView::~KNUIListView() {
  if (focus_indicator_) focus_indicator_->detach();
  if (choice_input_) choice_input_->detach();
}

nq::IntegralRect KNUIListView::getKNRect(folivo::KNDocViewManager&) {
  return field_ ? field_->getFieldScrollBounds() : nq::IntegralRect{};
}

KNTextBasedField* KNUIListView::textBasedField() const { return field_; }

void KNUIListView::setSelectedIndexes(const std::vector<std::size_t>& indices) {
  // The first call only records the starting selection, so opening the editor does not write to
  // the field. Later calls renew the appearance, and commit too if commit_on_sel_change_ is set.
  const bool first = !selected_;
  selected_ = indices;
  if (first) return;
  commitAppearance();
  if (commit_on_sel_change_) commitInput();
}

void KNUIListView::commitAppearance() {
  if (field_) field_->commitAppearance(selectedIndexes(), KNField::kThisWidgetOnly);
}

void KNUIListView::commitInput() {
  if (field_) field_->commitSelections(selectedIndexes());
}

void KNUIListView::commit() {
  // Commits regardless of commit_on_sel_change_, so a selection so far only drawn reaches the
  // field here.
  commitInput();
  if (focus_indicator_) focus_indicator_->detach();
  if (choice_input_) choice_input_->detach();
}

bool KNUIListView::isLastWidget() { return !field_ || !field_->getWidgetHandler()->hasNextWidget(); }

void KNUIListView::tap() {
  // The focus may be refused or already held; the choices are presented in either case, so another
  // tap asks for them again.
  if (!IsFirstResponder() && CanBecomeFirstResponder()) BecomeFirstResponder();
  choice_input_->present();
}

void KNUIListView::insertText(const std::string& text) {
  // A list box has no text to type into, so anything but a line break or a tab is dropped.
  if (!field_ || (text != "\n" && text != "\t")) return;
  // Moving on takes the editor off the page: it stays alive until the key
  // is handled.
  const auto keep = shared_from_this();
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  // On the last widget a line break ends the editing, while a tab does nothing.
  if (!isLastWidget())
    handler->nextWidget();
  else if (text == "\n")
    handler->deactivateWidget();
}

bool KNUIListView::CanBecomeFirstResponder() const {
  return KNUIChoiceInput::inKeyboardArea() || folivo::PKNApp::keyboardVisible();
}

bool KNUIListView::CanResignFirstResponder() {
  // An alert over the page keeps the focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  // The handler can hold the focus here only while this field is the current one.
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

void KNUIListView::DidBecomeFirstResponder() { folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this); }

void KNUIListView::DidResignFirstResponder() {
  if (field_ && field_->isCurrentField()) {
    // Deactivating can release the editor, which must outlive this call.
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUIListView::DidMoveToWindow() {
  if (!window()) {
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  // Index 0 puts the previous-field view ahead of the editor among the subviews.
  // DidMoveToSuperview() takes it out again.
  if (superview()) superview()->InsertSubview(previous_field_, 0);
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
  if (CanBecomeFirstResponder()) BecomeFirstResponder();
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
  // An indicator that is still there is kept, so a move between windows does not add a second one.
  if (!focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
  choice_input_->present();
  if (field_) field_->runFocusAction();
}

void KNUIListView::DidMoveToSuperview() {
  // Only removal needs work here; arrival is handled in DidMoveToWindow().
  if (superview()) return;
  // The frame holds the editor: off the page, neither keeps the other.
  if (focus_indicator_) focus_indicator_->detach();
  // Clearing the pointer also lets DidMoveToWindow() make a new indicator if the editor is put on
  // a page again.
  focus_indicator_.reset();
  if (field_) field_->disconnectPlatformView();
  previous_field_->RemoveFromSuperview();
}

bool KNUIListView::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  // The text is reported as handled even if insertText() drops it; only a missing focus gives
  // false.
  insertText(text);
  return true;
}

bool KNUIListView::KeyPressed(const std::string& key) {
  if (!field_ || !IsFirstResponder()) return false;
  const auto keep = shared_from_this();
  // Return and Tab share insertText(), which keeps the last-widget rule in one place: there Tab is
  // handled but moves nowhere.
  if (key == "Return") {
    insertText("\n");
  } else if (key == "Tab") {
    insertText("\t");
  } else if (key == "Shift+Tab") {
    field_->getWidgetHandler()->previousWidget();
  } else if (key == "Escape") {
    field_->getWidgetHandler()->deactivateWidget();
  } else {
    return false;
  }
  return true;
}
