/*
 * Builds remote messages from their definitions and decides which of them a hit shows. The factory
 * picks a class by template name, then the virtual initWithMessageDictionary reads the shared keys
 * and gives up at the first invalid required one. The three evaluate passes each run on their own
 * queue, fetch lifecycle data from the analytics queue, lower-case the keys and call show() on
 * what shouldShowForVariables accepts. A single mutex-guarded mark names the message on screen;
 * clickedThrough and canceled clear it and drop the reference a shown message holds on itself.
 */
#include "pods/analytics-client/qnl_message.h"

#include <map>
#include <mutex>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_message_alert.h"
#include "pods/analytics-client/qnl_message_full_screen.h"
#include "pods/analytics-client/qnl_message_notification.h"
#include "pods/analytics-client/qnl_template_callback_message.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

// A function-local static is built on first use, so neither the mutex nor the mark depends on the
// order in which other globals are initialised.
std::mutex& MarkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to the shared slot itself, so a caller must hold MarkMutex for as long as
// it reads or writes through it.
std::shared_ptr<QNLMessage>& Mark() {
  static std::shared_ptr<QNLMessage> mark;
  return mark;
}

// The kind "unknown": shown means only tracked.
class PlainMessage final : public QNLMessage {
 public:
  PlainMessage() : QNLMessage(QNLMessageKind::kBase) {}
};

std::string DescriptionOf(const Value& value) { return platform::settings::ToJson(value); }

// Lambdas without captures convert to plain function pointers, which is what the table stores.
// Names match exactly, case included: "openUrl" is found, "openurl" gives null. The new object is
// still blank and must pass initWithMessageDictionary before use.
std::shared_ptr<QNLMessage> MakeKind(const std::string& name) {
  using Maker = std::shared_ptr<QNLMessage> (*)();
  static const std::map<std::string, Maker> kTemplates = {
      {"unknown", [] { return std::shared_ptr<QNLMessage>(new PlainMessage()); }},
      {"alert", [] { return std::shared_ptr<QNLMessage>(new QNLMessageAlert()); }},
      {"local", [] { return std::shared_ptr<QNLMessage>(new QNLMessageNotification()); }},
      {"fullscreen", [] { return std::shared_ptr<QNLMessage>(new QNLMessageFullScreen()); }},
      {"pii", [] { return std::shared_ptr<QNLMessage>(new QNLTemplatePIIMessage()); }},
      {"callback", [] { return std::shared_ptr<QNLMessage>(new QNLTemplateCallbackMessage()); }},
      {"openUrl", [] { return std::shared_ptr<QNLMessage>(new QNLTemplateOpenURLMessage()); }},
  };
  const auto found = kTemplates.find(name);
  return found == kTemplates.end() ? nullptr : found->second();
}

// A missing rule, a rule that is not a string and a name outside the table all end as kUnknown,
// which initWithMessageDictionary rejects. A definition that literally says "unknown" is therefore
// dropped as well.
QNLMessageShowRule ShowRuleOf(const Dictionary& definition) {
  static const std::map<std::string, QNLMessageShowRule> kRules = {
      {"unknown", QNLMessageShowRule::kUnknown},
      {"always", QNLMessageShowRule::kAlways},
      {"once", QNLMessageShowRule::kOnce},
      {"untilClick", QNLMessageShowRule::kUntilClick},
  };
  const auto rule = definition.find("showRule");
  if (rule == definition.end() || !rule->second.is_string()) return QNLMessageShowRule::kUnknown;
  const auto found = kRules.find(*rule->second.string());
  return found == kRules.end() ? QNLMessageShowRule::kUnknown : found->second;
}

// The matchers of an array of matcher objects; false when it is not one.
bool ReadMatchers(const Value& list, std::vector<std::shared_ptr<const QNLMessageMatcherBase>>& out) {
  // An empty array passes and adds nothing, so a caller that needs at least one matcher has to
  // check for that itself.
  if (!list.array()) return false;
  for (const Value& element : **list.array()) {
    // Matchers read before the bad element stay in the output; the callers cope by rejecting the
    // whole message.
    if (!element.dictionary()) return false;
    out.push_back(QNLMessageMatcherBase::messageMatcherWithDictionary(**element.dictionary()));
  }
  return true;
}

// The action name is also what evaluateInAppMessages looks for in "pev2" to skip these hits, so
// the two texts must change together.
void TrackMessage(const std::string& id, const char* event) {
  QNLTrackInternalAction("In-App Message", {{"a.message.id", Value(id)}, {event, Value(1)}}, QNLUnixTimeNow());
}

// The lambda holds its own shared_ptr, which keeps the message alive until the queued task has
// run, even if it was answered and released in the meantime.
void BlacklistMessage(const std::shared_ptr<QNLMessage>& message) {
  QNLMessagesProcessingQueue().Async([message] { QNLMobileConfig::sharedInstance().blacklistMessage(*message); },
                                     "blacklist message");
}

}  // namespace

Dictionary QNLLowercaseKeys(const Dictionary& dictionary) {
  Dictionary lower;
  for (const auto& [key, value] : dictionary) {
    std::string name = key;
    // Compares plain ASCII ranges instead of asking the locale, so bytes of non-ASCII characters
    // pass through unchanged.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Overwrites on a clash, where insert would keep the first value: if "Page" is visited before
    // "page", the value of "page" remains.
    lower.insert_or_assign(std::move(name), value);
  }
  return lower;
}

std::shared_ptr<QNLMessage> QNLMessage::messageWithDictionary(const Value& definition) {
  std::shared_ptr<QNLMessage> message;
  if (const auto* dictionary = definition.dictionary()) {
    const auto name = (*dictionary)->find("template");
    if (name != (*dictionary)->end() && name->second.is_string()) message = MakeKind(*name->second.string());
  }
  // Getting past this check also proves that the definition holds a dictionary, since only that
  // branch sets the message; the dereference further down relies on it.
  if (!message) {
    QNLLogWarning("Messages - \"template\" for message was unrecognized: " + DescriptionOf(definition));
    return nullptr;
  }
  // Called after construction because a base constructor could not reach the override of the
  // derived class.
  if (!message->initWithMessageDictionary(**definition.dictionary())) return nullptr;
  return message;
}

// Fields are filled as the keys are read, so after a false return the object is half set and must
// be discarded, as the factory does. The id is read early so that later warnings can name the
// message.
bool QNLMessage::initWithMessageDictionary(const Dictionary& definition) {
  const std::string description = DescriptionOf(Value(definition));
  const auto payload = definition.find("payload");
  if (payload == definition.end() || !payload->second.dictionary()) {
    QNLLogWarning("Messages - \"payload\" was invalid for message creation: " + description);
    return false;
  }
  payload_ = **payload->second.dictionary();
  const auto id = definition.find("messageId");
  if (id == definition.end() || !id->second.is_string() || id->second.string()->empty()) {
    QNLLogWarning("Messages - \"messageId\" is required to create a message: " + description);
    return false;
  }
  message_id_ = *id->second.string();
  show_rule_ = ShowRuleOf(definition);
  if (show_rule_ == QNLMessageShowRule::kUnknown) {
    QNLLogWarning("Messages - \"showRule\" invalid for message: " + message_id_);
    return false;
  }
  // Optional scalars of the wrong type are ignored without a warning and keep their defaults:
  // start 0, no end date, not shown offline.
  if (const auto start = definition.find("startDate"); start != definition.end() && start->second.is_number())
    start_date_ = start->second.AsReal();
  if (const auto end = definition.find("endDate"); end != definition.end() && end->second.is_number())
    end_date_ = end->second.AsReal();
  if (const auto offline = definition.find("showOffline"); offline != definition.end() && offline->second.is_number())
    show_offline_ = offline->second.AsBool();
  // Audiences may be absent or empty, and the message then applies whatever the lifecycle data
  // says. If the key is present but malformed, the message is refused rather than shown to
  // everyone.
  if (const auto audiences = definition.find("audiences"); audiences != definition.end()) {
    if (!ReadMatchers(audiences->second, audiences_)) {
      QNLLogWarning("Messages - \"audiences\" is invalid for message: " + message_id_);
      return false;
    }
  }
  const auto triggers = definition.find("triggers");
  if (triggers == definition.end() || !ReadMatchers(triggers->second, triggers_)) {
    QNLLogWarning("Messages - \"triggers\" is invalid for message: " + message_id_);
    return false;
  }
  // The match loop only looks for a trigger that fails, so a message with no triggers would match
  // every hit.
  if (triggers_.empty()) {
    QNLLogWarning("Messages - at least one trigger is required for message creation. message: " + message_id_);
    return false;
  }
  return true;
}

// Every condition must hold, and the first that fails ends the check. The passes below hand in
// dictionaries whose keys are already lower-cased.
bool QNLMessage::shouldShowForVariables(const Dictionary& variables, const Dictionary& context_data,
                                        const Dictionary& lifecycle_data, bool using_blacklist) {
  QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  const std::string tail = " (message:" + message_id_ + ")";
  if (using_blacklist && config.isBlacklisted(*this)) {
    QNLLogDebug("Messages - Message is blacklisted, will not show" + tail);
    return false;
  }
  if (!show_offline_ && !config.networkConnectivity()) {
    QNLLogDebug("Messages - Device does not have connectivity and message is set to only show if connected." + tail);
    return false;
  }
  // Read once so both limits are compared with the same instant. Both ends are inclusive: with
  // start 100 and end 200, 100 and 200 pass while 99 and 201 do not.
  const double now = QNLNow();
  if (now < start_date_) {
    QNLLogDebug("Messages - Current date is prior to message start date." + tail);
    return false;
  }
  if (end_date_ && now > *end_date_) {
    QNLLogDebug("Messages - Current date is post message end date." + tail);
    return false;
  }
  for (const auto& audience : audiences_) {
    if (!audience->matchesInDictionaries({&lifecycle_data})) {
      QNLLogDebug("Messages - Audience does not match." + tail);
      return false;
    }
  }
  // Cleaned once for all triggers, and only after the checks that do not need it.
  const Dictionary cleaned = QNLCleanContextDataKeys(context_data);
  for (const auto& trigger : triggers_) {
    if (!trigger->matchesInDictionaries({&variables, &cleaned})) {
      QNLLogDebug("Messages - Triggers do not match." + tail);
      return false;
    }
  }
  // A message on screen holds back alerts, full-screen pages and plain messages, itself included.
  // Local notifications and the templates are exempt and go on regardless.
  if (displayedMessage() && kind_ != QNLMessageKind::kLocal && !isTemplate()) {
    QNLLogDebug("Messages - Message already displayed, aborting message check.");
    return false;
  }
  if (kind_ == QNLMessageKind::kFullScreen && QNLAppOnlyFuncBridge::isScreenReaderRunning()) {
    QNLLogDebug("Messages - VoiceOver is running, aborting fullscreen message check.");
    return false;
  }
  QNLLogDebug("Messages - Matching message found." + tail);
  return true;
}

// Storing shared_from_this in the object makes it own itself, so it outlives all other owners
// until release() is called. Every path that ends an alert or a page must reach release(), or the
// object is never freed.
void QNLMessage::show() {
  triggered();
  // Only what waits for the user's answer stays alive for it.
  if (kind_ == QNLMessageKind::kAlert || kind_ == QNLMessageKind::kFullScreen) keep_alive_ = shared_from_this();
}

// A "once" message is blacklisted when it is shown, not when it is answered, so one that is left
// unanswered does not come back either. shared_from_this needs the object to be owned by a
// shared_ptr already, as the factory ensures.
void QNLMessage::triggered() {
  TrackMessage(message_id_, "a.message.triggered");
  if (show_rule_ == QNLMessageShowRule::kOnce) BlacklistMessage(shared_from_this());
}

void QNLMessage::clickedThrough() {
  TrackMessage(message_id_, "a.message.clicked");
  // Only a click retires an "untilClick" message; canceled() leaves it eligible for later hits.
  if (show_rule_ == QNLMessageShowRule::kUntilClick) BlacklistMessage(shared_from_this());
  clearDisplayedMarkIfMine();
  // Comes last because the keep-alive reference may be the final one, after which no member may be
  // touched.
  release();
}

void QNLMessage::canceled() {
  TrackMessage(message_id_, "a.message.viewed");
  clearDisplayedMarkIfMine();
  release();
}

// Returns a copy of the pointer, so the caller's message stays alive even if the mark changes
// right after the lock is dropped.
std::shared_ptr<QNLMessage> QNLMessage::displayedMessage() {
  std::lock_guard lock(MarkMutex());
  return Mark();
}

void QNLMessage::setDisplayedMessage(std::shared_ptr<QNLMessage> message) {
  std::lock_guard lock(MarkMutex());
  Mark() = std::move(message);
}

// Compares and resets under one lock. Going through displayedMessage and setDisplayedMessage would
// leave a gap in which another thread's new mark could be wiped.
void QNLMessage::clearDisplayedMarkIfMine() {
  std::lock_guard lock(MarkMutex());
  // A message answered after another took the screen leaves that one's mark.
  if (Mark().get() == this || !Mark()) Mark().reset();
}

void QNLMessage::resetForTesting() {
  // Clearing the mark alone would not free a shown message, because it still owns itself.
  if (const auto shown = displayedMessage()) shown->release();
  setDisplayedMessage(nullptr);
}

// The dictionaries are captured by value because the caller returns before the task runs. Messages
// are tried in the order of the configuration and the first match ends the pass, so a hit shows at
// most one.
void QNLMessage::evaluateInAppMessages(const Dictionary& variables, const Dictionary& context_data) {
  QNLMessagesProcessingQueue().Async(
      [variables, context_data] {
        const auto messages = QNLMobileConfig::sharedInstance().inAppMessages();
        if (messages.empty()) return;
        // Skips the hits that TrackMessage causes; otherwise showing one message could set off the
        // next. The key is looked up as the caller spelled it, before lower-casing.
        if (const auto pev2 = variables.find("pev2");
            pev2 != variables.end() && pev2->second == Value("QNLINTERNAL:In-App Message"))
          return;
        const Dictionary lower_variables = QNLLowercaseKeys(variables);
        const Dictionary lower_context = QNLLowercaseKeys(context_data);
        if (QNLIsRunningAsExtension()) return;
        Dictionary lifecycle;
        // Blocks this queue until the analytics queue has filled the local variable, which is why
        // capturing by reference works. Code on the analytics queue must not in turn wait for this
        // queue, or both would stop.
        QNLAnalyticsProcessingQueue().Sync([&] { lifecycle = QNLLifecycleDataLowercased(); });
        for (const auto& message : messages) {
          if (message->shouldShowForVariables(lower_variables, lower_context, lifecycle)) {
            QNLLogDebug("Message - Message found, displaying new message. (ID: " + message->messageId() + ")");
            message->show();
            return;
          }
        }
      },
      "in-app messages");
}

// Unlike the in-app pass, this one does not stop at the first match: every matching template is
// shown. It also has no "pev2" or extension check.
void QNLMessage::evaluateCallbacks(const Dictionary& variables, const Dictionary& context_data) {
  QNLCallbacksProcessingQueue().Async(
      [variables, context_data] {
        const auto templates = QNLMobileConfig::sharedInstance().callbackTemplates();
        if (templates.empty()) return;
        Dictionary lifecycle;
        QNLAnalyticsProcessingQueue().Sync([&] { lifecycle = QNLLifecycleDataLowercased(); });
        const Dictionary lower_variables = QNLLowercaseKeys(variables);
        const Dictionary lower_context = QNLLowercaseKeys(context_data);
        for (const auto& message : templates) {
          if (message->shouldShowForVariables(lower_variables, lower_context, lifecycle)) {
            QNLLogDebug("Message - Callback found, sending callback url. (ID: " + message->messageId() + ")");
            message->show();
          }
        }
      },
      "callback templates");
}

void QNLMessage::evaluatePii(const Dictionary& data) {
  QNLPiiProcessingQueue().Async(
      [data] {
        const auto requests = QNLMobileConfig::sharedInstance().piiRequests();
        if (requests.empty()) return;
        Dictionary lifecycle;
        QNLAnalyticsProcessingQueue().Sync([&] { lifecycle = QNLLifecycleDataLowercased(); });
        const Dictionary lower = QNLLowercaseKeys(data);
        for (const auto& message : requests) {
          // There is no context data here, so triggers can match only on what the app handed over.
          if (message->shouldShowForVariables(lower, {}, lifecycle)) {
            QNLLogDebug("Message - PII found, sending PII request. (ID: " + message->messageId() + ")");
            message->show();
          }
        }
      },
      "personal-data requests");
}

}  // namespace pods
