/*
 * Binds a text area, an option list and, when the field has a date pattern, a date picker to one
 * choice field. Typing passes from the delegate through shouldChangeCharacters to textDidChange,
 * and picks from the list or the date picker join at textDidChange, which notifies the field. What
 * the user chose is kept in selected_ and custom_value_, and commitInput reads just these two, not
 * the text area. Focus can sit in the editor, its text area or its date view;
 * requesting_first_responder_ marks a handover between them, so that it does not end editing.
 * field_ turns null once the field disconnects, which is why most entry points test it first.
 */
#include "viewer/forms/kn_ui_combo_view.h"

#include <algorithm>

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_editor_text.h"
#include "viewer/forms/kn_next_field.h"
#include "viewer/forms/kn_ui_choice_input.h"
#include "viewer/forms/kn_ui_date_input.h"
#include "viewer/forms/kn_ui_date_view.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/ui/pkn_scroll_into_view.h"

namespace {

nq::String nqString(const std::string& text) { return nq::String(text.data(), text.size()); }

// Passes the text area's edits and Return to the editor; held by the
// editor, which the toolkit's field holds weakly.
class KNUIComboTextFieldDelegate final : public platform::ui::TextField::Delegate {
 public:
  // Refusing here is what makes a combo box that is not editable show its text without accepting
  // typing.
  bool ShouldBeginEditing(platform::ui::TextField& textField) override {
    KNUIComboView* editor = comboOf(textField);
    return editor && editor->edit();
  }
  bool ShouldChangeCharacters(platform::ui::TextField& textField, std::size_t location, std::size_t length,
                              const std::string& replacement) override {
    KNUIComboView* editor = comboOf(textField);
    pods::CheckInvariant(editor != nullptr, "a combo box's text area serves its editor");
    return editor->shouldChangeCharacters(location, length, replacement);
  }
  // False keeps the toolkit from acting on Return itself; shouldReturn has already moved on or
  // ended editing.
  bool ShouldReturn(platform::ui::TextField& textField) override {
    if (KNUIComboView* editor = comboOf(textField)) editor->shouldReturn();
    return false;
  }

 private:
  // Gives null for a text field of another class. The callers differ on that: beginning is
  // refused, Return is ignored, and a change breaks an invariant.
  static KNUIComboView* comboOf(platform::ui::TextField& textField) {
    auto* inner = dynamic_cast<KNUIComboTextField*>(&textField);
    return inner ? inner->comboView() : nullptr;
  }
};

}  // namespace

// ---- The text area

KNUIComboTextField::KNUIComboTextField(const platform::ui::Rect& frame, KNUIComboView* comboView)
    : TextField(frame), combo_view_(comboView) {}

// The padding is in pixels and the result in points: a padding of 4 at a screen scale of 2 insets
// each side by 2 * 4 / 2 = 4 points. Without a field the text gets the whole bounds.
platform::ui::Rect KNUIComboTextField::TextRectForBounds(const platform::ui::Rect& bounds) const {
  KNChoiceField* field = combo_view_->field();
  if (!field) return bounds;
  const double inset = 2 * field->getBorderPadding() / nq::getScreenScale();
  return bounds.Inset(inset, 0);
}

// A missing pattern and an empty one both count as no date format.
bool KNUIComboTextField::hasDateFormat() {
  const std::optional<std::string> pattern = pdfDateFormat();
  return pattern && !pattern->empty();
}

std::optional<std::string> KNUIComboTextField::pdfDateFormat() { return editorDateFormat(combo_view_->field()); }

// The text must be set first, since datePicked reads the custom value back from the text area.
void KNUIComboTextField::setDateInputText(const std::string& text) {
  set_text(text);
  combo_view_->datePicked();
}

// The cast is needed because the delegate interface declares hasDateFormat non-const.
bool KNUIComboTextField::CanBecomeFirstResponder() const {
  // A date is picked, never typed.
  if (const_cast<KNUIComboTextField*>(this)->hasDateFormat()) return false;
  return TextField::CanBecomeFirstResponder();
}

// A handover inside the editor is let through without asking whether the field can commit; any
// other loss of focus has to pass mayEndEditing.
bool KNUIComboTextField::CanResignFirstResponder() {
  return combo_view_->focusStaysInside() || combo_view_->mayEndEditing();
}

void KNUIComboTextField::DidResignFirstResponder() {
  if (!combo_view_->focusStaysInside() && !combo_view_->IsFirstResponder()) combo_view_->focusLeft();
}

bool KNUIComboTextField::KeyPressed(const std::string& key) {
  if (IsFirstResponder() && combo_view_->field()) {
    // Moving on or ending editing can drop the editor while this call is still running, and the
    // editor owns this text area, so the reference must outlive the calls below.
    const auto keep = combo_view_->shared_from_this();
    if (key == "Tab") {
      combo_view_->shouldReturn();
      return true;
    }
    if (combo_view_->handleKey(key)) return true;
  }
  return TextField::KeyPressed(key);
}

// ---- The editor

KNUIComboView::KNUIComboView(const platform::ui::Rect& frame, KNPoint hitPoint, KNChoiceField* field, bool required)
    : View(frame), field_(field), hit_point_(hitPoint), required_(required) {}

// Construction is split in two because the delegates and the gesture target need a shared_ptr to
// the editor, which does not exist yet inside the constructor.
std::shared_ptr<KNUIComboView> KNUIComboView::initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                            KNChoiceField* field, bool required) {
  pods::CheckInvariant(field != nullptr, "a combo box's editor has its field");
  std::shared_ptr<KNUIComboView> view(new KNUIComboView(frame, hitPoint, field, required));
  view->set_is_accessibility_element(true);
  view->set_accessibility_label(field->getFullyQualifiedName());
  const platform::ui::Rect b = view->bounds();
  // The arrow strip is taken off the right: 100 points wide with a strip of 20 leaves 80. The
  // floor of 0 covers a widget narrower than its strip.
  view->text_field_ = std::make_shared<KNUIComboTextField>(
      platform::ui::Rect(b.x(), b.y(), std::max(0.0, b.width() - view->arrowWidth()), b.height()), view.get());
  view->text_field_->set_accessibility_label(field->getFullyQualifiedName());
  view->text_field_->set_background_color(platform::ui::Color::Clear());
  view->retained_delegate_ = std::make_shared<KNUIComboTextFieldDelegate>();
  view->text_field_->set_delegate(view->retained_delegate_);
  applyEditorClipboardRules(*view->text_field_);
  // The static cast holds because this action is added to a KNUIComboTextField and to no other
  // control.
  view->text_field_->AddAction(platform::ui::ControlEvent::kEditingChanged, [](platform::ui::Control& c) {
    static_cast<KNUIComboTextField&>(c).comboView()->textDidChange();
  });
  view->AddSubview(view->text_field_);
  view->set_background_color(platform::ui::Color::Clear());
  // One recogniser on the editor: taps on the text area reach it too.
  view->tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  view->tap_->AddTarget<KNUIComboView>(view, [](KNUIComboView& v, platform::ui::GestureRecognizer& r) {
    if (r.state() == platform::ui::GestureState::kEnded) v.handleTap(r.LocationIn(&v));
  });
  view->AddGestureRecognizer(view->tap_);
  view->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  view->set_input_accessory_view(view->toolbar_->shared_view());
  view->text_field_->set_input_accessory_view(view->toolbar_->shared_view());
  // The aliasing shared_ptr shares the editor's reference count while pointing at its delegate
  // base.
  view->choice_input_ =
      KNUIChoiceInput::choiceInputWithDelegate(std::shared_ptr<KNUIChoiceInputDelegate>(view, view.get()));
  // date_view_ stays null without a pattern, and focusText and focusLeft use that to tell the two
  // kinds of field apart. The toolbar has to exist by now, as the date view takes it.
  if (view->text_field_->hasDateFormat()) {
    view->date_input_ = KNUIDateInput::dateInputWithDelegate(
        std::shared_ptr<KNUIDateInputDelegate>(view->text_field_, view->text_field_.get()));
    view->date_view_ = KNUIDateView::initWithParent(view->text_field_.get(), view->toolbar_, view->date_input_);
  }
  view->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  return view;
}

// commit detaches the same three helpers, so each can be detached twice.
KNUIComboView::~KNUIComboView() {
  if (focus_indicator_) focus_indicator_->detach();
  if (choice_input_) choice_input_->detach();
  if (date_input_) date_input_->detach();
}

// Without a field or its manager there is no zoom to apply, and 15 is taken as points. Otherwise,
// if 15 page units come to 60 pixels at a screen scale of 2, the strip is 30 points wide.
double KNUIComboView::arrowWidth() const {
  constexpr double kArrow = 15;
  folivo::KNDocViewManager* manager = field_ ? field_->getDocViewManager() : nullptr;
  if (!manager) return kArrow;
  return manager->pointToPixels({kArrow, 0}).x / nq::getScreenScale();
}

nq::IntegralRect KNUIComboView::getKNRect(folivo::KNDocViewManager&) {
  return field_ ? field_->getFieldScrollBounds() : nq::IntegralRect{};
}

KNTextBasedField* KNUIComboView::textBasedField() const { return field_; }

void KNUIComboView::setFont(const KNEditorFont& font) {
  font_ = font;
  applyFont();
}

void KNUIComboView::applyFont() {
  text_field_->font = editorPlatformFont(font_);
  text_field_->SetNeedsDisplay();
}

void KNUIComboView::setTextColor(const KNEditorColor& color) {
  color_ = color;
  text_field_->text_color = platform::ui::Color::Rgb(color.red, color.green, color.blue, color.alpha);
  text_field_->SetNeedsDisplay();
}

// Values outside 0 to 2 go to the nearer end: 7 becomes 2 and -1 becomes 0.
void KNUIComboView::setTextAlignment(int alignment) {
  alignment_ = std::clamp(alignment, 0, 2);
  text_field_->SetNeedsDisplay();
}

// Joins the carets at both ends of the selection, so a selected range is covered from start to
// end; with nothing selected the two coincide. The result is in the editor's coordinates, not the
// text area's.
platform::ui::Rect KNUIComboView::caretRect() const {
  const platform::ui::TextRange range = text_field_->selected_range();
  const platform::ui::Rect start = text_field_->CaretRectForOffset(range.location);
  const platform::ui::Rect end = text_field_->CaretRectForOffset(range.location + range.length);
  return ConvertRectFrom(start.Union(end), text_field_.get());
}

void KNUIComboView::setSelectedIndexes(const std::vector<std::size_t>& indices) {
  // An unset selected_ means nothing was assigned yet; an empty list counts as an assignment.
  const bool first = !selected_;
  selected_ = indices;
  // The field's configuring assignment, and a selection set while typing,
  // show nothing.
  if (first || !choice_input_->isInputVisible()) return;
  // With an empty selection commitInput falls back to the custom value, so an old one left here
  // would be written in place of the cleared choice.
  custom_value_.reset();
  if (!indices.empty()) {
    const std::size_t index = indices.front();
    pods::CheckInvariant(index < options_.size(), "a combo box's pick is one of its options");
    // Text that already matches is left alone, which spares the field a change notice.
    if (options_[index] != text_field_->text()) updateDisplayWithValue(options_[index]);
  } else if (!text_field_->text().empty()) {
    updateDisplayWithValue(std::nullopt);
  }
  if (commit_on_sel_change_ && field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUIComboView::updateDisplayWithValue(const std::optional<std::string>& value) {
  showing_pick_ = true;
  text_field_->set_text(value.value_or(std::string()));
  showing_pick_ = false;
  textDidChange();
}

// Three outcomes: no keystroke result refuses the edit, an unchanged one lets the toolkit apply
// it, and a rewritten one is applied here and answered with false so that it is not inserted
// twice. Inserting "a" at 2 in "12" with a script that gives "A" yields "12A" and the caret at 3.
// The location must not exceed the text's size, or std::string::replace throws.
bool KNUIComboView::shouldChangeCharacters(std::size_t location, std::size_t length, const std::string& replacement) {
  pods::CheckInvariant(field_ != nullptr, "a combo box's edit is offered to its field");
  const std::string current = text_field_->text();
  const std::optional<std::string> keystroke = editorKeystroke(*field_, current, location, length, replacement);
  if (!keystroke) return false;
  if (*keystroke == replacement) return true;
  // The script's text replaces the edit; the caret goes after it.
  std::string result = current;
  result.replace(location, length, *keystroke);
  text_field_->set_text(result);
  text_field_->set_selected_range({location + keystroke->size(), 0});
  textDidChange();
  return false;
}

void KNUIComboView::textDidChange() {
  if (!field_) return;
  const std::string& text = text_field_->text();
  // Only typing may redefine the choice. The match is exact and takes the first equal option: with
  // Red, Blue, Red, typing "Red" selects index 0, while "Re" clears the selection and becomes the
  // custom value.
  if (!showing_pick_ && text_field_->IsFirstResponder()) {
    const auto at = std::find(options_.begin(), options_.end(), text);
    if (at != options_.end()) {
      selected_ = std::vector<std::size_t>{static_cast<std::size_t>(at - options_.begin())};
      custom_value_.reset();
    } else {
      selected_ = std::vector<std::size_t>{};
      custom_value_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
  }
  field_->onTextDidChange(uft::String(text.data(), text.size()));
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
}

void KNUIComboView::commitInput() {
  if (!field_) return;
  // An unset selection and an empty one are treated alike here. A non-empty one wins over any
  // custom value.
  if (selected_ && !selected_->empty()) {
    field_->commitTextAndSelections(*selected_);
  } else if (custom_value_) {
    field_->commit(nqString(*custom_value_));
  } else {
    field_->commit(nq::String(""));
  }
}

// Without a field nothing is written, but the helpers are still detached.
void KNUIComboView::commit() {
  commitInput();
  if (focus_indicator_) focus_indicator_->detach();
  if (choice_input_) choice_input_->detach();
  if (date_input_) date_input_->detach();
}

void KNUIComboView::datePicked() {
  const std::string& text = text_field_->text();
  // The selection is emptied so that commitInput reaches the custom value, and the flag below
  // keeps textDidChange from turning a date that equals an option's text into a selection.
  selected_ = std::vector<std::size_t>{};
  custom_value_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
  showing_pick_ = true;
  textDidChange();
  showing_pick_ = false;
}

// A disconnected field counts as the last one.
bool KNUIComboView::isLastWidget() { return !field_ || !field_->getWidgetHandler()->hasNextWidget(); }

void KNUIComboView::shouldReturn() {
  if (!field_) return;
  const auto keep = shared_from_this();
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  if (isLastWidget())
    handler->deactivateWidget();
  else
    handler->nextWidget();
}

// While the flag is up, a text area losing its focus to the editor neither asks to commit nor
// calls focusLeft; without it, opening the list would end editing. The list is presented even if
// the editor could not take the focus.
void KNUIComboView::presentChoices() {
  if (!IsFirstResponder() && CanBecomeFirstResponder()) {
    requesting_first_responder_ = true;
    BecomeFirstResponder();
    requesting_first_responder_ = false;
  }
  choice_input_->present();
}

// With a date view the location is ignored, as there is no caret to place.
void KNUIComboView::focusText(std::optional<platform::ui::Point> location) {
  if (date_view_) {
    requesting_first_responder_ = true;
    if (!date_view_->IsFirstResponder()) date_view_->BecomeFirstResponder();
    requesting_first_responder_ = false;
    return;
  }
  if (!text_field_->IsFirstResponder()) {
    requesting_first_responder_ = true;
    text_field_->BecomeFirstResponder();
    requesting_first_responder_ = false;
  }
  if (location)
    text_field_->set_selected_range(
        {text_field_->OffsetClosestToPoint(text_field_->ConvertPointFrom(*location, this)), 0});
}

void KNUIComboView::handleTap(platform::ui::Point location) {
  if (!field_) return;
  if (edit_ && text_field_->frame().Contains(location)) {
    focusText(location);
    return;
  }
  presentChoices();
}

// A field that is no longer the current one has nothing left to hold the focus for; for the
// current one the widget handler decides.
bool KNUIComboView::mayEndEditing() {
  // An alert over the page keeps the focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

bool KNUIComboView::CanResignFirstResponder() { return requesting_first_responder_ || mayEndEditing(); }

void KNUIComboView::DidBecomeFirstResponder() { folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this); }

void KNUIComboView::DidResignFirstResponder() {
  if (!requesting_first_responder_ && !text_field_->IsFirstResponder()) focusLeft();
}

bool KNUIComboView::holdsFocus() const {
  return IsFirstResponder() || text_field_->IsFirstResponder() || (date_view_ && date_view_->IsFirstResponder());
}

void KNUIComboView::focusLeft() {
  if (date_view_) {
    // The date view's own tap takes the focus from the editor: editing
    // ends only when, once that is over, none of the three holds it.
    platform::dispatch::MainLoop::Main().PostFor(
        std::static_pointer_cast<KNUIComboView>(shared_from_this()),
        [](KNUIComboView& v) {
          // Everything is tested again when the task runs, since the field may have disconnected
          // or stopped being current in the meantime.
          if (!v.holdsFocus() && v.field_ && v.field_->isCurrentField()) v.field_->getWidgetHandler()->deactivateWidget();
        },
        "combo box focus left");
    return;
  }
  if (field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUIComboView::LayoutSubviews() {
  View::LayoutSubviews();
  if (!field_) return;
  const platform::ui::Rect b = bounds();
  text_field_->set_frame({b.x(), b.y(), std::max(0.0, b.width() - arrowWidth()), b.height()});
  // The size is worked out anew at each layout, replacing the one given to setFont: 24 pixels at a
  // screen scale of 2 become 12 points.
  font_.size = field_->getScaledFontSize(0) / nq::getScreenScale();
  applyFont();
}

// Runs on entering a window and on leaving it; leaving only fires the blur action. On entry the
// focus is placed first and the field's focus action comes last, when the custom value and the
// indicator are in place.
void KNUIComboView::DidMoveToWindow() {
  if (!window()) {
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  if (superview()) superview()->InsertSubview(previous_field_, 0);
  const auto returnKey = isLastWidget() ? platform::ui::TextField::ReturnKeyType::kDone
                                        : platform::ui::TextField::ReturnKeyType::kNext;
  text_field_->return_key_type = returnKey;
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
  // A -1 in either coordinate means there is no hit point. The point is in the superview's
  // coordinates, so it is unusable without one.
  const bool hit = hit_point_.x != -1 && hit_point_.y != -1 && superview();
  const platform::ui::Point at =
      hit ? ConvertPointFrom({static_cast<double>(hit_point_.x), static_cast<double>(hit_point_.y)}, superview())
          : platform::ui::Point{};
  if (edit_ && field_) {
    // With a width of 100 and a strip of 20, a hit at 85 opens the list and one at 70 places the
    // caret.
    if (hit && at.x > bounds().width() - arrowWidth())
      presentChoices();
    else
      focusText(hit ? std::optional<platform::ui::Point>(at) : std::nullopt);
  } else {
    presentChoices();
  }
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
  const std::string& text = text_field_->text();
  // A starting text that is no option is kept as the custom value; otherwise, with nothing
  // selected, committing without an edit would replace it with an empty text.
  if (!text.empty() && std::find(options_.begin(), options_.end(), text) == options_.end()) custom_value_ = text;
  if (!focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
  if (field_) field_->runFocusAction();
}

// Acts only on removal. Resetting the indicator lets a later entry into a window build a new one,
// and previous_field_ has to be taken out here because it was inserted beside the editor, not
// inside it.
void KNUIComboView::DidMoveToSuperview() {
  if (superview()) return;
  if (focus_indicator_) focus_indicator_->detach();
  focus_indicator_.reset();
  if (field_) field_->disconnectPlatformView();
  previous_field_->RemoveFromSuperview();
}

// True means the key was used up. Tab is absent because both callers deal with it before coming
// here.
bool KNUIComboView::handleKey(const std::string& key) {
  if (!field_) return false;
  const auto keep = shared_from_this();
  if (key == "Shift+Tab") {
    field_->getWidgetHandler()->previousWidget();
  } else if (key == "Escape") {
    field_->getWidgetHandler()->deactivateWidget();
  } else {
    return false;
  }
  return true;
}

// While the editor itself has the focus, other text is swallowed: it reports true but changes
// nothing.
bool KNUIComboView::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  if (text == "\n" || text == "\t") shouldReturn();
  return true;
}

bool KNUIComboView::KeyPressed(const std::string& key) {
  if (!field_ || !IsFirstResponder()) return false;
  if (key == "Return" || key == "Tab") {
    shouldReturn();
    return true;
  }
  return handleKey(key);
}
