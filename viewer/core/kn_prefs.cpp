#include "viewer/core/kn_prefs.h"

#include <utility>

namespace folivo {
namespace {

using pods::BBPref;
using pods::PrefKind;

namespace keys {
#define FOLIVO_KN_PREF_KEY(name, kind, fallback) \
  const BBPref<PrefKind::kind>& name() {         \
    static const BBPref<PrefKind::kind> key{#name, fallback}; \
    return key;                                  \
  }
FOLIVO_KN_PREF_KEYS(FOLIVO_KN_PREF_KEY)
#undef FOLIVO_KN_PREF_KEY

const BBPref<PrefKind::kString>& exportLocale() {
  static const BBPref<PrefKind::kString> key{"exportLocale"};
  return key;
}
}  // namespace keys

constexpr char kExportLocaleDefault[] = "en-us";
constexpr char kCommentAuthor[] = "commentAuthor";

std::string Trimmed(const std::string& text) {
  constexpr char kBlanks[] = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

KNPrefs& KNPrefs::shared() {
  static KNPrefs prefs;
  return prefs;
}

#define FOLIVO_KN_PREF_DEFINITIONS(name, kind, fallback)                                     \
  KNPrefs::Value<PrefKind::kind> KNPrefs::get_##name() const { return keys::name().get(); } \
  void KNPrefs::set_##name(const Value<PrefKind::kind>& value) const { keys::name().set(value); }
FOLIVO_KN_PREF_KEYS(FOLIVO_KN_PREF_DEFINITIONS)
#undef FOLIVO_KN_PREF_DEFINITIONS

std::string KNPrefs::get_exportLocale() const { return keys::exportLocale().get().value_or(kExportLocaleDefault); }

void KNPrefs::set_exportLocale(const std::optional<std::string>& value) const { keys::exportLocale().set(value); }

std::optional<std::string> KNPrefs::get_commentAuthor() const {
  const std::optional<std::string> stored =
      pods::BBPrefs::shared().defaults().StringForKey(kCommentAuthor);
  if (!stored) return std::nullopt;
  std::string trimmed = Trimmed(*stored);
  if (trimmed != *stored) set_commentAuthor(trimmed);
  return trimmed;
}

void KNPrefs::set_commentAuthor(const std::optional<std::string>& value) const {
  pods::BBPrefs& prefs = pods::BBPrefs::shared();
  prefs.WillChangeKey(kCommentAuthor);
  prefs.defaults().SetMaybeNilObject(
      kCommentAuthor, value ? std::optional<platform::settings::Value>(platform::settings::Value(*value)) : std::nullopt);
  prefs.DidChangeKey(kCommentAuthor);
}

bool KNPrefs::propertyExists(std::string_view key) {
  return pods::BBPrefs::shared().defaults().ObjectForKey(key).has_value();
}

void KNPrefs::updatePreviousVersionKeys() {
  static constexpr std::pair<const char*, const char*> kMoves[] = {
      {"kDidFirstLaunchScenario", "didFirstLaunchScenario"},
      {"InkSignaturePlist", ""},
      {"InkSignatureBoundingBoxPList", ""},
      {"signatureInkList", ""},
      {"signatureBoundingBox", ""},
  };
  platform::settings::UserDefaults& store = pods::BBPrefs::shared().defaults();
  for (const auto& [old_key, new_key] : kMoves) {
    const std::optional<platform::settings::Value> value = store.ObjectForKey(old_key);
    if (!value) continue;
    if (*new_key) store.SetObject(new_key, *value);
    store.RemoveObject(old_key);
    store.Synchronize();
  }
}

platform::dispatch::Observation KNPrefs::Observe(std::string key,
                                                 platform::dispatch::Observable::Observer observer) {
  return pods::BBPrefs::shared().Observe(std::move(key), std::move(observer));
}

}  // namespace folivo
