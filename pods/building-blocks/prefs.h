// Typed preferences: every feature keeps its small settings in the
// user-defaults store through BBPref keys, each a name (the stored string,
// exactly), a kind and a default. All accessors share the preferences'
// one re-entrant lock; every set announces to key-value observers of
// BBPrefs::shared(), under that key, that the key will change and that it
// did, whether or not the value differs. Announcements carry no value:
// observers read the key again.
//
//   inline const pods::BBPref<pods::PrefKind::kBoolean> kShowRulers{"showRulers", true};
//   if (kShowRulers.get()) ...; kShowRulers.set(false);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/observable.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/managed_observers.h"

namespace pods {

class BBPrefs : public platform::dispatch::Observable {
 public:
  // The one instance, made on first use from any thread.
  static BBPrefs& shared();

  // Flushes the store (no lock taken); its answer.
  bool synchronize();

  // The store the keys live in: the standard user defaults.
  platform::settings::UserDefaults& defaults() const { return platform::settings::UserDefaults::Standard(); }
  std::recursive_mutex& lock() const { return lock_; }
  // Observers that live as long as the preferences (the key-value forms
  // observe keys of the preferences).
  BBObserverManager& observerManager() { return observers_; }

  // Key-value registration, under the lock.
  [[nodiscard]] platform::dispatch::Observation Observe(std::string key, Observer observer);

  // The setters' announcements.
  void WillChangeKey(std::string_view key) { WillChange(key); }
  void DidChangeKey(std::string_view key) { DidChange(key); }

 private:
  BBPrefs();
  mutable std::recursive_mutex lock_;
  BBObserverManager observers_;
};

// The kinds of keys and what their accessors take and give.
enum class PrefKind { kBoolean, kInteger, kReal, kString, kDictionary, kArray, kData, kDate, kColor };

template <PrefKind K>
struct PrefValue;
template <>
struct PrefValue<PrefKind::kBoolean> { using Type = bool; };
template <>
struct PrefValue<PrefKind::kInteger> { using Type = std::int64_t; };
template <>
struct PrefValue<PrefKind::kReal> { using Type = double; };
template <>
struct PrefValue<PrefKind::kString> { using Type = std::optional<std::string>; };
template <>
struct PrefValue<PrefKind::kDictionary> { using Type = std::optional<platform::settings::Dictionary>; };
template <>
struct PrefValue<PrefKind::kArray> { using Type = std::optional<platform::settings::Array>; };
template <>
struct PrefValue<PrefKind::kData> { using Type = std::optional<platform::settings::Bytes>; };
template <>
struct PrefValue<PrefKind::kDate> { using Type = std::optional<platform::settings::Date>; };
template <>
struct PrefValue<PrefKind::kColor> { using Type = std::optional<Color>; };

// One stored key. Getters: a boolean, integer or real key gives the
// store's typed read only when a number is stored, else its default; a
// string key gives a string, or a stored number's text; the dictionary,
// array, data and date kinds give the stored value only when it is of
// that kind; a colour key gives a 32-byte colour record; else the default
// (nothing, unless the key says otherwise). Setters: scalar kinds write
// the typed value; the others write it, or remove the key when given
// nothing.
template <PrefKind K>
class BBPref {
 public:
  using Type = typename PrefValue<K>::Type;

  explicit BBPref(std::string name, Type fallback = Type{}) : name_(std::move(name)), default_(std::move(fallback)) {}

  const std::string& name() const { return name_; }
  const Type& default_value() const { return default_; }

  Type get() const {
    BBPrefs& prefs = BBPrefs::shared();
    std::lock_guard<std::recursive_mutex> guard(prefs.lock());
    return Read(prefs.defaults());
  }

  void set(const Type& value) const {
    BBPrefs& prefs = BBPrefs::shared();
    std::lock_guard<std::recursive_mutex> guard(prefs.lock());
    prefs.WillChangeKey(name_);
    Write(prefs.defaults(), value);
    prefs.DidChangeKey(name_);
  }

 private:
  Type Read(platform::settings::UserDefaults& store) const {
    using platform::settings::Value;
    if constexpr (K == PrefKind::kString) {
      return store.StringForKey(name_);
    } else if constexpr (K == PrefKind::kColor) {
      const std::optional<Value> raw = store.ObjectForKey(name_);
      const std::optional<Color> color = raw ? ColorFromRecord(*raw) : std::nullopt;
      return color ? color : default_;
    } else {
      const std::optional<Value> raw = store.ObjectForKey(name_);
      if (!raw) return default_;
      if constexpr (K == PrefKind::kBoolean || K == PrefKind::kInteger || K == PrefKind::kReal) {
        if (!raw->is_number()) return default_;
        if constexpr (K == PrefKind::kBoolean) return store.BoolForKey(name_);
        if constexpr (K == PrefKind::kInteger) return store.IntegerForKey(name_);
        if constexpr (K == PrefKind::kReal) return store.DoubleForKey(name_);
      } else if constexpr (K == PrefKind::kDictionary) {
        if (const auto* d = raw->dictionary()) return **d;
        return default_;
      } else if constexpr (K == PrefKind::kArray) {
        if (const auto* a = raw->array()) return **a;
        return default_;
      } else if constexpr (K == PrefKind::kData) {
        if (const auto* b = raw->bytes()) return *b;
        return default_;
      } else if constexpr (K == PrefKind::kDate) {
        if (const auto* d = raw->date()) return *d;
        return default_;
      }
    }
  }

  void Write(platform::settings::UserDefaults& store, const Type& value) const {
    using platform::settings::Value;
    if constexpr (K == PrefKind::kBoolean) {
      store.SetBool(name_, value);
    } else if constexpr (K == PrefKind::kInteger) {
      store.SetInteger(name_, value);
    } else if constexpr (K == PrefKind::kReal) {
      store.SetDouble(name_, value);
    } else if constexpr (K == PrefKind::kColor) {
      if (value)
        SetColor(store, name_, *value);
      else
        store.RemoveObject(name_);
    } else {
      store.SetMaybeNilObject(name_, value ? std::optional<Value>(Value(*value)) : std::nullopt);
    }
  }

  std::string name_;
  Type default_;
};

}  // namespace pods
