// The editor over a comb field while it has the focus: as many equal cells
// as the field's maximum length, one character centred in each, with its
// own caret and selection, answering the text system's questions about
// positions, ranges and rectangles itself. Typing, pasting, deleting and
// replacing all go through the field's keystroke script, and typing over a
// selection replaces it; nothing passes the number of cells. A password
// comb draws bullets. Return and Tab move on as in the single-line editor
// (Return ends editing on the last field), Shift+Tab goes back, Escape
// ends editing, Left and Right move the caret. A date-formatted comb
// leaves its focus to its date view. An input method's unfinished text
// shows marked in the cells it would fill (no further than the last), the
// caret within it; its commit is typed as any text is, through the script,
// cut to the cells the composition showed. Copy and cut (never in a
// password comb) and paste follow the organisation's clipboard switch; a
// paste goes in through the script, cut to the cells left.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNTextField;
class KNUIDateInput;
class KNUIDateView;
class KNUIFocusIndicator;
class KNNextField;
class PKNFormsKeyboardToolbarViewController;

struct KNUICombViewConstants {
  static platform::ui::Color caretColor() { return platform::ui::Color::Rgb(0.26f, 0.42f, 0.95f, 1.0f); }
  static constexpr double caretWidth = 3;
};

// Characters [location, location + length) of a comb's text.
struct KNUICombRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool isEmpty() const { return length == 0; }
  std::size_t start() const { return location; }
  std::size_t end() const { return location + length; }
  bool operator==(const KNUICombRange&) const = default;
};

enum class KNUICombDirection { kRight, kLeft, kUp, kDown };

class KNUICombView final : public platform::ui::View,
                           public KNTextView,
                           public folivo::PKNPlatformView,
                           public KNUIDateInputDelegate,
                           public platform::ui::TextInput {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUICombView> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                     KNTextField* field, bool required);
  ~KNUICombView() override;
  std::string DebugName() const override { return "KNUICombView"; }

  // ---- PKNPlatformView: the font for the zoom, then the field's rectangle.
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- PVView
  void disconnectField() override { field_ = nullptr; }
  // ---- KNTextBasedView
  void commit() override;
  KNEditorFont font() const override { return font_; }
  void setFont(const KNEditorFont& font) override;
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override;
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override { alignment_ = alignment; }
  std::optional<std::string> text() const override { return joined(); }
  // The whole text, the caret at its end; the number of cells is not
  // applied (the commit takes what the field had).
  void setText(const std::string& text) override;
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  // The selection's ends' carets together; past the right edge, a point
  // wide just inside it.
  platform::ui::Rect caretRect() const override;
  KNTextBasedField* textBasedField() const override;
  // ---- KNTextView
  bool isSecureTextEntry() const override { return secure_; }
  void setSecureTextEntry(bool secure) override;
  int maxLen() const override { return static_cast<int>(max_len_); }
  void setMaxLen(int length) override;
  int spellCheckingType() const override { return spell_checking_; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  // Stored only: a comb never grows.
  bool doNotScroll() const override { return do_not_scroll_; }
  void setDoNotScroll(bool doNotScroll) override { do_not_scroll_ = doNotScroll; }
  // ---- KNUIDateInputDelegate
  bool hasDateFormat() override;
  std::optional<std::string> pdfDateFormat() override;
  std::string dateInputText() override { return joined(); }
  void setDateInputText(const std::string& text) override;
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* dateSpawningView() override { return this; }

  // ---- Cells
  // (bounds width / cells, bounds height); zero width without cells.
  platform::ui::Size cellSize() const;
  bool isLastWidget();

  // ---- Text input
  bool hasText() const { return !chars_.empty(); }
  // Typed text at the selection ("\n" and "\t" move on instead).
  void insertText(const std::string& text);
  void deleteBackward();
  KNUICombRange selectedTextRange() const { return selection_; }
  // Kept within the text.
  void setSelectedTextRange(KNUICombRange range);
  std::string textInRange(KNUICombRange range) const;
  // The text system's replacement: through the script, cut to the cells.
  void replaceRange(KNUICombRange range, const std::string& text);
  std::size_t beginningOfDocument() const { return 0; }
  std::size_t endOfDocument() const { return chars_.size(); }
  // From the smaller position to the larger, whatever their order.
  KNUICombRange textRangeFromPosition(std::size_t from, std::size_t to) const;
  // None for the position: the selection's location. None as the answer:
  // beyond the text.
  std::optional<std::size_t> positionFromPosition(std::optional<std::size_t> position, long offset) const;
  // One character right or left, whatever a non-zero offset's size.
  std::optional<std::size_t> positionFromPosition(std::optional<std::size_t> position, KNUICombDirection direction,
                                                  long offset) const;
  // -1 ascending, 0 same, 1 descending.
  int comparePosition(std::size_t a, std::size_t b) const { return a < b ? -1 : a == b ? 0 : 1; }
  long offsetFromPosition(std::size_t from, std::size_t to) const {
    return static_cast<long>(to) - static_cast<long>(from);
  }
  platform::ui::Rect firstRectForRange(KNUICombRange range) const;
  std::vector<platform::ui::Rect> selectionRectsForRange(KNUICombRange range) const {
    return {firstRectForRange(range)};
  }
  // Null without cells.
  platform::ui::Rect caretRectForPosition(std::size_t position) const;
  std::size_t closestPositionToPoint(platform::ui::Point point) const;
  std::size_t closestPositionToPoint(platform::ui::Point point, KNUICombRange within) const;
  KNUICombRange characterRangeAtPoint(platform::ui::Point point) const;

  void tap(platform::ui::GestureRecognizer& recognizer);

  // ---- Input method: the composition replaces the selection when
  // committed; until then the text is unchanged.
  void SetMarkedText(const std::string& text, std::size_t cursor) override;
  std::string MarkedText() const override;
  // The cell of the composition's caret (the selection's without one).
  platform::ui::Rect InputCaretRect() const override;
  // The characters the cells show now (the composition in place of the
  // selection, within the cells), and which of them are marked.
  std::vector<std::string> shownCharacters(KNUICombRange* marked = nullptr) const;

  // ---- Clipboard: each false when refused or when there is nothing to
  // take or put.
  bool canCopy() const;
  bool copy();
  bool cut();
  bool paste();
  bool CanPerformAction(const std::string& action) const override;
  void PerformAction(const std::string& action) override;

  KNTextField* field() const { return field_; }
  KNPoint hitPoint() const { return hit_point_; }
  bool isRequired() const { return required_; }
  platform::ui::View* caret() const { return caret_.get(); }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }
  KNUIDateView* dateView() const { return date_view_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }

  // ---- Toolkit
  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;
  void LayoutSubviews() override;
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;

 private:
  KNUICombView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required);
  std::string joined() const;
  std::string joined(std::size_t from, std::size_t to) const;
  // The range replaced by replacement through the keystroke script; past
  // the cells refused, or cut to them when cut. False when nothing changed.
  bool edit(KNUICombRange range, const std::string& replacement, bool cut);
  double shownWidth(const std::string& character) const;
  // The caret before position among characters laid out in the cells.
  platform::ui::Rect caretRectIn(const std::vector<std::string>& characters, std::size_t position) const;
  // How many more characters the cells take in place of the selection.
  std::size_t roomForSelection() const;

  KNTextField* field_;
  KNPoint hit_point_;
  bool required_;
  std::vector<std::string> chars_;  // one UTF-8 character each
  KNUICombRange selection_;
  std::vector<std::string> marked_;  // the input method's composition
  std::size_t marked_cursor_ = 0;    // characters into it
  // Set while a composition shows and until the text that ends it comes
  // (input methods end the composition before or after committing).
  bool composing_ = false;
  std::size_t max_len_ = 0;
  KNEditorFont font_;
  KNEditorColor color_;
  int alignment_ = 0;
  int keyboard_ = 0;
  int spell_checking_ = 1;
  bool secure_ = false;
  bool do_not_scroll_ = false;
  std::shared_ptr<platform::ui::View> caret_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
  std::shared_ptr<KNUIDateInput> date_input_;
  std::shared_ptr<KNUIDateView> date_view_;
  std::shared_ptr<KNNextField> previous_field_;
};
