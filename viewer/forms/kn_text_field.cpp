/*
 * Carries a text field's value between the document, the form's scripts and the editor. commit
 * runs the whole path: commitV writes the key, runs the calculation and sets value_committed_,
 * then commitText formats the value and clears that mark, so the order of the two matters. The
 * flags cached by readFieldFlags decide whether the field is a password, which makes both steps
 * return early. Editor settings go through getTextView and are dropped while no editor is open.
 */
#include "viewer/forms/kn_text_field.h"

#include <mutex>
#include <vector>

#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_text_view.h"

using folivo::KNThreadManager;
namespace rules = folivo::forms;

namespace {

bool onTextFieldThread() { return KNThreadManager::isUIThread() || KNThreadManager::isJSThread(); }

// A function-local static is built at the first call, so installing a factory during static
// initialisation also finds it ready. It stays empty until setEditorFactory fills it.
KNTextField::EditorFactory& editorFactory() {
  static KNTextField::EditorFactory factory;
  return factory;
}

}  // namespace

std::shared_ptr<KNTextField> makeTextFieldObject(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                                 folivo::KNDocViewManager* viewManager,
                                                 KNWidgetHandler* widgetHandler) {
  // The shared_ptr is built by hand because the constructor is protected and the object must be
  // released through KNField::deleteField, which std::make_shared could not arrange.
  return std::shared_ptr<KNTextField>(new KNTextField(std::move(field), point, viewManager, widgetHandler),
                                      &KNField::deleteField);
}

std::shared_ptr<KNTextField> KNTextField::create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                                 folivo::KNDocViewManager* viewManager,
                                                 KNWidgetHandler* widgetHandler) {
  KN_ASSERT(onTextFieldThread());
  return makeTextFieldObject(std::move(field), point, viewManager, widgetHandler);
}

void KNTextField::setEditorFactory(EditorFactory factory) { editorFactory() = std::move(factory); }

KNTextView* KNTextField::getTextView() const {
  const folivo::KNPlatformView view = getPlatformView();
  if (!view) return nullptr;
  auto* textView = dynamic_cast<KNTextView*>(view.get());
  KN_ASSERT(textView);
  return textView;
}

// ---- Value

nq::String KNTextField::readText(const char* key) const {
  switch (getPropertyType(key, true)) {
    case nqdoc::kPropertyDictionary: {
      std::vector<char> bytes;
      if (getCharacterStreamProperty(key, bytes, true)) return nq::String(bytes.data(), bytes.size());
      return nq::String();
    }
    case nqdoc::kPropertyString: return getStringProperty(key, true);
    default: return nq::String();
  }
}

nq::String KNTextField::getValue() const {
  // A widget of a field with several is no field: a V of its own (some
  // writers leave one) is not the field's value, which commitV writes on
  // the parent.
  const nq::String value =
      isValueOnParent() ? readText(folivo::utils::combineKeys(2, "Parent", "V").c_str()) : readText("V");
  // Null becomes the empty string, so a missing value and an empty one look alike to commitV's
  // comparison and to the editor.
  return value.isNull() ? nq::String("") : value;
}

void KNTextField::commitV(const nq::String& value) {
  KN_ASSERT(onTextFieldThread());
  if (isPassword()) return;
  // Null skips the comparison, so a reset without a "DV" still deletes the key and runs the
  // calculation. An empty string against a missing value counts as equal and returns here, leaving
  // value_committed_ as it was.
  if (!value.isNull() && folivo::utils::isEqualIgnoringLineEnds(value, getValue())) return;
  const nq::String key = isValueOnParent() ? folivo::utils::combineKeys(2, "Parent", "V") : nq::String("V");
  if (!value.isNull() && value.length() > 0)
    setStringProperty(key, value);
  else
    deleteProperty(key);
  // The calculation needs the new value already stored. The mark is set only afterwards, so a
  // commitText reached during the calculation cannot use it up.
  runCalculation();
  value_committed_ = true;
}

void KNTextField::commitText(const nq::String& value) {
  KN_ASSERT(onTextFieldThread());
  // An unchanged value is not formatted again, except after a reset, whose mark lets it through
  // even when "DV" equalled the stored value.
  if ((!value_committed_ && !getResetMark()) || isPassword()) return;
  KNTextBasedField::commitText(value);
  value_committed_ = false;
}

void KNTextField::commit(const nq::String& value) {
  commitV(value);
  // After a store the value is read back, because the calculation may have changed it in the
  // meantime.
  commitText(value_committed_ ? getValue() : value);
  if (getPlatformView()) resetTemporaryAppearance();
}

void KNTextField::resetValue() {
  KN_ASSERT(onTextFieldThread());
  setResetMark(true);
  commitV(readText("DV"));
  loadValue();
}

// ---- Editor

bool KNTextField::isEditable() {
  if (getPropertyType("PMD", false) == nqdoc::kPropertyDictionary) return false;
  return KNField::isEditable();
}

folivo::KNPlatformView KNTextField::createPlatformView() {
  // Read from the field and not from flags_, which is 0 until readFieldFlags has run.
  const std::int32_t flags = getIntegerProperty("Ff", 0, true);
  const platform::ui::Rect frame = folivo::utils::pixelRectToPointRect(getFieldScrollBounds());
  const double scale = nq::getScreenScale();
  const KNPoint point = getHitPoint();
  // The hit point is in pixels and the frame in points: at a scale of 2, a hit at x = 300 becomes
  // 150.
  const KNPoint hit{static_cast<KNCoord>(point.x / scale), static_cast<KNCoord>(point.y / scale)};
  const rules::EditorClass editorClass = rules::editorClassForFlags(flags);
  if (editorFactory()) return editorFactory()(editorClass, frame, hit, this, isRequired());
  return std::make_shared<KNHeadlessTextEditor>(editorClass, frame, hit, this, isRequired());
}

void KNTextField::initializeFromField() {
  applyMaxLength();
  KNTextBasedField::initializeFromField();
  // The text would otherwise show twice, on the page and in the editor. This appearance stands in
  // until commit calls resetTemporaryAppearance.
  if (getPlatformView()) {
    std::vector<char> content;
    if (getAppearance(content, true))
      setTemporaryAppearance(folivo::utils::combineKeys(2, "AP", "N"), std::move(content));
  }
}

void KNTextField::readFieldFlags() {
  // isPassword and hidesText answer from this copy, so before this call a password field is not
  // yet known as one.
  flags_ = getIntegerProperty("Ff", 0, true);
  // A password comb hides its characters as any password field does.
  if (flags_ & rules::kFlagPassword) setPlatformSecureTextEntry(true);
  if (!(flags_ & rules::kFlagComb)) {
    setPlatformMultiline((flags_ & rules::kFlagMultiline) != 0);
    setPlatformSpellChecking(!(flags_ & rules::kFlagDoNotSpellCheck));
    if (flags_ & rules::kFlagDoNotScroll) setPlatformDoNotScroll(true);
  }
  KNTextBasedField::readFieldFlags();
}

void KNTextField::loadValue() { setPlatformValue(getValue()); }

float KNTextField::getAutoFontSize(const nq::String& fontName, const nq::String& text) {
  const bool multiline = (getIntegerProperty("Ff", 0, true) & rules::kFlagMultiline) != 0;
  return fitFontSize(fontName, text, multiline);
}

void KNTextField::applyMaxLength() { setPlatformMaxLength(getIntegerProperty("MaxLen", 0, true)); }

void KNTextField::setPlatformSecureTextEntry(bool secure) {
  if (KNTextView* view = getTextView()) view->setSecureTextEntry(secure);
}

void KNTextField::setPlatformSpellChecking(bool on) {
  if (KNTextView* view = getTextView()) view->setSpellCheckingType(on ? 2 : 1);
}

void KNTextField::setPlatformMaxLength(int length) {
  if (KNTextView* view = getTextView()) view->setMaxLen(length);
}

void KNTextField::setPlatformDoNotScroll(bool doNotScroll) {
  if (KNTextView* view = getTextView()) view->setDoNotScroll(doNotScroll);
}
