// The remote message delivered as a desktop notification after a wait (or
// at a date): its text, sound, category and user info. The message id is
// written into the user info last, so the click is always tracked as this
// message's, whatever the definition's user data holds.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pods/analytics-client/qnl_message.h"

namespace pods {

class QNLMessageNotification final : public QNLMessage {
 public:
  QNLMessageNotification() : QNLMessage(QNLMessageKind::kLocal) {}

  const std::string& notificationText() const { return text_; }
  const std::string& customSound() const { return sound_; }
  const std::string& categoryID() const { return category_; }
  std::optional<double> fireDate() const { return fire_date_; }
  double delay() const { return delay_; }
  const std::map<std::string, std::string>& userInfo() const { return user_info_; }

  void show() override;

 protected:
  bool initWithMessageDictionary(const platform::settings::Dictionary& definition) override;

 private:
  std::string text_, sound_, category_;
  std::optional<double> fire_date_;
  double delay_ = 0;
  std::map<std::string, std::string> user_info_;
};

}  // namespace pods
