/*
 * Joins a form field's stored properties, its scripts and its on-screen text view. Typed text
 * passes the keystroke script on each change, and the keystroke and validate scripts again before
 * a commit; the format script shapes what the appearance shows. Font, colour and alignment come
 * from the field's properties and are pushed to the view, and most of these pushes do nothing
 * while there is no view. With an automatic size, each text change leads through setAutoFontSize
 * to a new fit, which goes both to the document's field and to the view.
 */
#include "viewer/forms/kn_text_based_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text/font_names.h"
#include "platform/text/text_metrics.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_text_view.h"

using folivo::KNThreadManager;
namespace rules = folivo::forms;

namespace {

bool onTextScriptThread() { return KNThreadManager::isUIThread() || KNThreadManager::isJSThread(); }

// Null and empty become the same here, so callers that must tell them apart test isNull first.
std::string textOf(const nq::String& s) { return s.isNull() ? std::string() : std::string(s.view()); }

nq::String nqText(const std::string& s) { return nq::String(s.data(), s.size()); }

// NaN needs its own case, since clamp's comparisons are all false for it and would let it through.
// Other values are limited: 1.5 becomes 1 and -0.2 becomes 0.
float unitComponent(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Needs a shared_ptr that already owns the field, so it cannot be called from a constructor.
std::shared_ptr<KNTextBasedField> KNTextBasedField::self() {
  return std::static_pointer_cast<KNTextBasedField>(shared_from_this());
}

// Null means that there is no platform view; a view of another class is a broken assertion
// instead.
KNTextBasedView* KNTextBasedField::getTextBasedView() const {
  const folivo::KNPlatformView view = getPlatformView();
  if (!view) return nullptr;
  auto* textView = dynamic_cast<KNTextBasedView*>(view.get());
  KN_ASSERT(textView);
  return textView;
}

// ---- Acceptance and commit

bool KNTextBasedField::canCommit() { return canCommitValue(getPlatformValue()); }

// More than a question: on acceptance the final text is written into the view, so that a following
// commitPlatformValue commits what the scripts settled on. When either script refuses, the view is
// left as it was.
bool KNTextBasedField::canCommitValue(const nq::String& value) {
  if (hidesText()) {
    // No script reads a password.
    setPlatformValue(value);
    return true;
  }
  KNFormScripts& scripts = KNFormScripts::get();
  KNFieldChangeEvent keystroke;
  keystroke.value = value;
  keystroke.willCommit = true;
  scripts.performKeystroke(self(), keystroke);
  if (!keystroke.rc) return false;
  // The validate script sees the keystroke script's replacement, if there is one, and not the
  // typed text.
  nq::String candidate = keystroke.valueSetByScript ? keystroke.value : value;
  KNFieldChangeEvent validate;
  validate.value = candidate;
  scripts.performValidate(self(), validate);
  if (!validate.rc) return false;
  // A value set by the validate script wins. If such a script exists but sets nothing, the
  // original value returns; without one, the keystroke script's replacement stays. Typed 5 turned
  // into 5.00 by the keystroke script ends as 5 in the second case and as 5.00 in the third.
  if (validate.valueSetByScript)
    candidate = validate.value;
  else if (scripts.hasValidateScript(self()))
    candidate = value;
  setPlatformValue(candidate);
  return true;
}

// Null when there is no view or the view has no text; an empty text gives an empty string that is
// not null. canCommit passes the result on unchanged.
nq::String KNTextBasedField::getPlatformValue() const {
  KNTextBasedView* view = getTextBasedView();
  if (!view) return nq::String();
  const std::optional<std::string> text = view->text();
  return text ? nqText(*text) : nq::String();
}

// Unlike the setters below, this requires a view.
void KNTextBasedField::commitPlatformValue() {
  KNTextBasedView* view = getTextBasedView();
  KN_ASSERT(view);
  view->commit();
}

void KNTextBasedField::commitText(const nq::String& value) {
  KN_ASSERT(onTextScriptThread());
  // Null means no value to show, so the appearance stays; an empty value goes on and is formatted.
  if (value.isNull()) return;
  const nq::String shown = KNFormScripts::get().performFormat(getKNDocument(), self(), value);
  commitAppearanceForValue(shown, kAllSiblings);
}

void KNTextBasedField::initializeFromField() {
  if (getPlatformView()) {
    applyDefaultAppearance();
    applyAlignment();
    applyKeyboardType();
    setPlatformBorderWidth(static_cast<int>(getBorderWidth(true)));
  }
  KNField::initializeFromField();
}

void KNTextBasedField::generateAppearance(const nq::String& value) {
  // Without a view initializeFromField skips the default appearance, so the font and the
  // automatic-size flag are read here, before the fit that needs them.
  if (!getPlatformView()) applyDefaultAppearance();
  setAutoFontSize(value);
  KNField::generateAppearance(value);
}

// ---- Typing

bool KNTextBasedField::onTextWillChange(const nq::String& value, const nq::String& change, int selStart,
                                        int selEnd, nq::String& changeOut) {
  KN_ASSERT(onTextScriptThread());
  if (hidesText()) {
    // A password's characters reach no script.
    changeOut = change;
    return true;
  }
  KNFieldChangeEvent event;
  event.value = value;
  event.change = change;
  event.selStart = selStart;
  event.selEnd = selEnd;
  KNFormScripts::get().performKeystroke(self(), event);
  changeOut = event.change;
  // An estimate made before the view changes: value ab and change c are fitted as abc. It uses the
  // change as the script left it, and onTextDidChange fits again with the text it is given.
  setAutoFontSize(nqText(textOf(value) + textOf(changeOut)));
  return event.rc;
}

void KNTextBasedField::onTextDidChange(const uft::String& text) {
  KN_ASSERT(onTextScriptThread());
  setAutoFontSize(nq::String(text));
}

// ---- Default appearance, alignment, keyboard

void KNTextBasedField::applyDefaultAppearance() {
  const nq::String da = getStringProperty("DA", true);
  // Without a default appearance the size is automatic and font_name_ keeps its value.
  if (da.isNull()) {
    auto_font_size_ = true;
    setAutoFontSize(getValue());
    return;
  }
  const rules::DefaultAppearance parsed = rules::parseDefaultAppearance(da.view());
  const bool hasView = getPlatformView() != nullptr;
  if (parsed.hasFont) {
    font_name_ = getBaseFontName(*parsed.fontResource);
    font_size_ = parsed.fontSize;
    // Size 0 in a default appearance means automatic. For example, /Helv 0 Tf 0 g leads to a fit
    // and a gray of 0, while /Helv 12 Tf 1 0 0 rg sets 12 points and red.
    if (font_size_ == 0) {
      auto_font_size_ = true;
      setAutoFontSize(getValue());
    } else if (hasView) {
      setPlatformFont(font_name_, font_size_);
    }
  }
  // One component is gray and three are RGB; any other count leaves the view's colour alone.
  if (hasView && parsed.color.size() == 3) setPlatformTextColor(parsed.color[0], parsed.color[1], parsed.color[2]);
  if (hasView && parsed.color.size() == 1) setPlatformTextGray(parsed.color[0]);
}

nq::String KNTextBasedField::getBaseFontName(const std::string& resource) const {
  // The resource may come with or without its slash: /Helv and Helv both lead to the path ending
  // in /Font /Helv /BaseFont.
  const std::string name = !resource.empty() && resource[0] == '/' ? resource.substr(1) : resource;
  if (name.empty()) return nq::String();
  return getNameProperty(nqText("/Catalog /AcroForm /DR /Font /" + name + " /BaseFont"), false);
}

void KNTextBasedField::applyAlignment() {
  setPlatformTextAlignment(rules::alignmentOfQuadding(getIntegerProperty("Q", 0, true)));
}

void KNTextBasedField::applyKeyboardType() { setPlatformKeyboardType(getFormatType()); }

// ---- Fonts and sizes

nq::String KNTextBasedField::getPlatformFontName(const nq::String& pdfFontName) {
  return nqText(platform::text::platformFontName(
      pdfFontName.isNull() ? std::nullopt : std::optional<std::string>(pdfFontName.view())));
}

KNRealSize KNTextBasedField::getPlatformTextMetrics(const nq::String& fontName, float size,
                                                    const nq::String& text, bool multiline) const {
  const std::string platformName = textOf(getPlatformFontName(fontName));
  std::optional<double> width;
  // Several lines wrap at the width of the editable rectangle; a single line is measured without a
  // limit, so that the fit can see how far it overflows.
  if (multiline) {
    const KNRealRect rect = getEditableFieldRect();
    width = rect.xMax - rect.xMin;
  }
  const platform::text::TextExtent extent = platform::text::measureText(platformName, size, textOf(text), width);
  return {extent.width, extent.height};
}

float KNTextBasedField::fitFontSize(const nq::String& fontName, const nq::String& text, bool multiline) const {
  const KNRealRect rect = getEditableFieldRect();
  const std::string font = textOf(fontName), measured = textOf(text);
  // Only the latest fit is remembered, and it is reused only if font, text, line mode and all four
  // edges are equal. Any new input that affects the size must join this comparison, or an outdated
  // size would be returned.
  if (last_fit_ && last_fit_->multiline == multiline && last_fit_->text == measured && last_fit_->font == font &&
      last_fit_->rect.xMin == rect.xMin && last_fit_->rect.xMax == rect.xMax && last_fit_->rect.yMin == rect.yMin &&
      last_fit_->rect.yMax == rect.yMax)
    return last_fit_->size;
  // The rectangle's y grows downwards: its height is yMax - yMin.
  const auto measure = [&](float s) {
    const KNRealSize extent = getPlatformTextMetrics(fontName, s, text, multiline);
    return rules::TextSize{extent.width, extent.height};
  };
  // One line is measured a few times a key, not at every step (a long
  // value typed a key at a time would be measured whole ten times a key).
  const float size = multiline ? rules::fitFontSize(measure, rect.xMax - rect.xMin, rect.yMax - rect.yMin, true)
                               : rules::fitFontSizeOfOneLine(measure, rect.xMax - rect.xMin, rect.yMax - rect.yMin);
  last_fit_ = Fit{font, measured, multiline, rect, size};
  return size;
}

float KNTextBasedField::getAutoFontSize(const nq::String& fontName, const nq::String& text) {
  return fitFontSize(fontName, text, false);
}

void KNTextBasedField::setAutoFontSize(const nq::String& text) {
  // Fields with a fixed size stop here, which lets callers ask for a fit after any text change
  // without testing first.
  if (!auto_font_size_) return;
  // A password is fitted with a fixed text, so its size does not depend on the characters typed.
  const float size = getAutoFontSize(font_name_, hidesText() ? nq::String("") : text);
  font_size_ = size;
  // The field handle and the size are captured by value, because the function may run after this
  // method has returned.
  KNThreadManager::postFunctionToBackgroundThread(
      getKNDocument(), [field = getField(), size] { field->setAutoFontSize(size); },
      folivo::RunnableType::Default, false);
  setPlatformFont(font_name_, size);
}

float KNTextBasedField::getScaledFontSize(float size) const {
  KN_ASSERT(KNThreadManager::isUIThread());
  // Written as a negation so that NaN is caught along with zero and negative sizes. The field's
  // own size then stands in, and if that is not positive either, it is returned unscaled.
  if (!(size > 0)) size = font_size_;
  if (!(size > 0)) return size;
  const double zoom = getDocViewManager()->getZoom();
  const double resolution = folivo::KNApp::Get().getScreenDPI();
  // Points to pixels, 72 points to the inch: 12 points at zoom 1.5 and 144 dpi give 36. On a
  // screen scale of 2, setPlatformFont hands the view 18.
  return static_cast<float>(static_cast<double>(size) * zoom * resolution / 72);
}

void KNTextBasedField::setPlatformFont(const nq::String& fontName, float size) {
  KNTextBasedView* view = getTextBasedView();
  if (!view) return;
  const nq::String name = getPlatformFontName(fontName);
  if (name.isNull()) return;
  view->setFont({textOf(name), getScaledFontSize(size) / nq::getScreenScale()});
}

void KNTextBasedField::updatePlatformFont() {
  // The automatic fit reads the view's text, so typing not yet committed counts. Even when the
  // remembered fit is reused, setPlatformFont scales it again, which is how a new zoom reaches the
  // view.
  if (auto_font_size_)
    setAutoFontSize(getPlatformValue());
  else
    setPlatformFont(font_name_, font_size_);
}

// ---- Platform messages

void KNTextBasedField::setPlatformTextColor(float red, float green, float blue) {
  if (KNTextBasedView* view = getTextBasedView()) view->setTextColor({red, green, blue, 1});
}

void KNTextBasedField::setPlatformTextGray(float gray) {
  if (KNTextBasedView* view = getTextBasedView()) view->setTextColor({gray, gray, gray, 1});
}

void KNTextBasedField::setPlatformTextAlignment(int alignment) {
  if (KNTextBasedView* view = getTextBasedView())
    view->setTextAlignment(alignment == 1 ? 1 : alignment == 2 ? 2 : 0);
}

void KNTextBasedField::setPlatformValue(const nq::String& value) {
  // Null leaves the view's text as it is; an empty string clears it.
  if (value.isNull()) return;
  if (KNTextBasedView* view = getTextBasedView()) view->setText(textOf(value));
}

void KNTextBasedField::setPlatformKeyboardType(int formatType) {
  if (KNTextBasedView* view = getTextBasedView()) view->setKeyboardType(rules::keyboardTypeForFormat(formatType));
}

// ---- Colour set by a script

void KNTextBasedField::setTextColor(float gray) {
  // Limited before both uses, so the view and the stored default appearance get the same gray.
  gray = unitComponent(gray);
  setPlatformTextGray(gray);
  replaceColorInDefaultAppearance(rules::colorOperatorText({gray}));
}

void KNTextBasedField::setTextColor(float red, float green, float blue) {
  red = unitComponent(red);
  green = unitComponent(green);
  blue = unitComponent(blue);
  setPlatformTextColor(red, green, blue);
  replaceColorInDefaultAppearance(rules::colorOperatorText({red, green, blue}));
}

void KNTextBasedField::replaceColorInDefaultAppearance(const std::string& colorText) {
  const nq::String da = getStringProperty("DA", true);
  const std::optional<std::string> written = rules::replaceColorInDefaultAppearance(
      da.isNull() ? std::nullopt : std::optional<std::string>(da.view()), colorText);
  // Written back so that a later applyDefaultAppearance reads the new colour; with no result the
  // property stays untouched.
  if (written) setStringProperty("DA", nqText(*written));
}

// ---- Format scripts

uft::String KNTextBasedField::getActionScript(const nq::String& key) const {
  const nq::String script = getStringProperty(key, true);
  // A script may be stored as a string or as a stream. The stream is tried when the string is
  // missing or empty; if both fail, null still means missing and empty still means an empty
  // string.
  if (!script.isNull() && script.length() > 0) return script.toUFTString();
  std::vector<char> bytes;
  if (getCharacterStreamProperty(key, bytes, true)) return uft::String(std::string(bytes.begin(), bytes.end()));
  return script.isNull() ? uft::String() : script.toUFTString();
}

rules::FormatType KNTextBasedField::getFormatType() const {
  uft::String script = getActionScript(folivo::utils::combineKeys(3, "AA", "F", "JS"));
  // The format script decides the type; the keystroke script is asked only when that one is
  // missing or empty.
  if (script.isNull() || script.view().empty()) script = getActionScript(folivo::utils::combineKeys(3, "AA", "K", "JS"));
  if (script.isNull()) return rules::kFormatNone;
  return rules::formatTypeOfScript(script.view());
}

uft::String KNTextBasedField::parseDateFormat(const nq::String& key, const char* functionName) const {
  const uft::String script = getActionScript(key);
  if (script.isNull()) return uft::String("");
  return uft::String(rules::parseDateFormat(script.view(), functionName));
}

uft::String KNTextBasedField::getDateFormatString() {
  KN_ASSERT(onTextScriptThread());
  uft::String pattern = parseDateFormat(folivo::utils::combineKeys(3, "AA", "F", "JS"), "AFDate_FormatEx");
  // Also reached when a format script exists but yields no date pattern, so a date known only from
  // AFDate_KeystrokeEx is still found. With neither, the result is empty, not null.
  if (pattern.view().empty())
    pattern = parseDateFormat(folivo::utils::combineKeys(3, "AA", "K", "JS"), "AFDate_KeystrokeEx");
  return pattern;
}
