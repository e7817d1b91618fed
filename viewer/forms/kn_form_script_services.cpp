/*
 * Carries requests from the form fields to the document's script host and forms event handler, and
 * brings the results back. ScriptAnswers wraps a field, and the change or value if there is one,
 * in a KNJSEvent that lives on the stack for one call. The script objects are kept per document,
 * so createFormScriptObjects has to come before the calls that fetch them without asking
 * hasInstance. Document-open scripts take a separate path: they are read through the form store
 * and executed one by one. A submission ends in a check of required fields.
 */
#include "viewer/forms/kn_form_script_services.h"

#include <memory>
#include <string>
#include <vector>

#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/forms/kn_action.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_form_store.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/kn_javascript.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"

namespace {

// A text field's keystroke or validate event through the handler, and
// what the script made of it back.
void runChangeEvent(const std::shared_ptr<KNField>& field, KNFieldChangeEvent& change,
                    KNJSEvent::KNJSEventType type) {
  folivo::KNDocument* document = field->getKNDocument();
  KNJSEvent event(KNJSEvent::FieldObject, type, document);
  // Field and target are both set because they have different readers: currentEventField asks the
  // event for its field, KNHostedForm::submitForm for its target.
  event.setField(field);
  event.setTarget(field);
  event.setTargetName(field->getPartialFieldName());
  event.setValue(change.value);
  event.setChange(change.change);
  event.setSelStart(change.selStart);
  event.setSelEnd(change.selEnd);
  event.setWillCommit(change.willCommit);
  event.setRc(change.rc);
  KNFormsEventHandler* handler = KNFormsEventHandler::getInstance(document);
  // Any type but Keystroke is treated as a validation, so a third event type needs its own branch
  // here.
  change.rc = type == KNJSEvent::Keystroke ? handler->performKeystroke(&event) : handler->performValidate(&event);
  // Copied back even when rc is false, so a caller sees the script's value and change for a
  // refused event and must test rc before using them.
  change.value = event.getValue();
  change.change = event.getChange();
  change.valueSetByScript = event.isValueSetByScript();
}

class ScriptAnswers final : public KNFormScripts {
 public:
  void performKeystroke(const std::shared_ptr<KNField>& field, KNFieldChangeEvent& event) override {
    runChangeEvent(field, event, KNJSEvent::Keystroke);
  }
  void performValidate(const std::shared_ptr<KNField>& field, KNFieldChangeEvent& event) override {
    runChangeEvent(field, event, KNJSEvent::Validate);
  }
  bool hasValidateScript(const std::shared_ptr<KNField>& field) override {
    // Looks the script up by its key path AA, V, JS without running it.
    return !KNJavaScript::getScript(folivo::utils::combineKeys(3, "AA", "V", "JS"), field).isNull();
  }
  std::shared_ptr<KNField> currentEventField(folivo::KNDocument* document) override {
    // Tested first so that a document without a script host gets a plain null answer; the event is
    // checked as well, since the host may be running none.
    if (!KNJavaScript::hasInstance(document)) return nullptr;
    KNJSEvent* event = KNJavaScript::getInstance(document)->getCurrentEvent();
    return event ? event->getField() : nullptr;
  }
  bool isRunningDocOpenEvent(folivo::KNDocument* document) override {
    if (!KNJavaScript::hasInstance(document)) return false;
    KNJSEvent* event = KNJavaScript::getInstance(document)->getCurrentEvent();
    // Matches the event type that runDocOpenJS gives to the host.
    return event && event->getEventType() == KNJSEvent::DocOpen;
  }
  bool runFieldAction(const std::shared_ptr<KNField>& field, const nq::String& key,
                      KNFieldEventType type) override {
    // The cast keeps the number, so KNFieldEventType and KNJSEventType must stay numbered alike:
    // MouseUp crosses as 6. A null action means nothing ran, which the caller learns from false.
    KNAction* action = KNAction::create(key, static_cast<KNJSEvent::KNJSEventType>(type), field);
    if (!action) return false;
    action->execute();
    return true;
  }
  void performCalc(folivo::KNDocument* document, const std::shared_ptr<KNField>& source) override {
    KNFormsEventHandler::getInstance(document)->performCalc(source);
  }
  void setCalculationSuspended(folivo::KNDocument* document, bool suspended) override {
    KNFormsEventHandler::getInstance(document)->setCalculationSuspended(suspended);
  }
  nq::String performFormat(folivo::KNDocument* document, const std::shared_ptr<KNField>& field,
                           const nq::String& value) override {
    // Unlike a keystroke or validation, formatting returns its text directly, so nothing is copied
    // back from the event.
    KNJSEvent event(KNJSEvent::FieldObject, KNJSEvent::Format, document);
    event.setField(field);
    event.setTarget(field);
    event.setTargetName(field->getPartialFieldName());
    event.setValue(value);
    return KNFormsEventHandler::getInstance(document)->performFormat(&event);
  }
  void runDocOpenJS(folivo::KNDocument* document) override { folivo::runDocOpenJS(document); }
  void pagesDeleted(folivo::KNDocument* document) override {
    // Without an event handler there is no calculation order to rebuild, so the call does nothing.
    if (KNFormsEventHandler::hasInstance(document)) KNFormsEventHandler::getInstance(document)->rebuildCalculationOrder();
  }
  void submitForm(folivo::KNDocument* document, const std::string& url, const std::string& submitAs,
                  const std::string& charset) override {
    // May be null when no script is running; KNHostedForm::submitForm returns at once in that
    // case.
    KNJSEvent* event = KNJavaScript::getInstance(document)->getCurrentEvent();
    KNHostedForm::submitForm(event, uft::String(url.data(), url.size()),
                             uft::String(submitAs.data(), submitAs.size()),
                             uft::String(charset.data(), charset.size()));
  }
};

}  // namespace

namespace folivo {

void installFormScripts() { KNFormScripts::install(std::make_unique<ScriptAnswers>()); }

void createFormScriptObjects(KNDocument* document) {
  KNJavaScript::createInstance(document);
  KNJSFieldServices::createInstance(document);
  KNFormsEventHandler::createInstance(document);
}

void deleteFormScriptObjects(KNDocument* document) {
  KNFormsEventHandler::deleteInstance(document);
  KNJSFieldServices::deleteInstance(document);
  KNJavaScript::deleteInstance(document);
}

void runDocOpenJS(KNDocument* document) {
  // One event serves all the scripts of the loop, so they share its state instead of each starting
  // with a new one.
  KNJSEvent event(KNJSEvent::DocObject, KNJSEvent::DocOpen, document);
  KNJavaScript* host = KNJavaScript::getInstance(document);
  for (std::string& script : forms::documentLevelScripts(document)) {
    // Handed over as a zero-terminated text: it ends at its first zero.
    const std::size_t zero = script.find('\0');
    // For example, the seven bytes a=1, zero, b=2 have their zero at index 3 and are cut to a=1. A
    // script that starts with a zero becomes empty but is still executed.
    if (zero != std::string::npos) script.resize(zero);
    host->execute(nq::String(script.data(), script.size()), &event);
  }
}

uft::String getDocOpenJS(KNDocument* document) {
  std::string joined;
  for (const std::string& script : forms::documentLevelScripts(document)) {
    // Tests the joined text, not the script's position: an empty first script adds no break, while
    // an empty one between a and b leaves two. Scripts are not cut at a zero here, as they are
    // when run.
    if (!joined.empty()) joined += '\n';
    joined += script;
  }
  return uft::String(joined.data(), joined.size());
}

}  // namespace folivo

void KNHostedForm::submitForm(KNJSEvent* event, const uft::String& url, const uft::String& submitAs,
                              const uft::String& charset) {
  (void)url;
  (void)submitAs;
  (void)charset;
  if (!event) return;
  const std::shared_ptr<KNField> field = event->getTarget();
  if (!field) return;
  folivo::KNWidgetHandler* handler = field->getWidgetHandler();
  const int flags = field->getIntegerProperty("Ff", 0, true);
  // Scripts of other fields end here, before any required field is checked.
  if (!handler || !(flags & folivo::KNWidgetHandler::kFlagPushButton)) return;
  folivo::KNDocument* document = handler->getDocument();
  std::shared_ptr<nqdoc::Field> violator;
  nq::String type;
  // Starts as the first page's ID; canSubmit gets it together with the violator and type, and all
  // three are passed on to setCurrentWidget.
  nqdoc::PageID page = document->getPageID(0);
  // Without a violator there is no widget to move to, so even a failed check then ends with no
  // alert.
  if (handler->canSubmit(violator, type, page) || !violator) return;
  folivo::KNAlert("", formScriptString("IDS_WIDGET_REQUIRED_FIELD_VIOLATION").value_or("")).show();
  // The move to the widget is posted and may run after this call has returned, so the lambda holds
  // its own copies. The handler may be gone by then: locking its life token fails in that case and
  // the move is dropped.
  folivo::KNThreadManager::postFunctionToUIThread(
      document, [life = handler->lifeToken(), violator, type, page] {
        if (const std::shared_ptr<folivo::KNWidgetHandler*> alive = life.lock())
          (*alive)->setCurrentWidget(violator, type, page);
      });
}
