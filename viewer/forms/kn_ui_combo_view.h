// The editor over a combo box while it has the focus: a single-line text
// field over the widget's text area and, at its right, a strip as wide as
// the drop-down arrow the page draws (15 page units at the zoom) that opens
// the option list (the choice input: the keyboard area's list, or a
// popover). A combo box that is not editable opens the list wherever it is
// tapped. Typing passes the field's keystroke script (which may refuse or
// rewrite it, the caret then after the rewrite); a typed text that is an
// option's selects that option, any other is the custom value. A pick
// shows the option's text (and, committing on change, ends editing). The
// commit writes the selection, else the custom value, else an empty text.
// Return moves on (ending editing on the last field), Tab does the same,
// Shift+Tab goes back, Escape ends editing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/kn_ui_choice_input_delegate.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNChoiceField;
class KNNextField;
class KNUIChoiceInput;
class KNUIComboView;
class KNUIDateInput;
class KNUIDateView;
class KNUIFocusIndicator;
class PKNFormsKeyboardToolbarViewController;

// The combo box's text area; its edits and Return go to the editor. With a
// date pattern it leaves the focus to its date view, and a date picked
// becomes the combo box's custom value.
class KNUIComboTextField final : public platform::ui::TextField, public KNUIDateInputDelegate {
 public:
  KNUIComboTextField(const platform::ui::Rect& frame, KNUIComboView* comboView);
  std::string DebugName() const override { return "KNUIComboTextField"; }
  KNUIComboView* comboView() const { return combo_view_; }
  // ---- KNUIDateInputDelegate
  bool hasDateFormat() override;
  std::optional<std::string> pdfDateFormat() override;
  std::string dateInputText() override { return text(); }
  void setDateInputText(const std::string& text) override;
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* dateSpawningView() override { return this; }
  bool CanBecomeFirstResponder() const override;
  // Inset by twice the field's border padding on both sides.
  platform::ui::Rect TextRectForBounds(const platform::ui::Rect& bounds) const override;
  bool CanResignFirstResponder() override;
  void DidResignFirstResponder() override;
  bool KeyPressed(const std::string& key) override;

 private:
  KNUIComboView* combo_view_;
};

class KNUIComboView final : public platform::ui::View,
                            public KNChoiceView,
                            public folivo::PKNPlatformView,
                            public KNUIChoiceInputDelegate {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUIComboView> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                      KNChoiceField* field, bool required);
  ~KNUIComboView() override;
  std::string DebugName() const override { return "KNUIComboView"; }

  // ---- PKNPlatformView
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- PVView
  void disconnectField() override { field_ = nullptr; }
  // ---- KNTextBasedView, the inner text field's
  void commit() override;
  KNEditorFont font() const override { return font_; }
  void setFont(const KNEditorFont& font) override;
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override;
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override;
  std::optional<std::string> text() const override { return text_field_->text(); }
  void setText(const std::string& text) override { text_field_->set_text(text); }
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  platform::ui::Rect caretRect() const override;
  KNTextBasedField* textBasedField() const override;
  // ---- KNChoiceView
  void setOptions(const std::vector<std::string>& displayTexts) override { options_ = displayTexts; }
  void setEdit(bool editable) override { edit_ = editable; }
  void setMultiSelect(bool multiSelect) override { multi_select_ = multiSelect; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  void setCommitOnSelChange(bool commitOnChange) override { commit_on_sel_change_ = commitOnChange; }
  // The field's first assignment only stores; a later one made while the
  // option list shows is a pick.
  void setSelectedIndexes(const std::vector<std::size_t>& indices) override;
  // ---- KNUIChoiceInputDelegate
  bool multiSelect() override { return multi_select_; }
  std::vector<std::string> options() override { return options_; }
  std::vector<std::size_t> selectedIndexes() override { return selected_.value_or(std::vector<std::size_t>{}); }
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* choiceSpawningView() override { return this; }

  // The drop-down strip's width in points: 15 page units at the zoom.
  double arrowWidth() const;
  void commitInput();
  bool isLastWidget();
  // A tap at a point of the editor: the text area takes the caret there
  // (an editable combo box), anywhere else the option list opens.
  void handleTap(platform::ui::Point location);
  void presentChoices();
  // The change filter of the text area.
  bool shouldChangeCharacters(std::size_t location, std::size_t length, const std::string& replacement);
  // The text area's text changed (typed, or shown for a pick).
  void textDidChange();
  // Return and Tab: on, or editing ends on the last field.
  void shouldReturn();
  // Whether focus is passing between the editor and its text area.
  bool focusStaysInside() const { return requesting_first_responder_; }
  // The date picker wrote the text: it is the custom value.
  void datePicked();

  KNChoiceField* field() const { return field_; }
  KNUIComboTextField* textField() const { return text_field_.get(); }
  const std::optional<std::string>& customValue() const { return custom_value_; }
  bool edit() const { return edit_; }
  KNUIChoiceInput* choiceInput() const { return choice_input_.get(); }
  KNUIDateInput* dateInput() const { return date_input_.get(); }
  KNUIDateView* dateView() const { return date_view_.get(); }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }

  // ---- Toolkit
  bool CanBecomeFirstResponder() const override { return field_ != nullptr; }
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;
  void LayoutSubviews() override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;
  // The keys both halves answer: Shift+Tab, Escape.
  bool handleKey(const std::string& key);
  // The text area asks before it lets the focus go.
  bool mayEndEditing();
  // Editing ends when the focus leaves both halves.
  void focusLeft();

 private:
  KNUIComboView(const platform::ui::Rect& frame, KNPoint hitPoint, KNChoiceField* field, bool required);
  void updateDisplayWithValue(const std::optional<std::string>& value);
  // The text area takes the focus, its caret at the location (editor
  // coordinates) or where it was; with a date pattern its date view takes
  // it (and shows the picker).
  void focusText(std::optional<platform::ui::Point> location);
  // Whether the editor, its text area or its date view has the focus.
  bool holdsFocus() const;
  void applyFont();

  KNChoiceField* field_;
  KNPoint hit_point_;
  bool required_;
  bool edit_ = false;
  bool multi_select_ = false;
  bool commit_on_sel_change_ = false;
  int spell_checking_ = 2;
  int keyboard_ = 0;
  int alignment_ = 0;
  bool requesting_first_responder_ = false;
  bool showing_pick_ = false;
  KNEditorFont font_;
  KNEditorColor color_;
  std::vector<std::string> options_;
  std::optional<std::vector<std::size_t>> selected_;
  std::optional<std::string> custom_value_;
  std::shared_ptr<KNUIComboTextField> text_field_;
  std::shared_ptr<platform::ui::TextField::Delegate> retained_delegate_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIChoiceInput> choice_input_;
  std::shared_ptr<KNUIDateInput> date_input_;
  std::shared_ptr<KNUIDateView> date_view_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
  std::shared_ptr<KNNextField> previous_field_;
};
