/*
 * Turns a message definition with a URL template, and optionally a body template, into a queued
 * request or a page offered to the user. initWithMessageDictionary checks the definition and
 * stores the templates; shouldShowForVariables then gathers the values of the current hit in
 * combined_; show() expands the {tokens} from them and hands the result on. That order matters: a
 * token is looked up in combined_ when the message is shown, and an unknown name expands to
 * nothing. The two getQueue overrides decide which postback queue takes the request.
 */
#include "pods/analytics-client/qnl_template_callback_message.h"

#include <cmath>
#include <random>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/postback_queue.h"
#include "pods/analytics-client/qnl_message_alert.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

// Allows "%" and "." so that built-in names such as %sdkver% and dotted names such as a.b count as
// tokens. Quotes, spaces and colons are excluded, which keeps the braces of a JSON object from
// being taken for a token.
bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '%';
}

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
std::string LowerTemplateText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The task holds its own shared_ptr, so the message stays alive until the messages queue has run
// it.
void BlacklistTemplate(const std::shared_ptr<QNLMessage>& message) {
  QNLMessagesProcessingQueue().Async([message] { QNLMobileConfig::sharedInstance().blacklistMessage(*message); },
                                     "blacklist message");
}

}  // namespace

// Lets the JSON writer do the escaping, then cuts off the surrounding quotes, since the template
// supplies its own. The text a"b is written as "a\"b" and returned as a\"b.
std::string QNLJSONEscape(const std::string& text) {
  std::string quoted = platform::settings::ToJson(Value(text));
  return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
}

QNLPostbackQueue& QNLTemplateCallbackMessage::getQueue() const { return QNLThirdPartyQueue::sharedInstance(); }
QNLPostbackQueue& QNLTemplatePIIMessage::getQueue() const { return QNLPIIQueue::sharedInstance(); }

// A missing payload, a missing URL or a wrong scheme rejects the definition. Problems with the
// body, content type or timeout are logged and the message is still accepted.
bool QNLTemplateCallbackMessage::initWithMessageDictionary(const Dictionary& definition) {
  if (!QNLMessage::initWithMessageDictionary(definition)) return false;
  const std::string prefix = logPrefix();
  if (payload().empty()) {
    QNLLogWarning(prefix + " - \"payload\" is malformed for request: " + messageId());
    return false;
  }
  timeout_ = 2;
  const auto url = payload().find("templateurl");
  if (url == payload().end() || !url->second.is_string() || url->second.string()->empty()) {
    QNLLogWarning(prefix + " - \"templateurl\" is required for request: " + messageId());
    return false;
  }
  template_url_ = *url->second.string();
  // The content type is looked at only together with a body; without "templatebody" it stays unset
  // and nothing is logged about it.
  if (const auto body = payload().find("templatebody");
      body != payload().end() && body->second.is_string() && !body->second.string()->empty()) {
    const auto decoded = QNLDataFromBase64String(*body->second.string());
    // On a failed or empty decode template_body_ is not touched, so a freshly made message goes
    // out without a body.
    if (!decoded || decoded->empty()) {
      QNLLogDebug(prefix + " - Unable to base64 decode \"templatebody\" for request: " + messageId());
    } else {
      template_body_ = *decoded;
    }
    const auto type = payload().find("contenttype");
    if (type == payload().end() || !type->second.is_string() || type->second.string()->empty()) {
      QNLLogDebug(prefix + " - \"contenttype\" is invalid for request: " + messageId());
    } else {
      content_type_ = *type->second.string();
    }
  }
  if (const auto timeout = payload().find("timeout"); timeout != payload().end() && timeout->second.is_number()) {
    timeout_ = static_cast<float>(timeout->second.AsReal());
  } else {
    QNLLogDebug(prefix + " - \"timeout\" is invalid for request, using default value of 2 seconds: " + messageId());
  }
  if (kind() == QNLMessageKind::kOpenURL) {
    if (!LowerTemplateText(template_url_).starts_with("http://") && !LowerTemplateText(template_url_).starts_with("https://")) {
      QNLLogError(prefix + " - \"templateurl\" must use the scheme \"http\" or \"https\" for request: " + messageId());
      return false;
    }
  } else if (!LowerTemplateText(template_url_).starts_with("https://")) {
    // Hit data travels in these requests: never in clear text.
    QNLLogError(prefix + " - \"templateurl\" must use the scheme \"https\" for request: " + messageId());
    return false;
  }
  return true;
}

// Returns the tokens with their braces, in order of appearance and with repeats. In
// {"id":"{user.id}"} the first brace fails at the quote that follows it, the scan moves on, and
// {user.id} is found.
std::vector<std::string> QNLTemplateCallbackMessage::findTokensForExpansion(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while ((at = text.find('{', at)) != std::string::npos) {
    const std::size_t close = text.find('}', at + 1);
    // With no closing brace after this point, no later opening brace can have one either, so the
    // scan ends.
    if (close == std::string::npos) break;
    bool token = true;
    for (std::size_t i = at + 1; i < close && token; ++i) token = IsTokenCharacter(text[i]);
    if (token) {
      tokens.push_back(text.substr(at, close - at + 1));
      at = close + 1;
    } else {
      // Advances by one character and not past the closing brace, because a real token may start
      // inside the rejected span.
      ++at;
    }
  }
  return tokens;
}

Dictionary QNLTemplateCallbackMessage::getExpansionTokensForVariables(const Dictionary& variables) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // The generator is shared by all calls and changes its state with each number drawn, so the lock
  // below must cover every use of it.
  static std::mt19937 random{std::random_device{}()};
  static std::mutex random_mutex;
  std::uint32_t bust;
  {
    std::lock_guard lock(random_mutex);
    bust = static_cast<std::uint32_t>(random()) & 100000000u;
  }
  // Joins the variables as a query string: a=1 and b=x give "a=1&b=x". A value that has no string
  // form leaves its key with nothing after the "=".
  std::string all_url;
  for (const auto& [key, value] : variables) {
    if (!all_url.empty()) all_url += "&";
    all_url += QNLURLEncode(key) + "=" + QNLURLEncode(QNLStringFromValue(value).value_or(""));
  }
  // Keys are lower case and keep their percent signs, because token names are lowered before the
  // lookup; a new key with a capital letter would not be found.
  return {
      {"%sdkver%", Value(QNLMobile::version())},
      {"%cachebust%", Value(std::to_string(bust))},
      {"%adid%", Value(config.advertisingIdentifier())},
      {"%timestampu%", Value(std::to_string(QNLUnixTimeNow()))},
      {"%timestampz%", Value(QNLISO8601TimestampNow())},
      {"%pushid%", Value(config.pushIdentifier())},
      {"%brid%", Value(config.visitorIDServiceEnabled() ? QNLVisitorIDService::sharedInstance().brightreachID()
                                                        : std::string())},
      {"%all_url%", Value(all_url)},
      {"%all_json%", Value(platform::settings::ToJson(Value(variables)))},
  };
}

// The result is keyed by the token exactly as written, braces included, so that replacement finds
// the literal text, while the lookup uses the bare lowered name: {Page} is replaced by the value
// of "page". Repeated tokens share one entry.
std::map<std::string, std::string> QNLTemplateCallbackMessage::buildExpansionsForTokens(
    const std::vector<std::string>& tokens, Encoding encoding) const {
  std::map<std::string, std::string> expansions;
  for (const std::string& token : tokens) {
    const std::string name = LowerTemplateText(token.substr(1, token.size() - 2));
    std::string value;
    if (const auto found = combined_.find(name); found != combined_.end())
      value = QNLStringFromValue(found->second).value_or("");
    // The encoding follows the place the value lands in: percent-encoding keeps an "&" in a value
    // from starting a new parameter, and JSON escaping keeps a quote from ending the string.
    switch (encoding) {
      case Encoding::kNone:
        break;
      case Encoding::kPercent:
        value = QNLURLEncode(value);
        break;
      case Encoding::kJSON:
        value = QNLJSONEscape(value);
        break;
    }
    expansions[token] = std::move(value);
  }
  return expansions;
}

std::string QNLTemplateCallbackMessage::getExpandedUrl() const {
  auto expansions = buildExpansionsForTokens(findTokensForExpansion(template_url_), Encoding::kPercent);
  expansions.merge(buildExpansionsForTokens({"{%all_url%}"}, Encoding::kNone));
  return QNLReplaceTokens(template_url_, expansions);
}

std::optional<std::string> QNLTemplateCallbackMessage::getExpandedBody() const {
  if (template_body_.empty()) return std::nullopt;
  // A prefix test, so "application/json; charset=utf-8" counts as JSON. Other types, and a missing
  // one, get percent-encoding.
  const bool json = LowerTemplateText(content_type_).starts_with("application/json");
  auto expansions =
      buildExpansionsForTokens(findTokensForExpansion(template_body_), json ? Encoding::kJSON : Encoding::kPercent);
  // Written whole: the pairs are encoded already, the JSON is JSON.
  expansions.insert_or_assign("{%all_url%}", buildExpansionsForTokens({"{%all_url%}"}, Encoding::kNone).begin()->second);
  expansions.insert_or_assign("{%all_json%}",
                              buildExpansionsForTokens({"{%all_json%}"}, Encoding::kNone).begin()->second);
  return QNLReplaceTokens(template_body_, expansions);
}

// Fills combined_ before asking the base class, so the values are in place when show() follows.
// Later sources win: context data, then variables, then built-in tokens, then lifecycle data. With
// page=a in the context data and page=b in the variables, {page} gives b.
bool QNLTemplateCallbackMessage::shouldShowForVariables(const Dictionary& variables, const Dictionary& context_data,
                                                        const Dictionary& lifecycle_data, bool) {
  Dictionary combined = context_data;
  for (const auto& [key, value] : variables) combined.insert_or_assign(key, value);
  // The built-in tokens are computed from context data and variables alone, so %all_url% and
  // %all_json% contain neither the tokens themselves nor the lifecycle data.
  const Dictionary matched = combined;
  for (auto& [key, value] : getExpansionTokensForVariables(matched)) combined.insert_or_assign(key, std::move(value));
  for (const auto& [key, value] : lifecycle_data) combined.insert_or_assign(key, value);
  combined_ = std::move(combined);
  return QNLMessage::shouldShowForVariables(variables, context_data, lifecycle_data, true);
}

void QNLTemplateCallbackMessage::show() {
  // Consent is checked at the moment of sending. Without an opt-in the message is dropped, not
  // queued for later.
  if (QNLMobileConfig::sharedInstance().privacyStatus() != QNLMobilePrivacyStatusOptIn) {
    QNLLogDebug(logPrefix() + " - Not sent: the user has not opted in.");
    return;
  }
  // The timeout is rounded up to whole seconds: 2.5 becomes 3, and 0.2 becomes 1 where truncation
  // would give 0.
  getQueue().queueURL(getExpandedUrl(), getExpandedBody(),
                      content_type_.empty() ? std::nullopt : std::optional<std::string>(content_type_),
                      QNLUnixTimeNow(), static_cast<std::int64_t>(std::ceil(timeout_)));
}

void QNLTemplateOpenURLMessage::show() {
  // Expanded once, so the address the user reads in the alert is the one that is opened. The
  // callback keeps its own copy, since the answer may come after this method has returned.
  const std::string url = getExpandedUrl();
  // Marked before the alert appears, so a show-once message counts as shown even when the user
  // cancels. shared_from_this requires that the message is owned by a shared_ptr.
  if (showRule() == QNLMessageShowRule::kOnce) BlacklistTemplate(shared_from_this());
  // A remote definition never opens a page on its own: the user says yes first.
  QNLAppOnlyFuncBridge::presentMessageAlert({"Open this page?", url, "Cancel", "Open"}, [](bool) {},
                                            [url](bool confirmed) {
                                              if (confirmed) QNLOpenMessageURL(url);
                                            });
}

}  // namespace pods
