// The widget handler's operations on the form as a whole: field lists and
// look-up by name, counts and names for scripts, resets, clearing the
// edited field, the required-field check, the scripts' submission, the
// appearances at open and the repaint of every field.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "docapi/empdf/field_layout.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_hierarchy_field.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"


namespace folivo {

namespace {

// A null type, from a field with no FT at all, counts as not a button, so resetFields and
// regenerateAppearances go on to draw such a field.
bool isButtonType(const nq::String& type) { return !type.isNull() && type.view() == "Btn"; }

// The exclude filter of a reset: keeps fields named none of the names.
bool isNamedByNone(const std::shared_ptr<KNField>& field, void* context) {
  // The context has to point at a vector of names that outlives the getFieldList call it is passed
  // to. Names match only as a whole: "a" does not cover "a.b", which is why resetFields expands
  // nodes into the names below them first.
  const auto& names = *static_cast<const std::vector<nq::String>*>(context);
  const std::string name = field->getFullyQualifiedName();
  return std::none_of(names.begin(), names.end(),
                      [&](const nq::String& listed) { return listed.view() == name; });
}

}  // namespace

uft::String KNWidgetHandler::formKeyPath() {
  return folivo::utils::combineKeys(2, "AcroForm", "Fields").toUFTString();
}

// Appends to out without clearing it, so a second call with the same vector adds to the first
// result. The engine only supplies the raw fields; each is wrapped and offered to the filter after
// the engine call has returned. Fields of an unsupported type, such as signatures, are dropped
// before the filter sees them.
void KNWidgetHandler::getFieldList(const uft::String& keyPath, std::vector<std::shared_ptr<KNField>>& out,
                                   bool withNonTerminal, FieldFilter filter, void* context) {
  std::vector<std::shared_ptr<nqdoc::Field>> fields;
  onEngine([&] { field_manager_->getFieldList(keyPath, &fields, withNonTerminal); });
  for (const std::shared_ptr<nqdoc::Field>& field : fields) {
    if (!field) continue;
    const uft::String type = KNField::getNameProperty(document_, field, "FT", true).toUFTString();
    if (!isSupportedFieldType(type)) continue;
    std::shared_ptr<KNField> made = createField(type, field, kNoFieldPoint, false);
    if (made && (!filter || filter(made, context))) out.push_back(std::move(made));
  }
}

// Null means either that nothing has the name or that it belongs to a widget of an unsupported
// kind. A name that is not a widget's gives a KNHierarchyField: with a text field a.b in the form,
// "a.b" gives that field and "a" gives the node above it.
std::shared_ptr<KNField> KNWidgetHandler::getFieldByName(const nq::String& name) {
  std::shared_ptr<nqdoc::Field> field;
  bool isWidget = false;
  onEngine([&] { field = field_manager_->getFieldByName(name, &isWidget); });
  if (!field) return nullptr;
  const uft::String type = KNField::getNameProperty(document_, field, "FT", true).toUFTString();
  if (isWidget) return isSupportedFieldType(type) ? createField(type, field, kNoFieldPoint, false) : nullptr;
  return KNHierarchyField::create(field, kNoFieldPoint, view_manager_, this, name);
}

unsigned KNWidgetHandler::getNumberOfFields() {
  unsigned count = 0;
  onEngine([&] { count = field_manager_->getNumberOfFields(); });
  return count;
}

std::string KNWidgetHandler::getNthFieldName(unsigned long n) {
  std::string name;
  onEngine([&] { name = field_manager_->getNthFieldName(n); });
  return name;
}

// Compares the engine's fields, not the KNField pointers: look-ups go through createField, so two
// KNField objects can stand for one field.
bool KNWidgetHandler::isCurrentField(const std::shared_ptr<KNField>& field) {
  if (!current_field_ || !field) return false;
  std::shared_ptr<nqdoc::Field> mine = current_field_->getField();
  std::shared_ptr<nqdoc::Field> theirs = field->getField();
  bool same = false;
  onEngine([&] { same = mine->isSameField(theirs.get()); });
  return same;
}

// Without a list every supported field is reset and exclude has no effect. An empty list is
// different: it resets nothing when exclude is false, and everything when it is true, since no
// field is named by it.
void KNWidgetHandler::resetFields(const std::optional<std::vector<nq::String>>& names, bool exclude) {
  if (!mayChangeDocument()) return;
  std::vector<std::shared_ptr<KNField>> fields;
  if (!names) {
    getFieldList(formKeyPath(), fields, false, nullptr, nullptr);
  } else {
    // Nodes are replaced by the names below them: {"a"} over a.b, a.c and a.d.e becomes those
    // three. A name that finds nothing is kept; it excludes no field, and the second look-up below
    // drops it. Repeats stay, so {"a", "a.b"} resets a.b twice.
    std::vector<nq::String> expanded;
    for (const nq::String& name : *names) {
      std::shared_ptr<KNField> found = getFieldByName(name);
      if (auto node = std::dynamic_pointer_cast<KNHierarchyField>(found))
        node->getArray(expanded);
      else
        expanded.push_back(name);
    }
    if (exclude) {
      getFieldList(formKeyPath(), fields, false, &isNamedByNone, &expanded);
    } else {
      for (const nq::String& name : expanded)
        if (std::shared_ptr<KNField> field = getFieldByName(name)) fields.push_back(std::move(field));
    }
  }
  KNFormScripts& scripts = KNFormScripts::get();
  // Suspended before the first value changes, so that calculations run once over the final values
  // instead of after each field. A return added between here and the matching call below would
  // have to lift the suspension first.
  scripts.setCalculationSuspended(document_, true);
  // Resetting values adds and removes no field: the names are read once.
  // The engine thread reads the index only while this thread waits for it.
  std::unordered_map<std::string, std::vector<std::shared_ptr<nqdoc::Field>>> byName;
  onEngine([&] {
    // Several engine fields can share a full name, hence a list for each name. Nodes are listed
    // too, unlike in the list of fields to reset.
    std::vector<std::shared_ptr<nqdoc::Field>> all;
    field_manager_->getFieldList(formKeyPath(), &all, true);
    for (std::shared_ptr<nqdoc::Field>& field : all)
      if (field) byName[field->getFullyQualifiedName()].push_back(std::move(field));
  });
  fields_by_name_ = std::move(byName);
  // Drops the index on every way out of the function, so that no later look-up is answered from
  // these old names. It is still in place while performCalc runs.
  struct IndexScope {
    KNWidgetHandler* handler;
    ~IndexScope() { handler->fields_by_name_.reset(); }
  } indexScope{this};
  for (const std::shared_ptr<KNField>& field : fields) {
    // The reset comes first because the appearance below is drawn from the value read back after
    // it.
    field->resetValue();
    // Buttons set their appearance states themselves when reset.
    if (isButtonType(field->getNameProperty("FT", true))) continue;
    field->commitAppearanceForValue(field->getValue(), KNField::kThisWidgetOnly);
    field->repaintWidgets(true);
  }
  scripts.setCalculationSuspended(document_, false);
  scripts.performCalc(document_, nullptr);
  // A reset is an undo step of its own unless a field is being edited.
  if (!current_field_) endTransaction();
}

// False means that no reset is running and out is untouched, so the caller has to look elsewhere.
// True with an empty out is a real answer: no field has that name. Unlike getFieldList, this
// replaces what out held.
bool KNWidgetHandler::fieldsNamedDuringReset(const std::string& name,
                                             std::vector<std::shared_ptr<nqdoc::Field>>& out) const {
  if (!fields_by_name_) return false;
  const auto it = fields_by_name_->find(name);
  if (it == fields_by_name_->end())
    out.clear();
  else
    out = it->second;
  return true;
}

void KNWidgetHandler::clearWidget() {
  assertUIThreadOrScript();
  if (!current_field_) return;
  folivo::KNAlert alert(folivo::viewerString("IDS_RESET_FIELD_ALERT_TITLE"),
                        folivo::viewerString("IDS_RESET_FIELD_ALERT_MESSAGE"));
  alert.setCancelButton(folivo::viewerString("IDS_CANCEL_STR"), [] {
    folivo::KNAnalytics::getInstance().trackEvent("Form Field Reset Canceled", {});
  });
  // The answer comes later: the handler may have closed or gone by then.
  alert.setButton(folivo::viewerString("IDS_RESET_FIELD_STR"), [life = lifeToken()] {
    folivo::KNAnalytics::getInstance().trackEvent("Form Field Reset", {});
    const std::shared_ptr<KNWidgetHandler*> alive = life.lock();
    if (!alive) return;
    KNWidgetHandler* handler = *alive;
    if (handler->current_field_ && handler->mayChangeDocument()) handler->current_field_->resetValue();
  });
  alert.show();
}

// Returns true when nothing blocks the submission. The type and page may have been written even
// then, for instance by an empty required signature, so they describe a blocking field only when
// the result is false; field is set only in that case.
bool KNWidgetHandler::canSubmit(std::shared_ptr<nqdoc::Field>& field, nq::String& type,
                                nqdoc::PageID& page) {
  assertUIThreadOrScript();
  std::shared_ptr<nqdoc::Field> violator;
  onEngine([&] {
    violator = field_manager_->findRequiredFieldViolation(&type, &page);
    if (!violator || isSupportedFieldType(type.toUFTString())) return;
    // A required field of a kind that cannot be filled here (a signature)
    // hides none behind it that can.
    auto* manager = dynamic_cast<empdf::PDFFieldManager*>(field_manager_);
    if (!manager) return;
    // Returning true moves on to the next field and false ends the walk, so the first fillable
    // violation wins. With an empty signature ahead of an empty required text field x, x is
    // reported. If none is found, violator remains the signature.
    manager->forEachWidgetField([&](const std::shared_ptr<empdf::PDFField>& candidate) {
      if (!candidate->isRequired() || candidate->hasValue()) return true;
      const nq::String kind = candidate->getNameProperty("FT", true);
      if (!isSupportedFieldType(kind.toUFTString())) return true;
      violator = candidate;
      type = kind;
      page = candidate->getPageID();
      return false;
    });
  });
  // The type is tested again because violator may still be the unsupported field found first,
  // which must not stop the submission.
  if (violator && isSupportedFieldType(type.toUFTString())) {
    field = std::move(violator);
    return false;
  }
  return true;
}

void KNWidgetHandler::submitForm(const std::string& url, const std::string& submitAs,
                                 const std::string& charset) {
  assertUIThreadOrScript();
  KNFormScripts::get().submitForm(document_, url, submitAs, charset);
}

// Draws the values the fields already have and changes none of them. Unlike a reset, it passes the
// text through the scripts' formatting, except for list boxes.
void KNWidgetHandler::regenerateAppearances() {
  std::vector<std::shared_ptr<KNField>> fields;
  getFieldList(formKeyPath(), fields, false, nullptr, nullptr);
  KNFormScripts& scripts = KNFormScripts::get();
  for (const std::shared_ptr<KNField>& field : fields) {
    const nq::String type = field->getNameProperty("FT", true);
    if (isButtonType(type)) continue;
    // A password field keeps the appearance its file drew (its characters
    // masked): ours would show none of them.
    if (!type.isNull() && type.view() == "Tx" && (field->getIntegerProperty("Ff", 0, true) & kFlagPassword) &&
        field->getPropertyType("AP /N", false) != nqdoc::kPropertyNone)
      continue;
    // A list box is drawn from its selected options, as the document's own
    // flattening draws it, not from its value's text.
    std::optional<std::string> selection;
    // Combo boxes are "Ch" as well, so the engine field has to be asked which of the two it is.
    // The call waits, which keeps the captured references valid. For a combo box selection stays
    // unset and the formatted value is used.
    if (!type.isNull() && type.view() == "Ch")
      KNThreadManager::postFunctionToBackgroundThreadAndWait(document_, [&field, &selection] {
        auto* engine = dynamic_cast<empdf::PDFField*>(field->getField().get());
        if (engine && engine->getFieldType() == nqdoc::kFieldListBox) selection = empdf::listBoxSelection(*engine);
      });
    // Tests whether a selection was set, not whether it has text, so an empty one is still used.
    // The text names option indices: a list with its first and third options selected is drawn as
    // for "0,2".
    const nq::String text = selection ? nq::String(selection->data(), selection->size())
                                      : scripts.performFormat(document_, field, field->getValue());
    field->commitAppearanceForValue(text, KNField::kThisWidgetOnly);
  }
}

// Buttons are included here, unlike in regenerateAppearances.
void KNWidgetHandler::repaintAllFields() {
  std::vector<std::shared_ptr<KNField>> fields;
  getFieldList(formKeyPath(), fields, false, nullptr, nullptr);
  for (const std::shared_ptr<KNField>& field : fields) field->repaintWidgets(true);
}

void KNWidgetHandler::assertUIThreadOrScript() {
  KN_ASSERT(KNThreadManager::isUIThread() || KNThreadManager::isJSThread());
}

}  // namespace folivo
