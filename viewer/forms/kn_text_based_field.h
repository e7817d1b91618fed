// KNTextBasedField: the field objects whose value is text (text fields and
// choices). It follows the field's default appearance ("DA": font, size,
// colour) and alignment ("Q"), fits an automatic font size (size 0) to the
// text, passes typed text through the keystroke event, accepted values
// through keystroke-at-commit and validate, shown values through the format
// event, rewrites the text colour a script sets, recognises the standard
// format functions of its scripts (keyboard, date pattern), and talks to
// its editor view (kn_text_view.h).
//
// A password field's text reaches no script, no format and no appearance:
// its keystrokes pass unseen, its value is never stored (KNTextField).
#pragma once

#include <optional>
#include <string>

#include "docapi/nq/string.h"
#include "docapi/uft/string.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_text_field_rules.h"

class KNTextBasedView;

struct KNRealSize {
  double width = 0;
  double height = 0;
};

class KNTextBasedField : public KNField {
 public:
  // ---- Replaced operations of KNField
  bool canCommit() override;
  bool canCommitValue(const nq::String& value) override;
  nq::String getPlatformValue() const override;
  void initializeFromField() override;
  void generateAppearance(const nq::String& value) override;
  void commitPlatformValue() override;

  // ---- Own operations
  // Formats a committed value and regenerates the appearance of every
  // widget the value shows in.
  virtual void commitText(const nq::String& value);
  // The platform date pattern of a date field; empty for other fields.
  virtual uft::String getDateFormatString();
  // Before an edit of the editor: false refuses it; changeOut receives what
  // to insert instead of change.
  virtual bool onTextWillChange(const nq::String& value, const nq::String& change, int selStart,
                                int selEnd, nq::String& changeOut);
  virtual void onTextDidChange(const uft::String& text);
  virtual void applyDefaultAppearance();
  virtual void applyAlignment();
  virtual void applyKeyboardType();
  virtual float getAutoFontSize(const nq::String& fontName, const nq::String& text);
  virtual void setPlatformFont(const nq::String& fontName, float size);
  virtual void setPlatformTextColor(float red, float green, float blue);
  virtual void setPlatformTextGray(float gray);
  virtual void setPlatformTextAlignment(int alignment);
  virtual void setPlatformBorderWidth(int width) {}
  virtual void setPlatformValue(const nq::String& value);
  virtual void setPlatformKeyboardType(int formatType);

  // Whether the field's characters must stay unseen (a password field).
  virtual bool hidesText() const { return false; }

  // ---- Fonts and sizes
  static nq::String getPlatformFontName(const nq::String& pdfFontName);
  KNRealSize getPlatformTextMetrics(const nq::String& fontName, float size, const nq::String& text,
                                    bool multiline) const;
  float fitFontSize(const nq::String& fontName, const nq::String& text, bool multiline) const;
  void setAutoFontSize(const nq::String& text);
  float getScaledFontSize(float size) const;
  void updatePlatformFont();

  // ---- Colour set by a script
  void setTextColor(float gray);
  void setTextColor(float red, float green, float blue);
  void replaceColorInDefaultAppearance(const std::string& colorText);
  // /Catalog /AcroForm /DR /Font /resource /BaseFont; null when none.
  nq::String getBaseFontName(const std::string& resource) const;

  // ---- Format scripts
  uft::String getActionScript(const nq::String& key) const;
  folivo::forms::FormatType getFormatType() const;
  uft::String parseDateFormat(const nq::String& key, const char* functionName) const;

  float getFontSize() const { return font_size_; }
  bool isAutoFontSize() const { return auto_font_size_; }
  const nq::String& getFontName() const { return font_name_; }

 protected:
  using KNField::KNField;
  // The editor view as the text-based protocol; null without a view.
  KNTextBasedView* getTextBasedView() const;

 private:
  std::shared_ptr<KNTextBasedField> self();

  float font_size_ = 0;
  bool auto_font_size_ = false;
  nq::String font_name_;
  // The last fit and what it was measured for: a key typed asks for the
  // size of the same text twice (as the change is offered, and once made).
  struct Fit {
    std::string font, text;
    bool multiline = false;
    KNRealRect rect;
    float size = 0;
  };
  mutable std::optional<Fit> last_fit_;
};
