#include "viewer/forms/kn_choice_field.h"

#include <algorithm>

#include "docapi/nq/field.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_choice_view.h"

using folivo::KNThreadManager;

namespace {

bool onChoiceThread() { return KNThreadManager::isUIThread() || KNThreadManager::isJSThread(); }

// Joins the parts into a property path with " /" between them: {"Opt", "2", "0"} gives "Opt /2
// /0", the first element of the third option.
nq::String choicePath(std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += " /";
    path += part;
  }
  return nq::String(path.data(), path.size());
}

nq::String choiceString(const std::string& text) { return nq::String(text.data(), text.size()); }

}  // namespace

// The bounds can be asked only of a made object, so without a point one is built to measure and
// then replaced by one at the derived point. Bounds with xMax 100 and y from 40 to 60 give the
// point (100, 50).
std::shared_ptr<KNChoiceField> KNChoiceField::create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                                     folivo::KNDocViewManager* viewManager,
                                                     KNWidgetHandler* widgetHandler) {
  KN_ASSERT(onChoiceThread());
  const auto make = [&](const KNPoint& at) {
    return std::shared_ptr<KNChoiceField>(new KNChoiceField(field, at, viewManager, widgetHandler),
                                          &KNField::deleteField);
  };
  std::shared_ptr<KNChoiceField> made = make(point);
  if (point.x == kNoFieldPoint.x && point.y == kNoFieldPoint.y) {
    // The middle of the right edge, where the drop-down button is.
    const KNRect bounds = made->getFieldScrollBounds();
    made = make(KNPoint{bounds.xMax, bounds.yMin + (bounds.yMax - bounds.yMin) / 2});
  }
  return made;
}

// Null without a view, which callers have to test. The pointer is borrowed: the handle taken here
// ends with the call, so don't keep the result.
KNChoiceView* KNChoiceField::getChoiceView() const {
  const folivo::KNPlatformView view = getPlatformView();
  if (!view) return nullptr;
  auto* choiceView = dynamic_cast<KNChoiceView*>(view.get());
  KN_ASSERT(choiceView);
  return choiceView;
}

// The path for writing V. Reads can ask for plain "V" with the last argument true, but a write has
// to name the dictionary that holds the value, or a widget below a shared field would get a V of
// its own.
nq::String KNChoiceField::valueKey() const {
  return isValueOnParent() ? choicePath({"Parent", "V"}) : nq::String("V");
}

nq::String KNChoiceField::indicesKey() const {
  return isValueOnParent() ? choicePath({"Parent", "I"}) : nq::String("I");
}

// ---- Flags, options, selection

void KNChoiceField::readFieldFlags() {
  const std::int32_t flags = getIntegerProperty("Ff", 0, true);
  combo_ = (flags & 0x20000) != 0;
  // The edit bit counts on combo boxes alone: 0x60000 makes an editable combo, 0x40000 by itself
  // changes nothing here. The spell check bit is inverted, so a set bit turns checking off.
  if (combo_ && (flags & 0x40000)) {
    editable_ = true;
    setEditable(true);
    setSpellCheck((flags & 0x400000) == 0);
  }
  if (flags & 0x200000) {
    multi_select_ = true;
    setMultiSelect(true);
  }
  if (flags & 0x4000000) setCommitOnSelChange(true);
  KNTextBasedField::readFieldFlags();
}

// Fills two vectors that must stay parallel, since one index addresses both. Opt [(Red) [(g)
// (Green)]] gives the display texts Red, Green and the export values null, g.
void KNChoiceField::readOptions() {
  display_texts_.clear();
  export_values_.clear();
  if (getPropertyType("Opt", true) == nqdoc::kPropertyArray) {
    const std::size_t count = getArrayLength("Opt", true);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      const nq::String key = choicePath({"Opt", index});
      const int type = getPropertyType(key, true);
      if (type == nqdoc::kPropertyString) {
        const nq::String text = getStringProperty(key, true);
        if (text.isNull()) continue;
        display_texts_.emplace_back(text.view());
        // A null export value marks an option whose display text is also what V stores;
        // optionValue and matchOption both rely on it.
        export_values_.emplace_back();
      } else if (type == nqdoc::kPropertyArray) {
        export_values_.push_back(getStringProperty(choicePath({"Opt", index, "0"}), true));
        const nq::String text = getStringProperty(choicePath({"Opt", index, "1"}), true);
        // A pair without a readable second element still adds an empty text, to keep the vectors
        // the same length.
        display_texts_.emplace_back(text.isNull() ? std::string_view() : text.view());
      }
    }
  }
  KN_ASSERT(display_texts_.size() == export_values_.size());
  if (getPlatformView()) setOptions(display_texts_);
}

// What V stores for an option. The index is not checked here; commitSelections asserts it, and
// indices from readSelection are within range.
nq::String KNChoiceField::optionValue(std::size_t index) const {
  if (!export_values_[index].isNull()) return export_values_[index];
  return choiceString(display_texts_[index]);
}

// Compares with the stored value alone: for [(g) (Green)] "g" matches and "Green" does not. Among
// options storing the same value the first wins.
std::size_t KNChoiceField::matchOption(std::string_view text) const {
  for (std::size_t i = 0; i < display_texts_.size(); ++i)
    if (!export_values_[i].isNull() ? export_values_[i].view() == text : display_texts_[i] == text) return i;
  return std::string::npos;
}

// With the options [(x) (Green)] and [(Green) (Red)], "Green" finds the second, which stores it,
// before the first, which shows it.
std::size_t KNChoiceField::findOption(std::string_view text) const {
  // A script assigns what the field stores (the export value); the shown
  // text is the user's word for it and counts when no option stores it.
  if (const std::size_t stored = matchOption(text); stored != std::string::npos) return stored;
  for (std::size_t i = 0; i < display_texts_.size(); ++i)
    if (display_texts_[i] == text) return i;
  return std::string::npos;
}

// False means that the text is missing or names no option, and leaves the selection as it was.
// resetValue uses this to tell a default that is free text from one that is an option.
bool KNChoiceField::handleVString(const nq::String& key, Selection& selection) const {
  const nq::String text = getStringProperty(key, true);
  if (text.isNull()) return false;
  const std::size_t index = matchOption(text.view());
  if (index == std::string::npos) return false;
  selection.push_back(index);
  return true;
}

// Keeps the order of the array and skips elements that match no option; true as soon as one was
// added.
bool KNChoiceField::handleVArray(const nq::String& key, Selection& selection) const {
  bool appended = false;
  const std::size_t count = getArrayLength(key, true);
  for (std::size_t i = 0; i < count; ++i) {
    const nq::String text = getStringProperty(choicePath({std::string_view(key.view()), std::to_string(i)}), true);
    if (text.isNull()) continue;
    const std::size_t index = matchOption(text.view());
    if (index == std::string::npos) continue;
    selection.push_back(index);
    appended = true;
  }
  return appended;
}

void KNChoiceField::handleIArray(Selection& selection) const {
  const std::size_t count = getArrayLength("I", true);
  for (std::size_t i = 0; i < count; ++i) {
    // The default of -1 lets an entry that can't be read as a number drop out at the range check.
    const int index = getIntegerProperty(choicePath({"I", std::to_string(i)}), -1, true);
    // Only indices of options address them.
    if (index < 0 || static_cast<std::size_t>(index) >= display_texts_.size()) continue;
    selection.push_back(static_cast<std::size_t>(index));
  }
}

KNChoiceField::Selection KNChoiceField::readSelection() const {
  Selection selection;
  if (getPropertyType("I", true) == nqdoc::kPropertyArray) {
    handleIArray(selection);
  } else {
    const int type = getPropertyType("V", true);
    if (type == nqdoc::kPropertyArray) handleVArray(nq::String("V"), selection);
    if (type == nqdoc::kPropertyString) handleVString(nq::String("V"), selection);
  }
  return selection;
}

void KNChoiceField::loadValue() {
  selection_ = readSelection();
  nq::String text;
  if (combo_) {
    // A combo box may hold typed text that is no option. Then the selection is empty and V itself
    // is shown; otherwise the option's display text is, not its export value.
    text = selection_.empty() ? getStringProperty("V", true) : choiceString(display_texts_[selection_.front()]);
    // updateView skips a null text, so an empty string is needed to clear what the view showed
    // before.
    if (text.isNull()) text = nq::String("");
  }
  if (getPlatformView()) updateView(text, selection_);
}

void KNChoiceField::initializeFromField() {
  // Before the base class's part: a selection resolved against an empty option list would come out
  // empty.
  readOptions();
  KNTextBasedField::initializeFromField();
  // A combo box with a view gets a temporary appearance in place of its normal one; the commits
  // take it back with resetTemporaryAppearance, also when the value has not changed.
  if (combo_ && getPlatformView()) {
    std::vector<char> content;
    if (getAppearance(content, true)) setTemporaryAppearance(choicePath({"AP", "N"}), std::move(content));
  }
}

// ---- Value

nq::String KNChoiceField::getValue() const {
  // Returns stored values, not display texts, with an array joined by commas: [(a) (b)] gives
  // "a,b". Without a usable V the result is an empty string, not null.
  const int type = getPropertyType("V", true);
  if (type == nqdoc::kPropertyArray) {
    std::string joined;
    const std::size_t count = getArrayLength("V", true);
    for (std::size_t i = 0; i < count; ++i) {
      const nq::String text = getStringProperty(choicePath({"V", std::to_string(i)}), true);
      if (text.isNull()) continue;
      joined += text.view();
      if (i + 1 < count) joined += ",";
    }
    return choiceString(joined);
  }
  if (type == nqdoc::kPropertyString) {
    const nq::String text = getStringProperty("V", true);
    if (!text.isNull()) return text;
  }
  return nq::String("");
}

// No V gives an empty vector, whereas a V array without readable strings gives one empty string.
std::vector<nq::String> KNChoiceField::getValues() const {
  std::vector<nq::String> values;
  const int type = getPropertyType("V", true);
  if (type == nqdoc::kPropertyArray) {
    const std::size_t count = getArrayLength("V", true);
    for (std::size_t i = 0; i < count; ++i) {
      const nq::String text = getStringProperty(choicePath({"V", std::to_string(i)}), true);
      if (!text.isNull()) values.push_back(text);
    }
    if (values.empty()) values.emplace_back("");
  } else if (type == nqdoc::kPropertyString) {
    values.push_back(getValue());
  }
  return values;
}

KNRealRect KNChoiceField::getEditableFieldRect() const {
  KNRealRect rect = KNField::getEditableFieldRect();
  if (!combo_) return rect;
  // Leaves room for the drop-down button at the right. In a field narrower than the button xMax
  // falls below xMin, and the swap restores their order.
  rect.xMax -= kDropDownButtonWidth;
  if (rect.xMax < rect.xMin) std::swap(rect.xMin, rect.xMax);
  if (rect.yMax < rect.yMin) std::swap(rect.yMin, rect.yMax);
  return rect;
}

double KNChoiceField::getDropDownButtonWidth(bool inPixels) const {
  if (!inPixels) return kDropDownButtonWidth;
  return getDocViewManager()->pointToPixels({kDropDownButtonWidth, 0}).x;
}

// ---- Commits

void KNChoiceField::commitSingleValue() {
  // An array V can't take a string in place, so a V of another type is removed first. Needs a
  // selection_ that is not empty.
  if (getPropertyType("V", true) != nqdoc::kPropertyString) deleteProperty(valueKey());
  setStringProperty(valueKey(), optionValue(selection_.front()));
}

void KNChoiceField::commitMultipleValues() {
  // Built anew rather than overwritten: going from three values to two would otherwise leave the
  // third in the array.
  if (getPropertyType("V", true) != nqdoc::kPropertyNone) deleteProperty(valueKey());
  createArrayProperty(valueKey());
  for (std::size_t i = 0; i < selection_.size(); ++i)
    setStringProperty(choicePath({std::string_view(valueKey().view()), std::to_string(i)}),
                      optionValue(selection_[i]));
}

void KNChoiceField::commitSelectedIndices() {
  if (getPropertyType("I", true) != nqdoc::kPropertyNone) deleteProperty(indicesKey());
  createArrayProperty(indicesKey());
  for (std::size_t i = 0; i < selection_.size(); ++i)
    setIntegerProperty(choicePath({std::string_view(indicesKey().view()), std::to_string(i)}),
                       static_cast<int>(selection_[i]));
}

void KNChoiceField::commitSelections(const Selection& selection) {
  KN_ASSERT(onChoiceThread());
  for (std::size_t index : selection) KN_ASSERT(index < display_texts_.size());
  // Another widget or a script may have changed the selection since.
  selection_ = readSelection();
  // The comparison minds the order, so {0, 2} and {2, 0} count as different. A reset goes on even
  // when nothing differs.
  if (selection == selection_ && !getResetMark()) return;
  selection_ = selection;
  if (selection_.size() == 1) {
    commitSingleValue();
    commitSelectedIndices();
  } else if (selection_.size() > 1) {
    commitMultipleValues();
    commitSelectedIndices();
  } else {
    deleteProperty(valueKey());
    deleteProperty(indicesKey());
  }
  runCalculation();
  // Combo boxes are drawn from text instead, through KNTextBasedField::commitText, which the
  // callers run after this.
  if (!combo_) commitAppearance(selection_, kAllSiblings);
}

void KNChoiceField::commitAppearance(const Selection& selection, SiblingUpdateMode mode) {
  KN_ASSERT(onChoiceThread());
  std::string text;
  // The value handed on is the list of indices: {0, 2} becomes "0,2", and no selection an empty
  // string.
  for (std::size_t index : selection) text += (text.empty() ? "" : ",") + std::to_string(index);
  commitAppearanceForValue(choiceString(text), mode);
  repaintWidgets(false);
}

void KNChoiceField::commitTextAndSelections(const Selection& selection) {
  KN_ASSERT(onChoiceThread());
  // Ahead of the early return, since the temporary appearance has to go even if the user picked
  // the option already stored.
  if (getPlatformView() && combo_) resetTemporaryAppearance();
  selection_ = readSelection();
  if (selection == selection_ && !getResetMark()) return;
  commitSelections(selection);
  // Draws the display text while V keeps the export value: [(g) (Green)] stores g and shows Green.
  // The base class's method is named on purpose; this class's commitText would write Green to V
  // and delete I.
  KNTextBasedField::commitText(selection.empty() ? nq::String("") : choiceString(display_texts_[selection.front()]));
}

// Stores text as typed, without looking for an option; commit does that lookup first. Null counts
// as empty.
void KNChoiceField::commitText(const nq::String& text) {
  KN_ASSERT(onChoiceThread());
  if (getPlatformView() && combo_) resetTemporaryAppearance();
  selection_.clear();
  const nq::String typed = text.isNull() ? nq::String("") : text;
  if (!getResetMark() && getPropertyType("V", true) == nqdoc::kPropertyString) {
    const nq::String stored = getStringProperty("V", true);
    if (typed.length() == 0 && stored.isNull()) return;
    if (!stored.isNull() && stored.view() == typed.view()) return;
  }
  if (getPropertyType("V", true) != nqdoc::kPropertyString) deleteProperty(valueKey());
  // Empty text removes V instead of storing an empty string.
  if (typed.length() > 0)
    setStringProperty(valueKey(), typed);
  else
    deleteProperty(valueKey());
  deleteProperty(indicesKey());
  runCalculation();
  KNTextBasedField::commitText(typed);
}

// Takes a value from a script or typed text and picks the way to store it. In a list box a value
// that names no option clears the selection; in a combo box it is stored as free text, unless V
// already holds it.
void KNChoiceField::commit(const nq::String& value) {
  KN_ASSERT(onChoiceThread());
  Selection candidate;
  const std::size_t index = value.isNull() ? std::string::npos : findOption(value.view());
  if (index != std::string::npos) candidate.push_back(index);
  if (!combo_) {
    commitSelections(candidate);
    return;
  }
  if (!candidate.empty()) {
    commitTextAndSelections(candidate);
  } else if (!value.isNull() && getValue().view() == value.view()) {
    resetTemporaryAppearance();
  } else {
    commitText(value);
  }
}

void KNChoiceField::resetValue() {
  KN_ASSERT(onChoiceThread());
  // Set before any commit, because the commits return early on an unchanged value unless this mark
  // is set.
  setResetMark(true);
  selection_.clear();
  Selection defaults;
  const int type = getPropertyType("DV", true);
  if (type == nqdoc::kPropertyArray) {
    handleVArray(nq::String("DV"), defaults);
  } else if (type == nqdoc::kPropertyString && !handleVString(nq::String("DV"), defaults)) {
    // The default names no option, so it is committed as text, and loadValue then brings
    // selection_ and the view in line with it.
    const nq::String text = getStringProperty("DV", true);
    if (!text.isNull()) {
      commitText(text);
      loadValue();
      return;
    }
  }
  // Without a DV the defaults are empty, which deletes both V and I.
  commitSelections(defaults);
  if (combo_) KNTextBasedField::commitText(defaults.empty() ? nq::String("") : choiceString(display_texts_[defaults.front()]));
  selection_.clear();
  loadValue();
}

// ---- View

namespace {

// One factory for all choice fields, empty until setEditorFactory is called. Being a local static,
// it is constructed on first use.
KNChoiceField::EditorFactory& choiceEditorFactory() {
  static KNChoiceField::EditorFactory factory;
  return factory;
}

}  // namespace

folivo::KNPlatformView KNChoiceField::createPlatformView() {
  // Reads the flag from the field rather than from combo_, which is not set until readFieldFlags
  // has run.
  const bool combo = (getIntegerProperty("Ff", 0, true) & 0x20000) != 0;
  const platform::ui::Rect frame = folivo::utils::pixelRectToPointRect(getFieldScrollBounds());
  const double scale = nq::getScreenScale();
  const KNPoint point = getHitPoint();
  // From pixels to points, to match the frame: at a screen scale of 2, x 300 becomes 150.
  const KNPoint hit{static_cast<KNCoord>(point.x / scale), static_cast<KNCoord>(point.y / scale)};
  // A factory may decline by returning null; the headless view then takes over, so a view always
  // results.
  if (const EditorFactory& factory = choiceEditorFactory())
    if (folivo::KNPlatformView editor = factory(combo, frame, hit, this, isRequired())) return editor;
  return std::make_shared<KNHeadlessChoiceView>(combo, frame, hit, this, isRequired());
}

void KNChoiceField::setEditorFactory(EditorFactory factory) { choiceEditorFactory() = std::move(factory); }

// Like the setters below, does nothing while the field has no view.
void KNChoiceField::setOptions(const std::vector<std::string>& displayTexts) {
  if (KNChoiceView* view = getChoiceView()) view->setOptions(displayTexts);
}

void KNChoiceField::setEditable(bool editable) {
  if (KNChoiceView* view = getChoiceView()) view->setEdit(editable);
}

void KNChoiceField::setMultiSelect(bool multiSelect) {
  if (KNChoiceView* view = getChoiceView()) view->setMultiSelect(multiSelect);
}

void KNChoiceField::setSpellCheck(bool spellCheck) {
  if (KNChoiceView* view = getChoiceView()) view->setSpellCheckingType(spellCheck ? 2 : 1);
}

void KNChoiceField::setCommitOnSelChange(bool commitOnChange) {
  if (KNChoiceView* view = getChoiceView()) view->setCommitOnSelChange(commitOnChange);
}

// A list box gets its indices alone; a combo box gets its text first, unless that is null.
void KNChoiceField::updateView(const nq::String& text, const Selection& selection) {
  KNChoiceView* view = getChoiceView();
  if (!view) return;
  if (combo_ && !text.isNull()) view->setText(std::string(text.view()));
  view->setSelectedIndexes(selection);
}

// ---- Headless choice view

KNHeadlessChoiceView::KNHeadlessChoiceView(bool combo, const platform::ui::Rect& frame, KNPoint hitPoint,
                                           KNChoiceField* field, bool required)
    : combo_(combo), hit_point_(hitPoint), field_(field), required_(required) {
  set_frame(frame);
}

KNTextBasedField* KNHeadlessChoiceView::textBasedField() const { return field_; }

// Checks everything before changing anything, so a refused call leaves the earlier pick: with
// three options {0, 3} is refused as a whole.
bool KNHeadlessChoiceView::select(const std::vector<std::size_t>& indices) {
  if (!field_) return false;
  if (indices.size() > 1 && !multi_select_) return false;
  for (std::size_t index : indices)
    if (index >= options_.size()) return false;
  selected_ = indices;
  typed_ = false;
  text_ = indices.empty() ? std::string() : options_[indices.front()];
  if (commit_on_change_) commit();
  return true;
}

// Typing drops the picked option and is kept in the view until commit is called.
bool KNHeadlessChoiceView::typeText(const std::string& text) {
  if (!field_ || !combo_ || !editable_) return false;
  selected_.clear();
  text_ = text;
  typed_ = true;
  return true;
}

void KNHeadlessChoiceView::commit() {
  if (!field_) return;
  if (!combo_) {
    // A list box hands over its indices, so an empty pick clears the field.
    field_->commitSelections(selected_);
  } else if (typed_ || selected_.empty()) {
    // Typed text goes through the field's lookup, so typing an option's text selects that option.
    // A picked option goes by index below, which keeps apart options with equal texts.
    field_->commit(nq::String(text_ ? text_->c_str() : ""));
  } else {
    field_->commitTextAndSelections(selected_);
  }
}
