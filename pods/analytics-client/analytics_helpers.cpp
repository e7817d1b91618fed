/*
 * Holds the tools that the rest of the analytics client shares: work queues, logging, device and
 * app identity, feature checks, context data, time and text conversions. Context data takes the
 * longest path: keys are cleaned, split at their dots into a tree, and written as percent-encoded
 * frames such as "&a.&b=1&.a"; the merge reads such frames back out of a hit, adds new entries and
 * writes them again. The log switch and sink, the test clock and the session start are
 * process-wide state, guarded by mutexes or atomics. The application ID and the operating system
 * are computed once and also written to the shared defaults.
 */
#include "pods/analytics-client/analytics_helpers.h"

#include <sys/utsname.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

#include "engine/store/security/crypto_library.h"
#include "platform/files/files.h"
#include "platform/screen_size.h"
#include "platform/utf8.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

using platform::dispatch::DispatchQueue;
using platform::settings::Dictionary;
using platform::settings::Value;

// --- Queues -----------------------------------------------------------------

namespace {

DispatchQueue& Queue(const char* label) {
  // Never destroyed: blocks may be posted to them until the process ends.
  return *new DispatchQueue(label);
}

}  // namespace

// The static reference makes Queue run once, even when several threads arrive first together, so
// all callers share one queue. The accessors below work the same way; calling Queue directly would
// create a second queue with the same label.
DispatchQueue& QNLAnalyticsProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.analytics.processing");
  return queue;
}
DispatchQueue& QNLMediaTrackingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.analytics.media");
  return queue;
}
DispatchQueue& QNLTimedActionProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.analytics.timedaction");
  return queue;
}
DispatchQueue& QNLAudienceProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.cohortix.procesing");
  return queue;
}
DispatchQueue& QNLMessagesProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.messages.processing");
  return queue;
}
DispatchQueue& QNLCallbacksProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.callbacks.processing");
  return queue;
}
DispatchQueue& QNLPiiProcessingQueue() {
  static DispatchQueue& queue = Queue("com.quendal.pii.processing");
  return queue;
}

// --- Logs -------------------------------------------------------------------

namespace {

std::atomic<bool> debug_logging{false};

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

// A function-local static, so it is constructed at first use and logging works even during the
// start-up of other globals. Touch it only with LogMutex held.
std::function<void(const std::string&)>& LogSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// The mutex is held while the sink runs and is not recursive, so a sink must not log or replace
// itself. An installed sink gets its lines even when debug logging is off.
void WriteLog(const std::string& line) {
  std::lock_guard lock(LogMutex());
  if (LogSink())
    LogSink()(line);
  else if (debug_logging)
    // The app stays silent on its standard error unless asked for the lines.
    std::cerr << line << "\n";
}

}  // namespace

void QNLLogDebug(const std::string& message) {
  if (debug_logging) WriteLog("QNLMobile Debug: " + message);
}
void QNLLogWarning(const std::string& message) {
  if (debug_logging) WriteLog("QNLMobile Warning: " + message);
}
// Unlike the two above, this does not test debug_logging first: a sink receives errors at any
// time, while standard error still needs the switch.
void QNLLogError(const std::string& message) { WriteLog("QNLMobile Error: " + message); }
void QNLSetDebugLogging(bool on) { debug_logging = on; }
bool QNLDebugLogging() { return debug_logging; }
void QNLSetLogSinkForTesting(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(LogMutex());
  LogSink() = std::move(sink);
}

// --- Identity -----------------------------------------------------------------

std::string QNLApplicationName() { return "folivo"; }
std::string QNLApplicationBuild() { return platform::files::ShortVersion(); }
std::string QNLApplicationVersion() { return platform::files::ShortVersion(); }

std::string QNLPageNameOf(const std::string& name, const std::string& build) {
  return name + (build.empty() ? "" : "/" + build);
}

// Empty parts vanish with their punctuation: "folivo", "2.1" and "7" give "folivo 2.1 (7)", and
// without a build "folivo 2.1".
std::string QNLApplicationIDOf(const std::string& name, const std::string& version, const std::string& build) {
  return name + (version.empty() ? "" : " " + version) + (build.empty() ? "" : " (" + build + ")");
}

std::string QNLApplicationPageName() { return QNLPageNameOf(QNLApplicationName(), QNLApplicationBuild()); }

std::string QNLApplicationID() {
  static const std::string id = [] {
    std::string value = QNLApplicationIDOf(QNLApplicationName(), QNLApplicationVersion(), QNLApplicationBuild());
    // Runs once per process, inside the static's initialiser, so the stored copy is refreshed at
    // the first call of each launch.
    QNLSharedDefaults().SetObject("QUENDALMOBILE_STOREDDEFAULTS_APPID", Value(value));
    return value;
  }();
  return id;
}

namespace {

std::string SystemVersion() {
  utsname name{};
  if (uname(&name) != 0) return "";
  std::string release = name.release;
  // "6.1.0-13-amd64": the numbers only.
  const std::size_t end = release.find_first_not_of("0123456789.");
  return end == std::string::npos ? release : release.substr(0, end);
}

std::string Replace(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

}  // namespace

std::string QNLLocaleIdentifier() {
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  std::string locale = languages.empty() ? "en_US" : languages.front();
  // "fr_FR.UTF-8" and "fr_FR@euro" name the same locale.
  locale = locale.substr(0, locale.find_first_of(".@"));
  // The suffix is already cut, so "C.UTF-8" arrives here as "C" and becomes en_US too.
  // "fr_FR.UTF-8" ends as "fr-FR".
  if (locale == "C" || locale == "POSIX" || locale.empty()) locale = "en_US";
  return Replace(locale, '_', '-');
}

std::string QNLUserAgent() {
  // Built once: a later change of the preferred language does not alter the agent of a running
  // process. A release "6.1.0-13-amd64" appears as "6_1_0".
  static const std::string agent = "Mozilla/5.0 (" + QNLDeviceName() + "; CPU OS " +
                                   Replace(SystemVersion(), '.', '_') + " like Linux; " +
                                   QNLLocaleIdentifier() + ")";
  return agent;
}

std::string QNLDeviceName() { return platform::files::HardwareModel(); }

std::string QNLResolution() {
  const platform::ScreenSize size = platform::mainScreenSize();
  const double scale = platform::mainScreenScale();
  char text[64];
  // Size times scale, rounded to whole numbers: 1280 by 720 at scale 2 gives "2560x1440".
  std::snprintf(text, sizeof text, "%.0fx%.0f", size.width * scale, size.height * scale);
  return text;
}

// A desktop has no cellular provider.
std::string QNLCarrierName() { return "Unknown"; }

std::string QNLOperatingSystem() {
  static const std::string os = [] {
    std::string value = "Linux " + SystemVersion();
    QNLSharedDefaults().SetObject("QUENDALMOBILE_STOREDDEFAULTS_OS", Value(value));
    return value;
  }();
  return os;
}

bool QNLIsRunningAsExtension() { return QNLAppOnlyFuncBridge::isRunningAsExtension(); }

// --- Configured features ----------------------------------------------------

bool QNLAnalyticsConfigured() {
  const bool configured = !QNLMobileConfig::sharedInstance().reportSuiteIDs().empty() &&
                          !QNLMobileConfig::sharedInstance().trackingServer().empty();
  if (!configured) QNLLogDebug("Analytics - Your config file is not set up to use Analytics");
  return configured;
}

bool QNLTargetConfigured() {
  // No built-in host: a targeting service is one the file names.
  const bool configured = !QNLMobileConfig::sharedInstance().clientCode().empty() &&
                          !QNLMobileConfig::sharedInstance().targetServer().empty();
  if (!configured) QNLLogDebug("Target - Your config file is not set up to use Target");
  return configured;
}

bool QNLAudienceConfigured() {
  const bool configured = !QNLMobileConfig::sharedInstance().qcxServer().empty();
  if (!configured) QNLLogDebug("Cohortix - Your config file is not set up to use Cohortix");
  return configured;
}

bool QNLAcquisitionConfigured() {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  // A referrer time-out of zero switches acquisition off, even with a server and an app
  // identifier. Unlike the checks above, this one logs nothing.
  return config.referrerTimeout() > 0 && !config.acquisitionServer().empty() &&
         !config.acquisitionAppIdentifier().empty();
}

// --- Context data -------------------------------------------------------------

std::string QNLURLEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A byte grows to at most three characters, so the loop never reallocates.
  out.reserve(text.size() * 3);
  // The bytes are unsigned, as a negative char would index kHex out of bounds. UTF-8 is encoded
  // byte by byte: "é" becomes "%C3%A9".
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string QNLURLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters. A cut or malformed one is copied as it stands, so "%4G"
    // and "a%2" come back unchanged; a plus sign is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Null gives nullopt, which lets a caller tell it from an empty string.
std::optional<std::string> QNLStringFromValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return std::nullopt;
    case Value::Kind::kString:
      return *value.string();
    case Value::Kind::kBool:
      return value.AsBool() ? "1" : "0";
    case Value::Kind::kInteger:
      return std::to_string(value.AsInteger());
    case Value::Kind::kReal: {
      const double d = value.AsReal();
      // Whole numbers lose their fraction, so 3.0 becomes "3" while 2.5 stays "2.5". The bound
      // keeps the cast within the range of int64; NaN and infinities fail isfinite and must not
      // reach it.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<std::int64_t>(d));
      char text[40];
      std::snprintf(text, sizeof text, "%.15g", d);
      return std::string(text);
    }
    case Value::Kind::kArray: {
      std::string joined;
      bool first = true;
      for (const Value& element : **value.array()) {
        if (!first) joined += ",";
        first = false;
        // A null element leaves its place empty: [1, null, 2] gives "1,,2". Nested arrays flatten
        // into the same comma list.
        joined += QNLStringFromValue(element).value_or("");
      }
      return joined;
    }
    default:
      return platform::settings::ToJson(value);
  }
}

namespace {

// Declared ahead because SerializeInto and SerializeNodes call each other, one level of the tree
// per round.
void SerializeInto(std::string& out, const std::string& key, const QNLContextData& node);

void SerializeNodes(std::string& out, const std::map<std::string, QNLContextData>& nodes) {
  for (const auto& [name, node] : nodes) SerializeInto(out, name, node);
}

void SerializeInto(std::string& out, const std::string& key, const QNLContextData& node) {
  if (key.empty()) {
    QNLLogWarning("Analytics - Invalid key in dictionary, ignoring");
    return;
  }
  const std::string encoded = QNLURLEncode(key);
  // A node may have both a value and children: "a" with value v and child b=1 gives
  // "&a=v&a.&b=1&.a". With neither, nothing is written, not even an empty frame.
  if (!node.value.empty()) out += "&" + encoded + "=" + QNLURLEncode(node.value);
  if (!node.subValues.empty()) {
    out += "&" + encoded + ".";
    SerializeNodes(out, node.subValues);
    out += "&." + encoded;
  }
}

// Writes a raw value without splitting its key at dots. A dictionary opens a frame even when it is
// empty ("&k.&.k"), while null and empty text write nothing.
void SerializeValue(std::string& out, const std::string& key, const Value& value) {
  if (key.empty()) {
    QNLLogWarning("Analytics - Invalid key in dictionary, ignoring");
    return;
  }
  const std::string encoded = QNLURLEncode(key);
  if (const auto* dictionary = value.dictionary()) {
    out += "&" + encoded + ".";
    out += QNLSerializeContextData(**dictionary);
    out += "&." + encoded;
    return;
  }
  const std::optional<std::string> text = QNLStringFromValue(value);
  if (text && !text->empty()) out += "&" + encoded + "=" + QNLURLEncode(*text);
}

}  // namespace

std::string QNLSerializeContextData(const QNLVariables& variables) {
  std::string out;
  out.reserve(2048);
  for (const auto& [key, variable] : variables) {
    if (const auto* node = std::get_if<QNLContextData>(&variable)) {
      // A frame of nested data: the node's own value, then its children.
      if (key.empty()) continue;
      const std::string encoded = QNLURLEncode(key);
      if (!node->value.empty()) out += "&" + encoded + "=" + QNLURLEncode(node->value);
      if (!node->subValues.empty()) {
        out += "&" + encoded + ".";
        SerializeNodes(out, node->subValues);
        out += "&." + encoded;
      }
    } else {
      SerializeValue(out, key, std::get<Value>(variable));
    }
  }
  return out;
}

std::string QNLSerializeContextData(const Dictionary& dictionary) {
  std::string out;
  for (const auto& [key, value] : dictionary) SerializeValue(out, key, value);
  return out;
}

// Drops characters outside letters, digits, dot and underscore, then strips outer dots and shrinks
// runs of dots to one. "..a b..c." becomes "ab..c" and then "ab.c". The result has no empty part
// between dots, which QNLNestContextData relies on; a key with nothing left gives "".
std::string QNLCleanContextDataKey(std::string_view key) {
  std::string out;
  for (const char c : key)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_')
      out += c;
  const std::size_t start = out.find_first_not_of('.');
  // Needed before the cut below, which would otherwise start from npos.
  if (start == std::string::npos) return "";
  out = out.substr(start, out.find_last_not_of('.') - start + 1);
  for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 1);
  return out;
}

Dictionary QNLCleanContextDataKeys(const Dictionary& data) {
  Dictionary cleaned;
  for (const auto& [key, value] : data) {
    const std::string clean = QNLCleanContextDataKey(key);
    // Different keys can clean to the same text, such as "a b" and "ab"; the one visited later
    // wins.
    if (!clean.empty()) cleaned.insert_or_assign(clean, value);
  }
  return cleaned;
}

// Turns dotted keys into a tree. "a" = 2 and "a.b" = 1 share the node "a", which then holds the
// value 2 and a child "b" with the value 1, so neither entry displaces the other.
std::map<std::string, QNLContextData> QNLNestContextData(const Dictionary& data) {
  std::map<std::string, QNLContextData> result;
  for (const auto& [key, value] : QNLCleanContextDataKeys(data)) {
    std::map<std::string, QNLContextData>* level = &result;
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = key.find('.', start);
      // Creates the node if it is new. References into a std::map stay valid as other nodes are
      // added, so level can point into the tree while it grows.
      QNLContextData& node = (*level)[key.substr(start, dot == std::string::npos ? key.npos : dot - start)];
      if (dot == std::string::npos) {
        node.value = QNLStringFromValue(value).value_or("");
        break;
      }
      level = &node.subValues;
      start = dot + 1;
    }
  }
  return result;
}

// Rewrites the context data frame of a hit and keeps the text around it. Merging {"a.c": 2} into
// "x=1&c.&a.&b=1&.a&.c&y=2" reads back "a.b" = 1, adds "a.c" and gives
// "x=1&c.&a.&b=1&c=2&.a&.c&y=2". A hit without a complete frame comes back unchanged.
std::string QNLMergeContextDataIntoHitURL(const Dictionary& data, const std::string& hit) {
  // The frame: from the first "&c." to the last "&.c" after it.
  const std::size_t open = hit.find("&c.");
  if (open == std::string::npos) return hit;
  const std::size_t close = hit.rfind("&.c");
  // The closing mark must lie after the opening one, or the length taken below would wrap around.
  if (close == std::string::npos || close < open + 3) return hit;
  const std::string captured = hit.substr(open + 3, close - open - 3);

  Dictionary parsed;
  std::vector<std::string> prefixes;
  std::size_t start = 0;
  while (start <= captured.size()) {
    // Without another ampersand the item runs to the end; start then passes the size and the loop
    // stops.
    const std::size_t amp = std::min(captured.find('&', start), captured.size());
    const std::string item = captured.substr(start, amp - start);
    start = amp + 1;
    if (item.empty()) continue;
    // "a." opens a level and ".a" closes the innermost one. The name in a closing item is not
    // compared, and a surplus one is ignored instead of popping an empty stack.
    if (item.back() == '.' && item.find('=') == std::string::npos) {
      prefixes.push_back(item);
    } else if (item.front() == '.') {
      if (!prefixes.empty()) prefixes.pop_back();
    } else {
      // Exactly two parts: a name and its value; then decode.
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos || item.find('=', eq + 1) != std::string::npos) continue;
      // The open prefixes keep their dots, so "a." and "b." before "c=1" give the key "a.b.c".
      std::string key;
      for (const std::string& prefix : prefixes) key += prefix;
      key += QNLURLDecode(item.substr(0, eq));
      parsed.insert_or_assign(key, Value(QNLURLDecode(item.substr(eq + 1))));
    }
  }
  // Added last, so new data replaces an entry of the same key already in the hit.
  for (const auto& [key, value] : data) parsed.insert_or_assign(key, value);
  std::string nested;
  for (const auto& [name, node] : QNLNestContextData(parsed)) SerializeInto(nested, name, node);
  // The slices on both sides keep the frame's own "&c." and "&.c" marks.
  return hit.substr(0, open + 3) + nested + hit.substr(close);
}

bool QNLIsValidURL(const std::string& text) {
  if (text.empty()) return false;
  bool valid = QNLHasHTTPPrefix(text) && text.find("://") != std::string::npos;
  if (valid) {
    const std::size_t host = text.find("://") + 3;
    valid = host < text.size() && text.find_first_of("/?#", host) != host;
  }
  // Spaces and control characters have to be percent-encoded already. Bytes from 0x80 up are not
  // refused here.
  for (const unsigned char c : text)
    if (c <= ' ' || c == 0x7f) valid = false;
  if (!valid)
    QNLLogWarning("Analytics - Unable to convert url string to NSURL. Please ensure proper url encoding.");
  return valid;
}

std::string QNLReplaceTokens(std::string text, const std::map<std::string, std::string>& tokens) {
  for (const auto& [token, value] : tokens) {
    // An empty token would match at every position.
    if (token.empty()) continue;
    // The search resumes behind the inserted value, so a value that contains its own token is not
    // expanded again without end.
    for (std::size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += value.size())
      text.replace(at, token.size(), value);
  }
  return text;
}

bool QNLHasHTTPPrefix(std::string_view text) {
  if (text.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != "http"[i]) return false;
  return true;
}

bool QNLIsNonEmptyString(const std::optional<Value>& value) {
  return value && value->string() && !value->string()->empty();
}

// --- Time -------------------------------------------------------------------

namespace {

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<double>& ManualNow() {
  static std::optional<double> now;
  return now;
}
std::atomic<std::int64_t> session_start{0};

}  // namespace

// Seconds since the epoch with a fraction. A clock set for testing takes precedence over the
// system's, and it stands still until it is advanced.
double QNLNow() {
  {
    std::lock_guard lock(ClockMutex());
    if (ManualNow()) return *ManualNow();
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void QNLSetClockForTesting(std::optional<double> now) {
  std::lock_guard lock(ClockMutex());
  ManualNow() = now;
}

void QNLAdvanceClockForTesting(double seconds) {
  std::lock_guard lock(ClockMutex());
  // Without a clock set by QNLSetClockForTesting this does nothing; real time cannot be moved.
  if (ManualNow()) *ManualNow() += seconds;
}

std::int64_t QNLUnixTimeNow() { return std::llabs(static_cast<std::int64_t>(std::floor(QNLNow()))); }

namespace {

long OffsetSeconds(double at) {
  const std::time_t t = static_cast<std::time_t>(std::floor(at));
  std::tm local{};
  // localtime_r need not reread the TZ setting by itself, so a zone changed while the process runs
  // is picked up here.
  tzset();
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

std::string QNLTimezoneOffsetString(double at) {
  // Minutes west of UTC, hence the negative divisor: two hours east is 7200 seconds and gives
  // -120, five hours west gives 300.
  return "00/00/0000 00:00:00 0 " + std::to_string(OffsetSeconds(at) / -60);
}

std::string QNLTimezoneOffsetString() { return QNLTimezoneOffsetString(QNLNow()); }

std::string QNLISO8601Timestamp(double at) {
  const std::time_t t = static_cast<std::time_t>(std::floor(at));
  std::tm local{};
  tzset();
  localtime_r(&t, &local);
  // Numeric fields only: no locale changes a digit of them.
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out = text;
  const long offset = local.tm_gmtoff;
  if (offset == 0) return out + "Z";
  // The sign is written apart from the digits, so they come from the absolute offset: 19800
  // seconds are 330 minutes, written "+05:30".
  const long minutes = std::labs(offset) / 60;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out + text;
}

std::string QNLISO8601TimestampNow() { return QNLISO8601Timestamp(QNLNow()); }

void QNLStoreLastHitTimestamp(std::int64_t seconds) {
  // Without offline tracking the stored time keeps its former value.
  if (!QNLMobileConfig::sharedInstance().offlineTrackingEnabled()) return;
  QNLSharedDefaults().SetObject("QNLMobileLastTimestamp", Value(static_cast<long>(seconds)));
}

void QNLSetSessionStartTime(std::optional<double> seconds) {
  // Zero stands for "no session", which is what nullopt sets.
  session_start = seconds ? static_cast<std::int64_t>(std::floor(*seconds)) : 0;
}

std::int64_t QNLTimeSinceSessionStart() {
  // Read once, so that the test for zero and the subtraction use the same value even if another
  // thread changes the start in between.
  const std::int64_t start = session_start;
  return start == 0 ? 0 : QNLUnixTimeNow() - start;
}

// --- Folders ----------------------------------------------------------------

std::optional<std::string> QNLAppGroupContainerPath(const std::optional<std::string>&) { return std::nullopt; }

std::optional<std::string> QNLCachesDirectory() {
  const std::string folder = platform::files::CachesFolder();
  // An empty path becomes nullopt, so callers have one failure to test for.
  if (folder.empty()) return std::nullopt;
  return folder;
}

// --- Conversions ------------------------------------------------------------

std::optional<std::string> QNLHexStringFromData(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::optional<std::string> QNLHexStringFromCString(std::string_view text) {
  // Text that is not well-formed UTF-8 gives nullopt, and so does empty text through the call
  // below.
  if (!platform::IsWellFormedUtf8(text)) return std::nullopt;
  return QNLHexStringFromData(text);
}

std::optional<std::string> QNLStringFromHexString(std::string_view hex) {
  // Two digits make one byte, so an odd length is refused. "4869" gives "Hi"; either letter case
  // is read.
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  // Valid hex can still spell bytes that are no text: "FF" is refused here.
  if (!platform::IsWellFormedUtf8(bytes)) return std::nullopt;
  return bytes;
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Decodes with or without padding and skips white space. Empty input gives an empty string, while
// nullopt is kept for malformed input.
std::optional<std::string> QNLDataFromBase64String(std::string_view text) {
  std::string digits;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    // A digit after padding, or a character outside the alphabet.
    if (padding > 0 || Base64Digit(c) < 0) return std::nullopt;
    digits += c;
  }
  // Padding only to complete the last group, and never a lone digit.
  if (digits.size() % 4 == 1) return std::nullopt;
  // "TWE=" passes with three digits and one sign; "TWE==" and a lone "=" do not.
  if (padding > 0 && (padding > 2 || (digits.size() + padding) % 4 != 0)) return std::nullopt;
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : digits) {
    // Old bits move out at the top of the unsigned buffer, and the mask below picks the current
    // byte. For "TWE", 12 bits yield 77 ("M") with 4 left, then 10 bits yield 97 ("a"); the last 2
    // bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(Base64Digit(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string QNLBase64String(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes remain, and the missing ones count as zero bits: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Forty lower-case hex digits, unlike the upper-case ones of QNLHexStringFromData. Empty text, an
// unavailable crypto library and a failed digest all give nullopt, so a caller must be ready to go
// on without a hash.
std::optional<std::string> QNLSha1HashedString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto* crypto = morvane::pdf::security::CryptoLibraryTable().get();
  if (!crypto) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto->EVP_Digest(text.data(), text.size(), digest, &length, crypto->EVP_sha1(), nullptr) != 1)
    return std::nullopt;
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// True for the listed codes alone; any other code, zero included, counts as not recoverable.
bool QNLIsRecoverableNetworkError(int code) {
  switch (code) {
    case -1001:
    case -1003:
    case -1004:
    case -1005:
    case -1009:
    case -1020:
      return true;
    default:
      return false;
  }
}

}  // namespace pods
