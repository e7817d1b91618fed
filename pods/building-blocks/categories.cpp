/*
 * Turns dates into text and back, fills tokens into strings, recognises a user's cancel and packs
 * colours for the defaults store. Both date readers check the shape, the digits and the ranges
 * before they count days with DaysFromCivil, so they need no time zone or locale.
 * UtcDateStringWithDate runs the same arithmetic backwards, while the ISO writer asks the C
 * library for the local offset. No state is kept here, but the local forms depend on the process's
 * time zone and environment.
 */
#include "pods/building-blocks/categories.h"

#include <locale.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pods {

namespace {

// The caller must have checked that at + count lies within text, as the index is not tested here.
// Signs and spaces fail like letters do; after a failure value may hold part of a number.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, or the table is read out of bounds; the callers test the month earlier in the
// same condition.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the date, proleptic Gregorian (no time zone or
// locale involved).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted to round down: -1 gives
  // era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<Date> DateWithUTCDateString(std::string_view text) {
  if (text.empty()) throw std::invalid_argument("dateString not valid");
  // yyyy-MM-ddTHH:mm:ss
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  int y, mo, d, h, mi, s;
  if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) ||
      !Digits(text, 11, 2, h) || !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  const std::int64_t days = DaysFromCivil(y, mo, d);
  return Date{static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s)};
}

std::string UtcDateStringWithDate(const Date* date) {
  if (!date) throw std::invalid_argument("date == nullptr");
  // Whole seconds, rounded down; far-off dates are clamped to what the
  // form can show.
  double seconds = std::floor(date->seconds);
  // Must come before the cast: NaN would pass through the clamp, and converting it to an integer
  // is undefined. Infinities become 1970 too, not the nearest limit.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::clamp(seconds, -62167219200.0, 253402300799.0);  // years 0000 to 9999
  const std::int64_t total = static_cast<std::int64_t>(seconds);
  std::int64_t days = total / 86400, rest = total % 86400;
  // The remainder takes the sign of total: -86401 gives days -1 and rest -1, corrected to -2 and
  // 86399, which is 1969-12-30T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil from days (the inverse of DaysFromCivil).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days before dividing by 365: doe 135080 gives (135080 - 92 + 3 - 0) / 365 =
  // 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(y), m, d,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::string ISO8601StringWithDate(Date date) {
  double seconds = std::floor(date.seconds);
  if (!std::isfinite(seconds)) seconds = 0;
  // The upper limit is one day before the year 10000, so an offset east of UTC can't push the
  // local year to five digits.
  seconds = std::clamp(seconds, -62135596800.0, 253402214400.0);  // years 0001 to 9999, any offset
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&time, &tm)) return UtcDateStringWithDate(&date) + "+00:00";
  const long offset = tm.tm_gmtoff;
  // The sign is printed separately, so the minutes come from the absolute value: -12600 gives 210,
  // written as -03:30.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', static_cast<int>(minutes / 60 % 100),
                static_cast<int>(minutes % 60));
  return text;
}

std::optional<Date> DateWithISO8601String(std::string_view text) {
  // 19 characters of date and time plus at least one of zone, so text[19] exists below.
  if (text.size() < 20 || text.size() > 40 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  int y, mo, d, h, mi, s;
  if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) || !Digits(text, 11, 2, h) ||
      !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s))
    return std::nullopt;
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0;
  if (text[at] == '.' || text[at] == ',') {
    double scale = 0.1;
    const std::size_t start = ++at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) fraction += (text[at] - '0') * scale;
    if (at == start) return std::nullopt;
  }
  long offset = 0;
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else {
    int oh, om;
    const bool colon = zone.size() == 6 && zone[3] == ':';
    // The length is tested first because zone may be empty. The minutes start at 4 in +05:30 and
    // at 3 in +0530.
    if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, oh) ||
        !Digits(zone, colon ? 4 : 3, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600L + om * 60L);
  }
  const std::int64_t days = DaysFromCivil(y, mo, d);
  return Date{static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s - offset) + fraction};
}

std::string StringWithCurrentTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[128] = "";
  // The user's locale, when the environment names one this system has.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // newlocale leaves the process's own locale untouched and returns null when the named one can't
  // be loaded; the process's locale then shapes the text.
  if (user) {
    strftime_l(text, sizeof text, "%x %X", &tm, user);
    freelocale(user);
  } else {
    std::strftime(text, sizeof text, "%x %X", &tm);
  }
  return text;
}

std::string StringWithCurrentIntegralTimeStamp() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return std::to_string(static_cast<unsigned long long>(ms));
}

std::string StringByAppendingCurrentIntegralTimeStamp(std::string_view text) {
  return std::string(text) + StringWithCurrentIntegralTimeStamp();
}

std::string StringByLowercasingFirstChar(std::string_view text) {
  std::string r(text);
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z') r[0] = static_cast<char>(r[0] - 'A' + 'a');
  return r;
}

std::string StringByReplacingTokensFromDictionary(std::string_view text,
                                                  const std::map<std::string, std::string>& tokens) {
  std::string r(text);
  for (const auto& [key, value] : tokens) {
    // An empty key would be found again and again without moving at forward, so the loop would not
    // end.
    if (key.empty()) continue;
    std::string next;
    std::size_t at = 0;
    // The search goes on behind the match in r, not in the new text, so a value that contains its
    // own key is not expanded again: a replaced by aa turns aa into aaaa.
    for (std::size_t found; (found = r.find(key, at)) != std::string::npos; at = found + key.size())
      next.append(r, at, found - at).append(value);
    next.append(r, at, std::string::npos);
    r = std::move(next);
  }
  return r;
}

platform::Error ErrorForUserCancelled() {
  return platform::Error(platform::kCocoaErrorDomain, kUserCancelledErrorCode);
}

bool IsUserCancelled(const platform::Error& error) {
  return (error.domain() == platform::kCocoaErrorDomain && error.code() == kUserCancelledErrorCode) ||
         (error.domain() == kURLErrorDomain && error.code() == kURLErrorCancelled);
}

platform::settings::Bytes ColorRecord(const Color& color) {
  platform::settings::Bytes record(32);
  const double components[4] = {color.red, color.green, color.blue, color.alpha};
  for (int c = 0; c < 4; ++c) {
    std::uint64_t bits;
    std::memcpy(&bits, &components[c], 8);
    // Shifting the bits out, lowest byte first, gives the same record whatever the machine's byte
    // order.
    for (int i = 0; i < 8; ++i) record[c * 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return record;
}

std::optional<Color> ColorFromRecord(const platform::settings::Value& value) {
  const platform::settings::Bytes* record = value.bytes();
  // The loops below read exactly 32 bytes, so a record of another size has to be turned away
  // first.
  if (!record || record->size() != 32) return std::nullopt;
  double components[4];
  for (int c = 0; c < 4; ++c) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{(*record)[c * 8 + i]} << (8 * i);
    std::memcpy(&components[c], &bits, 8);
  }
  return Color{components[0], components[1], components[2], components[3]};
}

void SetColor(platform::settings::UserDefaults& defaults, std::string_view key, const Color& color) {
  defaults.SetMaybeNilObject(key, platform::settings::Value(ColorRecord(color)));
}

std::optional<Color> ColorForKey(const platform::settings::UserDefaults& defaults, std::string_view key) {
  const std::optional<platform::settings::Value> value = defaults.ObjectForKey(key);
  return value ? ColorFromRecord(*value) : std::nullopt;
}

}  // namespace pods
