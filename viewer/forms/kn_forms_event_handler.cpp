#include "viewer/forms/kn_forms_event_handler.h"

#include <map>
#include <string_view>
#include <utility>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_javascript.h"
#include "viewer/forms/kn_text_based_field.h"
#include "viewer/forms/kn_text_field_rules.h"
#include "viewer/forms/kn_widget_handler.h"

namespace {

std::map<folivo::KNDocument*, std::unique_ptr<KNFormsEventHandler>>& eventHandlerRegistry() {
  static std::map<folivo::KNDocument*, std::unique_ptr<KNFormsEventHandler>> registry;
  return registry;
}

const nq::String& calculateKey() {
  static const nq::String key = folivo::utils::combineKeys(3, "AA", "C", "JS");
  return key;
}

}  // namespace

KNFormsEventHandler* KNFormsEventHandler::getInstance(folivo::KNDocument* document) {
  auto& registry = eventHandlerRegistry();
  auto found = registry.find(document);
  if (found != registry.end() && found->second) return found->second.get();
  return createInstance(document);
}

KNFormsEventHandler* KNFormsEventHandler::createInstance(folivo::KNDocument* document) {
  auto made = std::make_unique<KNFormsEventHandler>(document);
  KNFormsEventHandler* handler = made.get();
  std::unique_ptr<KNFormsEventHandler> old = std::exchange(eventHandlerRegistry()[document], std::move(made));
  old.reset();
  return handler;
}

void KNFormsEventHandler::deleteInstance(folivo::KNDocument* document) {
  auto& registry = eventHandlerRegistry();
  auto found = registry.find(document);
  if (found == registry.end()) return;
  std::unique_ptr<KNFormsEventHandler> handler = std::move(found->second);
  registry.erase(found);
}

bool KNFormsEventHandler::hasInstance(folivo::KNDocument* document) {
  return eventHandlerRegistry().count(document) != 0;
}

KNFormsEventHandler::KNFormsEventHandler(folivo::KNDocument* document) : document_(document) {
  buildCalculationOrder();
}

KNFormsEventHandler::~KNFormsEventHandler() = default;

void KNFormsEventHandler::buildCalculationOrder() {
  order_.clear();
  if (!document_ || !document_->getViewManager()) return;
  auto* handler = dynamic_cast<folivo::KNWidgetHandler*>(
      document_->getViewManager()->getHandlerWithPriority(folivo::KNWidgetHandler::kGesturePriority));
  if (!handler) return;
  handler->getFieldList(folivo::utils::combineKeys(2, "AcroForm", "CO").toUFTString(), order_, false,
                        &KNFormsEventHandler::isCalculationOrderEntry, nullptr);
}

void KNFormsEventHandler::rebuildCalculationOrder() {
  buildCalculationOrder();
  // CO may still name the widgets of the deleted pages.
  std::erase_if(order_, [this](const std::shared_ptr<KNField>& field) {
    const morvane::pdf::document::PageID page = field->getPageID();
    return page.empty() || document_->getPageIndex(page) < 0;
  });
}

bool KNFormsEventHandler::isCalculationOrderEntry(const std::shared_ptr<KNField>& field, void*) {
  const std::shared_ptr<KNField> first = field->getFieldProperty(folivo::utils::combineKeys(3, "Parent", "Kids", "0"), false);
  if (!first || !first->isDifferentField(*field)) return true;
  return KNJavaScript::getScript(calculateKey(), first) != KNJavaScript::getScript(calculateKey(), field);
}

void KNFormsEventHandler::performCalc(const std::shared_ptr<KNField>& source) {
  if (running_ || suspended_) return;
  running_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{running_};
  KNJavaScript* host = KNJavaScript::getInstance(document_);
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::shared_ptr<KNField> field = order_[i];
    KN_ASSERT(field);
    const nq::String previous = field->getValue();
    KNJSEvent event(KNJSEvent::FieldObject, KNJSEvent::Calculate, document_);
    event.setField(source);
    event.setSource(source);
    event.setTarget(field);
    event.setTargetName(field->getPartialFieldName());
    event.setValue(previous);
    const nq::String script = KNJavaScript::getScript(calculateKey(), field);
    if (script.isNull()) continue;
    host->execute(script, &event);
    if (!event.getRc()) continue;
    const nq::String value = event.getValue();
    if (folivo::utils::isEqualNQString(value, previous) || !isTextBased(field)) continue;
    if (!field->canCommitValue(value)) continue;
    field->commit(value);
    field->repaintWidgets(false);
  }
}

nq::String KNFormsEventHandler::scriptOf(KNJSEvent* event, const char* trigger) {
  if (!event || !event->getTarget()) return {};
  return KNJavaScript::getScript(folivo::utils::combineKeys(3, "AA", trigger, "JS"), event->getTarget());
}

nq::String KNFormsEventHandler::getKeystrokeScript(KNJSEvent* event) { return scriptOf(event, "K"); }
nq::String KNFormsEventHandler::getValidateScript(KNJSEvent* event) { return scriptOf(event, "V"); }
nq::String KNFormsEventHandler::getFormatScript(KNJSEvent* event) { return scriptOf(event, "F"); }

bool KNFormsEventHandler::performKeystroke(KNJSEvent* event) {
  const nq::String script = getKeystrokeScript(event);
  if (!script.isNull()) KNJavaScript::getInstance(document_)->execute(script, event);
  return event->getRc();
}

bool KNFormsEventHandler::performValidate(KNJSEvent* event) {
  const nq::String script = getValidateScript(event);
  if (!script.isNull()) KNJavaScript::getInstance(document_)->execute(script, event);
  return event->getRc();
}

nq::String KNFormsEventHandler::performFormat(KNJSEvent* event) {
  const nq::String script = getFormatScript(event);
  if (!script.isNull()) KNJavaScript::getInstance(document_)->execute(script, event);
  return event->getValue();
}

bool KNFormsEventHandler::isTextBased(const std::shared_ptr<KNField>& field) {
  if (!field) return false;
  const nq::String type = field->getNameProperty("FT", true);
  return !type.isNull() && (type.view() == "Tx" || type.view() == "Ch");
}

bool KNFormsEventHandler::isNumberFormatted(const std::shared_ptr<KNField>& field) {
  if (!isTextBased(field)) return false;
  folivo::forms::FormatType type = folivo::forms::kFormatNone;
  if (auto text = std::dynamic_pointer_cast<KNTextBasedField>(field)) {
    type = text->getFormatType();
  } else {
    // A field of another kind of the factory's: the same rule over its scripts.
    nq::String script = KNJavaScript::getScript(folivo::utils::combineKeys(3, "AA", "F", "JS"), field);
    if (script.isNull() || script.length() == 0)
      script = KNJavaScript::getScript(folivo::utils::combineKeys(3, "AA", "K", "JS"), field);
    if (!script.isNull()) type = folivo::forms::formatTypeOfScript(script.view());
  }
  return type == folivo::forms::kFormatNumber || type == folivo::forms::kFormatNumberWithDecimals;
}

void KNFormsEventHandler::setTextColor(const std::shared_ptr<KNField>& field, const std::vector<float>& components) {
  auto text = std::dynamic_pointer_cast<KNTextBasedField>(field);
  if (!text) return;
  if (components.size() == 1)
    text->setTextColor(components[0]);
  else if (components.size() == 3)
    text->setTextColor(components[0], components[1], components[2]);
}
