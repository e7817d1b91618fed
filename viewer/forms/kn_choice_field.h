// KNChoiceField: the field object of a choice ("Ch"): a combo box (a
// drop-down list, editable or not) or a list box (single or multiple
// selection). It reads the options ("Opt": plain strings or pairs of export
// value and display text) and the selection ("I", else "V"), writes "V"
// and "I" back when the user or a script changes the selection, draws the
// list box for its selected indices, applies "DV" on reset, and reuses the
// text-based field's commit, format and fonts for the combo box's text.
//
// A value from a script or the calculation is matched against export
// values first, then display texts (the value of an option is its export
// value). Indices in "I" outside the options are dropped. The selection is
// read again from the document before it is compared with a new one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/forms/kn_text_based_field.h"

class KNChoiceView;

class KNChoiceField : public KNTextBasedField {
 public:
  using Selection = std::vector<std::size_t>;

  // Main loop (or the script thread). A point (-1, -1) becomes the middle
  // of the right edge of the widget's bounds.
  static std::shared_ptr<KNChoiceField> create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                               folivo::KNDocViewManager* viewManager,
                                               KNWidgetHandler* widgetHandler);

  static constexpr double kDropDownButtonWidth = 15;

  // Makes the editor over a combo box (combo) or list box while it has the
  // focus; none installed, or none made, gives the headless view.
  using EditorFactory = std::function<folivo::KNPlatformView(bool combo, const platform::ui::Rect& frame,
                                                             KNPoint hitPoint, KNChoiceField* field, bool required)>;
  static void setEditorFactory(EditorFactory factory);

  // ---- Replaced operations
  KNRealRect getEditableFieldRect() const override;
  void resetValue() override;
  void commit(const nq::String& value) override;
  nq::String getValue() const override;
  folivo::KNPlatformView createPlatformView() override;
  void initializeFromField() override;
  void readFieldFlags() override;
  void loadValue() override;
  void commitText(const nq::String& text) override;

  // ---- Own operations
  virtual std::vector<nq::String> getValues() const;
  virtual void readOptions();
  virtual void setOptions(const std::vector<std::string>& displayTexts);
  virtual void setEditable(bool editable);
  virtual void setMultiSelect(bool multiSelect);
  virtual void setSpellCheck(bool spellCheck);
  virtual void setCommitOnSelChange(bool commitOnChange);
  virtual void updateView(const nq::String& text, const Selection& selection);

  void commitSelections(const Selection& selection);
  void commitTextAndSelections(const Selection& selection);
  void commitAppearance(const Selection& selection, SiblingUpdateMode mode);
  // 15 page units, or in screen pixels at the view's zoom.
  double getDropDownButtonWidth(bool inPixels) const;

  // The first option a stored string names: its export value, or the
  // display text of an option without one; npos for none.
  std::size_t matchOption(std::string_view text) const;
  // The first option a value from outside stands for: as stored, else by
  // display text; npos for none.
  std::size_t findOption(std::string_view text) const;

  bool isComboBox() const { return combo_; }
  bool isEditableCombo() const { return editable_; }
  bool isMultiSelect() const { return multi_select_; }
  const std::vector<std::string>& displayTexts() const { return display_texts_; }
  // Null entries: options without export value.
  const std::vector<nq::String>& exportValues() const { return export_values_; }
  const Selection& selection() const { return selection_; }
  // The value an option stands for: its export value, else its text.
  nq::String optionValue(std::size_t index) const;

 protected:
  using KNTextBasedField::KNTextBasedField;

 private:
  KNChoiceView* getChoiceView() const;
  nq::String valueKey() const;
  nq::String indicesKey() const;
  // The selection readers: append the indices the key names to selection.
  bool handleVString(const nq::String& key, Selection& selection) const;
  bool handleVArray(const nq::String& key, Selection& selection) const;
  void handleIArray(Selection& selection) const;
  // The selection as "I" and "V" hold it now, without telling the view.
  Selection readSelection() const;
  void commitSingleValue();
  void commitMultipleValues();
  void commitSelectedIndices();

  std::vector<std::string> display_texts_;
  std::vector<nq::String> export_values_;
  Selection selection_;
  bool combo_ = false;
  bool editable_ = false;
  bool multi_select_ = false;
};
