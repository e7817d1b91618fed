// What button and choice field objects say to their editor views (the
// form-field input views implement these), and the headless views of the
// command line and the tests: a button view that commits and notes its
// highlight, and a choice view that holds the options, the text and the
// selection and commits the selection (or, in an editable combo box with
// nothing selected, the typed text) to its field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "viewer/forms/kn_text_view.h"

class KNButtonField;
class KNChoiceField;

class KNButtonView : public PVView {
 public:
  virtual void commit() = 0;
  virtual void setPushButton(bool pushButton) = 0;
  virtual void setHighlight(int mode) = 0;
  virtual void blinkHighlight() = 0;
  virtual void beginHighlight() = 0;
  virtual void clearHighlight() = 0;
};

class KNChoiceView : public KNTextBasedView {
 public:
  virtual void setOptions(const std::vector<std::string>& displayTexts) = 0;
  virtual void setEdit(bool editable) = 0;
  virtual void setMultiSelect(bool multiSelect) = 0;
  // 1 off, 2 on.
  virtual void setSpellCheckingType(int type) = 0;
  virtual void setCommitOnSelChange(bool commitOnChange) = 0;
  virtual void setSelectedIndexes(const std::vector<std::size_t>& indices) = 0;
};

class KNHeadlessButtonView final : public platform::ui::View, public KNButtonView {
 public:
  KNHeadlessButtonView(const platform::ui::Rect& frame, KNButtonField* field, bool required);
  void disconnectField() override { field_ = nullptr; }
  void commit() override;
  void setPushButton(bool pushButton) override { push_button_ = pushButton; }
  void setHighlight(int mode) override { highlight_ = mode; }
  void blinkHighlight() override { ++blinks_; }
  void beginHighlight() override { highlighted_ = true; }
  void clearHighlight() override { highlighted_ = false; }

  bool isPushButton() const { return push_button_; }
  int highlight() const { return highlight_; }
  int blinks() const { return blinks_; }
  bool isHighlighted() const { return highlighted_; }
  bool isRequired() const { return required_; }

 private:
  KNButtonField* field_;
  bool required_;
  bool push_button_ = false;
  int highlight_ = 1;
  int blinks_ = 0;
  bool highlighted_ = false;
};

class KNHeadlessChoiceView final : public platform::ui::View, public KNChoiceView {
 public:
  KNHeadlessChoiceView(bool combo, const platform::ui::Rect& frame, KNPoint hitPoint, KNChoiceField* field,
                       bool required);

  // The user's choice: the options at these indices selected (the text
  // becomes the first one's); with commit on selection change the field
  // takes it at once. False for an index outside the options, or several
  // where the field takes one.
  bool select(const std::vector<std::size_t>& indices);
  // Typed into an editable combo box: the selection is cleared.
  bool typeText(const std::string& text);

  bool isCombo() const { return combo_; }
  bool isEditable() const { return editable_; }
  bool isMultiSelect() const { return multi_select_; }
  bool commitsOnSelectionChange() const { return commit_on_change_; }
  int spellCheckingType() const { return spell_checking_; }
  const std::vector<std::string>& options() const { return options_; }
  const std::vector<std::size_t>& selectedIndexes() const { return selected_; }
  KNPoint hitPoint() const { return hit_point_; }
  bool isRequired() const { return required_; }

  // ---- PVView
  void disconnectField() override { field_ = nullptr; }
  // ---- KNTextBasedView
  void commit() override;
  KNEditorFont font() const override { return font_; }
  void setFont(const KNEditorFont& font) override { font_ = font; }
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override { color_ = color; }
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override { alignment_ = alignment; }
  std::optional<std::string> text() const override { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  int keyboardType() const override { return 0; }
  void setKeyboardType(int) override {}
  platform::ui::Rect caretRect() const override { return {}; }
  KNTextBasedField* textBasedField() const override;
  // ---- KNChoiceView
  void setOptions(const std::vector<std::string>& displayTexts) override { options_ = displayTexts; }
  void setEdit(bool editable) override { editable_ = editable; }
  void setMultiSelect(bool multiSelect) override { multi_select_ = multiSelect; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  void setCommitOnSelChange(bool commitOnChange) override { commit_on_change_ = commitOnChange; }
  void setSelectedIndexes(const std::vector<std::size_t>& indices) override { selected_ = indices; }

 private:
  bool combo_;
  KNPoint hit_point_;
  KNChoiceField* field_;
  bool required_;
  std::optional<std::string> text_;
  KNEditorFont font_;
  KNEditorColor color_;
  int alignment_ = 0;
  bool editable_ = false;
  bool multi_select_ = false;
  bool commit_on_change_ = false;
  int spell_checking_ = 0;
  std::vector<std::string> options_;
  std::vector<std::size_t> selected_;
  bool typed_ = false;
};
