#include "pods/analytics-client/network_object.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/user_defaults.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;
using platform::settings::Dictionary;
using platform::settings::Value;

QNLNetworkObject QNLNetworkObject::networkObjectWithRequest(HttpRequest request, std::optional<QNLURLSession> session,
                                                            LogicBlock logic) {
  QNLNetworkObject object;
  object.request_ = std::move(request);
  object.session_ = std::move(session);
  object.logic_ = std::move(logic);
  return object;
}

QNLURLSession QNLNetworkObject::urlSessionWithTimeout(double seconds,
                                                      std::vector<std::pair<std::string, std::string>> headers) {
  QNLURLSession session;
  session.timeout = std::clamp(seconds, 2.0, 60.0);
  session.headers = std::move(headers);
  session.headers.emplace_back("User-Agent", QNLUserAgent());
  return session;
}

void QNLNetworkObject::sendSync() const {
  const QNLURLSession session = session_ ? *session_ : urlSessionWithTimeout(request_.timeout);
  HttpRequest request = request_;
  // The request's own time-out within the session's bound.
  request.timeout = std::min(std::max(request_.timeout, 0.1), session.timeout);
  for (const auto& header : session.headers) {
    const bool set = std::any_of(request.headers.begin(), request.headers.end(),
                                 [&](const auto& h) { return h.first == header.first; });
    if (!set) request.headers.push_back(header);
  }
  const HttpResponse response = HttpClient::Send(request);
  if (logic_)
    logic_(response.ok() ? std::optional<std::string>(response.body) : std::nullopt, response, response.error);
}

void QNLNetworkObject::sendAsync() const {
  platform::dispatch::DispatchQueue::Global().Async([copy = *this] { copy.sendSync(); }, "analytics request");
}

namespace {

std::mutex& IdentifierMutex() {
  static std::mutex mutex;
  return mutex;
}
bool identifier_loaded = false;
std::optional<std::string> current_identifier;

constexpr char kIdentifierKey[] = "QUENDALMOBILE_STOREDDEFAULTS_AID";
constexpr char kIgnoreKey[] = "QUENDALMOBILE_STOREDDEFAULTS_IGNOREAID";
constexpr char kSyncedKey[] = "QUENDALMOBILE_STOREDDEFAULTS_AIDSYNCED";

// The identifier is told to the visitor identity service once.
void AnnounceIdentifier(const std::optional<std::string>& identifier) {
  if (!identifier || identifier->empty()) return;
  auto& store = QNLSharedDefaults();
  if (store.BoolForKey(kSyncedKey) || !QNLMobileConfig::sharedInstance().visitorIDServiceEnabled()) return;
  store.SetBool(kSyncedKey, true);
  QNLVisitorIDService::sharedInstance().idSync(Dictionary{{"AVID", Value(*identifier)}});
}

}  // namespace

std::optional<std::string> QNLIdentifierOfResponse(const std::string& data) {
  const auto json = platform::settings::ParseJson(data);
  if (json && json->dictionary()) {
    const auto& object = **json->dictionary();
    if (auto found = object.find("id"); found != object.end() && found->second.string() && !found->second.string()->empty())
      return *found->second.string();
  }
  QNLLogWarning("ID Request - Failed to read identifier (expected string)");
  return std::nullopt;
}

bool QNLIsTrackingIdentifier(const std::string& text) {
  if (text.size() != 33 || text[16] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 16 && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string QNLGenerateTrackingIdentifier() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string halves[2];
  for (auto& half : halves)
    for (int i = 0; i < 16; ++i) half += kHex[random() & 15];
  // The first digit of each half within the collector's ranges.
  if (std::string_view("01234567").find(halves[0][0]) == std::string_view::npos) halves[0][0] = "01234567"[random() % 8];
  if (std::string_view("0123").find(halves[1][0]) == std::string_view::npos) halves[1][0] = "0123"[random() % 4];
  return halves[0] + "-" + halves[1];
}

std::optional<std::string> QNLTrackingIdentifier() {
  if (!QNLAnalyticsConfigured()) return std::nullopt;
  std::lock_guard lock(IdentifierMutex());
  if (identifier_loaded) return current_identifier;
  QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  auto& store = QNLSharedDefaults();
  const std::optional<std::string> stored = store.StringForKey(kIdentifierKey);
  const bool ignore = store.BoolForKey(kIgnoreKey);
  if ((stored || ignore) && (config.visitorIDServiceEnabled() || !ignore)) {
    identifier_loaded = true;
    current_identifier = stored && !stored->empty() ? stored : std::nullopt;
    QNLSyncUserDefaultsWithWatch();
    AnnounceIdentifier(current_identifier);
    return current_identifier;
  }
  // Asking the collector is sending: only with consent. Without it the
  // identifier stays unloaded, to be fetched once the user opts in.
  if (config.privacyStatus() != QNLMobilePrivacyStatusOptIn) return std::nullopt;

  const std::string server = config.trackingServer();
  HttpRequest request;
  request.url = config.schemeForServer(server) + "://" + server + "/id";
  if (config.visitorIDServiceEnabled()) request.url += QNLVisitorIDService::sharedInstance().analyticsIDRequestParameterString();
  request.timeout = 0.5;
  request.max_response_bytes = 64u << 10;
  std::optional<std::string> result;
  QNLNetworkObject::networkObjectWithRequest(request, std::nullopt,
                                             [&](const std::optional<std::string>& data, const HttpResponse&, int error) {
                                               if (data && error == 0) result = QNLIdentifierOfResponse(*data);
                                             })
      .sendSync();
  if (!result || result->size() != 33) {
    result = config.visitorIDServiceEnabled() ? std::nullopt : std::optional<std::string>(QNLGenerateTrackingIdentifier());
  }
  identifier_loaded = true;
  current_identifier = result;
  if (result) {
    store.SetObject(kIdentifierKey, Value(*result));
    store.SetBool(kIgnoreKey, false);
  } else {
    store.SetBool(kIgnoreKey, true);
  }
  QNLSyncUserDefaultsWithWatch();
  AnnounceIdentifier(current_identifier);
  return current_identifier;
}

void QNLResetTrackingIdentifierForTesting() {
  std::lock_guard lock(IdentifierMutex());
  identifier_loaded = false;
  current_identifier.reset();
}

}  // namespace pods
