/*
 * Builds and runs the on-page editor of a single-line text field, and links the toolkit's text
 * control to the form field behind it. Typed edits come in through the delegate to the change
 * filter, and text that is accepted or set by code then goes to the field through
 * textFieldDidChange. The value itself is written only by commit. The field pointer is raw and is
 * cleared by disconnectField, so methods that can run late test it first. Moving into a window
 * takes the focus, and losing the focus or leaving the superview undoes that. A date field hands
 * its focus to a date view instead.
 */
#include "viewer/forms/kn_ui_text_field.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_utils.h"
#include "viewer/forms/kn_editor_text.h"
#include "viewer/forms/kn_next_field.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_date_input.h"
#include "viewer/forms/kn_ui_date_view.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/ui/pkn_scroll_into_view.h"

namespace {

nq::String nqString(const std::string& text) { return nq::String(text.data(), text.size()); }

// Passes the editor's edits to its change filter and its Return to the
// form; held by the editor, which the toolkit's field holds weakly.
class KNUITextFieldDelegate final : public platform::ui::TextField::Delegate {
 public:
  bool ShouldChangeCharacters(platform::ui::TextField& textField, std::size_t location, std::size_t length,
                              const std::string& replacement) override {
    auto* editor = dynamic_cast<KNUITextField*>(&textField);
    pods::CheckInvariant(editor != nullptr, "a form text field's delegate serves its editor");
    return editor->shouldChangeCharacters(location, length, replacement);
  }
  bool ShouldReturn(platform::ui::TextField& textField) override {
    auto* editor = dynamic_cast<KNUITextField*>(&textField);
    pods::CheckInvariant(editor != nullptr, "a form text field's delegate serves its editor");
    return editor->shouldReturn();
  }
};

}  // namespace

KNUITextField::KNUITextField(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required)
    : TextField(frame), field_(field), hit_point_(hitPoint), required_(required) {}

// The set-up that hands out the editor's shared pointer is done here and not in the constructor,
// because no shared pointer owns the object until construction has finished.
std::shared_ptr<KNUITextField> KNUITextField::initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                            KNTextField* field, bool required) {
  pods::CheckInvariant(field != nullptr, "a form text field's editor has its field");
  std::shared_ptr<KNUITextField> editor(new KNUITextField(frame, hitPoint, field, required));
  editor->BoundsSizeChanged();
  editor->set_is_accessibility_element(true);
  editor->set_accessibility_label(field->getFullyQualifiedName());
  editor->retained_delegate_ = std::make_shared<KNUITextFieldDelegate>();
  editor->set_delegate(editor->retained_delegate_);
  applyEditorClipboardRules(*editor);
  editor->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  editor->set_input_accessory_view(editor->toolbar_->shared_view());
  // The order matters: the date view is given both the forms bar and the date input, so those two
  // must exist first.
  if (editor->hasDateFormat()) {
    editor->date_input_ = KNUIDateInput::dateInputWithDelegate(editor);
    editor->date_view_ = KNUIDateView::initWithParent(editor.get(), editor->toolbar_, editor->date_input_);
    pods::CheckInvariant(editor->date_view_ != nullptr, "a date field's editor has its date view");
  }
  editor->set_background_color(platform::ui::Color::Clear());
  editor->next_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), true);
  editor->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  editor->AddAction(platform::ui::ControlEvent::kEditingChanged,
                    [](platform::ui::Control& c) { static_cast<KNUITextField&>(c).textFieldDidChange(); });
  return editor;
}

// Detaching can come here a second time for the same objects, since commit detaches them too but
// keeps the pointers.
KNUITextField::~KNUITextField() {
  if (focus_indicator_) focus_indicator_->detach();
  if (date_input_) date_input_->detach();
}

// Asking for the rectangle also refreshes the font, so the text follows the zoom. The field's
// scaled size is divided by the screen scale: 24 at a scale of 2 gives a font size of 12. A
// disconnected editor returns an empty rectangle and leaves the font alone.
nq::IntegralRect KNUITextField::getKNRect(folivo::KNDocViewManager&) {
  if (!field_) return {};
  font_.size = field_->getScaledFontSize(0) / nq::getScreenScale();
  applyFont();
  return field_->getFieldScrollBounds();
}

void KNUITextField::disconnectField() { field_ = nullptr; }

KNTextBasedField* KNUITextField::textBasedField() const { return field_; }

void KNUITextField::commit() {
  if (field_) field_->commit(nqString(TextField::text()));
  if (focus_indicator_) focus_indicator_->detach();
  if (date_input_) date_input_->detach();
}

void KNUITextField::setFont(const KNEditorFont& font) {
  font_ = font;
  applyFont();
}

void KNUITextField::applyFont() {
  TextField::font = editorPlatformFont(font_);
  SetNeedsDisplay();
}

void KNUITextField::setTextColor(const KNEditorColor& color) {
  color_ = color;
  text_color = platform::ui::Color::Rgb(color.red, color.green, color.blue, color.alpha);
  SetNeedsDisplay();
}

void KNUITextField::setTextAlignment(int alignment) {
  // Out-of-range values are pulled to the nearest end: 5 is stored as 2 and -1 as 0.
  alignment_ = std::clamp(alignment, 0, 2);
  SetNeedsDisplay();
}

void KNUITextField::setSecureTextEntry(bool secure) {
  secure_text_entry = secure;
  SetNeedsDisplay();
}

platform::ui::Rect KNUITextField::caretRect() const {
  const platform::ui::TextRange range = selected_range();
  const platform::ui::Rect start = CaretRectForOffset(range.location);
  platform::ui::Rect caret = start.Union(CaretRectForOffset(range.location + range.length));
  // In a field 200 wide, a caret starting at 230 is reported at x 199 with width 1; one starting
  // exactly at 200 is left as it is.
  if (caret.MinX() > bounds().width()) caret = {bounds().width() - 1, caret.MinY(), 1, caret.height()};
  return caret;
}

// An empty pattern counts as no date format, just like a missing one.
bool KNUITextField::hasDateFormat() {
  const std::optional<std::string> pattern = pdfDateFormat();
  return pattern && !pattern->empty();
}

std::optional<std::string> KNUITextField::pdfDateFormat() { return editorDateFormat(field_); }

// Needs a connected field, because the change notice checks for one.
void KNUITextField::setDateInputText(const std::string& text) {
  set_text(text);
  textFieldDidChange();
}

// A disconnected editor counts as the last, so nothing tries to move on from it.
bool KNUITextField::isLastWidget() {
  return !field_ || !field_->getWidgetHandler()->hasNextWidget();
}

void KNUITextField::textFieldDidChange() {
  pods::CheckInvariant(field_ != nullptr, "a form text field's change reaches its field");
  field_->onTextDidChange(uft::String(TextField::text()));
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
}

// Tries the edit on a copy of the text, so a refusal leaves the editor untouched. True lets the
// platform apply the edit; false means it was refused or has already been applied here. With
// "abcd", "x" typed at 2 and a script answering "X", the text becomes "abXcd", the caret goes to 2
// + 1 = 3 and the result is false; returning true would put the "x" in as well.
bool KNUITextField::shouldChangeCharacters(std::size_t location, std::size_t length, const std::string& replacement) {
  pods::CheckInvariant(field_ != nullptr, "a form text field's edit is offered to its field");
  const std::string current = TextField::text();
  const std::optional<std::string> keystroke = editorKeystroke(*field_, current, location, length, replacement);
  if (!keystroke) return false;
  const std::string& change = *keystroke;
  const bool changed = change != replacement;
  std::string result = current;
  result.replace(location, length, change);
  // The limits judge the whole text after the script's change. With a maximum of 5, replacing "XY"
  // in "aXYde" by "123" would make 6 and is refused. An empty change skips both tests, so text
  // already over a limit can still be shortened.
  if (!change.empty()) {
    if (do_not_scroll_ && TextField::font.Width(result) > frame().width()) return false;
    if (max_len_ > 0 && editorCodePoints(result) > static_cast<std::size_t>(max_len_)) return false;
  }
  if (!changed) return true;
  // The script's text replaces the edit; the caret goes after it.
  set_text(result);
  // The offset is in bytes, like location: a two-byte "é" put in at 4 leaves the caret at 6. It is
  // set after the text because it refers to the new text.
  set_selected_range({location + change.size(), 0});
  textFieldDidChange();
  return false;
}

bool KNUITextField::shouldReturn() {
  if (!field_) return false;
  // Ending editing takes the editor off the page: it stays alive until
  // the key is handled.
  const auto keep = shared_from_this();
  // The handler is fetched before editing ends, since the field pointer may be cleared on the way.
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  if (isLastWidget())
    handler->deactivateWidget();
  else
    handler->nextWidget();
  return false;
}

platform::ui::Rect KNUITextField::TextRectForBounds(const platform::ui::Rect& bounds) const {
  if (!field_) return bounds;
  // The padding is doubled and turned from pixels into points: 3 at a scale of 2 insets the text
  // by 3 points at the sides, and nothing at top or bottom.
  const double inset = 2.0 * field_->getBorderPadding() / nq::getScreenScale();
  return bounds.Inset(inset, 0);
}

void KNUITextField::BoundsSizeChanged() {
  const platform::ui::Rect f = frame();
  const double w = std::ceil(f.width()), h = std::ceil(f.height());
  // Setting the frame only when a size is fractional also ends any repeat call: 100.2 by 19.01
  // becomes 101 by 20, which passes unchanged.
  if (w != f.width() || h != f.height()) set_frame({f.x(), f.y(), w, h});
}

bool KNUITextField::CanBecomeFirstResponder() const {
  // The cast is needed only because hasDateFormat is not const. Refusing here is what sends
  // DidMoveToWindow to the date view.
  if (const_cast<KNUITextField*>(this)->hasDateFormat()) return false;
  return TextField::CanBecomeFirstResponder();
}

bool KNUITextField::CanResignFirstResponder() {
  if (!TextField::CanResignFirstResponder()) return false;
  // An alert over the page keeps the focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  // Only the current field is asked whether its value can be committed; a refusal keeps the focus
  // in the editor.
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

void KNUITextField::DidBecomeFirstResponder() {
  TextField::DidBecomeFirstResponder();
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
}

void KNUITextField::DidResignFirstResponder() {
  TextField::DidResignFirstResponder();
  // When the field is no longer current, editing has already ended or moved on, and deactivating
  // again could end another field's editing.
  if (field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUITextField::DidMoveToWindow() {
  if (!window()) {
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  if (superview()) {
    // One navigation view goes in after the existing subviews and the other before them, so the
    // editor lies between the two.
    superview()->AddSubview(next_field_);
    superview()->InsertSubview(previous_field_, 0);
  }
  return_key_type = isLastWidget() ? ReturnKeyType::kDone : ReturnKeyType::kNext;
  if (CanBecomeFirstResponder()) {
    // Scrolling must be switched on again on every path, so no early return belongs between these
    // two calls.
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
    BecomeFirstResponder();
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
    // A coordinate of -1 means there was no tap, as when the field is reached by Tab; the caret
    // then stays where it is. Otherwise the point is converted from the superview's coordinates to
    // the editor's.
    if (hit_point_.x != -1 && hit_point_.y != -1 && superview()) {
      const platform::ui::Point p = ConvertPointFrom({static_cast<double>(hit_point_.x), static_cast<double>(hit_point_.y)},
                                                     superview());
      set_selected_range({OffsetClosestToPoint(p), 0});
    }
  } else if (date_view_) {
    date_view_->BecomeFirstResponder();
  } else {
    folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
  }
  // Made once per stay on the page: DidMoveToSuperview drops it, so an editor that is added again
  // gets a new one.
  if (!focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
  if (field_) field_->runFocusAction();
}

void KNUITextField::DidMoveToSuperview() {
  if (superview()) return;
  // The frame holds the editor: off the page, neither keeps the other.
  if (focus_indicator_) focus_indicator_->detach();
  focus_indicator_.reset();
  if (field_) field_->disconnectPlatformView();
  // DidMoveToWindow put these into the superview beside the editor, so they do not leave along
  // with it.
  next_field_->RemoveFromSuperview();
  previous_field_->RemoveFromSuperview();
}

bool KNUITextField::KeyPressed(const std::string& key) {
  // The date view's focus counts as the editor's own, so the navigation keys work for date fields
  // too.
  if (field_ && (IsFirstResponder() || (date_view_ && date_view_->IsFirstResponder()))) {
    folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
    const auto keep = shared_from_this();
    if (key == "Tab") {
      handler->nextWidget();
      return true;
    }
    if (key == "Shift+Tab") {
      handler->previousWidget();
      return true;
    }
    if (key == "Escape") {
      handler->deactivateWidget();
      return true;
    }
    // A date field's editor never takes the focus itself, so its Return is handled here; other
    // fields pass theirs on to the toolkit, which asks the delegate.
    if (key == "Return" && date_view_) {
      shouldReturn();
      return true;
    }
  }
  return TextField::KeyPressed(key);
}
