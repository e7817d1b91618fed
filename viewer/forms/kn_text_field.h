// KNTextField: the field object of a text field ("Tx"). Its value is "V"
// (the parent field's when the widget's value lives there), reset to "DV";
// it reads its flags (multi-line, password, do-not-spell-check,
// do-not-scroll, comb) and "MaxLen" into its editor, never stores nor shows
// a password, and while its editor is open the page shows the widget
// without its text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "viewer/forms/kn_text_based_field.h"
#include "viewer/forms/kn_text_field_rules.h"

class KNTextField : public KNTextBasedField {
 public:
  // Main loop (or the script thread).
  static std::shared_ptr<KNTextField> create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                             folivo::KNDocViewManager* viewManager,
                                             KNWidgetHandler* widgetHandler);

  // The editor a text field opens: the headless one until the form-field
  // input views install theirs (main loop).
  using EditorFactory = std::function<folivo::KNPlatformView(
      folivo::forms::EditorClass editorClass, const platform::ui::Rect& frame, KNPoint hitPoint,
      KNTextField* field, bool required)>;
  static void setEditorFactory(EditorFactory factory);

  // ---- Replaced operations
  void resetValue() override;
  void commit(const nq::String& value) override;
  nq::String getValue() const override;
  bool isEditable() override;
  folivo::KNPlatformView createPlatformView() override;
  void initializeFromField() override;
  void readFieldFlags() override;
  void loadValue() override;
  void commitText(const nq::String& value) override;
  float getAutoFontSize(const nq::String& fontName, const nq::String& text) override;
  bool hidesText() const override { return isPassword(); }

  // ---- Own operations
  virtual void applyMaxLength();
  virtual bool isPassword() const { return (flags_ & folivo::forms::kFlagPassword) != 0; }
  virtual void setPlatformSecureTextEntry(bool secure);
  virtual void setPlatformSpellChecking(bool on);
  virtual void setPlatformMaxLength(int length);
  virtual void setPlatformMultiline(bool) {}
  virtual void setPlatformDoNotScroll(bool doNotScroll);

  // Stores a value ("V" or Parent /V; empty deletes it) unless it is a
  // password or equals the stored one, line ends aside; then the form's
  // calculation runs.
  void commitV(const nq::String& value);

  std::int32_t getFieldFlags() const { return flags_; }
  bool isValueCommitted() const { return value_committed_; }

 protected:
  using KNTextBasedField::KNTextBasedField;
  friend std::shared_ptr<KNTextField> makeTextFieldObject(std::shared_ptr<nqdoc::Field>, const KNPoint&,
                                                          folivo::KNDocViewManager*, KNWidgetHandler*);

 private:
  class KNTextView* getTextView() const;
  // Reads "V" or "DV" as the value reads it; null when it is neither a
  // string nor a text stream (for "DV": for "V" the empty string).
  nq::String readText(const char* key) const;

  std::int32_t flags_ = 0;
  bool value_committed_ = false;
};
