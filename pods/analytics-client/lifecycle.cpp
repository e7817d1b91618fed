/*
 * Turns foreground and background events into sessions and sends launch metrics when a new session
 * begins. Start and pause calls are queued. A start resumes the stored session after a short
 * absence; otherwise it compares stored dates, counters and the build with the present to fill two
 * dictionaries, the hit's launch data and the session facts that other hits can read. A pause
 * leaves the time and a flag in the shared defaults, from which the next start, even in a new
 * process, tells a clean end from a crash. The in-memory state has no lock, so it relies on the
 * analytics queue running one task at a time.
 */
#include "pods/analytics-client/lifecycle.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "pods/analytics-client/acquisition.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/deep_link_tracking.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/timed_actions.h"
#include "pods/analytics-client/track_actions.h"
#include "pods/analytics-client/visitor_id_service.h"

namespace pods {

using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;

namespace {

constexpr double kDay = 86400;
// Seven days in seconds (7 * 86400). A session has to be shorter than this for its length to be
// reported as a.PrevSessionLength.
constexpr double kLongestSession = 604800;

// Touched on the analytics queue only.
struct LifecycleState {
  Dictionary session;
  // The session entries again under lowercased keys. Changes to session must be made here too, or
  // lookups by lowercased key go stale.
  Dictionary lowercased;
  // Waits here for the next new session, which takes it over and empties it; a resumed session
  // leaves it untouched.
  Dictionary additional;
  // Set by the first foreground start and cleared by a pause, so repeated starts in between change
  // nothing.
  bool started = false;
  // Cleared by every pause outside an extension, so it has to be set after the pause it is meant
  // to bridge.
  bool keep_alive = false;
};

LifecycleState& State() {
  static LifecycleState state;
  return state;
}

// An absent key and a value of another type both give nullopt, so callers treat a damaged entry as
// missing.
std::optional<double> DateOf(UserDefaults& store, const char* key) {
  const std::optional<Value> value = store.ObjectForKey(key);
  if (value && value->date()) return value->date()->seconds;
  return std::nullopt;
}

void SetDate(UserDefaults& store, const char* key, double seconds) { store.SetObject(key, Value(Date{seconds})); }

// Local calendar fields, POSIX digits.
std::string Format(double at, const char* pattern) {
  // Rounding down before the cast keeps fractional times before 1970 in the right second, since
  // the cast alone rounds towards zero.
  const std::time_t t = static_cast<std::time_t>(std::floor(at));
  std::tm local{};
  // localtime_r need not read the time zone again by itself; this call picks up a change of TZ.
  tzset();
  localtime_r(&t, &local);
  const std::string p = pattern;
  char text[32];
  if (p == "M/d/yyyy")
    std::snprintf(text, sizeof text, "%d/%d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  else if (p == "yyyy/M/d")
    std::snprintf(text, sizeof text, "%04d/%d/%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  else if (p == "yyyy/M")
    std::snprintf(text, sizeof text, "%04d/%d", local.tm_year + 1900, local.tm_mon + 1);
  else if (p == "H")
    std::snprintf(text, sizeof text, "%d", local.tm_hour);
  else  // "c": the day of the week, Sunday 1
    std::snprintf(text, sizeof text, "%d", local.tm_wday + 1);
  return text;
}

// Counts completed days: 86800 seconds are 1.004 days and give "1". Without the floor, 1.6 days
// would be printed as "2".
std::string WholeDays(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.0f", std::floor(seconds / kDay));
  return text;
}

// Rounds to the nearest second instead of cutting off, so 79.6 gives "80".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.0lf", seconds);
  return text;
}

std::string Lower(const std::string& text) {
  std::string out = text;
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keys that differ only in case fall together into one entry, and the one visited last wins.
void RebuildLowercased() {
  LifecycleState& state = State();
  state.lowercased.clear();
  for (const auto& [key, value] : state.session) state.lowercased.insert_or_assign(Lower(key), value);
}

// The conditions under which session facts travel in backdated hits.
bool Backdated(const std::optional<Value>& last) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // The number check comes first because callers go on to use last->AsInteger() + 1 as the hit's
  // time.
  return last && last->is_number() && QNLAnalyticsConfigured() && config.offlineTrackingEnabled() &&
         config.backdateSessionInfoEnabled();
}

Dictionary BackdatedData(UserDefaults& store) {
  // These are the values in the store, not the current ones from QNLOperatingSystem() and
  // QNLApplicationID(). A missing value becomes an empty string.
  return {{"a.OSVersion", Value(store.StringForKey("QUENDALMOBILE_STOREDDEFAULTS_OS").value_or(""))},
          {"a.AppID", Value(store.StringForKey("QUENDALMOBILE_STOREDDEFAULTS_APPID").value_or(""))}};
}

void StartSession() {
  LifecycleState& state = State();
  UserDefaults& store = QNLSharedDefaults();
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // Returns before started is set, so a start in the background does not stop a later foreground
  // start from opening a session.
  if (QNLAppOnlyFuncBridge::isRunningOnBackground()) return;
  const std::string build = QNLApplicationBuild();
  // Also true when no build is stored yet. TLCK2 itself is written only at the end of a new
  // session, so an upgrade noticed while merely resuming is still reported by the next new
  // session.
  if (store.StringForKey("TLCK2") != build) {
    Dictionary copy = QNLLifecycleData();
    copy["a.AppID"] = Value(QNLApplicationID());
    if (!state.session.empty())
      QNLLifecycleAddData(copy);
    else
      store.SetObject("QLMS_LifecycleData", Value(copy));
  }
  // Extensions get the app ID refresh above but open no session and leave the pause and start
  // dates alone.
  if (state.started || QNLIsRunningAsExtension()) return;
  state.started = true;

  // Skips the timeout check entirely. Clearing TLCK7 marks the app as running again, and removing
  // the pause date lets the next pause record its own.
  if (state.keep_alive) {
    store.SetBool("TLCK7", false);
    store.RemoveObject("QLMS_PAUSE");
    return;
  }
  const double now = QNLNow();
  if (const auto pause = DateOf(store, "QLMS_PAUSE")) {
    const double away = now - *pause;
    // Timed actions are shifted by the time away, in whole seconds, whether or not the session
    // resumes below.
    QNLAnalyticsTrackTimedAction::sharedInstance().updateAllAdjustedStartTimes(static_cast<std::int64_t>(away));
    if (const auto start = DateOf(store, "QLMS_START"); start && away < config.lifecycleTimeout()) {
      // Back within the time-out: the same session, moved later.
      SetDate(store, "QLMS_START", *start + away);
      // The start moves by the time away so that background time is not counted: started at 0,
      // paused at 50 and back at 60 gives a start of 10.
      QNLSetSessionStartTime(*start + away);
      store.SetBool("TLCK7", false);
      store.RemoveObject("QLMS_PAUSE");
      return;
    }
  }

  // A new session: the visitor's identity is asked for again, the remote
  // documents fetched again.
  QNLVisitorIDService::sharedInstance().idSyncForce();
  QNLMobileConfig::sharedInstance().downloadRemoteConfigs();
  state.session.clear();
  state.lowercased.clear();
  // The caller's additional data goes in first, so metrics set later under the same key replace
  // it. Clearing it makes it count for one session.
  Dictionary launch = state.additional;
  state.additional.clear();

  // TLCK1 holds the install date; its absence is what makes this the install launch.
  if (const auto installed = DateOf(store, "TLCK1")) {
    // Where this installation came from, as learnt at its install.
    if (const auto acquisition = QNLStoredAcquisitionData(); acquisition && !acquisition->empty()) {
      for (const auto& [key, value] : *acquisition) launch.insert_or_assign(key, value);
      config.callbackWithEvent(2, *acquisition);
    }
    // Read before TLCK5 is overwritten with the current time further down.
    const std::optional<double> last_use = DateOf(store, "TLCK5");
    // Compares local calendar dates, not elapsed time: 23:59 and 00:01 the next day are two days,
    // while two launches on one day send the event once.
    if (!last_use || Format(*last_use, "yyyy/M/d") != Format(now, "yyyy/M/d"))
      launch["a.DailyEngUserEvent"] = Value("DailyEngUserEvent");
    if (!last_use || Format(*last_use, "yyyy/M") != Format(now, "yyyy/M"))
      launch["a.MonthlyEngUserEvent"] = Value("MonthlyEngUserEvent");
    launch["a.DaysSinceFirstUse"] = Value(WholeDays(now - *installed));
    if (last_use) launch["a.DaysSinceLastUse"] = Value(WholeDays(now - *last_use));

    // No pause recorded since the last start: the previous run crashed.
    if (!store.BoolForKey("TLCK7")) {
      const std::optional<Value> last = store.ObjectForKey("QNLMobileLastTimestamp");
      // With both dates gone, the session length step below is skipped, as the end of a crashed
      // session is unknown, and a fresh start date is set at the end.
      store.RemoveObject("QLMS_PAUSE");
      store.RemoveObject("QLMS_START");
      QNLSetSessionStartTime(std::nullopt);
      if (Backdated(last)) {
        Dictionary crash = BackdatedData(store);
        crash["a.CrashEvent"] = Value("CrashEvent");
        // Dated one second after the last recorded hit, so the crash belongs to the earlier
        // session. It then goes into the session facts and stays out of the launch hit.
        QNLTrackInternalAction("Crash", crash, last->AsInteger() + 1);
        state.session["a.CrashEvent"] = Value("CrashEvent");
      } else {
        launch["a.CrashEvent"] = Value("CrashEvent");
      }
      QNLAnalyticsTrackTimedAction::sharedInstance().clearAllAdjustedStartTimes();
    }

    // Read before TLCK3 is replaced, so the launch that finds the first upgrade has no earlier
    // date and reports no launch count. The next launch raises TLCK4 from 0 to 1 and reports "1".
    const std::optional<double> upgraded = DateOf(store, "TLCK3");
    if (store.StringForKey("TLCK2") == build) {
      if (upgraded) launch["a.DaysSinceLastUpgrade"] = Value(WholeDays(now - *upgraded));
    } else {
      launch["a.UpgradeEvent"] = Value("UpgradeEvent");
      SetDate(store, "TLCK3", now);
      store.SetInteger("TLCK4", 0);
    }
    if (upgraded) {
      const std::int64_t launches = store.IntegerForKey("TLCK4") + 1;
      store.SetInteger("TLCK4", launches);
      launch["a.LaunchesSinceUpgrade"] = Value(std::to_string(launches));
    }

    if (const auto pause = DateOf(store, "QLMS_PAUSE"); pause && now - *pause >= config.lifecycleTimeout()) {
      const std::optional<double> start = DateOf(store, "QLMS_START");
      // Runs from the moved start to the pause: 10 to 90 gives 80. A missing start gives 0, which
      // ends up as an ignored length.
      const double length = start ? *pause - *start : 0;
      store.RemoveObject("QLMS_START");
      QNLSetSessionStartTime(std::nullopt);
      // Zero, negative and week-long values are kept apart under a.ignoredSessionLength, so they
      // do not distort the real lengths.
      if (length > 0 && length < kLongestSession) {
        const std::optional<Value> last = store.ObjectForKey("QNLMobileLastTimestamp");
        if (Backdated(last)) {
          Dictionary info = BackdatedData(store);
          info["a.PrevSessionLength"] = Value(Seconds(length));
          QNLTrackInternalAction("SessionInfo", info, last->AsInteger() + 1);
          state.session["a.PrevSessionLength"] = Value(Seconds(length));
        } else {
          launch["a.PrevSessionLength"] = Value(Seconds(length));
        }
      } else {
        launch["a.ignoredSessionLength"] = Value(Seconds(length));
      }
    }
  } else {
    launch["a.InstallDate"] = Value(Format(now, "M/d/yyyy"));
    launch["a.InstallEvent"] = Value("InstallEvent");
    launch["a.DailyEngUserEvent"] = Value("DailyEngUserEvent");
    launch["a.MonthlyEngUserEvent"] = Value("MonthlyEngUserEvent");
    SetDate(store, "TLCK1", now);
    // The answer comes later, so the install hit goes out without it; launches after that find it
    // through QNLStoredAcquisitionData.
    if (QNLAcquisitionConfigured()) QNLAcquisitionStartReferrerFetch();
  }

  const std::int64_t launches = store.IntegerForKey("TLCK6") + 1;
  launch["a.LaunchEvent"] = Value("LaunchEvent");
  launch["a.Launches"] = Value(std::to_string(launches));
  launch["a.AppID"] = Value(QNLApplicationID());
  launch["a.HourOfDay"] = Value(Format(now, "H"));
  launch["a.DayOfWeek"] = Value(Format(now, "c"));
  if (const std::string adid = config.advertisingIdentifier(); !adid.empty()) launch["a.adid"] = Value(adid);
  store.SetInteger("TLCK6", launches);
  SetDate(store, "TLCK5", now);

  // Merged into the session, not assigned, because a backdated crash or session length may already
  // have been placed there.
  for (const auto& [key, value] : launch) state.session.insert_or_assign(key, value);
  // From here on the values describe the device and go into the session facts only, not into the
  // launch hit.
  state.session["a.Resolution"] = Value(QNLResolution());
  state.session["a.DeviceName"] = Value(QNLDeviceName());
  state.session["a.OSVersion"] = Value(QNLOperatingSystem());
  state.session["a.CarrierName"] = Value(QNLCarrierName());
  state.session["a.locale"] = Value(QNLLocaleIdentifier());
  state.session["a.ltv.amount"] = Value(store.StringForKey("QNL_LIFETIME_VALUE").value_or("0"));
  RebuildLowercased();
  // This snapshot lets QNLLifecycleData answer in a later process before its first session has
  // started.
  store.SetObject("QLMS_LifecycleData", Value(state.session));

  // Joined after the snapshot, so link data reaches this launch hit and its callback but not the
  // session facts.
  if (const auto link = QNLAnalyticsTrackQuendalLink::consumeQuendalLinkData())
    for (const auto& [key, value] : *link) launch.insert_or_assign(key, value);
  config.callbackWithEvent(0, launch);
  // One second back puts the launch before a hit stamped with the current second by the track call
  // that started the session.
  QNLTrackInternalAction("Lifecycle", launch, QNLUnixTimeNow() - 1);

  // The crash and timeout branches removed the old start, so this is where the new session's start
  // is set.
  if (!DateOf(store, "QLMS_START")) {
    SetDate(store, "QLMS_START", now);
    QNLSetSessionStartTime(now);
  }
  // Written last because the upgrade checks above compare against the previous build.
  store.SetObject("TLCK2", Value(build));
  store.SetBool("TLCK7", false);
  store.RemoveObject("QLMS_PAUSE");
}

void PauseSession() {
  LifecycleState& state = State();
  if (QNLIsRunningAsExtension()) return;
  // Reset even when the pause date already exists, so the next start is looked at again.
  state.started = false;
  state.keep_alive = false;
  UserDefaults& store = QNLSharedDefaults();
  if (DateOf(store, "QLMS_PAUSE")) return;  // the first pause counts
  QNLStoreLastHitTimestamp(QNLUnixTimeNow());
  // The sign of a clean end. If the next new session finds it false, it reports a crash.
  store.SetBool("TLCK7", true);
  SetDate(store, "QLMS_PAUSE", QNLNow());
}

}  // namespace

void QNLLifecycleStart() { QNLAnalyticsProcessingQueue().Async(&StartSession, "lifecycle start"); }
void QNLLifecyclePause() { QNLAnalyticsProcessingQueue().Async(&PauseSession, "lifecycle pause"); }
// Call this after the pause, since PauseSession clears the flag. It then holds until the following
// pause.
void QNLLifecycleKeepAlive() {
  QNLAnalyticsProcessingQueue().Async([] { State().keep_alive = true; }, "lifecycle keep alive");
}

// Filters on the caller's thread and queues a copy. Each call replaces what was kept before, so a
// dictionary without a usable entry clears it; anything but a dictionary is ignored.
void QNLLifecycleSetAdditionalData(const Value& data) {
  const auto* dictionary = data.dictionary();
  if (!dictionary) return;
  Dictionary kept;
  for (const auto& [key, value] : **dictionary) {
    if (value.string() || value.is_number())
      kept.insert_or_assign(key, value);
    else
      QNLLogWarning("Lifecycle - Additional data passed to lifecycle had an invalid value.  Only NSString and "
                    "NSNumber values are accepted.");
  }
  QNLAnalyticsProcessingQueue().Async([kept] { State().additional = kept; }, "lifecycle additional data");
}

// Changes the in-memory facts only; the stored snapshot is not rewritten.
void QNLLifecycleAddData(const Dictionary& data) {
  for (const auto& [key, value] : data) {
    State().session.insert_or_assign(key, value);
    State().lowercased.insert_or_assign(Lower(key), value);
  }
}

// Removes from memory only, under both spellings of the key. A missing key does nothing.
void QNLLifecycleRemoveData(const std::string& key) {
  State().session.erase(key);
  State().lowercased.erase(Lower(key));
}

Dictionary QNLLifecycleData() {
  // The stored snapshot is used only while memory is empty, as in a new process before its first
  // start.
  if (!State().session.empty()) return State().session;
  const std::optional<Value> stored = QNLSharedDefaults().ObjectForKey("QLMS_LifecycleData");
  return stored && stored->dictionary() ? **stored->dictionary() : Dictionary{};
}

Dictionary QNLLifecycleDataLowercased() {
  // Filled on first use, possibly from the stored snapshot, and then kept in step by add and
  // remove.
  if (State().lowercased.empty()) {
    for (const auto& [key, value] : QNLLifecycleData()) State().lowercased.insert_or_assign(Lower(key), value);
  }
  return State().lowercased;
}

void QNLLifecycleResetForTesting() {
  // Waits for the queue, so the old state is gone when the call returns.
  QNLAnalyticsProcessingQueue().Sync([] { State() = LifecycleState{}; });
  QNLSetSessionStartTime(std::nullopt);
}

}  // namespace pods
