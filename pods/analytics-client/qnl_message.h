// A remote message: one definition of the messages document, with its
// kind, show rule, time window, audience conditions (on lifecycle data)
// and triggers (on a hit's variables and context data). The factory
// makes the kind the "template" names; the decision says whether a hit
// shows it; triggered, clicked and viewed are tracked as the internal
// action "In-App Message". One message at a time may be on screen: the
// displayed-message mark holds it (and keeps it alive) until it is
// confirmed, cancelled or could not be shown after all.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"
#include "pods/analytics-client/qnl_message_matcher.h"

namespace pods {

enum class QNLMessageShowRule : unsigned { kUnknown = 0, kAlways = 1, kOnce = 2, kUntilClick = 3 };

enum class QNLMessageKind { kBase, kAlert, kLocal, kFullScreen, kPII, kCallback, kOpenURL };

class QNLMessage : public std::enable_shared_from_this<QNLMessage> {
 public:
  virtual ~QNLMessage() = default;

  // The kind the definition's "template" names, or nothing (with the
  // warning) for an unknown kind or a definition that does not validate.
  static std::shared_ptr<QNLMessage> messageWithDictionary(const platform::settings::Value& definition);

  QNLMessageKind kind() const { return kind_; }
  // Callback, open-URL and personal-data templates.
  bool isTemplate() const {
    return kind_ == QNLMessageKind::kCallback || kind_ == QNLMessageKind::kOpenURL || kind_ == QNLMessageKind::kPII;
  }
  const std::string& messageId() const { return message_id_; }
  QNLMessageShowRule showRule() const { return show_rule_; }
  bool showOffline() const { return show_offline_; }
  double startDate() const { return start_date_; }
  std::optional<double> endDate() const { return end_date_; }
  const std::vector<std::shared_ptr<const QNLMessageMatcherBase>>& audiences() const { return audiences_; }
  const std::vector<std::shared_ptr<const QNLMessageMatcherBase>>& triggers() const { return triggers_; }
  const std::vector<std::vector<std::string>>& assets() const { return assets_; }

  // The match decision, the blacklist consulted unless told otherwise.
  virtual bool shouldShowForVariables(const platform::settings::Dictionary& variables,
                                      const platform::settings::Dictionary& context_data,
                                      const platform::settings::Dictionary& lifecycle_data, bool using_blacklist = true);
  // The base: tracked as triggered and kept alive until answered.
  virtual void show();
  void triggered();
  void clickedThrough();
  void canceled();

  // The message on screen (none at start).
  static std::shared_ptr<QNLMessage> displayedMessage();
  static void setDisplayedMessage(std::shared_ptr<QNLMessage> message);
  // Clears the mark when it is this message (an alert that could not show).
  void clearDisplayedMarkIfMine();

  // The three passes over a hit's final variables and context data, and
  // over the data the app hands for personal-data requests; each runs on
  // its own queue and returns at once.
  static void evaluateInAppMessages(const platform::settings::Dictionary& variables,
                                    const platform::settings::Dictionary& context_data);
  static void evaluateCallbacks(const platform::settings::Dictionary& variables,
                                const platform::settings::Dictionary& context_data);
  static void evaluatePii(const platform::settings::Dictionary& data);

  // Tests: the mark cleared.
  static void resetForTesting();

 protected:
  explicit QNLMessage(QNLMessageKind kind) : kind_(kind) {}
  // Validates and reads the keys every kind shares; false (with the
  // warning) drops the definition.
  virtual bool initWithMessageDictionary(const platform::settings::Dictionary& definition);
  const platform::settings::Dictionary& payload() const { return payload_; }
  void setAssets(std::vector<std::vector<std::string>> assets) { assets_ = std::move(assets); }
  // Drops the keep-alive reference.
  void release() { keep_alive_.reset(); }

 private:
  QNLMessageKind kind_;
  bool show_offline_ = false;
  std::string message_id_;
  QNLMessageShowRule show_rule_ = QNLMessageShowRule::kUnknown;
  double start_date_ = 0;
  std::optional<double> end_date_;
  std::vector<std::shared_ptr<const QNLMessageMatcherBase>> audiences_, triggers_;
  std::vector<std::vector<std::string>> assets_;
  platform::settings::Dictionary payload_;
  std::shared_ptr<QNLMessage> keep_alive_;
};

// The lower-cased copy of a dictionary's keys (the last of keys that
// differ only in case wins, in the dictionary's order).
platform::settings::Dictionary QNLLowercaseKeys(const platform::settings::Dictionary& dictionary);

}  // namespace pods
