/*
 * Validates, presents and answers the alert kind of message, and holds the link helpers that
 * full-screen pages use too. show() marks the alert as displayed and presents it; one callback
 * reports whether it appeared, the other which button was pressed. A confirm opens the link on a
 * background queue and counts as a click, while a cancel counts as a view.
 */
#include "pods/analytics-client/qnl_message_alert.h"

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/lifetime_value.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"

namespace pods {

using platform::settings::Dictionary;

namespace {

// Missing, non-string and empty values all come back as an empty string, so callers need a single
// test.
std::string AlertPayloadString(const Dictionary& payload, const char* key) {
  const auto found = payload.find(key);
  return found != payload.end() && found->second.is_string() ? *found->second.string() : std::string();
}

// Escapes what a URL may not hold as written (blanks, controls, non-ASCII)
// and keeps its structure.
std::string EscapeForURL(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up positive for the comparison and the shift. A blank
  // (0x20) becomes "%20". The percent sign is not in the list, so escapes already present are not
  // doubled.
  for (const unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string QNLExpandTrackingTokens(const std::string& text, const std::string& message_id) {
  const std::string user = QNLMobileConfig::sharedInstance().userIdentifier();
  std::string lifetime;
  // Waits for the analytics queue, so this must not be called from a task on that queue.
  QNLAnalyticsProcessingQueue().Sync([&] { lifetime = QNLDecimalText(QNLLifetimeValue()); });
  return QNLReplaceTokens(text, {{"{userId}", user.empty() ? "0" : user},
                                 {"{trackingId}", QNLTrackingIdentifier().value_or("0")},
                                 {"{messageId}", message_id},
                                 {"{lifetimeValue}", lifetime.empty() ? "0" : lifetime}});
}

void QNLOpenMessageURL(const std::string& text) {
  // A link that is valid as written is passed on untouched; escaping is only tried on one that is
  // not, and the result is checked again.
  const std::string url = QNLIsValidURL(text) ? text : EscapeForURL(text);
  // Another scheme could start any program the desktop maps to it.
  if (!QNLIsValidURL(url)) {
    QNLLogDebug("Messages - Link is not a web address, not opened.");
    return;
  }
  QNLAppOnlyFuncBridge::openURL(url);
}

bool QNLMessageAlert::initWithMessageDictionary(const Dictionary& definition) {
  // The base goes first because it fills payload() and messageId(), which the checks below use.
  if (!QNLMessage::initWithMessageDictionary(definition)) return false;
  if (payload().empty()) {
    QNLLogWarning("Messages - \"payload\" is malformed for alert message: " + messageId());
    return false;
  }
  content_ = AlertPayloadString(payload(), "content");
  if (content_.empty()) {
    QNLLogWarning("Messages - \"content\" is required for alert message creation: " + messageId());
    return false;
  }
  title_ = AlertPayloadString(payload(), "title");
  if (title_.empty()) {
    QNLLogWarning("Messages - \"title\" is required for alert message creation: " + messageId());
    return false;
  }
  cancel_ = AlertPayloadString(payload(), "cancel");
  if (cancel_.empty()) {
    QNLLogWarning("Messages - \"cancel\" button text is required for alert message creation: " + messageId());
    return false;
  }
  // The confirm text and the link are optional, and an absent one is stored as an empty string.
  confirm_ = AlertPayloadString(payload(), "confirm");
  url_ = AlertPayloadString(payload(), "url");
  return true;
}

void QNLMessageAlert::show() {
  auto self = std::static_pointer_cast<QNLMessageAlert>(shared_from_this());
  // Marked before presenting, so that a pass running meanwhile already finds the screen taken.
  setDisplayedMessage(self);
  QNLAppOnlyFuncBridge::presentMessageAlert(
      {title_, content_, cancel_, confirm_},
      [self](bool shown) {
        if (shown) {
          // The qualified name calls the base version; a plain show() would dispatch back here and
          // present the alert again.
          self->QNLMessage::show();
        } else {
          // Nothing will ever answer it: the next message may show.
          self->clearDisplayedMarkIfMine();
        }
      },
      [self](bool confirmed) {
        if (confirmed) {
          self->handleConfirmAction();
        } else {
          self->handleCancelAction();
        }
      });
}

void QNLMessageAlert::handleConfirmAction() {
  if (!url_.empty()) {
    // Expanding the tokens waits for the analytics queue, so it is done away from the caller's
    // thread. The task copies the link and id because clickedThrough releases the message without
    // waiting for it.
    platform::dispatch::DispatchQueue::Global().Async(
        [url = url_, id = messageId()] { QNLOpenMessageURL(QNLExpandTrackingTokens(url, id)); }, "open message link");
  }
  clickedThrough();
}

void QNLMessageAlert::handleCancelAction() { canceled(); }

}  // namespace pods
