/*
 * Runs the typing inside a multi-line form field: an edit goes from the delegate to
 * shouldChangeText(), and the resulting text reaches the field through textViewDidChange().
 * Arriving in a window takes the focus, or hands it to the date view, and then runs the field's
 * focus action; leaving the window runs its blur action. Moving between fields and ending the
 * editing go through the field's widget handler, which can release this editor in mid-call, so a
 * shared pointer is held across those calls. disconnectField() can clear the field pointer:
 * commit, focus and key handling test it, while the edit path requires it.
 */
#include "viewer/forms/kn_ui_internal_text_view.h"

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
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"

namespace {

// Passes the view's edits to its change filter; held by the view, which
// the toolkit holds weakly.
class KNUITextViewDelegate final : public platform::ui::TextField::Delegate {
 public:
  bool ShouldChangeCharacters(platform::ui::TextField& textView, std::size_t location, std::size_t length,
                              const std::string& replacement) override {
    // The toolkit passes its own base type. The invariant stops a foreign view, for which the cast
    // gives null, and an editor whose field was disconnected.
    auto* view = dynamic_cast<KNUIInternalTextView*>(&textView);
    pods::CheckInvariant(view != nullptr && view->field() != nullptr, "a form text view's delegate serves its editor");
    return view->shouldChangeText(location, length, replacement);
  }
};

}  // namespace

KNUIInternalTextView::KNUIInternalTextView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field)
    : TextView(frame), field_(field), hit_point_(hitPoint) {}

std::shared_ptr<KNUIInternalTextView> KNUIInternalTextView::initWithFrame(const platform::ui::Rect& frame,
                                                                          KNPoint hitPoint, KNTextField* field) {
  pods::CheckInvariant(field != nullptr, "a form text view has its field");
  std::shared_ptr<KNUIInternalTextView> view(new KNUIInternalTextView(frame, hitPoint, field));
  view->retained_delegate_ = std::make_shared<KNUITextViewDelegate>();
  view->set_delegate(view->retained_delegate_);
  applyEditorClipboardRules(*view);
  view->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  view->set_input_accessory_view(view->toolbar_->shared_view());
  // The order matters: the date view's factory refuses a null toolbar or date input, so both are
  // made before it.
  if (view->hasDateFormat()) {
    view->date_input_ = KNUIDateInput::dateInputWithDelegate(view);
    view->date_view_ = KNUIDateView::initWithParent(view.get(), view->toolbar_, view->date_input_);
    pods::CheckInvariant(view->date_view_ != nullptr, "a date field's editor has its date view");
  }
  view->set_background_color(platform::ui::Color::Clear());
  view->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  // Edits made by the toolkit are reported here; code that replaces the text with set_text() calls
  // textViewDidChange() itself.
  view->AddAction(platform::ui::ControlEvent::kEditingChanged,
                  [](platform::ui::Control& c) { static_cast<KNUIInternalTextView&>(c).textViewDidChange(); });
  return view;
}

KNUIInternalTextView::~KNUIInternalTextView() {
  if (date_input_) date_input_->detach();
}

void KNUIInternalTextView::commit() {
  if (field_) field_->commit(nq::String(TextView::text().data(), TextView::text().size()));
  if (date_input_) date_input_->detach();
}

nq::IntegralRect KNUIInternalTextView::getKNRect() {
  if (!field_) return {};
  // Reading the rectangle also renews the font. The field's size is divided by the screen scale:
  // 36 at a scale of 3 gives 12.
  font_.size = field_->getScaledFontSize(0) / nq::getScreenScale();
  setEditorFont(font_);
  return field_->getFieldScrollBounds();
}

void KNUIInternalTextView::setEditorFont(const KNEditorFont& font) {
  font_ = font;
  TextView::font = editorPlatformFont(font_);
  // The insets follow the font.
  setContentInset();
}

void KNUIInternalTextView::setContentInset() {
  line_fragment_padding = 0;
  text_container_inset = {};
  if (field_) {
    // A margin padding of 6 at a screen scale of 2 gives m = 3 and insets of {7.5, 3, 0, 3}.
    const double m = field_->getMarginPadding() / nq::getScreenScale();
    text_container_inset = {2.5 * m, m, 0, m};
  }
  SetNeedsDisplay();
}

void KNUIInternalTextView::setDoNotScroll(bool doNotScroll) {
  do_not_scroll_ = doNotScroll;
  scroll_enabled = !doNotScroll;
  // With scrolling off, an offset left from earlier would keep the first lines out of sight.
  if (doNotScroll) set_content_offset_y(0);
}

bool KNUIInternalTextView::hasDateFormat() {
  // A missing pattern and an empty one both mean an ordinary text field.
  const std::optional<std::string> pattern = pdfDateFormat();
  return pattern && !pattern->empty();
}

std::optional<std::string> KNUIInternalTextView::pdfDateFormat() { return editorDateFormat(field_); }

void KNUIInternalTextView::setDateInputText(const std::string& text) {
  set_text(text);
  textViewDidChange();
}

bool KNUIInternalTextView::isLastWidget() { return !field_ || !field_->getWidgetHandler()->hasNextWidget(); }

// Tab is taken as navigation, then the keystroke script has its say, and the limits are checked
// against the text as the edit would leave it. If the script altered the replacement, the edit is
// made here and false returned, so that the toolkit does not make it a second time.
bool KNUIInternalTextView::shouldChangeText(std::size_t location, std::size_t length, const std::string& replacement) {
  pods::CheckInvariant(field_ != nullptr, "a form text view's edit is offered to its field");
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  // Only a lone tab moves on; a tab within longer pasted text is treated as an ordinary edit.
  if (replacement == "\t") {
    // Moving on takes the editor off the page: it stays alive until the
    // key is handled.
    const auto keep = shared_from_this();
    if (isLastWidget())
      handler->deactivateWidget();
    else
      handler->nextWidget();
    return false;
  }
  const std::string current = TextView::text();
  const std::optional<std::string> keystroke = editorKeystroke(*field_, current, location, length, replacement);
  if (!keystroke) return false;
  const std::string& change = *keystroke;
  // The edit is tried on a copy: replacing two bytes at 2 of "abcd" with "X" gives "abX". The
  // view's own text stays as it was if a limit refuses the result.
  std::string result = current;
  result.replace(location, length, change);
  // An edit that removes and inserts nothing cannot break a limit, so it skips the checks.
  if (length > 0 || !change.empty()) {
    if (do_not_scroll_) {
      const platform::ui::Rect box = TextRectForBounds(bounds());
      const double height = TextHeight(result, box.width() - 2 * line_fragment_padding);
      const long lines = std::lround(height / TextView::font.line_height());
      // One line taller than the box is still typed: the box is too small.
      if (height > box.height() && lines >= 2) return false;
    }
    // A text the file made longer than the limit may still be shortened.
    const std::size_t characters = editorCodePoints(result);
    // With a limit of 5 and a current text of 8, an edit leaving 7 passes and one leaving 8 is
    // refused. A limit of 0 means none.
    if (max_len_ > 0 && characters > static_cast<std::size_t>(max_len_) && characters >= editorCodePoints(current))
      return false;
  }
  if (change == replacement) return true;
  // The script's text replaces the edit; the caret goes after it.
  set_text(result);
  // Both terms count bytes: "ab" put in at 3 leaves the caret at 5.
  set_selected_range({location + change.size(), 0});
  ScrollRangeToVisible(selected_range());
  textViewDidChange();
  return false;
}

void KNUIInternalTextView::textViewDidChange() {
  pods::CheckInvariant(field_ != nullptr, "a form text view's change reaches its field");
  field_->onTextDidChange(uft::String(TextView::text()));
  scrollToVisibleInContainingPanAndZoomScrollView();
}

void KNUIInternalTextView::scrollToVisibleInContainingPanAndZoomScrollView() {
  pods::CheckInvariant(superview() != nullptr, "a form text view lies in its editor");
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*superview());
}

bool KNUIInternalTextView::CanBecomeFirstResponder() const {
  // The cast is needed because hasDateFormat() is not const. Refusing here is what makes
  // DidMoveToWindow() turn to the date view.
  if (const_cast<KNUIInternalTextView*>(this)->hasDateFormat()) return false;
  return TextView::CanBecomeFirstResponder();
}

bool KNUIInternalTextView::CanResignFirstResponder() {
  if (!TextView::CanResignFirstResponder()) return false;
  // An alert over the page keeps the focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  // The handler is asked only while this field is current; once it is not, the focus is let go
  // without that check.
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

void KNUIInternalTextView::DidBecomeFirstResponder() {
  TextView::DidBecomeFirstResponder();
  if (superview()) scrollToVisibleInContainingPanAndZoomScrollView();
}

void KNUIInternalTextView::DidResignFirstResponder() {
  TextView::DidResignFirstResponder();
  // Losing the focus while still current ends the editing. If the field is no longer current, the
  // handler is left alone.
  if (field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUIInternalTextView::DidMoveToWindow() {
  if (!window()) {
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  setContentInset();
  if (CanBecomeFirstResponder()) {
    // The two calls must stay paired around the focus change, or the page would be left with
    // scrolling off.
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
    BecomeFirstResponder();
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
    // A -1 in either coordinate means no hit point, and the caret is not moved. The point is given
    // in the coordinates of the container's superview, two levels up, so it is converted before
    // the nearest text offset is sought.
    if (hit_point_.x != -1 && hit_point_.y != -1 && superview() && superview()->superview()) {
      const platform::ui::Point p = ConvertPointFrom(
          {static_cast<double>(hit_point_.x), static_cast<double>(hit_point_.y)}, superview()->superview());
      set_selected_range({OffsetClosestToPoint(p), 0});
    }
  } else if (date_view_) {
    date_view_->BecomeFirstResponder();
  } else if (superview()) {
    scrollToVisibleInContainingPanAndZoomScrollView();
  }
  if (field_) field_->runFocusAction();
}

bool KNUIInternalTextView::KeyPressed(const std::string& key) {
  // The date view can hold the focus in this view's stead, so the keys below count for either.
  if (field_ && (IsFirstResponder() || (date_view_ && date_view_->IsFirstResponder()))) {
    folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
    const auto keep = shared_from_this();
    if (key == "Shift+Tab") {
      handler->previousWidget();
      return true;
    }
    if (key == "Escape") {
      handler->deactivateWidget();
      return true;
    }
    // The date view has no text to type into.
    if (date_view_ && date_view_->IsFirstResponder() && (key == "Tab" || key == "Return")) {
      // Return moves on here, unlike in the text itself, where it is left to the toolkit.
      if (isLastWidget())
        handler->deactivateWidget();
      else
        handler->nextWidget();
      return true;
    }
  }
  return TextView::KeyPressed(key);
}
