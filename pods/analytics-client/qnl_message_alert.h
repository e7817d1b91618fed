// The remote message shown as an alert: title, text, a cancel button and
// an optional confirm button whose link opens on confirm. Only web links
// open; an alert with no window to show over clears the mark again.
#pragma once

#include <string>

#include "pods/analytics-client/qnl_message.h"

namespace pods {

class QNLMessageAlert final : public QNLMessage {
 public:
  QNLMessageAlert() : QNLMessage(QNLMessageKind::kAlert) {}

  const std::string& title() const { return title_; }
  const std::string& content() const { return content_; }
  const std::string& cancelButtonText() const { return cancel_; }
  const std::string& confirmButtonText() const { return confirm_; }
  const std::string& url() const { return url_; }

  void show() override;
  void handleConfirmAction();
  void handleCancelAction();

 protected:
  bool initWithMessageDictionary(const platform::settings::Dictionary& definition) override;

 private:
  std::string title_, content_, cancel_, confirm_, url_;
};

// The tracking tokens of alert and page links replaced: {userId},
// {trackingId}, {messageId}, {lifetimeValue} ("0" when unknown).
std::string QNLExpandTrackingTokens(const std::string& text, const std::string& message_id);
// Opens the link when it is an http(s) URL (after escaping what a URL may
// not hold); anything else opens nothing.
void QNLOpenMessageURL(const std::string& text);

}  // namespace pods
