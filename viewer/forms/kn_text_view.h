// What the field objects of text-based fields say to their editor views
// (the form-field input views implement it): font, colour, alignment, text,
// keyboard and commit for every text-based field, secure entry, maximum
// length, spell checking and scrolling for text fields. The field objects
// only translate their settings into these messages; the views decide how
// they look.
//
// KNHeadlessTextEditor is the editor of the command line and the tests: no
// drawing, it holds the text, passes each edit through the field's
// keystroke path (cut to its maximum length) and commits to the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/view.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_text_field_rules.h"

class KNTextBasedField;

struct KNEditorFont {
  std::string name;  // an installed platform font's name
  double size = 0;   // screen points
  bool operator==(const KNEditorFont&) const = default;
};

struct KNEditorColor {
  float red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const KNEditorColor&) const = default;
};

class KNTextBasedView : public PVView {
 public:
  // Commits the view's text to its field.
  virtual void commit() = 0;
  virtual KNEditorFont font() const = 0;
  virtual void setFont(const KNEditorFont& font) = 0;
  virtual KNEditorColor textColor() const = 0;
  virtual void setTextColor(const KNEditorColor& color) = 0;
  // 0 left, 1 centre, 2 right.
  virtual int textAlignment() const = 0;
  virtual void setTextAlignment(int alignment) = 0;
  // None when the view holds no text.
  virtual std::optional<std::string> text() const = 0;
  virtual void setText(const std::string& text) = 0;
  // 0 default, 2 numbers and punctuation, 4 number pad, 5 phone pad.
  virtual int keyboardType() const = 0;
  virtual void setKeyboardType(int type) = 0;
  virtual platform::ui::Rect caretRect() const = 0;
  virtual KNTextBasedField* textBasedField() const = 0;
};

class KNTextView : public KNTextBasedView {
 public:
  virtual bool isSecureTextEntry() const = 0;
  virtual void setSecureTextEntry(bool secure) = 0;
  virtual int maxLen() const = 0;
  virtual void setMaxLen(int length) = 0;
  // 1 off, 2 on.
  virtual int spellCheckingType() const = 0;
  virtual void setSpellCheckingType(int type) = 0;
  virtual bool doNotScroll() const = 0;
  virtual void setDoNotScroll(bool doNotScroll) = 0;
};

class KNHeadlessTextEditor final : public platform::ui::View, public KNTextView {
 public:
  KNHeadlessTextEditor(folivo::forms::EditorClass editorClass, const platform::ui::Rect& frame,
                       KNPoint hitPoint, KNTextBasedField* field, bool required);

  folivo::forms::EditorClass editorClass() const { return editor_class_; }
  bool isRequired() const { return required_; }
  KNPoint hitPoint() const { return hit_point_; }

  // Replaces the characters [selStart, selEnd) (code points) by change, as
  // a user's edit: the field's keystroke path sees it first and may refuse
  // or rewrite it; the maximum length cuts what would pass it. False when
  // refused or the view has no field.
  bool type(const std::string& change, std::int32_t selStart, std::int32_t selEnd);
  // Everything replaced by text, as one keystroke.
  bool replaceAll(const std::string& text);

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
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  platform::ui::Rect caretRect() const override;
  KNTextBasedField* textBasedField() const override { return field_; }
  // ---- KNTextView
  bool isSecureTextEntry() const override { return secure_; }
  void setSecureTextEntry(bool secure) override { secure_ = secure; }
  int maxLen() const override { return max_length_; }
  void setMaxLen(int length) override { max_length_ = length; }
  int spellCheckingType() const override { return spell_checking_; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  bool doNotScroll() const override { return do_not_scroll_; }
  void setDoNotScroll(bool doNotScroll) override { do_not_scroll_ = doNotScroll; }

 private:
  folivo::forms::EditorClass editor_class_;
  KNPoint hit_point_;
  KNTextBasedField* field_;
  bool required_;
  std::optional<std::string> text_;
  KNEditorFont font_;
  KNEditorColor color_;
  int alignment_ = 0;
  int keyboard_ = 0;
  bool secure_ = false;
  int max_length_ = 0;
  int spell_checking_ = 0;
  bool do_not_scroll_ = false;
};
