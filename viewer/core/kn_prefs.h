// The viewer's persistent settings: view and night mode, tile-cache
// switches, the styles new comments start with, the comment author, gesture
// counters and a few values kept for the app's services. Each key is one
// typed preference of the building blocks (stored under the key's name in
// the standard user defaults, a colour as its 32-byte record); the
// accessors get_<key> and set_<key> read and write it under the
// preferences' lock, and every set is announced to observers of the key,
// also when the value does not change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/observation.h"
#include "platform/dispatch/observable.h"
#include "pods/building-blocks/prefs.h"

// The one table of keys: name, kind, default (what the getter gives when
// nothing usable is stored). Floats are reals; the unsigned counters are
// stored as the store's integers.
#define FOLIVO_KN_PREF_KEYS(X)                                              \
  X(didFirstLaunchScenario, kBoolean, false)                                \
  X(pdfViewMode, kInteger, 0)                                               \
  X(nightMode, kBoolean, false)                                             \
  X(mmapCacheTiles, kBoolean, true)                                         \
  X(intermediate_feedback, kBoolean, true)                                  \
  X(tile_pre_caching, kBoolean, true)                                       \
  X(screenBrightnessLock, kBoolean, false)                                  \
  X(stickyNoteColor, kColor, (pods::Color{1, 1, 1, 1}))                     \
  X(highlightColor, kColor, (pods::Color{1, 1, 0, 1}))                      \
  X(highlightOpacity, kReal, 1.0)                                           \
  X(strikeOutColor, kColor, (pods::Color{1, 0, 0, 1}))                      \
  X(strikeOutOpacity, kReal, 1.0)                                           \
  X(underlineColor, kColor, (pods::Color{0, 1, 0, 1}))                      \
  X(underlineOpacity, kReal, 1.0)                                           \
  X(freeTextColor, kColor, (pods::Color{0, 0, 1, 1}))                       \
  X(freeTextOpacity, kReal, 1.0)                                            \
  X(freeTextFontSize, kReal, 16.0)                                          \
  X(inkColor, kColor, (pods::Color{1, 0, 0, 1}))                            \
  X(inkOpacity, kReal, 1.0)                                                 \
  X(inkStrokeWidth, kReal, 3.0)                                             \
  X(inkSignatureColor, kColor, (pods::Color{0, 0, 0, 1}))                   \
  X(allowTracking, kBoolean, false)                                         \
  X(previousAllowTracking, kBoolean, true)                                  \
  X(trackingStatus, kString, std::nullopt)                                  \
  X(appVersionPref, kString, std::nullopt)                                  \
  X(autoOption, kInteger, 0)                                                \
  X(trimCache, kReal, 0.0)                                                  \
  X(lanthorRFEQueueList, kData, std::nullopt)                               \
  X(activateRFEReminderTimeStamp, kDate, std::nullopt)                      \
  X(activateRFEReminderTappedCount, kInteger, 0)                            \
  X(rfeMarketingBannerShownAnalyticsLogged, kBoolean, false)                \
  X(rfeDelayedQueueSizeAnalyticsTimeStamp, kDate, std::nullopt)             \
  X(rfeDelayedQueueMaxSizeAnalytics, kInteger, 0)                           \
  X(visualizeTouches, kBoolean, false)                                      \
  X(enableEGLRendering, kBoolean, true)                                     \
  X(enableCVBasedTextures, kBoolean, true)                                  \
  X(PDFOptimiserFileList, kData, std::nullopt)                              \
  X(vectorSignatureMKImageRendering, kBoolean, true)                        \
  X(twoFingerScrollCount, kInteger, 0)                                      \
  X(oneFingerScrollCount, kInteger, 0)                                      \
  X(twoFingerZoomCount, kInteger, 0)                                        \
  X(lastDragGestureIsStylus, kBoolean, false)                               \
  X(formScriptsEnabled, kBoolean, true)                                     \
  X(formScriptTimeBudgetMs, kInteger, 1000)                                \
  X(formScriptMemoryLimitMb, kInteger, 256)                                 \
  X(attachmentMaxMb, kInteger, 256)

namespace folivo {

class KNPrefs {
 public:
  template <pods::PrefKind K>
  using Value = typename pods::BBPref<K>::Type;

  // Made once, on first use, from any thread.
  static KNPrefs& shared();

#define FOLIVO_KN_PREF_ACCESSORS(name, kind, fallback) \
  Value<pods::PrefKind::kind> get_##name() const;      \
  void set_##name(const Value<pods::PrefKind::kind>& value) const;
  FOLIVO_KN_PREF_KEYS(FOLIVO_KN_PREF_ACCESSORS)
#undef FOLIVO_KN_PREF_ACCESSORS

  // The two keys with rules of their own: the locale has a default string;
  // the author is read trimmed (and stored back trimmed when it was not),
  // without the lock.
  std::string get_exportLocale() const;
  void set_exportLocale(const std::optional<std::string>& value) const;
  std::optional<std::string> get_commentAuthor() const;
  void set_commentAuthor(const std::optional<std::string>& value) const;

  // Whether the store holds any object under the key.
  static bool propertyExists(std::string_view key);
  // Moves or drops keys older versions wrote; idempotent. On the store
  // directly: no lock, no announcements.
  static void updatePreviousVersionKeys();

  // Observers of a key, told before and after every set of it.
  [[nodiscard]] platform::dispatch::Observation Observe(std::string key,
                                                        platform::dispatch::Observable::Observer observer);

 private:
  KNPrefs() = default;
};

}  // namespace folivo
