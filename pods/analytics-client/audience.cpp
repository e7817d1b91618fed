/*
 * Sends visitor traits to the audience server and keeps what comes back. QNLAudienceSignal works
 * on the audience queue: it checks configuration and consent, builds the URL, sends it and hands
 * the body to QNLAudienceProcessResponse, which forwards destinations and stores the visitor's
 * identifier and profile. The stored identifier then goes out with the next signal. The in-memory
 * state has no lock, so it must be touched on that queue alone; callbacks and forwarded requests
 * run on the global queue.
 */
#include "pods/analytics-client/audience.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr char kUserIdKey[] = "QCXUserId";
constexpr char kProfileKey[] = "QCXUserProfile";
// An answer is a few segments: anything larger is refused, not read.
constexpr std::size_t kAudienceAnswerLimit = 1u << 20;

// The two data provider values are sent only as a pair. base_url is filled by the first signal and
// then kept until QNLAudienceResetForTesting clears it.
struct AudienceState {
  std::string dpid, dpuuid;
  std::optional<std::string> base_url;
};

AudienceState& Audience() {
  static AudienceState state;
  return state;
}

// Runs the callback away from the audience queue, so a slow one holds up no signal. No profile
// means that there was no usable answer; an empty one means an answer without segments.
void AnswerSegments(const QNLAudienceCallback& callback, const std::optional<Dictionary>& profile) {
  if (!callback) return;
  platform::dispatch::DispatchQueue::Global().Async([callback, profile] { callback(profile); }, "audience answer");
}

// Goes on after the inserted text, so a replacement containing the searched text is not replaced
// again. The searched text must not be empty, since an empty one is found at each position and the
// loop would not end.
std::string ReplaceAllInURL(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

void ForwardDestination(const std::string& url) {
  // A pixel the answer names is fetched as it is: only over TLS.
  if (!url.starts_with("https://")) {
    QNLLogWarning("Cohortix - Not forwarding a \"dests\" request without https.");
    return;
  }
  QNLLogDebug("Cohortix - Forwarding \"dests\" request.");
  platform::dispatch::DispatchQueue::Global().Async(
      [url] {
        platform::net::HttpRequest request;
        request.url = url;
        // A configured timeout of zero or less falls back to 2.
        request.timeout = QNLMobileConfig::sharedInstance().qcxTimeout() > 0 ? QNLMobileConfig::sharedInstance().qcxTimeout() : 2;
        request.max_response_bytes = kAudienceAnswerLimit;
        (void)platform::net::HttpClient::Send(request);
      },
      "audience destination");
}

}  // namespace

// Must run on the audience queue, since it reads and fills the shared state. Each parameter brings
// its own "&", so the trait "a.b" = 1 first gives "/event?&c_a_b=1", and the last line turns "?&"
// into "?".
std::string QNLAudienceSignalURL(const Dictionary& traits) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  AudienceState& state = Audience();
  if (!state.base_url)
    state.base_url = config.schemeForServer(config.qcxServer()) + "://" + config.qcxServer() + "/event?";
  std::string url = *state.base_url;
  for (const auto& [key, value] : traits) {
    // Arrays and dictionaries have no single text form and are left out.
    if (!value.is_string() && !value.is_number()) continue;
    url += "&c_" + QNLURLEncode(ReplaceAllInURL(key, ".", "_")) + "=" + QNLURLEncode(QNLStringFromValue(value).value_or(""));
  }
  if (const auto stored = QNLSharedDefaults().ObjectForKey(kUserIdKey); stored && stored->is_string() &&
                                                                          !stored->string()->empty())
    url += "&d_uuid=" + QNLURLEncode(*stored->string());
  if (config.visitorIDServiceEnabled()) url += QNLVisitorIDService::sharedInstance().qcxParameterString();
  // Decoded before encoding, so an identifier given already escaped is not escaped twice: "%2C"
  // becomes "," and then "%2C" again, not "%252C".
  if (!state.dpid.empty() && !state.dpuuid.empty())
    url += "&d_dpid=" + QNLURLEncode(state.dpid) + "&d_dpuuid=" + QNLURLEncode(QNLURLDecode(state.dpuuid));
  url += "&d_ptfm=ios&d_dst=1&d_rtbd=json";
  return ReplaceAllInURL(url, "?&", "?");
}

// Consent and configuration are read when the block runs, so a change made while the signal was
// waiting counts. Each path, failures included, ends in one answer to the callback.
void QNLAudienceSignal(const Dictionary& traits, QNLAudienceCallback callback) {
  QNLAudienceProcessingQueue().Async(
      [traits, callback = std::move(callback)] {
        const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
        if (!QNLAudienceConfigured()) {
          AnswerSegments(callback, std::nullopt);
          return;
        }
        // Undecided is no consent.
        if (config.privacyStatus() != QNLMobilePrivacyStatusOptIn) {
          QNLLogWarning("Cohortix - Privacy status is not opted in, no signals will be submitted.");
          AnswerSegments(callback, std::nullopt);
          return;
        }
        platform::net::HttpRequest request;
        request.url = QNLAudienceSignalURL(traits);
        request.timeout = config.qcxTimeout() > 0 ? config.qcxTimeout() : 2;
        request.max_response_bytes = kAudienceAnswerLimit;
        QNLLogDebug("Cohortix - request sent.");
        const platform::net::HttpResponse response = platform::net::HttpClient::Send(request);
        // A successful status with an empty body counts as no answer, so the stored visitor and
        // profile stay as they were.
        if (!response.ok() || response.body.empty()) {
          QNLLogWarning("Cohortix - No response from server (" +
                        (response.error_description.empty() ? std::string("unknown") : response.error_description) + ")");
          AnswerSegments(callback, std::nullopt);
          return;
        }
        QNLAudienceProcessResponse(response.body, callback);
      },
      "audience signal");
}

// Reads the body without touching the store. In the result, stored = false means that nothing may
// be saved; a missing uuid or profile means keep the old one, while an empty uuid means forget it.
QNLAudienceAnswer QNLAudienceParseResponse(const std::string& body) {
  QNLAudienceAnswer out;
  std::string error;
  const std::optional<Value> parsed = platform::settings::ParseJson(body, &error);
  if (!parsed || !parsed->dictionary()) {
    QNLLogWarning("Cohortix - Unable to read returned json (" + (parsed ? std::string("not an object") : error) + ")");
    return out;
  }
  const Dictionary& answer = **parsed->dictionary();
  if (const auto dests = answer.find("dests"); dests != answer.end()) {
    if (!dests->second.array()) {
      QNLLogWarning("Cohortix - Failed to read \"dests\" (expected json array)");
      // Returns before stored is set, so a malformed "dests" discards the whole answer, uuid and
      // segments included. A single bad entry in the list is merely skipped.
      return out;
    }
    for (const Value& dest : **dests->second.array()) {
      if (!dest.dictionary()) {
        QNLLogWarning("Cohortix - Failed to read dest in \"dests\" (expected json object)");
        continue;
      }
      const auto c = (*dest.dictionary())->find("c");
      if (c != (*dest.dictionary())->end() && c->second.is_string()) out.destinations.push_back(*c->second.string());
    }
  }
  out.stored = true;
  if (const auto uuid = answer.find("uuid"); uuid == answer.end()) {
    // Present but empty: this tells the caller to remove the stored identifier, unlike the wrong
    // type below, which leaves it alone.
    out.uuid.emplace();
  } else if (uuid->second.is_string()) {
    out.uuid = *uuid->second.string();
  } else {
    QNLLogWarning("Cohortix - Failed to read \"uuid\" (expected string)");
  }
  if (const auto stuff = answer.find("stuff"); stuff != answer.end()) {
    if (!stuff->second.array()) {
      QNLLogWarning("Cohortix - Failed to read \"stuff\" (expected json array)");
      // stored is already true here, so the uuid is still saved, while the old profile stays and
      // the callback gets none.
      return out;
    }
    Dictionary profile;
    for (const Value& segment : **stuff->second.array()) {
      if (!segment.dictionary()) continue;
      const Dictionary& entry = **segment.dictionary();
      const auto name = entry.find("cn");
      if (name == entry.end()) continue;
      const std::string key = QNLStringFromValue(name->second).value_or("");
      if (const auto value = entry.find("cv"); value != entry.end()) {
        profile.insert_or_assign(key, value->second);
      } else {
        // A name without a value takes back an earlier one: "a" = 1 followed by a bare "a" leaves
        // no "a". Of two values for one name, the later wins.
        profile.erase(key);
      }
    }
    out.profile = std::move(profile);
  } else {
    // An answer without "stuff" gives an empty profile, which replaces the stored one.
    out.profile.emplace();
  }
  return out;
}

void QNLAudienceProcessResponse(const std::string& body, const QNLAudienceCallback& callback) {
  const QNLAudienceAnswer answer = QNLAudienceParseResponse(body);
  if (!answer.stored) {
    AnswerSegments(callback, std::nullopt);
    return;
  }
  for (const std::string& url : answer.destinations) ForwardDestination(url);
  platform::settings::UserDefaults& store = QNLSharedDefaults();
  if (answer.uuid) {
    // An answer without one: the service forgot the visitor.
    if (answer.uuid->empty()) {
      store.RemoveObject(kUserIdKey);
    } else {
      store.SetObject(kUserIdKey, Value(*answer.uuid));
    }
    // Written out here already, because the path without a profile returns before the second
    // Synchronize.
    store.Synchronize();
  }
  if (!answer.profile) {
    AnswerSegments(callback, std::nullopt);
    return;
  }
  QNLLogDebug("Cohortix - response received.");
  store.SetObject(kProfileKey, Value(*answer.profile));
  store.Synchronize();
  AnswerSegments(callback, answer.profile);
}

// Goes through the audience queue so as not to read while an answer is being stored, and takes a
// deep copy there, so the caller's dictionary shares nothing with the store.
Dictionary QNLAudienceVisitorProfile() {
  Dictionary profile;
  QNLAudienceProcessingQueue().Sync([&] {
    if (const auto stored = QNLSharedDefaults().ObjectForKey(kProfileKey); stored && stored->dictionary())
      profile = **stored->DeepCopy().dictionary();
  });
  return profile;
}

// Set on the queue that builds the signals, so one URL never mixes an old dpid with a new dpuuid.
void QNLAudienceSetDpidAndDpuuid(const std::string& dpid, const std::string& dpuuid) {
  QNLAudienceProcessingQueue().Async(
      [dpid, dpuuid] {
        Audience().dpid = dpid;
        Audience().dpuuid = dpuuid;
      },
      "audience data provider");
}

std::string QNLAudienceDpid() {
  std::string dpid;
  QNLAudienceProcessingQueue().Sync([&] { dpid = Audience().dpid; });
  return dpid;
}

std::string QNLAudienceDpuuid() {
  std::string dpuuid;
  QNLAudienceProcessingQueue().Sync([&] { dpuuid = Audience().dpuuid; });
  return dpuuid;
}

// Does not switch queues itself; QNLAudienceReset does that for it. The data provider pair in
// memory is left as it is.
void QNLAudienceForgetVisitor() {
  QNLSharedDefaults().RemoveObject(kUserIdKey);
  QNLSharedDefaults().RemoveObject(kProfileKey);
  QNLSharedDefaults().Synchronize();
}

void QNLAudienceReset() {
  // On the audience queue: a signal's answer in flight cannot store the
  // old visitor again after the reset.
  QNLAudienceProcessingQueue().Sync(&QNLAudienceForgetVisitor);
}

// Clears the memory state alone, so the next signal reads the server from the configuration again;
// the stored identifier and profile stay.
void QNLAudienceResetForTesting() {
  QNLAudienceProcessingQueue().Sync([] { Audience() = AudienceState{}; });
}

}  // namespace pods
