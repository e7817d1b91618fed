/*
 * Turns a message definition into a local notification and schedules it. Loading lets the base
 * class read the definition first, then takes the text, the time and the optional parts from it,
 * refusing the message when text or time is absent. show copies the stored fields into one
 * notification and hands it to the bridge.
 */
#include "pods/analytics-client/qnl_message_notification.h"

#include <cmath>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"

namespace pods {

using platform::settings::Dictionary;

namespace {

// A missing entry and one that is not text both come back empty, so callers need only test for
// empty.
std::string PayloadString(const Dictionary& payload, const char* key) {
  const auto found = payload.find(key);
  return found != payload.end() && found->second.is_string() ? *found->second.string() : std::string();
}

}  // namespace

bool QNLMessageNotification::initWithMessageDictionary(const Dictionary& definition) {
  if (!QNLMessage::initWithMessageDictionary(definition)) return false;
  if (payload().empty()) {
    QNLLogWarning("Messages - \"payload\" is malformed for local notification message: " + messageId());
    return false;
  }
  text_ = PayloadString(payload(), "content");
  if (text_.empty()) {
    QNLLogDebug("Messages - \"content\" is required for local notification message creation: " + messageId());
    return false;
  }
  const auto wait = payload().find("wait");
  // The date is read from the definition itself, the wait from its payload. When both are numbers
  // the wait wins and fire_date_ stays unset.
  const auto date = definition.find("date");
  if (wait != payload().end() && wait->second.is_number()) {
    // Whole seconds: 2.9 waits 2.
    delay_ = std::trunc(wait->second.AsReal());
  } else if (date != definition.end() && date->second.is_number()) {
    fire_date_ = date->second.AsReal();
  } else {
    QNLLogDebug("Messages - \"delay\" or \"date\" is required for local notification message creation: " +
                messageId());
    return false;
  }
  if (category_ = PayloadString(payload(), "category"); !category_.empty())
    QNLLogDebug("Messages - category ID: " + category_);
  if (sound_ = PayloadString(payload(), "sound"); !sound_.empty()) QNLLogDebug("Messages - custom sound: " + sound_);
  // Stored before the user data is merged, so a "qnl_deeplink" entry in that data replaces this
  // one.
  if (const std::string link = PayloadString(payload(), "qnl_deeplink"); !link.empty()) {
    QNLLogDebug("Messages - deep link url: " + link);
    user_info_["qnl_deeplink"] = link;
  }
  if (const auto data = payload().find("userData"); data != payload().end() && data->second.dictionary() &&
                                                      !(*data->second.dictionary())->empty()) {
    QNLLogDebug("Messages - loading message user info data.");
    // A value without a text form keeps its key and gets an empty string.
    for (const auto& [key, value] : **data->second.dictionary())
      user_info_.insert_or_assign(key, QNLStringFromValue(value).value_or(""));
  }
  user_info_["qnl_m_id"] = messageId();
  return true;
}

void QNLMessageNotification::show() {
  QNLMessage::show();
  QNLLocalNotificationContent notification;
  notification.text = text_;
  notification.sound = sound_;
  notification.category = category_;
  notification.userInfo = user_info_;
  // A wait counts from this call, not from loading: shown at 1000 with a delay of 2, it fires at
  // 1002.
  notification.fireDate = fire_date_ ? *fire_date_ : QNLNow() + delay_;
  QNLAppOnlyFuncBridge::scheduleLocalNotification(notification);
}

}  // namespace pods
