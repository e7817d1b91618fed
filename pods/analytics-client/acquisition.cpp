/*
 * Asks an acquisition server for referrer data, spreads the answer through the app, and sends
 * campaign starts to the same server. A start queues a bounded wait and a fetch side by side; the
 * fetch hands its body to the response handler, which checks it, stores a part, and passes the
 * merged data to the lifecycle code, the app's callback and the analytics worker. The wait and the
 * handler share the flag QNLReferrerWaitOver: once set, it ends the wait and turns away an answer.
 * Both requests need the user's opt-in.
 */
#include "pods/analytics-client/acquisition.h"

#include <chrono>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr char kAcquisitionDataKey[] = "QNLAcquisitionData";
constexpr char kCustomPrefix[] = "a.acquisition.custom.";
constexpr std::size_t kReferrerAnswerLimit = 1u << 20;

// A link with a scheme and no blanks: the app decides what it opens.
bool IsDeferredLink(const std::string& text) {
  // The colon must have text on both sides: "app:home" passes, while ":home" and "app:" fail.
  // Before it only letters, digits, '+', '-' and '.' may stand.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '+' && text[i] != '-' && text[i] != '.')
      return false;
  // The unsigned type matters: as a signed char, a UTF-8 byte such as C3 would be negative and
  // count as a blank.
  for (const unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool OptedIn() {
  return QNLMobileConfig::sharedInstance().privacyStatus() == QNLMobilePrivacyStatusOptIn;
}

}  // namespace

// The flag is cleared before either task is queued; left set from an earlier round, it would end
// the new wait at once and have the new answer refused. The two tasks go to different queues so
// that the sleeping wait does not hold up the fetch it waits for.
void QNLAcquisitionStartReferrerFetch() {
  QNLReferrerWaitOver = false;
  QNLCallbacksProcessingQueue().Async(&QNLAcquisitionWaitForReferrer, "referrer wait");
  platform::dispatch::DispatchQueue::Global().Async(&QNLAcquisitionFetchReferrerData, "referrer fetch");
}

void QNLAcquisitionWaitForReferrer() {
  // Bounded: postbacks held behind this wait must not wait forever for an
  // answer that never comes.
  const double limit = QNLMobileConfig::sharedInstance().referrerTimeout();
  // Polls come 100 ms apart, and the added one guarantees at least one even for a limit of 0. A
  // limit of 2 seconds gives 21 polls, about 2.1 seconds at most.
  const int polls = static_cast<int>(limit / 0.1) + 1;
  for (int i = 0; i < polls && !QNLReferrerWaitOver; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Blocks its thread in Send, so it belongs on a background queue. Each failure just logs and
// returns, leaving the flag and the stored data as they were.
void QNLAcquisitionFetchReferrerData() {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  if (!OptedIn()) {
    QNLLogDebug("Analytics - Not asking for referrer data without the user's consent.");
    return;
  }
  std::string url = config.schemeForServer(config.acquisitionServer()) + "://" + config.acquisitionServer() + "/v3/" +
                    QNLURLEncode(config.acquisitionAppIdentifier()) + "/end";
  if (const std::string adid = config.advertisingIdentifier(); !adid.empty()) url += "?a_cid=" + QNLURLEncode(adid);
  QNLLogDebug("Analytics - Trying to fetch referrer data.");
  platform::net::HttpRequest request;
  request.url = url;
  request.timeout = config.referrerTimeout() > 0 ? config.referrerTimeout() : 2;
  request.max_response_bytes = kReferrerAnswerLimit;
  request.headers = {{"User-Agent", QNLUserAgent()}};
  const platform::net::HttpResponse response = platform::net::HttpClient::Send(request);
  // A successful answer with an empty body counts as a failure too, as there is nothing to parse.
  if (!response.ok() || response.body.empty()) {
    QNLLogDebug("Analytics - Unable to retrieve acquisition service response (" + response.error_description + ")");
    return;
  }
  QNLAcquisitionProcessReferrerResponse(response.body);
}

// Checks the whole answer before it changes anything: it must be a JSON dictionary, hold a
// contextData dictionary with a campaign name, and arrive while the flag is still clear. Only then
// are callbacks made and data stored.
void QNLAcquisitionProcessReferrerResponse(const std::string& body) {
  std::string error;
  const std::optional<Value> parsed = platform::settings::ParseJson(body, &error);
  if (!parsed || !parsed->dictionary()) {
    QNLLogDebug("Analytics - Unable to parse acquisition service response (" + error + ")");
    return;
  }
  const Dictionary& answer = **parsed->dictionary();
  const auto context = answer.find("contextData");
  if (context == answer.end() || !context->second.dictionary()) {
    QNLLogDebug("Analytics - Unable to parse acquisition service response (no contextData parameter in response)");
    return;
  }
  const Dictionary& context_data = **context->second.dictionary();
  if (!context_data.contains("a.referrer.campaign.name")) {
    QNLLogDebug("Analytics - Acquisition referrer data was not complete, ignoring");
    return;
  }
  if (QNLReferrerWaitOver) {
    QNLLogDebug("Analytics - Acquisition referrer timed out");
    return;
  }
  QNLLogDebug("Analytics - Received Referrer Data");
  Dictionary custom;
  // Points into parsed, so it is valid only within this function. It stays null when the block is
  // absent or not a dictionary, and the custom data is then empty.
  const Dictionary* quendal = nullptr;
  if (const auto found = answer.find("quendalData"); found != answer.end() && found->second.dictionary())
    quendal = found->second.dictionary()->get();
  if (quendal)
    for (const auto& [key, value] : *quendal) {
      if (key == "link_deferred" || key == "unique_id" || key == "deeplinkid") continue;
      // The prefix is added once: "color" becomes "a.acquisition.custom.color", and a key that
      // already has it is kept as it is. This keeps custom keys apart from the campaign keys they
      // are stored with.
      custom[key.starts_with(kCustomPrefix) ? key : kCustomPrefix + key] = value;
    }
  Dictionary campaign;
  for (const char* key : {"a.referrer.campaign.source", "a.referrer.campaign.medium", "a.referrer.campaign.term",
                          "a.referrer.campaign.content", "a.referrer.campaign.name",
                          "a.referrer.campaign.trackingcode"})
    if (const auto found = context_data.find(key); found != context_data.end()) campaign[key] = found->second;
  // Two merged sets leave this function. This one has all the context data plus the custom keys,
  // which win on a clash, and goes to the live receivers. The one saved below holds just the
  // custom keys and the six campaign keys.
  Dictionary all = context_data;
  for (const auto& [key, value] : custom) all.insert_or_assign(key, value);
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  if (quendal)
    if (const auto link = quendal->find("link_deferred");
        link != quendal->end() && link->second.is_string() && IsDeferredLink(*link->second.string()))
      config.callbackWithEvent(3, Dictionary{{"link_deferred", link->second}});
  Dictionary stored = custom;
  for (const auto& [key, value] : campaign) stored.insert_or_assign(key, value);
  if (!stored.empty()) {
    QNLSharedDefaults().SetObject(kAcquisitionDataKey, Value(stored));
    QNLSharedDefaults().Synchronize();
  }
  // The task gets its own copy of the data, since it may run after this function has returned.
  if (!all.empty()) QNLAnalyticsProcessingQueue().Async([all] { QNLLifecycleAddData(all); }, "acquisition data");
  config.callbackWithEvent(1, all);
  QNLAnalyticsWorker::sharedInstance().kickWithReferrerData(all);
}

// Builds the request on the caller's thread and sends it from a global queue, so the caller does
// not wait for the network. The outcome is only logged.
void QNLAcquisitionCampaignStart(const std::string& app_id, const Dictionary& data) {
  if (app_id.empty()) {
    QNLLogDebug("Analytics - Acquisition application identifier is blank");
    return;
  }
  if (!OptedIn()) {
    QNLLogDebug("Analytics - Not sending an acquisition request without the user's consent.");
    return;
  }
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // No built-in host: the campaign goes to the configured acquisition server.
  if (config.acquisitionServer().empty()) return;
  std::string query;
  for (const auto& [key, value] : data) {
    // Values that are not strings are left out of the query. {"name": "spring", "count": 3} gives
    // "ctxname=spring".
    if (!value.is_string()) continue;
    if (!query.empty()) query += "&";
    query += "ctx" + QNLURLEncode(key) + "=" + QNLURLEncode(*value.string());
  }
  std::string adid;
  // Sync must finish before the next line reads adid; that is also why capturing by reference
  // works here. The caller waits for the processing queue meanwhile.
  QNLAnalyticsProcessingQueue().Sync([&] { adid = QNLMobileConfig::sharedInstance().advertisingIdentifier(); });
  // The "&" is added only after earlier parameters, so a query with no campaign data starts
  // directly with a_cid.
  if (!adid.empty()) query += (query.empty() ? "" : "&") + std::string("a_cid=") + QNLURLEncode(adid);
  const std::string url = config.schemeForServer(config.acquisitionServer()) + "://" + config.acquisitionServer() +
                          "/v3/" + QNLURLEncode(app_id) + "/start?" + query;
  QNLLogDebug("Analytics - Sending acquisition request.");
  platform::dispatch::DispatchQueue::Global().Async(
      [url] {
        // url is captured by value because the function's locals may be gone when this runs.
        platform::net::HttpRequest request;
        request.url = url;
        request.headers = {{"User-Agent", QNLUserAgent()}};
        request.max_response_bytes = kReferrerAnswerLimit;
        const auto response = platform::net::HttpClient::Send(request);
        if (!response.ok())
          QNLLogDebug("Analytics - Failed to send acquisition request (" + response.error_description + ")");
      },
      "acquisition request");
}

// Reads back what the response handler saved, or gives nullopt when the entry is absent or not a
// dictionary. The result is taken from a deep copy, so a caller can change it without touching the
// stored value.
std::optional<Dictionary> QNLStoredAcquisitionData() {
  const auto stored = QNLSharedDefaults().ObjectForKey(kAcquisitionDataKey);
  if (!stored || !stored->dictionary()) return std::nullopt;
  return **stored->DeepCopy().dictionary();
}

}  // namespace pods
