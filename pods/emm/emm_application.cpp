/*
 * Reads the administrator's values from the standard settings store, reports changed keys to
 * registered callbacks and ends the process on request. A typed read fetches the whole dictionary
 * afresh and looks for the key, then for its parents. A settings change makes the watcher read the
 * configuration on the notifying thread and compare it with its snapshot on its own queue. The
 * delegate must be installed before the first call of shared(), because it is consulted only while
 * the application object is being built.
 */
#include "pods/emm/emm_application.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/prefs.h"
#include "pods/emm/emm_support.h"

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// The start event is marked as tracked even if no analytics object is set yet. EMMApplication
// therefore sets its analytics before it creates the watcher, whose first snapshot comes through
// here.
std::optional<Dictionary> EMMFeature::managedConfiguration() const {
  EMMAnalytics::shared().trackLifecycleStart();
  const std::optional<Value> value =
      platform::settings::UserDefaults::Standard().ObjectForKey(managedConfigurationKey);
  // The stored value may be of another type, such as a string or an array; that counts as no
  // configuration.
  if (!value || !value->dictionary()) return std::nullopt;
  return **value->dictionary();
}

bool EMMFeature::isManaged(const std::string& key) const {
  const std::optional<Dictionary> configuration = managedConfiguration();
  // Parents do not count here: with only "com.quendal.configuration.application" set,
  // copyPasteFeature is unmanaged, although featureValue finds a value for it.
  return configuration && configuration->count(key);
}

std::optional<Value> EMMFeature::featureValue(const std::string& key) const {
  const std::optional<Dictionary> configuration = managedConfiguration();
  if (!configuration) return std::nullopt;
  const std::string top(root);
  // For copyPasteFeature the lookups are the key itself, then
  // "com.quendal.configuration.application", then "com.quendal.configuration", where the climb
  // ends.
  for (std::string k = key;;) {
    auto it = configuration->find(k);
    if (it != configuration->end()) return it->second;
    // This test follows the lookup, so a key outside the root still gets its own value but never a
    // parent's. The added dot keeps out a sibling such as "com.quendal.configurationX".
    if (k == top || k.compare(0, top.size() + 1, top + ".") != 0) return std::nullopt;
    const std::string parent = stringByDeletingLastFeatureSpecifier(k);
    // The helper returns a key without a dot unchanged; stopping when nothing was removed keeps
    // the loop finite.
    if (parent.empty() || parent == k) return std::nullopt;
    k = parent;
  }
}

// String matching is case-sensitive. "yes" matches nothing, reads as the integer 0 and gives false
// even when the default is true; "2" gives true.
bool EMMFeature::boolFeatureValue(const std::string& key, bool default_value) const {
  const std::optional<Value> v = featureValue(key);
  if (!v) return default_value;
  if (v->is_number()) return v->AsBool();
  if (const std::string* s = v->string()) {
    if (*s == "false" || *s == "NO") return false;
    if (*s == "true" || *s == "YES") return true;
    return platform::settings::LeadingInteger(*s) != 0;
  }
  return default_value;
}

// A string without leading digits gives 0, not the default: "NO" reads as 0 and " 12.5x" as 12.
std::int64_t EMMFeature::integerFeatureValue(const std::string& key, std::int64_t default_value) const {
  const std::optional<Value> v = featureValue(key);
  if (!v) return default_value;
  if (v->is_number()) return v->AsInteger();
  if (const std::string* s = v->string()) return platform::settings::LeadingInteger(*s);
  return default_value;
}

double EMMFeature::floatFeatureValue(const std::string& key, double default_value) const {
  const std::optional<Value> v = featureValue(key);
  if (!v) return default_value;
  if (v->is_number()) return v->AsReal();
  if (const std::string* s = v->string()) return platform::settings::LeadingReal(*s);
  return default_value;
}

std::string EMMFeature::stringFeatureValue(const std::string& key, const std::string& default_value) const {
  const std::optional<Value> v = featureValue(key);
  // s points into v, so v has to stay alive until the copy is returned. A number is not turned
  // into text; it gives the default.
  const std::string* s = v ? v->string() : nullptr;
  return s ? *s : default_value;
}

Array EMMFeature::arrayFeatureValue(const std::string& key, const Array& default_value) const {
  const std::optional<Value> v = featureValue(key);
  const auto* a = v ? v->array() : nullptr;
  return a ? **a : default_value;
}

// The feature function is called during construction and again at each notice, on whatever thread
// posts it. The first snapshot needs no lock because no observer is registered yet.
EMMEnableStateChanged::EMMEnableStateChanged(std::function<std::shared_ptr<EMMFeature>()> feature)
    : feature_(std::move(feature)) {
  // The snapshot is taken now, so that the first change after start is
  // reported rather than only taken as the first snapshot.
  managed_configuration_ = Current();
  // The configuration is read on the thread that changed the settings,
  // while the store that changed is there for sure (a store put in place
  // for a while may be gone once the queue gets to it); the queue compares.
  observers_.addManagedObserverForName(platform::settings::kUserDefaultsDidChangeNotification, nullptr,
                                       static_cast<platform::dispatch::Executor*>(nullptr), [this](const platform::dispatch::Notification&) {
                                         // The capture runs Current() before Async takes the task;
                                         // a call in the body would read on the queue instead.
                                         queue_.Async([this, current = Current()] { HandleChange(current); },
                                                      "managed configuration change");
                                       });
}

// Members go in reverse order, so mutex_, blocks_ and the snapshot outlive queue_, whose tasks use
// them through this.
EMMEnableStateChanged::~EMMEnableStateChanged() = default;

// No feature, no configuration and an empty configuration all look the same. Removing the
// configuration thus reports each key it held as changed.
Dictionary EMMEnableStateChanged::Current() const {
  std::shared_ptr<EMMFeature> feature = feature_ ? feature_() : nullptr;
  std::optional<Dictionary> configuration = feature ? feature->managedConfiguration() : std::nullopt;
  return configuration.value_or(Dictionary{});
}

void EMMEnableStateChanged::HandleChange() { HandleChange(Current()); }

void EMMEnableStateChanged::HandleChange(const Dictionary& current) {
  // The copied shared pointers keep a block alive if it is removed before its turn; it is then
  // still called for this change.
  std::vector<std::pair<std::string, EnableStateChangedBlock>> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Keys match exactly, so a changed parent does not notify callbacks registered on the keys
    // below it.
    for (const std::string& key : deltaWithDictionary(managed_configuration_, current))
      for (const auto& entry : blocks_)
        if (entry.first == key) calls.emplace_back(key, entry.second);
    // The snapshot moves on even if nobody watches the changed keys, so the next notice is
    // measured from here.
    managed_configuration_ = current;
  }
  // Called outside the lock: a callback may add or remove callbacks.
  for (const auto& call : calls)
    platform::dispatch::RunReportingErrors("managed configuration callback", [&] { (*call.second)(call.first); });
}

// Equality is by pointer. To remove a callback later, the caller must keep the block it
// registered; wrapping the same function again makes a different one.
void EMMEnableStateChanged::addNotifyWhenFeature(const std::string& key, EnableStateChangedBlock block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : blocks_)
    if (entry.first == key && entry.second == block) return;
  blocks_.emplace_back(key, std::move(block));
}

void EMMEnableStateChanged::removeNotifyWhenFeature(const std::string& key, const EnableStateChangedBlock& block) {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(),
                               [&](const auto& entry) { return entry.first == key && entry.second == block; }),
                blocks_.end());
}

void EMMEnableStateChanged::WaitUntilIdle() { queue_.Sync([] {}, "managed configuration idle"); }

std::size_t EMMEnableStateChanged::callbackCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

namespace {

// The delegate is not owned and must still exist when shared() first runs.
EMMApplicationDelegate*& InstalledDelegate() {
  static EMMApplicationDelegate* delegate = nullptr;
  return delegate;
}

// A file that cannot be opened, text that does not parse and a top level other than an object all
// give nothing.
std::optional<Dictionary> ReadJsonDictionary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<Value> value = platform::settings::ParseJson(text);
  if (!value || !value->dictionary()) return std::nullopt;
  return **value->dictionary();
}

}  // namespace

void EMMApplication::SetDelegate(EMMApplicationDelegate* delegate) { InstalledDelegate() = delegate; }

namespace {

std::mutex& ArgumentsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void EMMApplication::SetLaunchArguments(std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> lock(ArgumentsMutex());
  Arguments() = std::move(arguments);
}

// Returns a copy, made while the lock is still held.
std::vector<std::string> EMMApplication::LaunchArguments() {
  std::lock_guard<std::mutex> lock(ArgumentsMutex());
  return Arguments();
}

EMMApplication& EMMApplication::shared() {
  static EMMApplication* const application = new EMMApplication(InstalledDelegate());
  return *application;
}

// The steps depend on their order: feature and analytics first, then the test configuration, then
// the watcher that reads through both.
EMMApplication::EMMApplication(EMMApplicationDelegate* delegate, Options options) {
  if (delegate) {
    feature_ = delegate->emmApplicationFeature();
    if (std::shared_ptr<ZFKAnalytics> analytics = delegate->emmAnalytics()) setAnalytics(std::move(analytics));
  }
  if (options.test_build) {
    std::optional<Dictionary> test_configuration;
    if (auto path = platform::files::ResourceBundle::Main().PathForResource("TestAppConfig", "json"))
      test_configuration = ReadJsonDictionary(*path);
    // The parsed result is tested, not the path, so a bundled file that does not parse also leads
    // to the second location.
    if (!test_configuration)
      test_configuration = ReadJsonDictionary(platform::files::ApplicationSupportFolder() + "/TestAppConfig.json");
    // The fallback domain: any managed configuration the administrator gives wins.
    if (test_configuration)
      platform::settings::UserDefaults::Standard().RegisterDefaults(
          {{EMMFeature::managedConfigurationKey, Value(*test_configuration)}});
  }
  // Created last, so the test configuration belongs to the first snapshot and is not reported as a
  // change. The lambda holds this; the watcher is the last member and is destroyed first.
  enable_state_changed_ = std::make_unique<EMMEnableStateChanged>([this] { return feature(); });
}

std::shared_ptr<EMMFeature> EMMApplication::feature() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return feature_;
}

// Starts no comparison by itself; the watcher asks for the feature again at the next notice.
void EMMApplication::setFeature(std::shared_ptr<EMMFeature> feature) {
  std::lock_guard<std::mutex> lock(mutex_);
  feature_ = std::move(feature);
}

std::shared_ptr<ZFKAnalytics> EMMApplication::analytics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return analytics_;
}

// The lock is released before EMMAnalytics takes its own, so the two are never held together here.
void EMMApplication::setAnalytics(std::shared_ptr<ZFKAnalytics> analytics) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    analytics_ = analytics;
  }
  EMMAnalytics::shared().setAnalytics(std::move(analytics));
}

void EMMRestartThenQuit(const std::vector<std::string>& launch_arguments) {
  if (std::find(launch_arguments.begin(), launch_arguments.end(), EMMApplication::kInterfaceTestMarker) !=
      launch_arguments.end())
    return;
  // Sent before the two flushes, so that anything it leaves in the settings or the breadcrumb log
  // is covered by them.
  EMMAnalytics::shared().trackLifecycleStop();
  // exit runs no destructor of the shared objects: what is queued or
  // buffered must be out before it.
  BBPrefs::shared().synchronize();
  BBBreadcrumbLog::shared().drain();
  std::exit(0);
}

}  // namespace pods
