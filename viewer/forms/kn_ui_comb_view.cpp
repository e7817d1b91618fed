/*
 * Edits a text field whose characters stand in equal cells, one per cell. The text is a list of
 * characters, so positions and ranges count characters, not bytes. Typing, deleting, pasting and
 * replacing all go through edit(), which offers the change to the field before storing it, while
 * setText() stores without asking. An input method's composition is kept apart from the text and
 * merged in only for showing until InsertText() commits it. A field with a date format never takes
 * the focus itself: its date view does. Entering a window starts the editing and runs the focus
 * action, leaving it runs the blur action.
 */
#include "viewer/forms/kn_ui_comb_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/alert_controller.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/pasteboard.h"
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

// Used both for measuring and for drawing, so that the caret of a password comb fits the glyphs
// really shown.
constexpr char kBullet[] = "\xE2\x80\xA2";

}  // namespace

KNUICombView::KNUICombView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required)
    : View(frame), field_(field), hit_point_(hitPoint), required_(required) {}

// Needs a field. The toolbar and the date input are made before the date view, which is handed
// both. The toolbar and previous_field_ exist for every editor, so the later window and superview
// steps use them without a check, whereas the date parts exist only with a date format and are
// tested for.
std::shared_ptr<KNUICombView> KNUICombView::initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                          KNTextField* field, bool required) {
  pods::CheckInvariant(field != nullptr, "a comb field's editor has its field");
  std::shared_ptr<KNUICombView> view(new KNUICombView(frame, hitPoint, field, required));
  view->set_is_accessibility_element(true);
  view->set_accessibility_label(field->getFullyQualifiedName());
  view->tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  view->tap_->AddTarget<KNUICombView>(view, [](KNUICombView& v, platform::ui::GestureRecognizer& r) { v.tap(r); });
  view->AddGestureRecognizer(view->tap_);
  view->set_background_color(platform::ui::Color::Clear());
  view->caret_ = std::make_shared<platform::ui::View>();
  view->caret_->set_background_color(KNUICombViewConstants::caretColor());
  view->caret_->set_hidden(true);
  view->AddSubview(view->caret_);
  view->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  view->set_input_accessory_view(view->toolbar_->shared_view());
  if (view->hasDateFormat()) {
    view->date_input_ = KNUIDateInput::dateInputWithDelegate(view);
    view->date_view_ = KNUIDateView::initWithParent(view.get(), view->toolbar_, view->date_input_);
    pods::CheckInvariant(view->date_view_ != nullptr, "a date field's editor has its date view");
  }
  view->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  return view;
}

// commit() detaches these too but keeps the pointers, so detaching can happen more than once for
// the same object.
KNUICombView::~KNUICombView() {
  if (focus_indicator_) focus_indicator_->detach();
  if (date_input_) date_input_->detach();
}

std::string KNUICombView::joined() const { return joined(0, chars_.size()); }

// Joins the characters from one position up to, not including, another. An end past the text is
// cut to it, and a start past it gives an empty string.
std::string KNUICombView::joined(std::size_t from, std::size_t to) const {
  std::string out;
  for (std::size_t i = from; i < std::min(to, chars_.size()); ++i) out += chars_[i];
  return out;
}

nq::IntegralRect KNUICombView::getKNRect(folivo::KNDocViewManager&) {
  SetNeedsDisplay();
  if (!field_) return {};
  // The font follows the page's zoom: a scaled size of 24 on a screen scale of 2 gives 12 points.
  font_.size = field_->getScaledFontSize(0) / nq::getScreenScale();
  return field_->getFieldScrollBounds();
}

// Hands the whole text to the field, with its byte length, then detaches the helpers. An
// unfinished composition is not part of chars_ and so is not committed.
void KNUICombView::commit() {
  if (field_) {
    const std::string text = joined();
    field_->commit(nq::String(text.data(), text.size()));
  }
  if (focus_indicator_) focus_indicator_->detach();
  if (date_input_) date_input_->detach();
}

void KNUICombView::setFont(const KNEditorFont& font) {
  font_ = font;
  SetNeedsDisplay();
  SetNeedsLayout();
}

void KNUICombView::setTextColor(const KNEditorColor& color) {
  color_ = color;
  SetNeedsDisplay();
}

// Replaces the text without asking or telling the field and puts the caret at the end. The
// characters must be set first, as setSelectedTextRange() clamps to them.
void KNUICombView::setText(const std::string& text) {
  chars_ = editorCharacters(text);
  setSelectedTextRange({chars_.size(), 0});
  SetNeedsDisplay();
}

void KNUICombView::setSecureTextEntry(bool secure) {
  secure_ = secure;
  SetNeedsDisplay();
}

// Zero or a negative length means no cells: then nothing is drawn, no caret is shown and typing is
// refused.
void KNUICombView::setMaxLen(int length) {
  max_len_ = length > 0 ? static_cast<std::size_t>(length) : 0;
  SetNeedsDisplay();
  SetNeedsLayout();
}

KNTextBasedField* KNUICombView::textBasedField() const { return field_; }

// An empty pattern counts as no date format, just like a missing one.
bool KNUICombView::hasDateFormat() {
  const std::optional<std::string> pattern = pdfDateFormat();
  return pattern && !pattern->empty();
}

std::optional<std::string> KNUICombView::pdfDateFormat() { return editorDateFormat(field_); }

// Unlike setText() alone, a date picked by the user is also reported to the field as a change.
void KNUICombView::setDateInputText(const std::string& text) {
  setText(text);
  if (field_) field_->onTextDidChange(uft::String(joined()));
}

bool KNUICombView::isLastWidget() { return !field_ || !field_->getWidgetHandler()->hasNextWidget(); }

// Without cells the width is 0, so code that divides by it has to test for that first. A 100-point
// view with 5 cells gives 20 points each.
platform::ui::Size KNUICombView::cellSize() const {
  if (max_len_ == 0) return {0, bounds().height()};
  return {bounds().width() / static_cast<double>(max_len_), bounds().height()};
}

double KNUICombView::shownWidth(const std::string& character) const {
  return editorPlatformFont(font_).Width(secure_ ? kBullet : character);
}

// ---- Geometry

platform::ui::Rect KNUICombView::caretRectIn(const std::vector<std::string>& characters,
                                             std::size_t position) const {
  if (max_len_ == 0) return {};
  const platform::ui::Size cell = cellSize();
  const platform::ui::Font f = editorPlatformFont(font_);
  // The caret is as tall as a line of text but never taller than the cell.
  const double c = std::min(cell.height, f.line_height());
  // Starts from the middle of the cell, where an empty cell shows its caret. With 20-point cells
  // and two characters, position 2 gives 20 * 2 + 10 = 50. An 8-point character at position 0
  // pulls the caret to 10 - 4 = 6, and position 5 of a full comb of 5 gives 110 - 20 + 4 = 94.
  double x = cell.width * static_cast<double>(position) + cell.width / 2;
  // After the last cell: the right edge of the last character.
  if (position == max_len_ && position > 0 && position <= characters.size())
    x = x - cell.width + shownWidth(characters[position - 1]) / 2;
  // Within the text: the left edge of the character at the position.
  if (position < characters.size()) x -= shownWidth(characters[position]) / 2;
  return {x, (cell.height - c) / 2, KNUICombViewConstants::caretWidth, c};
}

platform::ui::Rect KNUICombView::caretRectForPosition(std::size_t position) const {
  return caretRectIn(chars_, position);
}

platform::ui::Rect KNUICombView::caretRect() const {
  if (!marked_.empty()) {
    // Composing: the caret stands within the composition.
    KNUICombRange marked;
    const std::vector<std::string> shown = shownCharacters(&marked);
    return caretRectIn(shown, marked.location + std::min(marked_cursor_, marked.length));
  }
  // A selection is shown as one rectangle from the caret at its start to the caret at its end;
  // without a selection the two coincide.
  platform::ui::Rect caret =
      caretRectForPosition(selection_.start()).Union(caretRectForPosition(selection_.end()));
  // A caret past the right edge would be invisible, so it becomes a line one point wide just
  // inside it.
  if (caret.MinX() > bounds().width()) caret = {bounds().width() - 1, caret.MinY(), 1, caret.height()};
  return caret;
}

// Covers whole cells, not the glyphs in them: with 20-point cells the range at 2 of length 2 spans
// 40 to 80.
platform::ui::Rect KNUICombView::firstRectForRange(KNUICombRange range) const {
  const platform::ui::Size cell = cellSize();
  return {static_cast<double>(range.location) * cell.width, 0, static_cast<double>(range.length) * cell.width,
          cell.height};
}

// Gives the index of the character whose cell holds the point. An empty cell, or a point outside
// the text on either side, gives the end of the text. The test is written so that a NaN width also
// counts as no cells.
std::size_t KNUICombView::closestPositionToPoint(platform::ui::Point point) const {
  const double w = cellSize().width;
  if (!(w > 0)) return chars_.size();
  const double index = std::trunc(point.x / w);
  if (index < 0 || index >= static_cast<double>(chars_.size())) return chars_.size();
  return static_cast<std::size_t>(index);
}

std::size_t KNUICombView::closestPositionToPoint(platform::ui::Point point, KNUICombRange within) const {
  return std::clamp(closestPositionToPoint(point), within.start(), within.end());
}

KNUICombRange KNUICombView::characterRangeAtPoint(platform::ui::Point point) const {
  return {closestPositionToPoint(point), 1};
}

// ---- Positions

KNUICombRange KNUICombView::textRangeFromPosition(std::size_t from, std::size_t to) const {
  if (from > to) std::swap(from, to);
  return {from, to - from};
}

std::optional<std::size_t> KNUICombView::positionFromPosition(std::optional<std::size_t> position,
                                                              long offset) const {
  const long at = static_cast<long>(position.value_or(selection_.location));
  // A zero offset returns the position as it is, without checking it against the text.
  if (offset == 0) return static_cast<std::size_t>(at);
  const long result = at + offset;
  // The end of the text is a valid position, one past the last character; anything beyond it is
  // not.
  if (result < 0 || result > static_cast<long>(chars_.size())) return std::nullopt;
  return static_cast<std::size_t>(result);
}

std::optional<std::size_t> KNUICombView::positionFromPosition(std::optional<std::size_t> position,
                                                              KNUICombDirection direction, long offset) const {
  const std::size_t at = position.value_or(selection_.location);
  if (offset == 0) return at;
  switch (direction) {
    case KNUICombDirection::kRight:
      return at < chars_.size() ? std::optional<std::size_t>(at + 1) : std::nullopt;
    case KNUICombDirection::kLeft:
      return at > 0 ? std::optional<std::size_t>(at - 1) : std::nullopt;
    default:
      return at;
  }
}

// ---- Editing

void KNUICombView::setSelectedTextRange(KNUICombRange range) {
  // Start and length are both clamped, so the selection never reaches past the text. insertText()
  // relies on this when it subtracts the selected length from the character count.
  const std::size_t start = std::min(range.location, chars_.size());
  selection_ = {start, std::min(range.length, chars_.size() - start)};
  SetNeedsLayout();
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
}

std::string KNUICombView::textInRange(KNUICombRange range) const { return joined(range.start(), range.end()); }

// Replaces a range after asking the field, and returns false with nothing changed if the field
// refuses or the result does not fit. With cut set, a result that is too long is shortened
// instead. With 3 cells, replacing nothing at 1 in "ab" by "xyz" gives "axyzb", cut to "axy", and
// the caret stops at 3 rather than 4.
bool KNUICombView::edit(KNUICombRange range, const std::string& replacement, bool cut) {
  pods::CheckInvariant(field_ != nullptr, "a comb field's edit is offered to its field");
  const std::size_t start = std::min(range.location, chars_.size());
  const std::size_t end = std::min(range.end(), chars_.size());
  const std::string current = joined();
  // The field is given byte offsets, while ranges here count characters: after one two-byte
  // character, position 1 is byte 2.
  const std::size_t byteStart = joined(0, start).size();
  const std::optional<std::string> keystroke =
      editorKeystroke(*field_, current, byteStart, joined(start, end).size(), replacement);
  if (!keystroke) return false;
  // What goes in is the field's answer, which may differ from what was typed, so the length check
  // and the caret both use it.
  const std::vector<std::string> change = editorCharacters(*keystroke);
  std::vector<std::string> result(chars_.begin(), chars_.begin() + static_cast<long>(start));
  result.insert(result.end(), change.begin(), change.end());
  result.insert(result.end(), chars_.begin() + static_cast<long>(end), chars_.end());
  // A text already longer than the comb can still be shortened: with 3 cells, going from 5
  // characters to 4 is allowed although 4 is still too many.
  if (result.size() > max_len_ && result.size() >= chars_.size()) {
    if (!cut) return false;
    result.resize(max_len_);
  }
  chars_ = std::move(result);
  setSelectedTextRange({std::min(start + change.size(), chars_.size()), 0});
  SetNeedsDisplay();
  // Told last, when text and caret are already in their new state.
  field_->onTextDidChange(uft::String(joined()));
  return true;
}

// How many characters could replace the selection. With 5 cells, 4 characters and 2 of them
// selected, 2 are kept and 3 fit. A text longer than the comb gives 0 rather than wrapping below
// zero.
std::size_t KNUICombView::roomForSelection() const {
  const std::size_t kept = chars_.size() - std::min(selection_.length, chars_.size());
  return kept >= max_len_ ? 0 : max_len_ - kept;
}

// Gives the text with the composition in place of the selection, and in marked the cells it takes
// up. With 5 cells, "abcd", "bc" selected and "xyzw" being composed, 3 characters fit: "axyzd" is
// shown, marked at 1 with length 3. chars_ itself stays untouched.
std::vector<std::string> KNUICombView::shownCharacters(KNUICombRange* marked) const {
  const std::size_t start = std::min(selection_.location, chars_.size());
  const std::size_t end = std::min(selection_.end(), chars_.size());
  if (marked_.empty()) {
    if (marked) *marked = {start, 0};
    return chars_;
  }
  // What does not fit in the cells is not shown (and not committed).
  const std::size_t fits = std::min(roomForSelection(), marked_.size());
  std::vector<std::string> shown(chars_.begin(), chars_.begin() + static_cast<long>(start));
  shown.insert(shown.end(), marked_.begin(), marked_.begin() + static_cast<long>(fits));
  shown.insert(shown.end(), chars_.begin() + static_cast<long>(end), chars_.end());
  if (marked) *marked = {start, fits};
  return shown;
}

void KNUICombView::SetMarkedText(const std::string& text, std::size_t cursor) {
  marked_ = editorCharacters(text);
  // The cursor comes as a byte offset into the text and is kept as a count of what stands before
  // it, to match the cells.
  marked_cursor_ = editorCodePoints(text.substr(0, std::min(cursor, text.size())));
  // Emptying the composition does not end it: composing_ stays set until InsertText() or the loss
  // of focus, so text committed right after is still treated as a commit.
  if (!marked_.empty()) composing_ = true;
  SetNeedsDisplay();
  SetNeedsLayout();
}

std::string KNUICombView::MarkedText() const {
  std::string out;
  for (const std::string& c : marked_) out += c;
  return out;
}

platform::ui::Rect KNUICombView::InputCaretRect() const {
  KNUICombRange marked;
  shownCharacters(&marked);
  std::size_t at = marked_.empty() ? selection_.location : marked.location + std::min(marked_cursor_, marked.length);
  // In a full comb the caret stands after the last cell; the input method gets the last cell
  // instead, for example cell 4 of 5 for position 5.
  if (max_len_ > 0) at = std::min(at, max_len_ - 1);
  return firstRectForRange({at, 1});
}

void KNUICombView::insertText(const std::string& text) {
  if (text == "\n" || text == "\t") {
    // Moving on takes the editor off the page: it stays alive until the
    // key is handled.
    const auto keep = shared_from_this();
    folivo::KNWidgetHandler* handler = field_ ? field_->getWidgetHandler() : nullptr;
    if (!handler) return;
    // With a further widget both keys move on to it. On the last one Return ends the editing and
    // Tab does nothing.
    if (!isLastWidget())
      handler->nextWidget();
    else if (text == "\n")
      handler->deactivateWidget();
    return;
  }
  // Nothing is typed into a full comb (nor into one without cells) unless
  // the selection makes room.
  if (chars_.size() - selection_.length >= max_len_) return;
  edit(selection_, text, false);
}

// Removes the selection, or else the character before the caret; at the start of the text with
// nothing selected there is nothing to remove. It goes through edit(), so the field can refuse it.
void KNUICombView::deleteBackward() {
  if (selection_.isEmpty() && selection_.location == 0) return;
  edit(selection_.isEmpty() ? KNUICombRange{selection_.location - 1, 1} : selection_, "", false);
}

// The one caller that lets a text that is too long be cut; typing, deleting and pasting have it
// refused.
void KNUICombView::replaceRange(KNUICombRange range, const std::string& text) { edit(range, text, true); }

void KNUICombView::tap(platform::ui::GestureRecognizer& recognizer) {
  // Without cells the width is 0, and the division below would have no usable result.
  if (recognizer.state() != platform::ui::GestureState::kEnded || max_len_ == 0) return;
  if (!IsFirstResponder() && CanBecomeFirstResponder()) BecomeFirstResponder();
  const double x = std::max(0.0, recognizer.LocationIn(this).x);
  const auto cell = static_cast<std::size_t>(x / cellSize().width);
  // A tap beyond the text puts the caret at its end: with 20-point cells, x = 65 is cell 3, which
  // becomes 2 when there are two characters.
  setSelectedTextRange({std::min(cell, chars_.size()), 0});
}

// ---- Drawing

void KNUICombView::LayoutSubviews() {
  const platform::ui::Rect caret = caretRect();
  if (!caret.IsEmpty()) caret_->set_frame(caret);
  // The frame is kept up to date without the focus too; only the visibility depends on it.
  caret_->set_hidden(!IsFirstResponder() || caret.IsEmpty());
}

void KNUICombView::Draw(platform::ui::DrawContext& context, const platform::ui::Rect&) {
  const platform::ui::Rect caret = caretRect();
  // No caret rectangle means there are no cells to lay characters into, so nothing is drawn.
  if (caret.IsEmpty()) return;
  const platform::ui::Font f = editorPlatformFont(font_);
  const platform::ui::Color color = platform::ui::Color::Rgb(color_.red, color_.green, color_.blue, color_.alpha);
  const double w = cellSize().width;
  KNUICombRange marked;
  const std::vector<std::string> characters = shownCharacters(&marked);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // A password comb shows bullets, never its characters.
    const std::string& shown = secure_ ? std::string(kBullet) : characters[i];
    // Centres the glyph in its cell: an 8-point glyph in the second 20-point cell starts at 20 + 6
    // = 26.
    const double x = static_cast<double>(i) * w + (w - f.Width(shown)) / 2;
    context.DrawText(shown, {x, caret.MinY() + f.ascender()}, f, color);
    // The composition is underlined, cell by cell.
    if (i >= marked.location && i < marked.end())
      context.FillRect({static_cast<double>(i) * w + 2, caret.MaxY(), std::max(0.0, w - 4), 1}, color);
  }
}

// ---- Responder

bool KNUICombView::CanBecomeFirstResponder() const { return !const_cast<KNUICombView*>(this)->hasDateFormat(); }

bool KNUICombView::CanResignFirstResponder() {
  // An alert over the page keeps the focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  // Only the field being edited can hold the focus back, when its value cannot be committed yet.
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

void KNUICombView::DidBecomeFirstResponder() {
  SetNeedsLayout();
  folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
}

void KNUICombView::DidResignFirstResponder() {
  // A composition left unfinished is dropped.
  marked_.clear();
  composing_ = false;
  SetNeedsDisplay();
  SetNeedsLayout();
  // Skipped when the field is no longer the current one. Deactivating can take the editor off the
  // page, so a reference keeps it alive until the call returns.
  if (field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUICombView::DidMoveToWindow() {
  // Leaving the window runs the blur action, and none of the set-up below applies.
  if (!window()) {
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  if (superview()) superview()->InsertSubview(previous_field_, 0);
  if (CanBecomeFirstResponder()) {
    // Scrolling is switched off only while the focus is taken, since gaining it asks for a scroll
    // of its own. It is back on before the caret is placed, and that scrolls to the field.
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
    BecomeFirstResponder();
    folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
    // A coordinate of -1 means that no tap opened the editor; the caret then stays where it was.
    // Otherwise the point is in the superview's coordinates and has to be converted.
    if (hit_point_.x != -1 && hit_point_.y != -1 && superview()) {
      const platform::ui::Point p = ConvertPointFrom(
          {static_cast<double>(hit_point_.x), static_cast<double>(hit_point_.y)}, superview());
      setSelectedTextRange({closestPositionToPoint(p), 0});
    }
  } else if (date_view_) {
    date_view_->BecomeFirstResponder();
    // The focus is in the date view, so this caret would never be shown.
    caret_->RemoveFromSuperview();
  } else {
    folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this);
  }
  // Made once per stay on the page; DidMoveToSuperview() clears it, so that a return gets a new
  // one.
  if (!focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
  // Comes last, so that focus, caret and indicator are in place when the field's action runs.
  if (field_) field_->runFocusAction();
}

void KNUICombView::DidMoveToSuperview() {
  // Only removal matters here; being added is dealt with in DidMoveToWindow().
  if (superview()) return;
  // The frame holds the editor: off the page, neither keeps the other.
  if (focus_indicator_) focus_indicator_->detach();
  focus_indicator_.reset();
  if (field_) field_->disconnectPlatformView();
  previous_field_->RemoveFromSuperview();
}

// Entry point for text from the keyboard or an input method; false means that the editor does not
// have the focus and took nothing.
bool KNUICombView::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  if (!composing_) {
    insertText(text);
    return true;
  }
  // An input method's commit: what its composition could show in the
  // cells, typed as any text is.
  const std::size_t room = roomForSelection();
  composing_ = false;
  marked_.clear();
  marked_cursor_ = 0;
  SetNeedsDisplay();
  SetNeedsLayout();
  std::vector<std::string> committed = editorCharacters(text);
  // Cut to the room here because insertText() would have edit() refuse a text that is too long as
  // a whole.
  if (committed.size() > room) committed.resize(room);
  std::string typed;
  for (const std::string& c : committed) typed += c;
  if (!typed.empty()) insertText(typed);
  return true;
}

// ---- Clipboard

bool KNUICombView::canCopy() const { return !secure_ && editorClipboardAllowed(); }

bool KNUICombView::copy() {
  if (!canCopy() || selection_.isEmpty()) return false;
  platform::ui::Pasteboard::General().SetString(textInRange(selection_));
  return true;
}

bool KNUICombView::cut() {
  if (!canCopy() || selection_.isEmpty() || !field_) return false;
  const std::string taken = textInRange(selection_);
  // The pasteboard is written only once the field has accepted the removal, so a refused cut
  // leaves it as it was.
  if (!edit(selection_, "", false)) return false;
  platform::ui::Pasteboard::General().SetString(taken);
  return true;
}

bool KNUICombView::paste() {
  if (!editorClipboardAllowed() || !field_) return false;
  const std::optional<std::string> text = platform::ui::Pasteboard::General().String();
  if (!text) return false;
  // Line breaks and tabs are no commands here.
  std::vector<std::string> pasted;
  for (const std::string& c : editorCharacters(*text))
    if (c != "\n" && c != "\r" && c != "\t") pasted.push_back(c);
  // Shortened before the edit, which would otherwise refuse all of it: with room for 2, a pasted
  // "a", tab, "bcd" becomes "abcd" and then "ab".
  if (pasted.size() > roomForSelection()) pasted.resize(roomForSelection());
  if (pasted.empty()) return false;
  std::string put;
  for (const std::string& c : pasted) put += c;
  return edit(selection_, put, false);
}

bool KNUICombView::CanPerformAction(const std::string& action) const {
  if (action == "copy:" || action == "cut:") return canCopy() && !selection_.isEmpty();
  if (action == "paste:") return editorClipboardAllowed() && IsFirstResponder();
  return false;
}

void KNUICombView::PerformAction(const std::string& action) {
  if (action == "copy:") {
    copy();
  } else if (action == "cut:") {
    cut();
  } else if (action == "paste:") {
    paste();
  }
}

// Returns whether the key was used. The keys that move between fields or end the editing also work
// while the date view has the focus; those that change or copy text need it in the comb itself.
bool KNUICombView::KeyPressed(const std::string& key) {
  if (!field_ || !(IsFirstResponder() || (date_view_ && date_view_->IsFirstResponder()))) return false;
  // Moving to another field can take the editor off the page in the middle of this method.
  const auto keep = shared_from_this();
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  if (key == "Return") {
    insertText("\n");
  } else if (key == "Tab") {
    insertText("\t");
  } else if (key == "Shift+Tab") {
    handler->previousWidget();
  } else if (key == "Escape") {
    handler->deactivateWidget();
  } else if (key == "Backspace" && IsFirstResponder()) {
    deleteBackward();
  } else if (key == "Ctrl+C" && IsFirstResponder()) {
    copy();
  } else if (key == "Ctrl+X" && IsFirstResponder()) {
    cut();
  } else if (key == "Ctrl+V" && IsFirstResponder()) {
    paste();
  } else if ((key == "Left" || key == "Right") && IsFirstResponder()) {
    const auto to = positionFromPosition(
        std::nullopt, key == "Left" ? KNUICombDirection::kLeft : KNUICombDirection::kRight, 1);
    // At either end of the text there is no further position: the caret stays, but the key still
    // counts as used.
    if (to) setSelectedTextRange({*to, 0});
  } else {
    return false;
  }
  return true;
}
