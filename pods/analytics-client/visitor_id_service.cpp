/*
 * Holds a visitor's identity, the blob and region hint that came with it and the application's
 * customer ids, syncs them with an identity service and hands them out as query text and
 * dictionaries. This state is worked on from one queue: changes are posted to it, and readers go
 * through onQueue, which waits for its turn there. A sync passes the consent check in idSync, then
 * syncStep sends a blocking request and handleResponse takes the answer and saves it to the shared
 * defaults, from which the next start loads it. Ids set through updateCustomerIds have their
 * derived texts rebuilt at the same time, so readers need no work of their own.
 */
#include "pods/analytics-client/visitor_id_service.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <algorithm>
#include <random>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr char kOrigin[] = "d_cid_ic";
// Three literal characters, already in percent-encoded form. It is added after the values are
// encoded, because encoding it again would change its percent sign, and parseCustomerIdString
// splits the stored text on these same three characters.
constexpr char kSeparator[] = "%01";
// load and store meet through these names; changing one leaves the value saved under the old name
// unread.
constexpr char kIdentityKey[] = "QNLMOBILE_PERSISTED_MID";
constexpr char kHintKey[] = "QNLMOBILE_PERSISTED_MID_HINT";
constexpr char kBlobKey[] = "QNLMOBILE_PERSISTED_MID_BLOB";
constexpr char kTtlKey[] = "QNLMOBILE_VISITORID_TTL";
constexpr char kSyncTimeKey[] = "QNLMOBILE_VISITORID_SYNCTIME";
constexpr char kIdsKey[] = "QNLMOBILE_VISITORID_IDS";
// How long a failed or empty answer's device-made identity stays fresh.
constexpr double kLocalIdentityTtl = 600;
constexpr double kRequestTimeout = 2;
// How long building a URL's payload may keep its caller waiting.
constexpr double kPayloadWait = 0.1;

// Empty parts are kept, so the number of parts is always separators plus one: "a%01%012" split at
// "%01" gives "a", "" and "2", and an empty text gives one empty part. The check for three parts
// in parseCustomerIdString depends on this.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "&KEY=VALUE", the value percent-encoded: identities and blobs are the
// service's text and must not change what the query says.
std::string Pair(const std::string& key, const std::string& value) { return "&" + key + "=" + QNLURLEncode(value); }

// An empty value removes its key, so "not known" is stored as absence and load turns it back into
// an empty string.
void StoreString(platform::settings::UserDefaults& store, const char* key, const std::string& value) {
  if (value.empty())
    store.RemoveObject(key);
  else
    store.SetObject(key, Value(value));
}

// The mutex is created on first call, so it is ready however early in the program the service is
// asked for.
std::mutex& InstanceMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read and written under InstanceMutex. The object is never deleted, which matters because queued
// tasks hold a bare this.
QNLVisitorIDService* instance = nullptr;

}  // namespace

// --- QNLVisitorID ----------------------------------------------------------

std::optional<QNLVisitorID> QNLVisitorID::initWithOrigin(std::string origin, const Value& type,
                                                         const Value& identifier, std::uint64_t authentication) {
  QNLVisitorID id;
  // The cleaned type names the id in the output and is what merging compares, so an id whose type
  // cleans to nothing is refused here.
  id.id_type_ = QNLCleanContextDataKey(QNLStringFromValue(type).value_or(""));
  if (id.id_type_.empty()) {
    // The identifier is the user's: it stays out of the log.
    QNLLogDebug("ID Service - Unable to create VisitorID, idType was nil/empty after removing unsupported characters.");
    return std::nullopt;
  }
  id.id_origin_ = std::move(origin);
  // A value with no string form leaves the identifier unset, and the id is still made.
  id.identifier_ = QNLStringFromValue(identifier);
  id.authentication_state_ = authentication;
  return id;
}

// With origin "d_cid_ic", type "user", identifier "42" and state 1 the text is
// "&d_cid_ic=user%0142%011". Without an identifier its piece and separator are left out:
// "&d_cid_ic=user%011".
std::string QNLVisitorID::serialize(bool encoded) const {
  const auto code = [encoded](const std::string& text) { return encoded ? QNLURLEncode(text) : text; };
  std::string text = "&" + id_origin_ + "=" + code(id_type_) + kSeparator;
  if (identifier_) text += code(*identifier_) + kSeparator;
  return text + std::to_string(authentication_state_);
}

std::string QNLVisitorID::serializeForVisitorIDServiceCall() const { return serialize(true); }
std::string QNLVisitorID::serializeForVisitorIDStorage() const { return serialize(false); }

// --- The service -------------------------------------------------------------

QNLVisitorIDService& QNLVisitorIDService::sharedInstance() {
  std::lock_guard lock(InstanceMutex());
  // The constructor runs with the mutex held, so nothing it does on this thread may call
  // sharedInstance again: std::mutex cannot be locked twice by one thread.
  if (!instance) instance = new QNLVisitorIDService();
  return *instance;
}

void QNLVisitorIDService::resetForTesting() {
  std::lock_guard lock(InstanceMutex());
  if (!instance) return;
  // Waiting first lets a running sync finish and save, so the next instance does not load from
  // defaults that this one is still writing.
  instance->waitUntilIdle();
  // Left in place unused: a task of another queue may still hold it.
  instance = nullptr;
}

// Does not create a service just to wait for it. The pointer is copied out under the mutex and the
// wait happens without it, so other threads can reach sharedInstance in the meantime.
void QNLVisitorIDService::waitUntilIdleIfStarted() {
  QNLVisitorIDService* started = nullptr;
  {
    std::lock_guard lock(InstanceMutex());
    started = instance;
  }
  if (started) started->waitUntilIdle();
}

QNLVisitorIDService::QNLVisitorIDService() {
  // Read once, before the first task is posted. A later change of the configured server does not
  // reach this instance.
  server_ = QNLMobileConfig::sharedInstance().brightreachServer();
  // load must be queued ahead of the first sync: syncStep would otherwise find no identity and
  // send a request even when a fresh one was saved.
  queue_.Async([this] { load(); }, "visitor id load");
  idSync(std::nullopt);
}

// A call from the queue itself runs at once, since waiting there for the queue would never end.
// Other callers block until their turn and get the result by value, so no reference to the state
// leaves the queue. The result type must be default constructible.
template <typename F>
auto QNLVisitorIDService::onQueue(F&& read) {
  using Result = decltype(read());
  if (queue_.IsCurrent()) return read();
  Result result{};
  queue_.Sync([&] { result = read(); }, "visitor id read");
  return result;
}

void QNLVisitorIDService::waitUntilIdle() {
  // An empty task has its turn only after the work posted before it, which is all the waiting that
  // is needed. On the queue itself the call does nothing, as it would wait for itself.
  if (!queue_.IsCurrent()) queue_.Sync([] {}, "visitor id idle");
}

void QNLVisitorIDService::load() {
  auto& defaults = QNLSharedDefaults();
  // With no saved ids the parse gives no value and the current list stays as it is.
  if (auto ids = parseCustomerIdString(defaults.StringForKey(kIdsKey))) updateCustomerIds(std::move(*ids));
  identity_ = defaults.StringForKey(kIdentityKey).value_or("");
  hint_ = defaults.StringForKey(kHintKey).value_or("");
  blob_ = defaults.StringForKey(kBlobKey).value_or("");
  ttl_ = defaults.DoubleForKey(kTtlKey);
  last_sync_ = defaults.DoubleForKey(kSyncTimeKey);
}

void QNLVisitorIDService::idSync(const std::optional<Dictionary>& ids) { idSync(ids, std::nullopt, 0, false); }
void QNLVisitorIDService::idSync(const std::optional<Dictionary>& ids, std::uint64_t auth_state) {
  idSync(ids, std::nullopt, auth_state, false);
}
void QNLVisitorIDService::idSync(const std::optional<Dictionary>& ids, const std::optional<Dictionary>& dpids) {
  idSync(ids, dpids, 0, false);
}
// Force lifts only the freshness test in syncStep; consent, the service switch and the need for a
// server still hold.
void QNLVisitorIDService::idSyncForce() { idSync(std::nullopt, std::nullopt, 0, true); }

void QNLVisitorIDService::idSync(const std::optional<Dictionary>& ids, const std::optional<Dictionary>& dpids,
                                 std::uint64_t auth_state, bool force) {
  // Syncing is sending: only with the user's consent; an undecided user's
  // ids are not kept either.
  const unsigned status = QNLMobileConfig::sharedInstance().privacyStatus();
  if (status == QNLMobilePrivacyStatusOptOut) {
    QNLLogDebug("ID Service - Privacy status is set to opt out, no id sync will be submitted.");
    return;
  }
  if (status != QNLMobilePrivacyStatusOptIn) {
    QNLLogDebug("ID Service - Privacy status is unknown, no id sync will be submitted.");
    return;
  }
  // The ids are turned into objects on the calling thread while the task is being made, so the
  // task owns its data and the caller's dictionaries may go away. mutable lets it move that data
  // on instead of copying it.
  queue_.Async([this, new_ids = generateCustomerIds(ids, auth_state), dpids, force]() mutable {
    syncStep(std::move(new_ids), std::move(dpids), force);
  },
               "visitor id sync");
}

// Of the customer ids only those passed in are written, not the ones already held. Identity, blob
// and hint are left out while empty, as on a first request.
std::string QNLVisitorIDService::requestURL(const std::vector<QNLVisitorID>& new_ids,
                                            const std::optional<Dictionary>& dpids) const {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  std::string url;
  url.reserve(1024);
  url = config.schemeForServer(server_) + "://" + server_ + "/id?d_ver=2&d_orgid=" +
        QNLURLEncode(config.brightreachOrganizationIdentifier());
  if (!identity_.empty()) url += Pair("d_mid", identity_);
  if (!blob_.empty()) url += Pair("d_blob", blob_);
  if (!hint_.empty()) url += Pair("dcs_region", hint_);
  for (const QNLVisitorID& id : new_ids) url += id.serializeForVisitorIDServiceCall();
  // Each pair becomes one parameter: "20" with "abc" gives "&d_cid=20%01abc". Key and value are
  // encoded apart, so the separator between them stays as written.
  if (dpids)
    for (const auto& [key, value] : *dpids)
      url += "&d_cid=" + QNLURLEncode(key) + kSeparator + QNLURLEncode(QNLStringFromValue(value).value_or(""));
  return url;
}

void QNLVisitorIDService::syncStep(std::optional<std::vector<QNLVisitorID>> new_ids,
                                   std::optional<Dictionary> dpids, bool force) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  if (!config.visitorIDServiceEnabled()) return;
  if (server_.empty()) {
    QNLLogDebug("ID Service - No identity service host is configured, no id sync will be submitted.");
    return;
  }
  const double now = static_cast<double>(QNLUnixTimeNow());
  // With the last sync at 1000 and a ttl of 600, a plain call at 1600 returns here and one at 1601
  // goes on. An id list or dpids that were given but are empty still count as given and lead to a
  // request.
  if (!identity_.empty() && !new_ids && !dpids && !force && now - last_sync_ <= ttl_) return;

  const std::string url = requestURL(new_ids ? *new_ids : std::vector<QNLVisitorID>{}, dpids);
  // Merged before sending, so the new ids are held whether or not the request succeeds;
  // handleResponse saves them in either case.
  if (new_ids) updateCustomerIds(mergeNewCustomerIDs(*new_ids, customer_ids_));

  platform::net::HttpRequest request;
  request.url = url;
  request.timeout = kRequestTimeout;
  request.max_response_bytes = 64u << 10;
  // The query carries identities: the log names the endpoint only.
  QNLLogDebug("ID Service - Sending id sync call (" + config.schemeForServer(server_) + "://" + server_ + "/id)");
  // The request holds this queue while it is under way, so a read through onQueue may have to wait
  // as long. buildVisitorIDURLPayload puts its own limit on such a wait.
  QNLNetworkObject::networkObjectWithRequest(
      request, QNLNetworkObject::urlSessionWithTimeout(kRequestTimeout),
      [this](const std::optional<std::string>& data, const platform::net::HttpResponse& response, int error) {
        handleResponse(data, data && error == 0 ? "" : response.error_description);
      })
      .sendSync();
}

// Each failure is logged and leaves object empty, so the lookups below find nothing and the answer
// carries neither an identity nor an opt-out. What to do without an identity is decided in
// handleResponse.
QNLIdentityAnswer QNLVisitorIDService::readIdentityAnswer(const std::optional<std::string>& data,
                                                          const std::string& error) {
  QNLIdentityAnswer answer;
  std::optional<Dictionary> object;
  if (!data || !error.empty()) {
    QNLLogError("ID Service - Unable to retrieve response (" + (error.empty() ? std::string("unknown error") : error) +
                ")");
  } else {
    std::string parse_error;
    const auto parsed = platform::settings::ParseJson(*data, &parse_error);
    if (parsed && parsed->dictionary())
      object = **parsed->dictionary();
    else
      QNLLogError("ID Service - Unable to parse response (" +
                  (parse_error.empty() ? std::string("not a JSON object") : parse_error) + ")");
  }
  // The returned pointer looks into object and is good only within this function.
  const auto field = [&object](const char* key) -> const Value* {
    if (!object) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
  };
  const Value* error_message = field("error_msg");
  if (error_message)
    QNLLogError("ID Service - Service returned error (" + QNLStringFromValue(*error_message).value_or("") + ")");
  const Value* optout = field("d_optout");
  // Worked out before the identity is looked at, so an answer without "d_mid" can still opt the
  // user out. An empty array does not count, nor does one that comes with an error message.
  answer.global_opt_out = optout && optout->array() && !(*optout->array())->empty() && !error_message;
  const Value* mid = field("d_mid");
  if (!mid || mid->is_null() || error_message) return answer;
  answer.identity = QNLStringFromValue(*mid).value_or("");
  const Value* blob = field("d_blob");
  answer.blob = blob ? QNLStringFromValue(*blob).value_or("") : "";
  const Value* region = field("dcs_region");
  // Only a JSON number is taken as region; the same digits sent as a string give an empty hint.
  answer.hint = region && region->is_number() ? QNLStringFromValue(*region).value_or("") : "";
  const Value* ttl = field("id_sync_ttl");
  // A missing or non-numeric ttl becomes 0, which makes the identity stale as soon as the clock
  // has moved on by a second.
  answer.ttl = ttl && ttl->is_number() ? ttl->AsReal() : 0;
  return answer;
}

// There are three outcomes: an identity in the answer replaces the held one with its blob, hint
// and ttl; no identity in the answer leaves a held one untouched; and with none held either, one
// is made locally.
void QNLVisitorIDService::handleResponse(const std::optional<std::string>& data, const std::string& error) {
  const QNLIdentityAnswer answer = readIdentityAnswer(data, error);
  if (answer.global_opt_out) {
    QNLLogDebug("ID Service - Got Global Opt Out Response, forcing opt out.");
    QNLMobileConfig::sharedInstance().setPrivacyStatus(QNLMobilePrivacyStatusOptOut);
  }
  if (answer.identity) {
    identity_ = *answer.identity;
    blob_ = answer.blob;
    hint_ = answer.hint;
    ttl_ = answer.ttl;
    // snprintf stops at the buffer's end, so an enormous ttl shortens the log line and does not
    // overrun it.
    char line[80];
    std::snprintf(line, sizeof line, "ID Service - Got ID Response (ttl: %.0f)", ttl_);
    QNLLogDebug(line);
  } else if (identity_.empty()) {
    identity_ = generateLocalIdentity();
    // Blob and hint come from the service along with an identity it issued, so they do not go with
    // one made here.
    blob_.clear();
    hint_.clear();
    ttl_ = kLocalIdentityTtl;
    QNLLogDebug("ID Service - Got ID Response (made on the device, ttl: 600)");
  }
  // The time moves on after a failure too. With a ttl of 600, the next plain sync waits out those
  // seconds instead of asking again at once.
  last_sync_ = static_cast<double>(QNLUnixTimeNow());
  store();
}

void QNLVisitorIDService::store() {
  auto& defaults = QNLSharedDefaults();
  // Saved unencoded, because parseCustomerIdString takes the pieces as they stand and decodes
  // nothing.
  StoreString(defaults, kIdsKey, generateCustomerVisitorIDString(customer_ids_, false));
  StoreString(defaults, kIdentityKey, identity_);
  StoreString(defaults, kHintKey, hint_);
  StoreString(defaults, kBlobKey, blob_);
  defaults.SetDouble(kTtlKey, ttl_);
  defaults.SetDouble(kSyncTimeKey, last_sync_);
  defaults.Synchronize();
  QNLSyncUserDefaultsWithWatch();
}

std::string QNLVisitorIDService::brightreachID() {
  return onQueue([this] { return identity_; });
}

void QNLVisitorIDService::setBrightreachID(const std::string& identity) {
  if (queue_.IsCurrent()) return;
  // Changes memory only; the new identity is saved the next time store runs, at the end of a sync.
  queue_.Async([this, identity] { identity_ = identity; }, "visitor id set");
}

std::optional<std::vector<QNLVisitorID>> QNLVisitorIDService::getVisitorIDs() {
  return onQueue([this]() -> std::optional<std::vector<QNLVisitorID>> {
    // Callers see "no ids" as an absent value, not as an empty list.
    if (customer_ids_.empty()) return std::nullopt;
    return customer_ids_;
  });
}

void QNLVisitorIDService::loadCustomerIDsFromDefaults() {
  queue_.Async(
      [this] {
        if (auto ids = parseCustomerIdString(QNLSharedDefaults().StringForKey(kIdsKey)))
          updateCustomerIds(std::move(*ids));
      },
      "visitor id reload");
}

// Runs on the queue. Setting the list here and not directly keeps the analytics text, the query
// text and the target dictionary in step with it.
void QNLVisitorIDService::updateCustomerIds(std::vector<QNLVisitorID> ids) {
  customer_ids_ = std::move(ids);
  analytics_ids_ = generateAnalyticsCustomerIdStringFromIds(customer_ids_);
  qcx_ids_ = generateCustomerVisitorIDString(customer_ids_, true);
  target_customer_ids_.clear();
  // Type "user" with identifier "42" and state 1 gives "vst.user.id" as "42" and
  // "vst.user.authState" as 1. An unset identifier is written as an empty string, and if two ids
  // share a type the later one wins.
  for (const QNLVisitorID& id : customer_ids_) {
    target_customer_ids_["vst." + id.idType() + ".id"] = Value(id.identifier().value_or(""));
    target_customer_ids_["vst." + id.idType() + ".authState"] = Value(id.authenticationState());
  }
}

std::optional<std::string> QNLVisitorIDService::getAnalyticsIdsSafe() {
  return onQueue([this] { return analytics_ids_; });
}

Dictionary QNLVisitorIDService::analyticsParameters() {
  return onQueue([this] {
    Dictionary parameters;
    // Blob and hint are handed out only beside an identity.
    if (identity_.empty()) return parameters;
    parameters["mid"] = Value(identity_);
    if (!blob_.empty()) parameters["qcxb"] = Value(blob_);
    if (!hint_.empty()) parameters["qcxlh"] = Value(hint_);
    return parameters;
  });
}

std::string QNLVisitorIDService::analyticsIDRequestParameterString() {
  // Read before going to the queue. The lambda may hold it by reference because onQueue does not
  // return until the lambda has run.
  const std::string organisation = QNLMobileConfig::sharedInstance().brightreachOrganizationIdentifier();
  return onQueue([this, &organisation]() -> std::string {
    if (identity_.empty()) return "";
    // Begins with "?", so it suits an address that has no query yet; qcxParameterString begins
    // with "&" and must follow an existing one.
    return "?mid=" + QNLURLEncode(identity_) + "&brorgid=" + QNLURLEncode(organisation);
  });
}

std::string QNLVisitorIDService::qcxParameterString() {
  return onQueue([this]() -> std::string {
    if (identity_.empty()) return "";
    std::string text = Pair("d_mid", identity_);
    if (!blob_.empty()) text += Pair("d_blob", blob_);
    if (!hint_.empty()) text += Pair("dcs_region", hint_);
    // The ids were encoded when the list was set, so they are added as they are; encoding them
    // here would encode them twice.
    return text + qcx_ids_;
  });
}

std::optional<Dictionary> QNLVisitorIDService::getTargetParameters() {
  Dictionary parameters = onQueue([this] {
    Dictionary held;
    if (identity_.empty()) return held;
    if (!blob_.empty()) held["mboxQCXB"] = Value(blob_);
    if (!hint_.empty()) held["mboxBRGLH"] = Value(hint_);
    for (const auto& [key, value] : target_customer_ids_) held[key] = value;
    return held;
  });
  // The tracking identifier is fetched outside the queue and does not depend on the identity, so
  // the result can hold it alone. No value is returned only when nothing at all was found.
  if (const auto aid = QNLTrackingIdentifier(); aid && !aid->empty()) parameters["mboxBRAVID"] = Value(*aid);
  if (parameters.empty()) return std::nullopt;
  return parameters;
}

std::string QNLVisitorIDService::appendToVisitorIDURLBrightreachPayload(const std::string& text, const std::string& key,
                                                                        const std::string& value) {
  // Adding "TS" with "5" to an empty text gives "TS=5", and "BRMID" with "7" then gives
  // "TS=5|BRMID=7". An empty key or value returns the text unchanged, so no dangling separator
  // appears.
  if (key.empty() || value.empty()) return text;
  return text + (text.empty() ? "" : "|") + key + "=" + value;
}

std::optional<std::string> QNLVisitorIDService::buildVisitorIDURLPayload() {
  // Filled by tasks that may outlive a timed-out wait.
  struct Fetched {
    std::mutex mutex;
    std::string tracking_id, user_id, identity;
  };
  auto fetched = std::make_shared<Fetched>();
  // The tasks keep the group alive: a wait that times out returns at once
  // and leaves them to finish.
  auto group = std::make_shared<platform::dispatch::DispatchGroup>();
  auto& global = platform::dispatch::DispatchQueue::Global();
  // The lookups are done before the lock is taken, so the mutex is held only while the results are
  // moved in.
  group->Async(global, [fetched, group] {
    std::string tracking = QNLTrackingIdentifier().value_or("");
    std::string user = QNLMobileConfig::sharedInstance().userIdentifier();
    std::lock_guard lock(fetched->mutex);
    fetched->tracking_id = std::move(tracking);
    fetched->user_id = std::move(user);
  });
  // This task may sit behind a running sync and outlast the wait below. Its bare this stays valid
  // because the service object is never deleted.
  group->Async(global, [this, fetched, group] {
    std::string identity = brightreachID();
    std::lock_guard lock(fetched->mutex);
    fetched->identity = std::move(identity);
  });
  // One limit covers both lookups. When it passes, no partial payload is built and the caller's
  // address stays as it was.
  if (!group->Wait(kPayloadWait)) {
    QNLLogWarning("Visitor ID - Timed out building ID payload for URL injection");
    return std::nullopt;
  }
  std::lock_guard lock(fetched->mutex);
  const std::string organisation = QNLMobileConfig::sharedInstance().brightreachOrganizationIdentifier();
  std::string pipe;
  // The time is never empty, so the list has at least this entry even when no identity is known.
  pipe = appendToVisitorIDURLBrightreachPayload(pipe, "TS", std::to_string(QNLUnixTimeNow()));
  pipe = appendToVisitorIDURLBrightreachPayload(pipe, "BRMID", QNLURLEncode(fetched->identity));
  pipe = appendToVisitorIDURLBrightreachPayload(pipe, "BRAID", QNLURLEncode(fetched->tracking_id));
  pipe = appendToVisitorIDURLBrightreachPayload(pipe, "BRORGID", QNLURLEncode(organisation));
  std::string result;
  // The list is encoded as a whole although its values already were: the first pass keeps a
  // value's characters from being read as the list's separators, the second keeps the list's
  // separators from being read as the address's query.
  if (!pipe.empty()) result = "quendal_mc=" + QNLURLEncode(pipe);
  if (!fetched->user_id.empty())
    result += std::string(result.empty() ? "" : "&") + "quendal_aa_vid=" + QNLURLEncode(fetched->user_id);
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<std::string> QNLVisitorIDService::appendVisitorInformationForURL(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  if (url->empty()) return url;
  std::optional<std::string> payload = buildVisitorIDURLPayload();
  if (!payload || payload->empty()) return url;
  std::string text = *url;
  // The payload has to go before the fragment, since what follows "#" is not part of the query.
  // Writing P for the payload, "page#top" becomes "page?P#top".
  const std::size_t fragment = text.find('#');
  const std::size_t at = fragment == std::string::npos ? text.size() : fragment;
  // "page" gets a "?", "page?x=1" gets an "&", and "page?" gets neither because its question mark
  // is already waiting. The test for zero keeps the index valid when the address starts with "#".
  if (at == 0 || text[at - 1] != '?') payload->insert(0, text.find('?') == std::string::npos ? "?" : "&");
  text.insert(at, *payload);
  return text;
}

void QNLVisitorIDService::clearAll() {
  // Takes its place behind work already posted, so a sync queued earlier still finishes and saves
  // its ids before the lists are emptied.
  queue_.Async(
      [this] {
        analytics_ids_.reset();
        customer_ids_.clear();
        qcx_ids_.clear();
      },
      "visitor id clear");
}

std::optional<std::vector<QNLVisitorID>> QNLVisitorIDService::generateCustomerIds(
    const std::optional<Dictionary>& ids, std::uint64_t auth_state) {
  // No dictionary and an empty one are kept apart: the first gives no value and is no reason to
  // sync, the second gives an empty list, which is. Entries with an unusable type are dropped, and
  // the rest share one state.
  if (!ids) return std::nullopt;
  std::vector<QNLVisitorID> made;
  for (const auto& [type, identifier] : *ids)
    if (auto id = QNLVisitorID::initWithOrigin(kOrigin, Value(type), identifier, auth_state))
      made.push_back(std::move(*id));
  return made;
}

// Held ids keep their order and are matched by cleaned type: "user" 1 and "email" x merged with
// "user" 2 give "user" 2 and "email" x. The search covers ids added in this same pass, so a type
// repeated among the new ids yields one entry holding the last values.
std::vector<QNLVisitorID> QNLVisitorIDService::mergeNewCustomerIDs(const std::vector<QNLVisitorID>& new_ids,
                                                                  const std::vector<QNLVisitorID>& existing) {
  std::vector<QNLVisitorID> merged = existing;
  for (const QNLVisitorID& id : new_ids) {
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&id](const QNLVisitorID& held) { return held.idType() == id.idType(); });
    if (same == merged.end()) {
      merged.push_back(id);
      continue;
    }
    same->setAuthenticationState(id.authenticationState());
    // An unset identifier overwrites a held one as well.
    same->setIdentifier(id.identifier());
  }
  return merged;
}

std::optional<std::vector<QNLVisitorID>> QNLVisitorIDService::parseCustomerIdString(
    const std::optional<std::string>& text) {
  // No text gives no value, and callers then leave their list alone. A text with nothing usable in
  // it gives an empty list, which replaces theirs.
  if (!text) return std::nullopt;
  std::vector<QNLVisitorID> ids;
  // The stored pieces hold the user's ids: the log says what was wrong only.
  for (const std::string& piece : Split(*text, "&")) {
    // Each serialized id begins with "&", so the split yields an empty first piece in ordinary
    // text.
    if (piece.empty()) continue;
    // Only the first "=" separates name from value, so one inside an identifier stays part of it.
    const std::size_t equals = piece.find('=');
    if (equals == std::string::npos) {
      QNLLogDebug("ID Service - Unable to load Customer ID from defaults: an entry has no value");
      continue;
    }
    const std::string name = piece.substr(0, equals);
    const std::string value = piece.substr(equals + 1);
    if (name.empty() || value.empty()) {
      QNLLogDebug("ID Service - Unable to load Customer ID from defaults, name or value was undefined");
      continue;
    }
    // "user%0142%011" gives "user", "42" and "1": type, identifier and state. An identifier that
    // itself contains "%01" yields more parts and the entry is passed over.
    const std::vector<std::string> parts = Split(value, kSeparator);
    if (parts.size() != 3) {
      QNLLogDebug("ID Service - Identifier has malformed value");
      continue;
    }
    // The name before "=" becomes the origin again. strtoull gives 0 for a state that does not
    // start with a number, so such an entry still loads.
    auto id = QNLVisitorID::initWithOrigin(name, Value(parts[0]), Value(parts[1]),
                                           std::strtoull(parts[2].c_str(), nullptr, 10));
    if (!id) {
      QNLLogDebug("ID Service - Customer ID could not be created");
      continue;
    }
    ids.push_back(std::move(*id));
  }
  return ids;
}

std::string QNLVisitorIDService::generateCustomerVisitorIDString(const std::vector<QNLVisitorID>& ids, bool encoded) {
  std::string text;
  for (const QNLVisitorID& id : ids)
    text += encoded ? id.serializeForVisitorIDServiceCall() : id.serializeForVisitorIDStorage();
  return text;
}

std::optional<std::string> QNLVisitorIDService::generateAnalyticsCustomerIdStringFromIds(
    const std::vector<QNLVisitorID>& ids) {
  if (ids.empty()) return std::nullopt;
  Dictionary flat;
  for (const QNLVisitorID& id : ids) {
    // An id without an identifier contributes only its state.
    if (id.identifier()) flat[id.serializeIdentifierKeyForAnalyticsID()] = Value(*id.identifier());
    // The state is narrowed to a signed 32-bit number: 1 stays 1, while 4294967295 becomes -1.
    flat[id.serializeAuthenticationKeyForAnalyticsID()] =
        Value(static_cast<int>(static_cast<std::int32_t>(id.authenticationState())));
  }
  // Flat keys are nested first, then copied into the map type that the serializer takes.
  QNLVariables nested;
  for (auto& [key, node] : QNLNestContextData(flat)) nested.emplace(key, node);
  return QNLSerializeContextData(nested);
}

std::string QNLVisitorIDService::generateLocalIdentity() {
  std::random_device random;
  unsigned char bytes[16];
  // Each call to the device supplies one byte; only the low eight bits of its number are kept.
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  // The UUID's version and variant bits, as a random UUID carries them.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  // A byte of 0xff becomes 0x4f for the version above and 0xbf for the variant here; the remaining
  // bits stay random.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  // Two groups of 19 digits and the closing zero take 39 characters. The largest magnitude,
  // 9223372036854775808, has exactly 19 digits, so neither group can grow wider.
  char text[40];
  // Must start at zero, since the loop shifts each byte in below what is already there. It goes
  // from the eighth byte down to the first, which makes the first byte the lowest: 01 followed by
  // seven zero bytes gives 1.
  std::uint64_t halves[2] = {};
  for (int half = 0; half < 2; ++half)
    for (int i = 7; i >= 0; --i) halves[half] = (halves[half] << 8) | bytes[half * 8 + i];
  // Each half as a signed little-endian number, its absolute value in 19
  // digits (the most negative one's magnitude still fits unsigned).
  const auto magnitude = [](std::uint64_t bits) {
    const auto value = static_cast<std::int64_t>(bits);
    // The subtraction is done unsigned, where wrapping is well defined: all bits set, which is -1,
    // gives 1. Negating the most negative signed value would overflow.
    return value < 0 ? std::uint64_t{0} - bits : bits;
  };
  // Leading zeros keep the identity at 38 digits whatever the numbers are; a half equal to 1 is
  // written as eighteen zeros and a 1.
  std::snprintf(text, sizeof text, "%019" PRIu64 "%019" PRIu64, magnitude(halves[0]), magnitude(halves[1]));
  return text;
}

}  // namespace pods
