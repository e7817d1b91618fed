// The editor over a single-line text field while it has the focus: the
// field's text in its font, colour and alignment at the zoom, the focus
// frame, and the forms bar in the keyboard area. Every edit (typing,
// pasting, deleting, an input method's text) is offered to the field's
// keystroke script first, which may refuse or rewrite it; the maximum
// length and, for a field that must not scroll, the visible width refuse
// what would pass them. A rewritten edit leaves the caret after the
// rewrite. Return moves to the next field (Done on the last), Tab moves on
// and Shift+Tab back, Escape ends editing. A date-formatted field leaves
// its focus to its date view, which shows the date picker.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/text_field.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNTextField;
class KNUIDateInput;
class KNUIDateView;
class KNUIFocusIndicator;
class KNNextField;
class PKNFormsKeyboardToolbarViewController;

class KNUITextField final : public platform::ui::TextField,
                            public KNTextView,
                            public folivo::PKNPlatformView,
                            public KNUIDateInputDelegate {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUITextField> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                      KNTextField* field, bool required);
  ~KNUITextField() override;
  std::string DebugName() const override { return "KNUITextField"; }

  // ---- PKNPlatformView: the font for the zoom, then the field's rectangle.
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- PVView
  void disconnectField() override;
  // ---- KNTextBasedView
  void commit() override;
  KNEditorFont font() const override { return font_; }
  void setFont(const KNEditorFont& font) override;
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override;
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override;
  std::optional<std::string> text() const override { return TextField::text(); }
  void setText(const std::string& text) override { set_text(text); }
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  // The selection's ends' carets together; past the right edge, a point
  // wide just inside it.
  platform::ui::Rect caretRect() const override;
  KNTextBasedField* textBasedField() const override;
  // ---- KNTextView
  bool isSecureTextEntry() const override { return secure_text_entry; }
  void setSecureTextEntry(bool secure) override;
  int maxLen() const override { return max_len_; }
  void setMaxLen(int length) override { max_len_ = length > 0 ? length : 0; }
  int spellCheckingType() const override { return spell_checking_; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  bool doNotScroll() const override { return do_not_scroll_; }
  void setDoNotScroll(bool doNotScroll) override { do_not_scroll_ = doNotScroll; }
  // ---- KNUIDateInputDelegate
  bool hasDateFormat() override;
  std::optional<std::string> pdfDateFormat() override;
  std::string dateInputText() override { return TextField::text(); }
  void setDateInputText(const std::string& text) override;
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* dateSpawningView() override { return this; }

  // The form has no field after this one.
  bool isLastWidget();
  // The field hears of the editor's new text.
  void textFieldDidChange();
  // The change filter: whether the platform applies the edit of bytes
  // [location, location + length) by replacement itself.
  bool shouldChangeCharacters(std::size_t location, std::size_t length, const std::string& replacement);
  bool shouldReturn();

  KNTextField* field() const { return field_; }
  KNPoint hitPoint() const { return hit_point_; }
  bool isRequired() const { return required_; }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }
  KNUIDateInput* dateInput() const { return date_input_.get(); }
  KNUIDateView* dateView() const { return date_view_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }

  // ---- Toolkit
  platform::ui::Rect TextRectForBounds(const platform::ui::Rect& bounds) const override;
  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;
  bool KeyPressed(const std::string& key) override;

 protected:
  // Whole points: a fractional width or height is rounded up, the origin
  // kept.
  void BoundsSizeChanged() override;

 private:
  KNUITextField(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required);
  void applyFont();

  KNTextField* field_;
  KNPoint hit_point_;
  bool required_;
  int max_len_ = 0;
  bool do_not_scroll_ = false;
  int spell_checking_ = 0;
  int keyboard_ = 0;
  int alignment_ = 0;
  KNEditorFont font_;
  KNEditorColor color_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
  std::shared_ptr<KNUIDateInput> date_input_;
  std::shared_ptr<KNUIDateView> date_view_;
  std::shared_ptr<platform::ui::TextField::Delegate> retained_delegate_;
  std::shared_ptr<KNNextField> next_field_;
  std::shared_ptr<KNNextField> previous_field_;
};
