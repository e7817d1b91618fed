/*
 * Builds the process's one configuration on first use and then carries out the changes the app
 * asks of it. The path and group are noted before that first use; creation migrates the old store,
 * starts following the network, finds and parses the JSON file, and lets ApplyFile turn its
 * sections and the store's saved values into members. The setters queue blocks on the analytics
 * queue, which update the member and the shared defaults and then drive the hit, postback and
 * visitor services. ConfigMutex guards creation, path and group, while mutex_ guards the strings
 * and the callback that change later.
 */
#include "pods/analytics-client/mobile_config.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files/files.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/settings/user_defaults.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/audience.h"
#include "pods/analytics-client/postback_queue.h"
#include "pods/analytics-client/qnl_target.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/timed_actions.h"
#include "pods/analytics-client/track_actions.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;

namespace {

// A configuration file larger than this is not one.
constexpr std::uintmax_t kMaxConfigFileSize = 1u << 20;

// Recursive: the first use reads the configuration, which asks for the
// process's path and group under it.
std::recursive_mutex& ConfigMutex() {
  // Built on the first call, so it is ready whenever another static's initialisation needs it.
  static std::recursive_mutex mutex;
  return mutex;
}
// An unset path differs from an empty one: the optional is what makes the first call win.
std::optional<std::string>& ConfigPath() {
  static std::optional<std::string> path;
  return path;
}
std::optional<std::string>& AppGroup() {
  static std::optional<std::string> group;
  return group;
}
QNLMobileConfig*& ConfigInstance() {
  static QNLMobileConfig* instance = nullptr;
  return instance;
}

// Gives null when the root or the section is no object, or the key is missing. An empty section
// counts as missing unless allow_empty is set: "analytics": {} still applies that section's
// defaults, while "target": {} leaves the members as they were. The pointer leads into root, so
// root must outlive its use.
const Dictionary* ObjectOf(const Value& root, const std::string& key, bool allow_empty) {
  const auto* dictionary = root.dictionary();
  if (!dictionary) return nullptr;
  const auto found = (*dictionary)->find(key);
  if (found == (*dictionary)->end() || !found->second.dictionary()) return nullptr;
  const Dictionary& section = **found->second.dictionary();
  return section.empty() && !allow_empty ? nullptr : &section;
}

// Returns a copy, so the result does not depend on the section's lifetime.
std::optional<Value> Get(const Dictionary& section, const std::string& key) {
  const auto found = section.find(key);
  if (found == section.end()) return std::nullopt;
  return found->second;
}

// A required string: present only when non-empty.
std::string RequiredString(const Dictionary& section, const std::string& key, const std::string& warning) {
  // Missing, of another type or empty all end the same way: a warning and "". Loading goes on, and
  // the users of the member have to cope with the empty text.
  const std::optional<Value> value = Get(section, key);
  if (QNLIsNonEmptyString(value)) return *value->string();
  QNLLogWarning(warning);
  return "";
}

// An empty text counts as absent, so "charset": "" still gives "UTF-8".
std::string OptionalString(const Dictionary& section, const std::string& key, std::string fallback) {
  const std::optional<Value> value = Get(section, key);
  return QNLIsNonEmptyString(value) ? *value->string() : fallback;
}

// Judged by is_number alone: a value that is no number gives the fallback, with no warning.
bool Bool(const Dictionary& section, const std::string& key, bool fallback) {
  const std::optional<Value> value = Get(section, key);
  return value && value->is_number() ? value->AsBool() : fallback;
}

double Number(const Dictionary& section, const std::string& key, double fallback) {
  const std::optional<Value> value = Get(section, key);
  return value && value->is_number() ? value->AsReal() : fallback;
}

}  // namespace

// The lock is held through the whole load, so a second thread waits and never sees a half-read
// configuration. The object is never deleted, which keeps the returned reference valid for the
// life of the process, even past resetForTesting.
QNLMobileConfig& QNLMobileConfig::sharedInstance() {
  std::lock_guard lock(ConfigMutex());
  if (!ConfigInstance()) {
    // The pointer is set before Load runs. Code called by Load that asks for sharedInstance on the
    // same thread then gets this object, still partly filled, instead of creating another one
    // without end.
    ConfigInstance() = new QNLMobileConfig();
    ConfigInstance()->Load();
  }
  return *ConfigInstance();
}

void QNLMobileConfig::resetForTesting() {
  std::lock_guard lock(ConfigMutex());
  // The old object stays: blocks still queued may read it.
  static auto* retired = new std::vector<QNLMobileConfig*>();
  if (ConfigInstance()) {
    // Without this the retired object's observer would stay registered beside the next one's, and
    // each change of the network would kick the queues twice.
    platform::net::Reachability::Shared().RemoveObserver(ConfigInstance()->reachability_token_);
    retired->push_back(ConfigInstance());
  }
  ConfigInstance() = nullptr;
  // Clearing both lets the next overrideConfigPath and setAppGroup count as first calls again.
  ConfigPath().reset();
  AppGroup().reset();
}

// An empty path also uses up the first call; loadBundleConfig then passes over it and goes to the
// installed resource.
void QNLMobileConfig::overrideConfigPath(const std::string& path) {
  std::lock_guard lock(ConfigMutex());
  if (!ConfigPath()) ConfigPath() = path;
}

// The group is copied into the object by its constructor, so a call after creation changes nothing
// for that object.
void QNLMobileConfig::setAppGroup(const std::string& group) {
  std::lock_guard lock(ConfigMutex());
  if (!AppGroup()) AppGroup() = group;
}

// Returns a parsed JSON object or nothing, so callers need not check the root's type again. Each
// failure past an empty path is logged here.
std::optional<Value> QNLMobileConfig::loadConfigFromFile(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  QNLLogDebug("Config - Attempting to load config file from " + *path);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  std::ifstream in(*path, std::ios::binary);
  // The size is checked before any content is read into memory: 1048576 bytes pass, one more is
  // refused. A missing file shows up in error, as file_size is called in its non-throwing form.
  if (error || !in || size > kMaxConfigFileSize) {
    QNLLogError("Config - Unable to load config file (" + (error ? error.message() : std::string("unreadable")) + ")");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  std::optional<Value> root = platform::settings::ParseJson(text.str(), &why);
  if (!root || !root->dictionary()) {
    // The parser's reason is empty when the text was valid JSON of another kind, such as an array;
    // the message then says so.
    QNLLogError("Config - Unable to parse config file (" + (why.empty() ? "not an object" : why) + ")");
    return std::nullopt;
  }
  QNLLogDebug("Config - Loaded " + std::to_string((*root->dictionary())->size()) + " root elements");
  return root;
}

// Only one custom path is tried: if the setting names a file that fails to load, the app's path is
// not looked at and the search goes on with the installed resource. The www folder is tried only
// when the resource is not found, not when it is found and fails to parse.
std::optional<Value> QNLMobileConfig::loadBundleConfig() {
  std::optional<std::string> path =
      UserDefaults::Standard().StringForKey(kAnalyticsConfigPathSetting);
  if (!path || path->empty()) {
    // During the first use this thread already holds the lock, which is why it must be recursive.
    std::lock_guard lock(ConfigMutex());
    path = ConfigPath();
  }
  if (path && !path->empty()) {
    if (auto root = loadConfigFromFile(path)) return root;
    QNLLogDebug(
        "Config - Failed when attempting to load custom config file.  Will fall back to standard config location.");
  }
  // Reached when no custom path was given, or when its file gave no object.
  auto resource = platform::files::ResourceBundle::Main().PathForResource("QNLMobileConfig", "json");
  if (!resource) {
    QNLLogDebug("Config - Could not find config file at expected location.  Attempting to load from www folder");
    resource = platform::files::ResourcesFolder() + "/www/QNLMobileConfig.json";
  }
  return loadConfigFromFile(resource);
}

// Runs for fromFile too, so both kinds of object take the group noted at that moment.
QNLMobileConfig::QNLMobileConfig() {
  std::lock_guard lock(ConfigMutex());
  app_group_ = AppGroup();
}

void QNLMobileConfig::Load() {
  // The migration comes before ApplyFile, which reads the identifier, the push flag and the
  // privacy status from the store.
  QNLMigrateUserDefaultAndFiles(app_group_);
  reachability_token_ = platform::net::Reachability::Shared().AddObserver([](bool reachable) {
    if (reachable) {
      QNLLogDebug("Network - Status changed(reachable)");
      // The observer only queues the work, so the kicks run on the analytics queue and not in the
      // reachability callback.
      QNLAnalyticsProcessingQueue().Async(
          [] {
            // Every queue resumes, the postbacks' as the hits'.
            QNLAnalyticsWorker::sharedInstance().kick(false);
            QNLThirdPartyQueue::sharedInstance().kick(false);
            QNLPIIQueue::sharedInstance().kick(false);
          },
          "kick");
    } else {
      QNLLogDebug("Network - Status changed(unreachable)");
    }
  });

  const std::optional<Value> file = loadBundleConfig();
  // With no usable file an empty object is applied: the version becomes "1.0" and no section is
  // found. The stored privacy status is read only inside the analytics section, so the status then
  // stays at its initial opted out.
  ApplyFile(file.value_or(Value(Dictionary{})), QNLDefaultsOfGroup(app_group_));
}

// Skips Load, so there is no migration, no network observer and no search for a file. The store is
// used during this call only. The constructor is private, hence new rather than make_unique.
std::unique_ptr<QNLMobileConfig> QNLMobileConfig::fromFile(const Value& root, UserDefaults& store) {
  std::unique_ptr<QNLMobileConfig> config(new QNLMobileConfig());
  config->ApplyFile(root, store);
  return config;
}

// Each section is handled on its own, and a missing one leaves its members at their initial
// values. A default given here therefore differs from the member's own: the target timeout is 2
// with a section that names none, but 0 without the section.
void QNLMobileConfig::ApplyFile(const Value& root, UserDefaults& store) {
  if (const auto* dictionary = root.dictionary()) {
    const Dictionary& top = **dictionary;
    version_ = OptionalString(top, "version", "1.0");
    // Wrapped under its key again, so that file_messages_ has the shape of a whole messages
    // document.
    if (const auto messages = top.find("messages"); messages != top.end())
      file_messages_ = Value(Dictionary{{"messages", messages->second}});
  }

  if (const Dictionary* analytics = ObjectOf(root, "analytics", true)) {
    report_suite_ids_ = RequiredString(*analytics, "rsids", "Config - \"rsids\" is required for Analytics configuration");
    tracking_server_ = RequiredString(*analytics, "server", "Config - \"server\" is required for Analytics configuration");
    character_set_ = OptionalString(*analytics, "charset", "UTF-8");
    ssl_ = Bool(*analytics, "ssl", true);
    // Must be read before the privacy status below, which depends on it.
    offline_tracking_enabled_ = Bool(*analytics, "offlineEnabled", false);
    // The file's points of interest, until a remote document replaces them.
    if (const auto poi = analytics->find("poi"); poi != analytics->end()) points_of_interest_ = poi->second;
    // Any number; a text that does not start with one (or none) is the default.
    if (const auto timeout = Get(*analytics, "lifecycleTimeout")) {
      // A text is taken if its first character after blanks can begin a number: "abc" fails on its
      // "a" and leaves 300, while " 45" goes to LeadingReal. The test for an empty text has to
      // come before the [0].
      if (timeout->is_number())
        lifecycle_timeout_ = timeout->AsReal();
      else if (const std::string* text = timeout->string();
               text && !platform::settings::SkipLeadingBlanks(*text).empty() &&
               std::string_view("+-.0123456789").find(platform::settings::SkipLeadingBlanks(*text)[0]) !=
                   std::string_view::npos)
        lifecycle_timeout_ = platform::settings::LeadingReal(*text);
    }
    referrer_timeout_ = Number(*analytics, "referrerTimeout", 0);
    const double limit = Number(*analytics, "batchLimit", 0);
    // Fractions are cut off, so 12.7 becomes 12. A negative number becomes 0 without reaching the
    // cast, since converting it to an unsigned type is undefined.
    batch_limit_ = limit > 0 ? static_cast<std::uint64_t>(limit) : 0;
    backdate_session_info_enabled_ = Bool(*analytics, "backdateSessionInfo", true);

    Write(user_identifier_, store.StringForKey("QRVX_Metricraft_StoredDefaults_VisitorID").value_or(""));
    push_enabled_ = store.BoolForKey("QNLMOBILE_KEY_PUSH_ENABLED");

    // The stored choice wins; else the file's default; else opted out.
    unsigned status = QNLMobilePrivacyStatusOptOut;
    const std::optional<Value> stored = store.ObjectForKey("PrivacyStatus");
    // A stored number outside 1 to 3 counts as no choice, and the file's default decides.
    if (stored && stored->is_number() && stored->AsInteger() >= 1 && stored->AsInteger() <= 3) {
      status = static_cast<unsigned>(stored->AsInteger());
    } else if (const auto fallback = Get(*analytics, "privacyDefault"); fallback && fallback->string()) {
      const std::string& text = *fallback->string();
      // Matched exactly: "OptedIn" or a misspelt word reads as opted out.
      status = text == "optedin"      ? QNLMobilePrivacyStatusOptIn
               : text == "optunknown" ? QNLMobilePrivacyStatusUnknown
                                      : QNLMobilePrivacyStatusOptOut;
    }
    // For example, "optunknown" in a file without "offlineEnabled" ends as 2. This holds for a
    // stored 3 as well, and the store itself is not changed.
    if (status == QNLMobilePrivacyStatusUnknown && !offline_tracking_enabled_) {
      // Unknown only waits with offline tracking; without it, no hit may be
      // kept, and undecided is no consent.
      QNLLogDebug("Analytics - Default privacy status cannot be Unknown when offline tracking is disabled, "
                  "overriding to OptOut");
      status = QNLMobilePrivacyStatusOptOut;
    }
    // Worked out in a local and stored once, so that no reader of the atomic meets a status that
    // is about to be overridden.
    privacy_status_ = status;
  }
  if (const Dictionary* target = ObjectOf(root, "target", false)) {
    client_code_ = RequiredString(*target, "clientCode", "Config - \"clientCode\" is required for Target configuration");
    default_location_timeout_ = Number(*target, "timeout", 2);
    target_server_ = OptionalString(*target, "server", "");
  }
  if (const Dictionary* cohortix = ObjectOf(root, "cohortix", false)) {
    qcx_server_ = RequiredString(*cohortix, "server", "Config - \"server\" is required for Cohortix configuration");
    // This flag also decides analyticsResponseType: 10 when on, 0 when off.
    qcx_analytics_forwarding_enabled_ = Bool(*cohortix, "analyticsForwardingEnabled", false);
    if (qcx_analytics_forwarding_enabled_) QNLLogDebug("Cohortix - Analytics Server-Side Forwarding Is Enabled");
    qcx_timeout_ = Number(*cohortix, "timeout", 2);
  }
  if (const Dictionary* acquisition = ObjectOf(root, "acquisition", false)) {
    acquisition_app_identifier_ =
        RequiredString(*acquisition, "appid", "Config - \"appid\" is required for Acquisition configuration");
    acquisition_server_ =
        RequiredString(*acquisition, "server", "Config - \"server\" is required for Acquisition configuration");
  }
  if (const Dictionary* brightreach = ObjectOf(root, "brightreach", false)) {
    // An empty organization turns the whole visitor ID service off, as visitorIDServiceEnabled
    // tests this member.
    brightreach_organization_identifier_ =
        RequiredString(*brightreach, "org", "Config - \"org\" is required for Brightreach ID configuration");
    brightreach_server_ = OptionalString(*brightreach, "server", "");
    if (brightreach_server_.empty())
      // There is no built-in host: an identity service is one the
      // configuration names.
      QNLLogDebug("Visitor ID Service - \"server\" not found in configuration, no identity service will be asked");
  }
  if (const Dictionary* remotes = ObjectOf(root, "remotes", false)) {
    messages_url_ = OptionalString(*remotes, "messages", "");
    // The key is the one name "analytics.poi", dot included, not a path into a nested object.
    remote_poi_url_ = OptionalString(*remotes, "analytics.poi", "");
  }
}

bool QNLMobileConfig::networkConnectivity() const { return platform::net::Reachability::Shared().IsReachable(); }

// Type 0 is the initial value. As setAppExtensionType is queued, an extension still gets true here
// until that block has run.
bool QNLMobileConfig::requiresContainingAppLaunchFirst() const {
  return QNLIsRunningAsExtension() && app_extension_type_ == 0;
}

std::string QNLMobileConfig::schemeForServer(const std::string& server) const {
  if (ssl_) return "https";
  if (platform::net::IsLoopbackURL("http://" + server)) return "http";
  return "https";
}

// The callback is copied under the lock and called outside it. mutex_ is not recursive, so a
// callback that asked for userIdentifier() would otherwise deadlock.
void QNLMobileConfig::callbackWithEvent(unsigned event, const std::optional<Dictionary>& data) const {
  DataCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = data_callback_;
  }
  if (callback) callback(event, data);
}

// Only queues the change: privacyStatus() read straight afterwards may still give the old value.
void QNLMobileConfig::setPrivacyStatus(unsigned status) {
  QNLAnalyticsProcessingQueue().Async([this, status] { ApplyPrivacyStatus(status); }, "set privacy status");
}

// Runs on the analytics queue. Both checks come first, so a refused value changes neither the
// member, the store nor the queues. Unknown takes neither branch at the end: waiting hits are kept
// and nothing is kicked.
void QNLMobileConfig::ApplyPrivacyStatus(unsigned status) {
  if (status == QNLMobilePrivacyStatusUnknown && !offline_tracking_enabled_) {
    QNLLogWarning("Analytics - Cannot set privacy status to unknown when offline tracking is disabled.");
    return;
  }
  if (status < 1 || status > 3) {
    QNLLogWarning("Analytics - Invalid privacy status was ignored(" + std::to_string(status) + ")");
    return;
  }
  // The member and the store change before the queues are touched, so work started by a kick finds
  // the new status in place.
  privacy_status_ = status;
  QNLSharedDefaults().SetObject("PrivacyStatus", Value(static_cast<long>(status)));
  QNLSyncUserDefaultsWithWatch();
  if (status == QNLMobilePrivacyStatusOptIn) {
    QNLLogDebug("Analytics - Privacy status set to opt in, attempting to send all hits in queue.");
    QNLAnalyticsWorker::sharedInstance().kick(false);
    QNLThirdPartyQueue::sharedInstance().kick(false);
    QNLPIIQueue::sharedInstance().kick(false);
  } else if (status == QNLMobilePrivacyStatusOptOut) {
    QNLLogDebug("Analytics - Privacy status set to opt out, attempting to clear queue of all hits.");
    QNLAnalyticsWorker::sharedInstance().clearAllHits();
    QNLThirdPartyQueue::sharedInstance().clearAllHits();
    QNLPIIQueue::sharedInstance().clearAllHits();
    // Running timed actions would become hits later: they go too.
    QNLAnalyticsTrackTimedAction::sharedInstance().deleteAllActions();
    // The audience service's visitor and segments are forgotten (behind
    // any signal in flight, whose answer would store them again).
    QNLAudienceProcessingQueue().Async(&QNLAudienceForgetVisitor, "audience opt-out");
    QNLTarget::resetUserExperience();
  }
}

// No identifier becomes "" in the member, which is also what ApplyFile reads when the store holds
// none.
void QNLMobileConfig::setUserIdentifier(const std::optional<std::string>& identifier) {
  QNLAnalyticsProcessingQueue().Async(
      [this, identifier] {
        QNLSharedDefaults().SetMaybeNilObject("QRVX_Metricraft_StoredDefaults_VisitorID",
                                              identifier ? std::optional<Value>(Value(*identifier)) : std::nullopt);
        QNLSyncUserDefaultsWithWatch();
        Write(user_identifier_, identifier.value_or(""));
      },
      "set user identifier");
}

// Only the token's digest is stored, not the token. No token and nothing stored compare equal and
// give false; no token after a stored one gives true. The digest is saved by the same call, so
// asking twice with one token gives true and then false.
bool QNLMobileConfig::processNewPushToken(const std::optional<std::string>& token) {
  const std::optional<std::string> digest = token ? QNLSha1HashedString(*token) : std::nullopt;
  UserDefaults& store = QNLSharedDefaults();
  const std::optional<std::string> stored = store.StringForKey("QNLMOBILE_KEY_PUSH_TOKEN");
  if (digest == stored) return false;
  store.SetMaybeNilObject("QNLMOBILE_KEY_PUSH_TOKEN", digest ? std::optional<Value>(Value(*digest)) : std::nullopt);
  store.Synchronize();
  return true;
}

void QNLMobileConfig::setPushIdentifier(const std::string& token_bytes) {
  QNLAnalyticsProcessingQueue().Async(
      [this, token_bytes] {
        const std::optional<std::string> hex = QNLHexStringFromData(token_bytes);
        // Written before the comparison, because the member starts empty in each run while the
        // digest outlives it: a token known from an earlier run must still be set here.
        Write(push_identifier_, hex.value_or(""));
        if (!processNewPushToken(hex)) {
          QNLLogDebug("Config - Provided push token matches existing push token.  Ignoring.");
          return;
        }
        // Bytes that give no hex text mean push is off. The opt-in hit is sent only when this
        // state flips, so a new token replacing an old one sends no such hit but still reaches
        // idSync below.
        const bool now_enabled = hex.has_value();
        if (now_enabled != push_enabled_) {
          QNLTrackInternalAction("Push", {{"a.push.optin", Value(now_enabled ? "True" : "False")}},
                                 QNLUnixTimeNow(), false);
          push_enabled_ = now_enabled;
          QNLSharedDefaults().SetBool("QNLMOBILE_KEY_PUSH_ENABLED", now_enabled);
        }
        QNLVisitorIDService::sharedInstance().idSync(std::nullopt, Dictionary{{"20920", Value(hex.value_or(""))}});
      },
      "set push identifier");
}

void QNLMobileConfig::setAdvertisingIdentifier(const std::string& identifier) {
  QNLAnalyticsProcessingQueue().Async(
      [this, identifier] {
        if (identifier == "00000000-0000-0000-0000-000000000000") {
          QNLLogDebug("Config - Ignoring value received for IDFA. If this message is unexpected, please ensure "
                      "your device does not have Limited Ad Tracking enabled");
          return;
        }
        // Kept in memory only: unlike the user identifier, it is not written to the store here.
        Write(advertising_identifier_, identifier);
        QNLVisitorIDService::sharedInstance().idSync(Dictionary{{"DSID_20915", Value(identifier)}}, 1);
      },
      "set advertising identifier");
}

void QNLMobileConfig::registerDataCallback(DataCallback callback) {
  QNLAnalyticsProcessingQueue().Async(
      [this, callback = std::move(callback)] {
        // The queue alone is not enough, as callbackWithEvent may read the callback from another
        // thread. Registering an empty callback stops the notifications.
        std::lock_guard lock(mutex_);
        data_callback_ = callback;
      },
      "register data callback");
}

void QNLMobileConfig::setAppExtensionType(unsigned type) {
  QNLAnalyticsProcessingQueue().Async([this, type] { app_extension_type_ = type; }, "set extension type");
}

// Only copies the store into the members: unlike ApplyPrivacyStatus, it neither kicks nor clears a
// queue. A missing identifier resets the member to "", but a missing or out-of-range status leaves
// the current one standing.
void QNLMobileConfig::qnlMobileUserDefaultsChanged() {
  QNLMobileConfig& config = sharedInstance();
  UserDefaults& store = QNLSharedDefaults();
  const std::optional<Value> user = store.ObjectForKey("QRVX_Metricraft_StoredDefaults_VisitorID");
  config.Write(config.user_identifier_, user && user->string() ? *user->string() : "");
  const std::optional<Value> status = store.ObjectForKey("PrivacyStatus");
  if (status && status->is_number() && status->AsInteger() >= 1 && status->AsInteger() <= 3)
    config.privacy_status_ = static_cast<unsigned>(status->AsInteger());
}

}  // namespace pods
