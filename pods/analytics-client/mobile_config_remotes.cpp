// The configuration's remote documents: the messages document (three lists
// of messages and the blacklist of those not to show again) and the
// points of interest, read from the download cache at first use and
// downloaded again at each new session.
#include <set>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_message.h"
#include "pods/analytics-client/remote_file_cache.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr char kBlacklistKey[] = "QNLMessageBlackList";

}  // namespace

void QNLMobileConfig::EnsureMessagesLoaded() {
  std::call_once(messages_loaded_, [this] {
    if (!file_messages_.is_null()) loadMessagesData(file_messages_);
    loadCachedRemotes();
  });
}

std::vector<std::shared_ptr<QNLMessage>> QNLMobileConfig::inAppMessages() {
  EnsureMessagesLoaded();
  std::lock_guard lock(messages_mutex_);
  return in_app_messages_;
}

std::vector<std::shared_ptr<QNLMessage>> QNLMobileConfig::callbackTemplates() {
  EnsureMessagesLoaded();
  std::lock_guard lock(messages_mutex_);
  return callback_templates_;
}

std::vector<std::shared_ptr<QNLMessage>> QNLMobileConfig::piiRequests() {
  EnsureMessagesLoaded();
  std::lock_guard lock(messages_mutex_);
  return pii_requests_;
}

std::optional<Value> QNLMobileConfig::pointsOfInterest() const {
  std::lock_guard lock(messages_mutex_);
  return points_of_interest_;
}

void QNLMobileConfig::loadCachedRemotes() {
  QNLLogDebug("Messages - Attempting to load cached In-App Messages.");
  updateMessagesData(messages_url_.empty() ? std::nullopt : QNLCachedFileData(messages_url_, std::nullopt));
  QNLLogDebug("Config - Attempting to load cached POI data.");
  updatePOIData(remote_poi_url_.empty() ? std::nullopt : QNLCachedFileData(remote_poi_url_, std::nullopt));
}

void QNLMobileConfig::downloadRemoteConfigs() {
  EnsureMessagesLoaded();
  if (!messages_url_.empty()) {
    QNLMessagesProcessingQueue().Async(
        [this] {
          QNLLogDebug("Messages - Attempting to download remote In-App Messages.");
          QNLDownloadRemoteFileSync(messages_url_, std::nullopt, [this](bool, const std::optional<std::string>& data) {
            QNLLogDebug("Messages - Attempting to load remote In-App Messages.");
            updateMessagesData(data);
            syncRemoteAssets();
            updateBlacklist();
          });
        },
        "download messages");
    // Callbacks and personal-data requests queued from now on wait for the new lists.
    QNLCallbacksProcessingQueue().Async([] { QNLMessagesProcessingQueue().Sync([] {}); }, "wait for messages");
    QNLPiiProcessingQueue().Async([] { QNLMessagesProcessingQueue().Sync([] {}); }, "wait for messages");
  }
  if (!remote_poi_url_.empty()) {
    QNLLogDebug("Config - Attempting to download remote POI's.");
    QNLDownloadRemoteFile(remote_poi_url_, std::nullopt, [this](bool, const std::optional<std::string>& data) {
      QNLAnalyticsProcessingQueue().Async(
          [this, data] {
            QNLLogDebug("Config - Attempting to load remote POI's.");
            updatePOIData(data);
          },
          "load points of interest");
    });
  }
}

void QNLMobileConfig::updateMessagesData(const std::optional<std::string>& data) {
  if (!data) {
    QNLLogDebug("Messages - No Messages to load.");
    return;
  }
  std::string error;
  const std::optional<Value> document = platform::settings::ParseJson(*data, &error);
  if (!document || !document->dictionary()) {
    QNLLogError("Messages - Unable to parse remote messages data (" + (document ? "not an object" : error) + ")");
    return;
  }
  loadMessagesData(*document);
}

void QNLMobileConfig::updatePOIData(const std::optional<std::string>& data) {
  if (!data) {
    QNLLogDebug("Config - No remote POI's available");
    return;
  }
  std::string error;
  const std::optional<Value> document = platform::settings::ParseJson(*data, &error);
  if (!document || !document->dictionary()) {
    QNLLogError("Config - Unable to parse remote POI data (" + (document ? "not an object" : error) + ")");
    return;
  }
  std::optional<Value> poi;
  const Dictionary& root = **document->dictionary();
  if (const auto analytics = root.find("analytics"); analytics != root.end() && analytics->second.dictionary()) {
    const Dictionary& inner = **analytics->second.dictionary();
    if (const auto found = inner.find("poi"); found != inner.end()) poi = found->second;
  }
  std::lock_guard lock(messages_mutex_);
  points_of_interest_ = std::move(poi);
}

void QNLMobileConfig::loadMessagesData(const Value& document) {
  if (!document.dictionary()) return;
  const Dictionary& root = **document.dictionary();
  const auto messages = root.find("messages");
  if (messages == root.end() || !messages->second.array()) return;
  std::vector<std::shared_ptr<QNLMessage>> in_app, callbacks, pii;
  for (const Value& element : **messages->second.array()) {
    if (!element.dictionary()) {
      QNLLogWarning("Messages - Failed to load malformed message: " + platform::settings::ToJson(element));
      continue;
    }
    std::shared_ptr<QNLMessage> message = QNLMessage::messageWithDictionary(element);
    if (!message) continue;
    const auto rule = (*element.dictionary())->find("showRule");
    QNLLogDebug("Messages - Loading message with id:" + message->messageId() + "  show:" +
                (rule != (*element.dictionary())->end() ? QNLStringFromValue(rule->second).value_or("") : "") +
                "  blacklisted:" + (isBlacklisted(*message) ? "YES" : "NO") + ".");
    if (message->kind() == QNLMessageKind::kPII) {
      pii.push_back(std::move(message));
    } else if (message->isTemplate()) {
      callbacks.push_back(std::move(message));
    } else {
      in_app.push_back(std::move(message));
    }
  }
  std::lock_guard lock(messages_mutex_);
  in_app_messages_ = std::move(in_app);
  callback_templates_ = std::move(callbacks);
  pii_requests_ = std::move(pii);
}

void QNLMobileConfig::syncRemoteAssets() {
  std::vector<std::shared_ptr<QNLMessage>> messages;
  {
    std::lock_guard lock(messages_mutex_);
    messages = in_app_messages_;
  }
  std::set<std::string> used;
  for (const auto& message : messages)
    for (const auto& entry : message->assets())
      for (const std::string& url : entry) {
        used.insert(url);
        QNLDownloadRemoteFile(url, kQNLMessageAssetsFolder, nullptr);
      }
  QNLMessagesProcessingQueue().Async(
      [used] { QNLDeleteCachedFilesExcept({used.begin(), used.end()}, kQNLMessageAssetsFolder); },
      "delete unused assets");
}

Dictionary& QNLMobileConfig::Blacklist() {
  if (!blacklist_) {
    blacklist_.emplace();
    if (const auto stored = QNLSharedDefaults().ObjectForKey(kBlacklistKey); stored && stored->dictionary())
      blacklist_ = **stored->DeepCopy().dictionary();
  }
  return *blacklist_;
}

bool QNLMobileConfig::isBlacklisted(const QNLMessage& message) {
  std::lock_guard lock(messages_mutex_);
  const Dictionary& list = Blacklist();
  return !list.empty() && list.contains(message.messageId());
}

void QNLMobileConfig::blacklistMessage(const QNLMessage& message) {
  std::lock_guard lock(messages_mutex_);
  Dictionary& list = Blacklist();
  list[message.messageId()] = Value(static_cast<unsigned>(message.showRule()));
  QNLSharedDefaults().SetObject(kBlacklistKey, Value(list));
  QNLSharedDefaults().Synchronize();
}

void QNLMobileConfig::removeMessageFromBlacklist(const QNLMessage& message) {
  std::lock_guard lock(messages_mutex_);
  Dictionary& list = Blacklist();
  if (list.erase(message.messageId()) == 0) return;
  QNLSharedDefaults().SetObject(kBlacklistKey, Value(list));
  QNLSharedDefaults().Synchronize();
}

void QNLMobileConfig::updateBlacklist() {
  std::vector<std::shared_ptr<QNLMessage>> messages;
  {
    std::lock_guard lock(messages_mutex_);
    messages = in_app_messages_;
    messages.insert(messages.end(), callback_templates_.begin(), callback_templates_.end());
  }
  for (const auto& message : messages) {
    std::optional<std::int64_t> stored;
    {
      std::lock_guard lock(messages_mutex_);
      const Dictionary& list = Blacklist();
      if (const auto found = list.find(message->messageId()); found != list.end())
        stored = found->second.AsInteger();
    }
    // The server changed its show rule: it may show again.
    if (stored && *stored != static_cast<std::int64_t>(message->showRule())) removeMessageFromBlacklist(*message);
  }
}

}  // namespace pods
