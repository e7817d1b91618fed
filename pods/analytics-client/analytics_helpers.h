// What every part of the analytics client shares: its seven serial work
// queues, its three log levels, the app's and the device's identity texts,
// the encoding of context data into hit bodies and back, key cleaning,
// the wall clock (settable in tests) with its time stamps and offsets,
// folders, hex, Base64 and SHA-1, and the configured-feature flags.
//
// Log lines never carry hit bodies, queries or identifiers: a debug line
// names what happened, not whose data it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/value.h"

namespace pods {

// --- Queues -----------------------------------------------------------------

platform::dispatch::DispatchQueue& QNLAnalyticsProcessingQueue();
platform::dispatch::DispatchQueue& QNLMediaTrackingQueue();
platform::dispatch::DispatchQueue& QNLTimedActionProcessingQueue();
platform::dispatch::DispatchQueue& QNLAudienceProcessingQueue();
platform::dispatch::DispatchQueue& QNLMessagesProcessingQueue();
platform::dispatch::DispatchQueue& QNLCallbacksProcessingQueue();
platform::dispatch::DispatchQueue& QNLPiiProcessingQueue();

// --- Logs -------------------------------------------------------------------

// "QNLMobile Debug: ..." and "QNLMobile Warning: ..." only while debug
// logging is on; "QNLMobile Error: ..." always. Lines go to the breadcrumb
// log, and to standard error only while debug logging is on.
void QNLLogDebug(const std::string& message);
void QNLLogWarning(const std::string& message);
void QNLLogError(const std::string& message);
void QNLSetDebugLogging(bool on);
bool QNLDebugLogging();
// Tests: every line written, with its prefix (none: the default sinks).
void QNLSetLogSinkForTesting(std::function<void(const std::string& line)> sink);

// --- Identity of the app and the device --------------------------------------

std::string QNLApplicationName();
std::string QNLApplicationBuild();
std::string QNLApplicationVersion();
std::string QNLApplicationPageName();
std::string QNLApplicationID();
std::string QNLUserAgent();
std::string QNLLocaleIdentifier();
std::string QNLDeviceName();
std::string QNLResolution();
std::string QNLCarrierName();
std::string QNLOperatingSystem();
bool QNLIsRunningAsExtension();

// The page name and application id of a name, version and build.
std::string QNLPageNameOf(const std::string& name, const std::string& build);
std::string QNLApplicationIDOf(const std::string& name, const std::string& version, const std::string& build);

// --- Configured features ----------------------------------------------------

bool QNLAnalyticsConfigured();
bool QNLTargetConfigured();
bool QNLAudienceConfigured();
bool QNLAcquisitionConfigured();

// --- Context data -------------------------------------------------------------

// One node of nested context data.
struct QNLContextData {
  std::string value;
  std::map<std::string, QNLContextData> subValues;
  friend bool operator==(const QNLContextData&, const QNLContextData&) = default;
};

// A hit's variables: plain values, and the nested context data under "c".
using QNLVariable = std::variant<platform::settings::Value, QNLContextData>;
using QNLVariables = std::map<std::string, QNLVariable>;

// Percent-encodes the UTF-8 text: every byte but letters, digits and
// "-._~" (so also "!*'();:@&=+$,/?%#[]").
std::string QNLURLEncode(std::string_view text);
// Removes the percent-encoding (a "+" stays a "+"); a bad escape stays as written.
std::string QNLURLDecode(std::string_view text);
std::string QNLSerializeContextData(const QNLVariables& variables);
std::string QNLSerializeContextData(const platform::settings::Dictionary& dictionary);
std::map<std::string, QNLContextData> QNLNestContextData(const platform::settings::Dictionary& data);
platform::settings::Dictionary QNLCleanContextDataKeys(const platform::settings::Dictionary& data);
std::string QNLCleanContextDataKey(std::string_view key);
// The hit body with the dictionary merged into its "&c." ... "&.c" frame
// (new values win); unchanged when it has none.
std::string QNLMergeContextDataIntoHitURL(const platform::settings::Dictionary& data, const std::string& hit);
// Nothing for null; a string as it is; a number's decimal text; an array's
// elements joined by ","; anything else its JSON text.
std::optional<std::string> QNLStringFromValue(const platform::settings::Value& value);
// Whether the text is an absolute http(s) URL with a host and no blanks or
// control characters; the warning when it is not (and is not empty).
bool QNLIsValidURL(const std::string& text);
std::string QNLReplaceTokens(std::string text, const std::map<std::string, std::string>& tokens);
bool QNLHasHTTPPrefix(std::string_view text);
bool QNLIsNonEmptyString(const std::optional<platform::settings::Value>& value);

// --- Time -------------------------------------------------------------------

// The wall clock: seconds since 1970, with fractions; a test may set it.
double QNLNow();
void QNLSetClockForTesting(std::optional<double> now);
void QNLAdvanceClockForTesting(double seconds);
// Whole seconds since 1970.
std::int64_t QNLUnixTimeNow();
// "00/00/0000 00:00:00 0 M" with M the local offset from GMT in minutes,
// sign inverted (UTC+2 gives -120); computed for the moment given, so a
// change of summer time or TZ reaches the next hit.
std::string QNLTimezoneOffsetString(double at);
std::string QNLTimezoneOffsetString();
// "yyyy-MM-ddTHH:mm:ss+hh:mm" in local time, POSIX digits whatever the
// locale ("Z" at UTC).
std::string QNLISO8601Timestamp(double at);
std::string QNLISO8601TimestampNow();
void QNLStoreLastHitTimestamp(std::int64_t seconds);
void QNLSetSessionStartTime(std::optional<double> seconds);
std::int64_t QNLTimeSinceSessionStart();

// --- Folders ----------------------------------------------------------------

// Nothing: this platform offers no app-group containers.
std::optional<std::string> QNLAppGroupContainerPath(const std::optional<std::string>& group);
std::optional<std::string> QNLCachesDirectory();

// --- Conversions ------------------------------------------------------------

std::optional<std::string> QNLHexStringFromData(std::string_view bytes);
std::optional<std::string> QNLHexStringFromCString(std::string_view text);
// Nothing for empty text, odd length, or bytes that are not UTF-8; a
// character that is no hex digit makes the whole text nothing.
std::optional<std::string> QNLStringFromHexString(std::string_view hex);
std::optional<std::string> QNLDataFromBase64String(std::string_view text);
std::string QNLBase64String(std::string_view bytes);
// 40 lower-case hex digits; nothing for the empty text.
std::optional<std::string> QNLSha1HashedString(std::string_view text);
// The codes -1001, -1003, -1004, -1005, -1009 and -1020.
bool QNLIsRecoverableNetworkError(int code);

}  // namespace pods
