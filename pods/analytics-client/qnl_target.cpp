#include "pods/analytics-client/qnl_target.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/lifetime_value.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/track_actions.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr char kQztKey[] = "QNLMOBILE_TARGET_QZT_ID";
constexpr char kThirdPartyKey[] = "QNLMOBILE_TARGET_3RD_PARTY_ID";
constexpr char kEdgeHostKey[] = "QNLMOBILE_TARGET_EDGE_HOST";
constexpr char kSessionKey[] = "QNLMOBILE_TARGET_SESSION_ID";
constexpr char kLastRequestKey[] = "QNLMOBILE_TARGET_LAST_REQUEST_TIMESTAMP";
constexpr char kMigratedKey[] = "QNLMOBILE_TARGET_DATA_MIGRATED";
constexpr std::int64_t kSessionLifetime = 1800;
constexpr std::size_t kTargetAnswerLimit = 1u << 20;

struct TargetState {
  std::string qzt, third_party, edge_host, session;
  Dictionary persistent;
  bool migrated = false;
};

TargetState& Target() {
  static TargetState state;
  return state;
}

std::string StoredIdentity(const char* key) {
  const auto value = QNLSharedDefaults().ObjectForKey(key);
  return value && value->is_string() ? *value->string() : std::string();
}

void StoreIdentity(const char* key, const std::optional<std::string>& value) {
  if (value && !value->empty()) {
    QNLSharedDefaults().SetObject(key, Value(*value));
  } else {
    QNLSharedDefaults().RemoveObject(key);
  }
}

std::string TrimTargetText(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string LowerTargetText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string NewSessionUUID() {
  static std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t high = (random() & ~0xF000ull) | 0x4000ull;
  const std::uint64_t low = (random() & ~(3ull << 62)) | (2ull << 62);
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// The host of "host[:port]".
std::string ServerHost(const std::string& server) {
  if (server.starts_with("[")) return server.substr(0, server.find(']') + 1);
  return server.substr(0, server.find(':'));
}

std::string ServerPort(const std::string& server) {
  const std::size_t colon = server.rfind(':');
  return colon == std::string::npos || server.find(']', colon) != std::string::npos ? std::string()
                                                                                    : server.substr(colon);
}

void AttemptDataMigration() {
  TargetState& state = Target();
  if (state.migrated) return;
  state.migrated = true;
  // No cookie store of an earlier version exists here: only the mark.
  if (const auto done = QNLSharedDefaults().ObjectForKey(kMigratedKey); done && done->AsBool()) return;
  QNLSharedDefaults().SetBool(kMigratedKey, true);
  QNLSharedDefaults().Synchronize();
}

void RespondWithContent(const QNLTarget::Callback& callback, const std::string& content) {
  if (!callback) return;
  platform::dispatch::DispatchQueue::Global().Async([callback, content] { callback(content); }, "target answer");
}

}  // namespace

bool QNLTarget::isAcceptableEdgeHost(const std::string& host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.' || host.front() == '-') return false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || (c == '.' && host[i - 1] != '.');
    if (!ok) return false;
  }
  const std::string domain = LowerTargetText(ServerHost(QNLMobileConfig::sharedInstance().targetServer()));
  const std::string name = LowerTargetText(host);
  return !domain.empty() && (name == domain || name.ends_with("." + domain));
}

std::string QNLTarget::getSessionId() {
  AttemptDataMigration();
  TargetState& state = Target();
  std::string id = state.session.empty() ? StoredIdentity(kSessionKey) : state.session;
  if (id.empty() || hasSessionExpired()) {
    id = NewSessionUUID();
    setSessionId(id);
  }
  return id;
}

void QNLTarget::setSessionId(const std::optional<std::string>& id) {
  TargetState& state = Target();
  const std::string value = id.value_or("");
  if (id && value == state.session) return;
  state.session = value;
  StoreIdentity(kSessionKey, id);
  QNLSharedDefaults().SetObject(kLastRequestKey, Value(static_cast<long>(QNLUnixTimeNow())));
  QNLSharedDefaults().Synchronize();
}

bool QNLTarget::hasSessionExpired() {
  const auto last = QNLSharedDefaults().ObjectForKey(kLastRequestKey);
  const std::int64_t at = last && last->is_number() ? last->AsInteger() : 0;
  return QNLUnixTimeNow() - at > kSessionLifetime;
}

std::string QNLTarget::getThirdPartyId() {
  if (Target().third_party.empty()) Target().third_party = StoredIdentity(kThirdPartyKey);
  return Target().third_party;
}

void QNLTarget::setThirdPartyId(const std::optional<std::string>& id) {
  const std::string current = getThirdPartyId();
  const std::string value = id.value_or("");
  if (value == current) return;
  if (!current.empty()) setSessionId(std::nullopt);
  Target().third_party = value;
  StoreIdentity(kThirdPartyKey, value);
  QNLSharedDefaults().Synchronize();
}

std::string QNLTarget::getQztId() {
  AttemptDataMigration();
  if (Target().qzt.empty()) Target().qzt = StoredIdentity(kQztKey);
  return Target().qzt;
}

bool QNLTarget::isQztIdEquals(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return a.substr(0, a.find('.')) == b.substr(0, b.find('.'));
}

void QNLTarget::setQztId(const std::optional<std::string>& id) {
  const std::string old = getQztId();
  const std::string value = id.value_or("");
  if (isQztIdEquals(value, old)) return;
  if (!old.empty()) setSessionId(std::nullopt);
  Target().qzt = value;
  StoreIdentity(kQztKey, value);
  QNLSharedDefaults().Synchronize();
}

std::string QNLTarget::getEdgeHost() {
  if (Target().edge_host.empty()) Target().edge_host = StoredIdentity(kEdgeHostKey);
  return Target().edge_host;
}

void QNLTarget::setEdgeHost(const std::optional<std::string>& host) {
  const std::string value = host.value_or("");
  if (value == getEdgeHost()) return;
  Target().edge_host = value;
  StoreIdentity(kEdgeHostKey, value);
  QNLSharedDefaults().Synchronize();
}

void QNLTarget::resetUserExperience() {
  AttemptDataMigration();
  setThirdPartyId(std::nullopt);
  setQztId(std::nullopt);
  setSessionId(std::nullopt);
  setEdgeHost(std::nullopt);
}

void QNLTarget::loadVariablesFromUserDefaults() {
  TargetState& state = Target();
  state.qzt = StoredIdentity(kQztKey);
  state.third_party = StoredIdentity(kThirdPartyKey);
  state.edge_host = StoredIdentity(kEdgeHostKey);
  state.session = StoredIdentity(kSessionKey);
}

void QNLTarget::addPersistentParameter(const std::string& key, const Value& value) {
  Target().persistent.insert_or_assign(key, value);
}

void QNLTarget::removePersistentParameter(const std::string& key) { Target().persistent.erase(key); }

void QNLTarget::resetForTesting() {
  QNLAnalyticsProcessingQueue().Sync([] { Target() = TargetState{}; });
}

Dictionary QNLTarget::getOrderParameters(const Dictionary& order) {
  Dictionary out;
  const auto pick = [&](const char* a, const char* b) -> const Value* {
    if (const auto found = order.find(a); found != order.end()) return &found->second;
    if (const auto found = order.find(b); found != order.end()) return &found->second;
    return nullptr;
  };
  if (const Value* id = pick("id", "orderId")) out["id"] = *id;
  if (const Value* total = pick("total", "orderTotal")) {
    if (total->is_number()) {
      out["total"] = Value(total->AsReal());
    } else if (total->is_string()) {
      out["total"] = Value(platform::settings::LeadingReal(*total->string()));
    } else {
      QNLLogWarning("Target - Order total must be of type NSString or NSNumber");
    }
  }
  if (const auto products = order.find("purchasedProductIds"); products != order.end()) {
    if (const std::string* text = products->second.string()) {
      Array ids;
      std::size_t start = 0;
      while (start <= text->size()) {
        std::size_t comma = text->find(',', start);
        if (comma == std::string::npos) comma = text->size();
        ids.push_back(Value(TrimTargetText(text->substr(start, comma - start))));
        start = comma + 1;
      }
      if (!ids.empty()) out["purchasedProductIds"] = Value(std::move(ids));
    } else {
      QNLLogWarning("Target - Order productsPurchased must be of type NSString");
    }
  }
  return out;
}

Dictionary QNLTarget::getRequestParameters(const std::string& name, const Dictionary& profile, const Dictionary& order,
                                           const Dictionary& mbox, const Dictionary& location) {
  Dictionary body;
  body["mbox"] = Value(name);
  if (!profile.empty()) body["profileParameters"] = Value(profile);
  if (const Dictionary normalised = getOrderParameters(order); !order.empty() && !normalised.empty())
    body["order"] = Value(normalised);
  Dictionary parameters = mbox;
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  if (config.visitorIDServiceEnabled())
    if (const auto ids = QNLVisitorIDService::sharedInstance().getTargetParameters())
      for (const auto& [key, value] : *ids) parameters.insert_or_assign(key, value);
  Target().persistent["a.ltv.amount"] = Value(QNLDecimalText(QNLLifetimeValue()));
  for (const auto& [key, value] : QNLLifecycleData()) parameters.insert_or_assign(key, value);
  for (const auto& [key, value] : Target().persistent) parameters.insert_or_assign(key, value);
  body["mboxParameters"] = Value(parameters);
  if (!location.empty()) body["requestLocation"] = Value(location);
  if (config.visitorIDServiceEnabled())
    if (std::string id = QNLVisitorIDService::sharedInstance().brightreachID(); !id.empty())
      body["brightreachVisitorId"] = Value(id);
  if (const std::string id = getThirdPartyId(); !id.empty()) body["thirdPartyId"] = Value(id);
  if (const std::string id = getQztId(); !id.empty()) body["qztId"] = Value(id);
  body["clientSideAnalyticsLogging"] = Value(true);
  return body;
}

std::string QNLTarget::getUrlString() {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  const std::string server = config.targetServer();
  const std::string edge = getEdgeHost();
  // The URL from its parts: a stored host is used only while it passes.
  const std::string authority = !edge.empty() && isAcceptableEdgeHost(edge) ? edge + ServerPort(server) : server;
  return config.schemeForServer(server) + "://" + authority + "/rest/v1/mbox/" + QNLURLEncode(getSessionId()) +
         "?client=" + QNLURLEncode(config.clientCode());
}

void QNLTarget::forwardAnalyticsForTargetPayload(const Dictionary& payload) {
  const auto a4t = payload.find("a4t");
  const auto parameters = payload.find("parameters");
  if (a4t == payload.end() || !a4t->second.is_number() || !a4t->second.AsBool() || parameters == payload.end() ||
      !parameters->second.dictionary() || (*parameters->second.dictionary())->empty())
    return;
  Dictionary data;
  for (const auto& [key, value] : **parameters->second.dictionary()) data["&&" + key] = value;
  QNLTrackInternalAction("AnalyticsForTarget", data, QNLUnixTimeNow());
}

std::string QNLTarget::handleResponse(const std::string& name, const std::string& default_content, int status,
                                      const std::string& body) {
  if (status != 200) {
    QNLLogDebug("Target - Target server returned code " + std::to_string(status) + ", returning default content");
    return default_content;
  }
  if (body.empty()) {
    QNLLogWarning("Target - Unable to load content for LocationRequest (" + name + ") - unknown error");
    return default_content;
  }
  std::string error;
  const std::optional<Value> parsed = platform::settings::ParseJson(body, &error);
  if (!parsed || !parsed->dictionary() || (*parsed->dictionary())->empty()) {
    // Nothing is known of this answer: the stored identities stay.
    QNLLogWarning("Target - Unable to parse response (" + (error.empty() ? std::string("unknown error") : error) + ")");
    return default_content;
  }
  const Dictionary& answer = **parsed->dictionary();
  if (const auto message = answer.find("message");
      message != answer.end() && message->second.is_string() && !message->second.string()->empty()) {
    QNLLogWarning("Target - an error was reported by the server (" + *message->second.string() + ")");
    return default_content;
  }
  QNLSharedDefaults().SetObject(kLastRequestKey, Value(static_cast<long>(QNLUnixTimeNow())));
  QNLSharedDefaults().Synchronize();
  if (const auto qzt = answer.find("qztId"); qzt == answer.end()) {
    setQztId(std::nullopt);
  } else if (qzt->second.is_string()) {
    setQztId(*qzt->second.string());
  } else {
    QNLLogWarning("Target - Unable to read \"qztId\" from response (expected string)");
  }
  if (const auto edge = answer.find("edgeHost"); edge == answer.end()) {
    setEdgeHost(std::nullopt);
  } else if (edge->second.is_string() && (edge->second.string()->empty() || isAcceptableEdgeHost(*edge->second.string()))) {
    setEdgeHost(*edge->second.string());
  } else {
    QNLLogWarning("Target - Unable to read \"edgeHost\" from response (expected a host of the service)");
  }
  if (const auto payload = answer.find("clientSideAnalyticsLoggingPayload"); payload != answer.end()) {
    if (payload->second.dictionary()) {
      forwardAnalyticsForTargetPayload(**payload->second.dictionary());
    } else {
      QNLLogWarning("Target - Unable to read a4t payload from response (expected json object)");
    }
  }
  const auto content = answer.find("content");
  if (content == answer.end() || !content->second.is_string() || content->second.string()->empty()) {
    QNLLogDebug("Target - Content was empty");
    return default_content;
  }
  QNLLogDebug("Target - Response received for location \"" + name + "\"");
  return *content->second.string();
}

void QNLTarget::loadRequest(const std::string& name, const std::string& default_content, const Dictionary& profile,
                            const Dictionary& order, const Dictionary& mbox, const Dictionary& location,
                            Callback callback) {
  QNLAnalyticsProcessingQueue().Async(
      [=] {
        if (!QNLTargetConfigured()) {
          QNLLogDebug("Target - not enabled, returning default content");
          RespondWithContent(callback, default_content);
          return;
        }
        // Undecided is no consent: the default, and nothing asked.
        if (QNLMobileConfig::sharedInstance().privacyStatus() != QNLMobilePrivacyStatusOptIn) {
          QNLLogDebug("Target - user has not opted in to personalization, returning default content");
          RespondWithContent(callback, default_content);
          return;
        }
        if (name.empty()) {
          QNLLogWarning("Target - \"mboxName\" parameter is required for Target calls");
          QNLLogWarning("Target - returning default content");
          RespondWithContent(callback, default_content);
          return;
        }
        AttemptDataMigration();
        const std::string json = platform::settings::ToJson(Value(getRequestParameters(name, profile, order, mbox, location)));
        platform::net::HttpRequest request;
        request.method = "POST";
        request.url = getUrlString();
        request.body = json;
        request.headers = {{"Content-Type", "application/json"}, {"Accept-Encoding", "identity"},
                           {"User-Agent", QNLUserAgent()}};
        const double timeout = QNLMobileConfig::sharedInstance().defaultLocationTimeout();
        request.timeout = timeout > 0 ? timeout : 2;
        request.max_response_bytes = kTargetAnswerLimit;
        QNLLogDebug("Target - requesting content for location \"" + name + "\"");
        const platform::net::HttpResponse response = platform::net::HttpClient::Send(request);
        RespondWithContent(callback, handleResponse(name, default_content, response.ok() ? response.status : 0, response.body));
      },
      "target request");
}

void QNLTarget::loadRequest(const std::string& name, const std::string& default_content, const Dictionary& parameters,
                            Callback callback) {
  QNLAnalyticsProcessingQueue().Async(
      [=] {
        if (const auto id = parameters.find("mbox3rdPartyId"); id != parameters.end() && id->second.is_string())
          setThirdPartyId(*id->second.string());
        Dictionary profile, order, mbox, location;
        for (const auto& [key, value] : parameters) {
          const std::string trimmed = TrimTargetText(key);
          if (LowerTargetText(trimmed).starts_with("profile.")) {
            profile[trimmed.substr(8)] = value;
          } else if (key != "orderId" && key != "orderTotal" && key != "purchasedProductIds" &&
                     key != "mbox3rdPartyId" && key != "mboxHost") {
            mbox[key] = value;
          }
        }
        for (const auto& [from, to] : {std::pair{"orderId", "id"}, {"orderTotal", "total"},
                                       {"purchasedProductIds", "purchasedProductIds"}})
          if (const auto found = parameters.find(from); found != parameters.end()) order[to] = found->second;
        if (const auto host = parameters.find("mboxHost"); host != parameters.end()) location["host"] = host->second;
        loadRequest(name, default_content, profile, order, mbox, location, callback);
      },
      "target request");
}

}  // namespace pods
