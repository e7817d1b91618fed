/*
 * Puts an editor over a form field by nesting the typing view inside a clipped, transparent
 * container. Text, font, colour, length limit and scrolling go straight to the inner view, while
 * alignment, required state and hit point stay in the container. Its life follows the view tree:
 * entering a window under a parent creates the focus frame, and losing the parent drops that frame
 * and tells the field its view is gone. Both views point at the field without owning it, so
 * disconnectField must clear the two together.
 */
#include "viewer/forms/kn_ui_text_view.h"

#include <algorithm>

#include "pods/building-blocks/invariant.h"
#include "viewer/forms/kn_next_field.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_ui_internal_text_view.h"

KNUITextView::KNUITextView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required)
    : View(frame), field_(field), hit_point_(hitPoint), required_(required) {}

std::shared_ptr<KNUITextView> KNUITextView::initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                          KNTextField* field, bool required) {
  pods::CheckInvariant(field != nullptr, "a form text view's editor has its field");
  // The constructor is private, so make_shared cannot reach it; the inner view is built afterwards
  // because it takes its frame from the finished container's bounds.
  std::shared_ptr<KNUITextView> editor(new KNUITextView(frame, hitPoint, field, required));
  editor->set_is_accessibility_element(true);
  editor->set_accessibility_label(field->getFullyQualifiedName());
  editor->set_clips_to_bounds(true);
  editor->set_background_color(platform::ui::Color::Clear());
  editor->internal_ = KNUIInternalTextView::initWithFrame(editor->bounds(), hitPoint, field);
  editor->AddSubview(editor->internal_);
  editor->InsertSubview(editor->internal_->previousField(), 0);
  return editor;
}

KNUITextView::~KNUITextView() {
  if (focus_indicator_) focus_indicator_->detach();
}

nq::IntegralRect KNUITextView::getKNRect(folivo::KNDocViewManager&) { return internal_->getKNRect(); }

void KNUITextView::disconnectField() {
  field_ = nullptr;
  internal_->disconnectField();
}

void KNUITextView::commit() {
  internal_->commit();
  if (focus_indicator_) focus_indicator_->detach();
}

KNEditorFont KNUITextView::font() const { return internal_->editorFont(); }
void KNUITextView::setFont(const KNEditorFont& font) { internal_->setEditorFont(font); }

void KNUITextView::setTextColor(const KNEditorColor& color) {
  color_ = color;
  internal_->text_color = platform::ui::Color::Rgb(color.red, color.green, color.blue, color.alpha);
  internal_->SetNeedsDisplay();
}

// Values outside 0 to 2 are pulled to the nearer end: -1 is kept as 0 and 5 as 2.
void KNUITextView::setTextAlignment(int alignment) { alignment_ = std::clamp(alignment, 0, 2); }

std::optional<std::string> KNUITextView::text() const { return internal_->TextView::text(); }
void KNUITextView::setText(const std::string& text) { internal_->set_text(text); }
bool KNUITextView::isSecureTextEntry() const { return internal_->secure_text_entry; }
void KNUITextView::setSecureTextEntry(bool secure) { internal_->secure_text_entry = secure; }
int KNUITextView::maxLen() const { return internal_->maxLen(); }
void KNUITextView::setMaxLen(int length) { internal_->setMaxLen(length); }
bool KNUITextView::doNotScroll() const { return internal_->doNotScroll(); }
void KNUITextView::setDoNotScroll(bool doNotScroll) { internal_->setDoNotScroll(doNotScroll); }

platform::ui::Rect KNUITextView::caretRect() const {
  // With a selection of three characters from offset 2 the result joins the carets at 2 and 5;
  // with an empty selection both are the same caret.
  const platform::ui::TextRange range = internal_->selected_range();
  const platform::ui::Rect caret = internal_->CaretRectForOffset(range.location)
                                       .Union(internal_->CaretRectForOffset(range.location + range.length));
  return internal_->ConvertRectTo(caret, this);
}

KNTextBasedField* KNUITextView::textBasedField() const { return field_; }

void KNUITextView::LayoutSubviews() { internal_->set_frame(bounds()); }

void KNUITextView::DidMoveToWindow() {
  // The indicator takes shared_from_this(), which needs a shared owner and so cannot be called
  // from the constructor. The null check keeps a second window change from making another frame.
  if (window() && !focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
}

void KNUITextView::DidMoveToSuperview() {
  if (superview()) return;
  // The frame holds the editor: off the page, neither keeps the other.
  if (focus_indicator_) focus_indicator_->detach();
  // Letting go here breaks the ownership cycle; otherwise the destructor would not run.
  focus_indicator_.reset();
  if (KNTextField* field = internal_->field()) field->disconnectPlatformView();
}
