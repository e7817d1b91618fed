// The remote messages that are requests, not screens: a postback to an
// outside party (callback), a link opened in the browser (open URL), and a
// postback matched against the personal data the app hands over (PII).
// Each carries a URL template and an optional body template whose braced
// tokens are filled from the matched hit, the lifecycle and the client's
// own values. Postbacks go only to https addresses and only with the
// user's consent; values are percent-encoded in URLs and form bodies and
// JSON-escaped in JSON bodies.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pods/analytics-client/qnl_message.h"

namespace pods {

class QNLPostbackQueue;

class QNLTemplateCallbackMessage : public QNLMessage {
 public:
  QNLTemplateCallbackMessage() : QNLTemplateCallbackMessage(QNLMessageKind::kCallback) {}

  const std::string& templateURL() const { return template_url_; }
  const std::string& templateBody() const { return template_body_; }
  const std::string& contentType() const { return content_type_; }
  double timeout() const { return timeout_; }
  const platform::settings::Dictionary& combinedVariablesCopy() const { return combined_; }

  virtual std::string logPrefix() const { return "Postbacks"; }
  virtual QNLPostbackQueue& getQueue() const;

  // Every "{name}" whose name holds only letters, digits, ".", "_" and
  // "%", left to right (the same token may come twice).
  static std::vector<std::string> findTokensForExpansion(const std::string& text);
  // The client's own tokens ("%sdkver%", "%cachebust%" ...) for the union
  // of a hit's variables and context data.
  static platform::settings::Dictionary getExpansionTokensForVariables(const platform::settings::Dictionary& variables);
  enum class Encoding { kNone, kPercent, kJSON };
  std::map<std::string, std::string> buildExpansionsForTokens(const std::vector<std::string>& tokens,
                                                              Encoding encoding) const;
  std::string getExpandedUrl() const;
  std::optional<std::string> getExpandedBody() const;

  bool shouldShowForVariables(const platform::settings::Dictionary& variables,
                              const platform::settings::Dictionary& context_data,
                              const platform::settings::Dictionary& lifecycle_data, bool using_blacklist = true) override;
  void show() override;

 protected:
  explicit QNLTemplateCallbackMessage(QNLMessageKind kind) : QNLMessage(kind) {}
  bool initWithMessageDictionary(const platform::settings::Dictionary& definition) override;

 private:
  std::string template_url_, template_body_, content_type_;
  double timeout_ = 2;
  platform::settings::Dictionary combined_;
};

// The link opened in the browser, after the user agreed to it.
class QNLTemplateOpenURLMessage final : public QNLTemplateCallbackMessage {
 public:
  QNLTemplateOpenURLMessage() : QNLTemplateCallbackMessage(QNLMessageKind::kOpenURL) {}
  std::string logPrefix() const override { return "OpenURL"; }
  void show() override;
};

class QNLTemplatePIIMessage final : public QNLTemplateCallbackMessage {
 public:
  QNLTemplatePIIMessage() : QNLTemplateCallbackMessage(QNLMessageKind::kPII) {}
  std::string logPrefix() const override { return "PII"; }
  QNLPostbackQueue& getQueue() const override;
};

// The text as the inside of a JSON string (quotes, backslashes, controls escaped).
std::string QNLJSONEscape(const std::string& text);

}  // namespace pods
