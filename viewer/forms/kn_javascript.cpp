#include "viewer/forms/kn_javascript.h"

#include <syslog.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "platform/files/files.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"

namespace {

std::map<folivo::KNDocument*, std::unique_ptr<KNJavaScript>>& hostRegistry() {
  static std::map<folivo::KNDocument*, std::unique_ptr<KNJavaScript>> registry;
  return registry;
}

bool& scriptsDisabled() {
  static bool disabled = false;
  return disabled;
}

std::function<void(const std::string&)>& logSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// The library, in the order it builds on itself. Only these files are
// taken from the folder.
constexpr std::array<const char*, 3> kLibraryScripts{"utils.js", "globals.js", "forms.js"};

// The line break before the closing brace keeps a script that ends in a
// line comment from commenting out the wrapper's end.
constexpr std::string_view kWrapperStart = "try { ";
constexpr std::string_view kWrapperEnd = "\n} catch(error) { KNJavaScriptLogger.logError(error); }";

// The form scripts' texts that the viewer's tables do not hold: the
// formats the form functions fill in (%s, %1$s) and the alert's title.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kFormScriptTexts{{
    {"IDS_GREATER_THAN", "Invalid value: must be greater than or equal to %@."},
    {"IDS_GT_AND_LT", "Invalid value: must be greater than or equal to %1$@ and less than or equal to %2$@."},
    {"IDS_LESS_THAN", "Invalid value: must be less than or equal to %@."},
    {"IDS_INVALID_MONTH", "** Invalid **"},
    {"IDS_INVALID_DATE", "Invalid date/time: please ensure that the date/time exists. Field [ %1$@ ] should match "
                         "format %2$@"},
    {"IDS_INVALID_DATE2", "%1$@ is not a valid date/time for the format %2$@"},
    {"IDS_INVALID_VALUE", "The value entered does not match the format of the field [ %@ ]"},
    {"IDS_AM", "am"},
    {"IDS_PM", "pm"},
    {"IDS_MONTH_INFO", "January[1] February[2] March[3] April[4] May[5] June[6] July[7] August[8] September[9] "
                       "October[10] November[11] December[12] Sept[9] Jan[1] Feb[2] Mar[3] Apr[4] Jun[6] Jul[7] "
                       "Aug[8] Sep[9] Oct[10] Nov[11] Dec[12]"},
    {"IDS_DAY_INFO", "Sunday[1] Monday[2] Tuesday[3] Wednesday[4] Thursday[5] Friday[6] Saturday[7]"},
    {"IDS_WIDGET_REQUIRED_FIELD_VIOLATION", "A required field has not been filled in."},
    {"IDS_JS_ALERT_TITLE", "Message from the document"},
    {"IDS_SUBMIT_FORM_CONFIRM_TITLE", "Send this form by mail?"},
    {"IDS_SUBMIT_FORM_SEND", "Send"},
}};

std::optional<std::string> readUtf8File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string bytes = text.str();
  if (!platform::javascript::IsValidUtf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> formScriptString(std::string_view key) {
  std::string text = folivo::viewerString(key);
  if (text != key) return text;
  for (const auto& [k, own] : kFormScriptTexts)
    if (k == key) return std::string(own);
  return std::nullopt;
}

// ---- KNJSEvent

KNJSEvent::KNJSEvent(KNJSObjectType objectType, KNJSEventType eventType, folivo::KNDocument* document)
    : object_type_(objectType), event_type_(eventType), document_(document) {}

std::shared_ptr<KNField> KNJSEvent::getField() const {
  return object_type_ == FieldObject ? field_ : nullptr;
}

void KNJSEvent::setField(std::shared_ptr<KNField> field) {
  if (object_type_ == FieldObject) field_ = std::move(field);
}

void KNJSEvent::setValue(const nq::String& value) {
  value_ = value;
  // Without a host no script runs (and none is made for the question).
  value_set_by_script_ =
      KNJavaScript::hasInstance(document_) && KNJavaScript::getInstance(document_)->getCurrentEvent() == this;
}

// ---- Registry

KNJavaScript* KNJavaScript::getInstance(folivo::KNDocument* document) {
  auto& registry = hostRegistry();
  auto found = registry.find(document);
  if (found != registry.end() && found->second) return found->second.get();
  return createInstance(document);
}

KNJavaScript* KNJavaScript::createInstance(folivo::KNDocument* document) {
  auto made = std::make_unique<KNJavaScript>(document);
  KNJavaScript* host = made.get();
  std::unique_ptr<KNJavaScript> old = std::exchange(hostRegistry()[document], std::move(made));
  old.reset();
  return host;
}

void KNJavaScript::deleteInstance(folivo::KNDocument* document) {
  auto& registry = hostRegistry();
  auto found = registry.find(document);
  if (found == registry.end()) return;
  std::unique_ptr<KNJavaScript> host = std::move(found->second);
  registry.erase(found);
}

bool KNJavaScript::hasInstance(folivo::KNDocument* document) { return hostRegistry().count(document) != 0; }

void KNJavaScript::setScriptsDisabled(bool disabled) { scriptsDisabled() = disabled; }

void KNJavaScript::setLogSink(std::function<void(const std::string&)> sink) { logSink() = std::move(sink); }

std::string KNJavaScript::scriptFolder() {
  return platform::files::ResourcesFolder() + "/PDFViewerResources.bundle/JavaScript";
}

// ---- The host

KNJavaScript::KNJavaScript(folivo::KNDocument* document) : document_(document) { initContext(); }

KNJavaScript::~KNJavaScript() {
  // The context's objects hold this host by address: they go first.
  context_.reset();
}

void KNJavaScript::initContext() {
  if (scriptsDisabled() || !folivo::KNPrefs::shared().get_formScriptsEnabled()) return;
  // Fixed by the process's first context; later values take no effect.
  if (folivo::KNPrefs::propertyExists("formScriptTimeBudgetMs")) {
    const std::int64_t budget = folivo::KNPrefs::shared().get_formScriptTimeBudgetMs();
    if (budget > 0) platform::javascript::SetTimeBudget(std::chrono::milliseconds(budget));
  }
  if (folivo::KNPrefs::propertyExists("formScriptMemoryLimitMb")) {
    const std::int64_t megabytes = folivo::KNPrefs::shared().get_formScriptMemoryLimitMb();
    if (megabytes > 0) platform::javascript::SetMemoryLimit(static_cast<std::size_t>(megabytes) << 20);
  }
  context_ = platform::javascript::Context::create();
  if (!context_) return;
  context_->setExceptionHandler(
      [this](platform::javascript::Context&, const platform::javascript::Exception& e) { logError(e); });
  registerExportedObjects();
  loadResourceScripts();
}

void KNJavaScript::loadResourceScripts() {
  const std::string folder = scriptFolder();
  for (const char* name : kLibraryScripts) {
    std::optional<std::string> text = readUtf8File(folder + "/" + name);
    if (!text) continue;
    std::string wrapped;
    wrapped.reserve(text->size() + kWrapperStart.size() + kWrapperEnd.size());
    wrapped.append(kWrapperStart).append(*text).append(kWrapperEnd);
    context_->evaluate(wrapped);
  }
}

folivo::KNDocViewManager* KNJavaScript::getDocViewManager() const {
  folivo::KNDocument* document = document_;
  if (!document && getCurrentEvent()) document = getCurrentEvent()->getDocument();
  return document ? document->getViewManager() : nullptr;
}

folivo::KNWidgetHandler* KNJavaScript::getWidgetHandler() const {
  folivo::KNDocViewManager* manager = getDocViewManager();
  if (!manager) return nullptr;
  return dynamic_cast<folivo::KNWidgetHandler*>(
      manager->getHandlerWithPriority(folivo::KNWidgetHandler::kGesturePriority));
}

void KNJavaScript::execute(const nq::String& script, KNJSEvent* event) {
  if (script.isNull() || script.length() == 0) return;
  evaluate(script, event);
}

void KNJavaScript::evaluate(const nq::String& text, KNJSEvent* event) {
  if (!context_ || text.isNull() || stopped_) return;
  std::string_view source = text.view();
  // Text that is not UTF-8 runs as the empty script.
  if (!platform::javascript::IsValidUtf8(source)) source = {};
  std::string wrapped;
  wrapped.reserve(source.size() + kWrapperStart.size() + kWrapperEnd.size());
  wrapped.append(kWrapperStart).append(source).append(kWrapperEnd);
  if (event && event->getEventType() == KNJSEvent::DocOpen) ++doc_open_scripts_run_;
  pushEvent(event);
  context_->evaluate(wrapped);
  popEvent();
}

nq::String KNJavaScript::getScript(const nq::String& key, const std::shared_ptr<KNField>& field) {
  if (!field || key.isNull()) return {};
  const int kind = field->getPropertyType(key, true);
  if (kind == 7) {
    std::vector<char> bytes;
    if (!field->getCharacterStreamProperty(key, bytes, true)) return {};
    return nq::String(bytes.data(), bytes.size());
  }
  if (kind == 5) return field->getStringProperty(key, true);
  return {};
}

void KNJavaScript::logError(const platform::javascript::Exception& exception) {
  if (exception.timeLimit || exception.memoryLimit) stopped_ = true;
  const std::string line = "JavaScript exception: " + exception.name.value_or("UnknownError") + ": " +
                           exception.message.value_or("An unknown error occurred") + ".";
  syslog(LOG_ERR, "%s", line.c_str());
  if (logSink()) logSink()(line);
}

void KNJavaScript::showAlert(const std::string& message) {
  // One at a time: a script alerting in a loop would otherwise stack
  // alerts the user must close one by one.
  if (*alert_showing_) {
    const std::string line = "JavaScript alert not shown (one is on screen): " + message;
    syslog(LOG_INFO, "%s", line.c_str());
    if (logSink()) logSink()(line);
    return;
  }
  *alert_showing_ = true;
  folivo::KNAlert alert(formScriptString("IDS_JS_ALERT_TITLE").value_or(""), message);
  alert.setButton(folivo::viewerString("IDS_OK_STR"), [showing = alert_showing_] { *showing = false; });
  // Nothing could present it (no window): nothing is on screen.
  if (!folivo::KNAlertIOS::show(alert)) *alert_showing_ = false;
}
