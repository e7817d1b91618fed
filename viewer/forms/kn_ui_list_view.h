// The editor over a list box while it has the focus. It is transparent:
// the page shows the list box through it. Picking happens in its choice
// input (the keyboard area's list, or a popover); every pick redraws the
// widget at once, so the page shows the new selection while the user is
// still picking, and the selection is written to the field at the commit
// (at every pick when the field asks to commit on selection change).
// Return moves on (ending editing on the last field), Tab moves on (not
// past the last), Shift+Tab goes back, Escape ends editing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/kn_ui_choice_input_delegate.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNChoiceField;
class KNNextField;
class KNUIChoiceInput;
class KNUIFocusIndicator;
class PKNFormsKeyboardToolbarViewController;

class KNUIListView final : public platform::ui::View,
                           public KNChoiceView,
                           public folivo::PKNPlatformView,
                           public KNUIChoiceInputDelegate {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUIListView> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                     KNChoiceField* field, bool required);
  ~KNUIListView() override;
  std::string DebugName() const override { return "KNUIListView"; }

  // ---- PKNPlatformView
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- PVView
  void disconnectField() override { field_ = nullptr; }
  // ---- KNTextBasedView: stored only, the page draws the list box.
  void commit() override;
  KNEditorFont font() const override { return font_; }
  void setFont(const KNEditorFont& font) override { font_ = font; }
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override { color_ = color; }
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override { alignment_ = alignment; }
  std::optional<std::string> text() const override { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  // None: there is no caret.
  platform::ui::Rect caretRect() const override { return {}; }
  KNTextBasedField* textBasedField() const override;
  // ---- KNChoiceView
  void setOptions(const std::vector<std::string>& displayTexts) override { options_ = displayTexts; }
  void setEdit(bool editable) override { edit_ = editable; }
  void setMultiSelect(bool multiSelect) override { multi_select_ = multiSelect; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  void setCommitOnSelChange(bool commitOnChange) override { commit_on_sel_change_ = commitOnChange; }
  // The field's first assignment only stores; every later one redraws
  // the widget (and, committing on change, stores the selection).
  void setSelectedIndexes(const std::vector<std::size_t>& indices) override;
  // ---- KNUIChoiceInputDelegate
  bool multiSelect() override { return multi_select_; }
  std::vector<std::string> options() override { return options_; }
  std::vector<std::size_t> selectedIndexes() override { return selected_.value_or(std::vector<std::size_t>{}); }
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* choiceSpawningView() override { return this; }

  void commitAppearance();
  void commitInput();
  bool isLastWidget();
  void tap();

  KNChoiceField* field() const { return field_; }
  bool commitOnSelChange() const { return commit_on_sel_change_; }
  KNUIChoiceInput* choiceInput() const { return choice_input_.get(); }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }

  // ---- Toolkit
  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;

 private:
  KNUIListView(const platform::ui::Rect& frame, KNPoint hitPoint, KNChoiceField* field, bool required);
  // Return ("\n") and Tab ("\t").
  void insertText(const std::string& text);

  KNChoiceField* field_;
  KNPoint hit_point_;
  bool required_;
  bool multi_select_ = false;
  bool commit_on_sel_change_ = false;
  bool edit_ = false;
  int spell_checking_ = 0;
  std::vector<std::string> options_;
  std::optional<std::vector<std::size_t>> selected_;
  KNEditorFont font_;
  KNEditorColor color_;
  int alignment_ = 0;
  int keyboard_ = 0;
  std::optional<std::string> text_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIChoiceInput> choice_input_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
  std::shared_ptr<KNNextField> previous_field_;
};
