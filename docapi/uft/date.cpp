/*
 * Converts between a 64-bit millisecond count and calendar fields, and builds the text forms and
 * the ISO parser on those two conversions. Both directions split time into a 400-year cycle
 * number, rounded towards negative infinity, and a non-negative remainder inside the cycle, so
 * dates before year 0 need no separate path. The formatters go through fields(), while parseISO
 * collects clamped fields and hands them to toMilliseconds(). The struct callbacks at the top let
 * a generic Value copy a Date and print it.
 */
#include "docapi/uft/date.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

constexpr std::int64_t kDayMilliseconds = 86'400'000;
// 400 * 365 days plus 97 leap days. It is also a multiple of 7, so each cycle starts on the same
// weekday.
constexpr std::int32_t kCycleDays = 146'097;

// Row 1 is for leap years; the column is the month minus 1.
constexpr std::int32_t kDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rounds towards negative infinity where C++ division rounds towards zero: -1 / 400 gives 0 with
// remainder -1, and the correction makes it -1.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// y in [0, 400): year 0 of a cycle is a leap year.
bool isLeapInCycle(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y == 0); }

// Days from the start of a 400-year cycle to the start of its year y.
std::int64_t daysBeforeYear(std::int64_t y) {
  // Counts the leap days in years 0 to y - 1. Year 0 is itself leap, so y = 1 gives 366; for y =
  // 101 it is 36865 + 26 - 1 = 36890, the 1 being year 100, which is not leap.
  return y * 365 + (y + 3) / 4 - (y > 0 ? (y - 1) / 100 : 0);
}

// Computes a * b + c, or the nearest 64-bit limit on overflow. The signs of a and b suffice to
// choose the limit: a sum can only overflow when c has the product's sign.
std::int64_t saturatingMultiplyAdd(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product, sum;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  return sum;
}

String twoDigitField(std::int32_t v) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, v < 10 && v >= 0 ? "0%d" : "%d", v);
  return String(text, static_cast<std::size_t>(n));
}

void destroyDate(const StructDescriptor&, void*) {}

void copyDate(const StructDescriptor&, void* destination, const void* source) {
  std::memcpy(destination, source, sizeof(std::int64_t));
}

String dateToString(const StructDescriptor&, const void* data) {
  std::int64_t milliseconds;
  std::memcpy(&milliseconds, data, sizeof milliseconds);
  return Date::toRFC1123String(milliseconds);
}

// Reads two digits at text[i], when they are there.
bool twoDigits(std::string_view text, std::size_t i, std::int32_t* out) {
  // The length is tested first, so no character past the end is read.
  if (i + 2 > text.size() || text[i] < '0' || text[i] > '9' || text[i + 1] < '0' ||
      text[i + 1] > '9')
    return false;
  *out = (text[i] - '0') * 10 + (text[i + 1] - '0');
  return true;
}

// A separator at text[i] followed by two digits.
bool field(std::string_view text, std::size_t& i, char separator, std::int32_t limit,
           std::int32_t* out) {
  // The digits go into a local first: a field that fails leaves both the caller's default and the
  // position untouched.
  std::int32_t v;
  if (i >= text.size() || text[i] != separator || !twoDigits(text, i + 1, &v)) return false;
  *out = std::min(v, limit);
  // One separator and two digits.
  i += 3;
  return true;
}

}  // namespace

const StructDescriptor types::kDate = {sizeof(std::int64_t), "Date",  destroyDate, copyDate,
                                       dateToString,         nullptr, nullptr,     nullptr,
                                       nullptr};

Date Date::fromMilliseconds(std::int64_t milliseconds) {
  Date date;
  std::memcpy(date.newStruct(types::kDate), &milliseconds, sizeof milliseconds);
  return date;
}

Date Date::fromValue(const Value& value) {
  Date date;
  // Assigns only the Value part, so the result refers to the same struct; any other type leaves it
  // null.
  if (value.isStruct(types::kDate)) static_cast<Value&>(date) = value;
  return date;
}

std::int64_t Date::milliseconds() const {
  std::int64_t milliseconds;
  std::memcpy(&milliseconds, structData(), sizeof milliseconds);
  return milliseconds;
}

// Example: -1 ms is cycle -1 with the remainder one millisecond short of a full cycle, so day
// 146096, year 399 of the cycle and day 364 of that year: December 31 of year -400 + 399 = -1.
Date::Fields Date::fields(std::int64_t milliseconds) {
  const std::int64_t cycles = floorDivide(milliseconds, kCycleMilliseconds);
  std::int64_t inCycle = milliseconds % kCycleMilliseconds;
  // The remainder takes the dividend's sign, so a negative one is moved up into the cycle to match
  // the floored cycle number.
  if (inCycle < 0) inCycle += kCycleMilliseconds;
  const std::int64_t days = inCycle / kDayMilliseconds;
  std::int64_t rest = inCycle % kDayMilliseconds;

  // An estimate from the mean year length, which the two loops put right. Day 35429 estimates 97
  // but is the last day of year 96; day 144636 estimates 395 but is the first day of year 396.
  std::int64_t y = days * 400 / kCycleDays;
  while (y > 0 && daysBeforeYear(y) > days) --y;
  while (y < 399 && daysBeforeYear(y + 1) <= days) ++y;
  const std::int64_t dayInYear = days - daysBeforeYear(y);
  const auto& table = kDaysBeforeMonth[isLeapInCycle(y)];
  // Searches back from December and must stop by January, whose entry is 0.
  int month = 11;
  while (table[month] > dayInYear) --month;

  Fields f;
  f.year = static_cast<std::int32_t>(cycles * 400 + y);
  f.month = month + 1;
  f.day = static_cast<std::int32_t>(dayInYear - table[month] + 1);
  f.hour = static_cast<std::int32_t>(rest / 3'600'000);
  rest %= 3'600'000;
  f.minute = static_cast<std::int32_t>(rest / 60'000);
  rest %= 60'000;
  f.second = static_cast<std::int32_t>(rest / 1000);
  f.millisecond = static_cast<std::int32_t>(rest % 1000);
  f.dayOfYear = static_cast<std::int32_t>(dayInYear + 1);
  // 2000-01-01, five cycles after year 0, was a Saturday.
  const std::int64_t sinceSaturday =
      floorDivide(milliseconds, kDayMilliseconds) - 5 * std::int64_t{kCycleDays};
  // Adding 7 makes the remainder non-negative, and adding 6 turns Saturday's 0 into 7 and Sunday's
  // 1 into 1.
  f.weekday = static_cast<std::int32_t>(((sinceSaturday % 7) + 7 + 6) % 7 + 1);
  return f;
}

std::int64_t Date::toMilliseconds(std::int32_t year, std::int32_t month, std::int32_t day,
                                  std::int32_t hour, std::int32_t minute, std::int32_t second,
                                  std::int32_t millisecond) {
  const std::int64_t cycles = floorDivide(year, 400);
  const std::int64_t y = year - cycles * 400;
  // Keeps the table index below in range. The day is not clamped: 2020-02-30 gives 31 + 30 - 1 =
  // 60 days into a leap year, which is March 1.
  month = std::clamp(month, 1, 12);
  const std::int64_t days = daysBeforeYear(y) + kDaysBeforeMonth[isLeapInCycle(y)][month - 1] +
                            std::int64_t{day} - 1;
  // Each field is widened before multiplying, as large hour or minute arguments would overflow 32
  // bits.
  const std::int64_t within = days * kDayMilliseconds + std::int64_t{hour} * 3'600'000 +
                              std::int64_t{minute} * 60'000 + std::int64_t{second} * 1000 +
                              millisecond;
  // The last step is the one that can leave the 64-bit range, since a 32-bit year reaches about
  // 5.4 million cycles.
  return saturatingMultiplyAdd(cycles, kCycleMilliseconds, within);
}

std::int64_t Date::unixEpoch() {
  static const std::int64_t epoch = toMilliseconds(1970, 1, 1, 0, 0, 0, 0);
  return epoch;
}

String Date::toISOString(std::int64_t milliseconds) {
  const Fields f = fields(milliseconds);
  // The temporary Strings behind the c_str() pointers live until the full expression ends, so they
  // outlast the formatting.
  return detail::formatString("%d-%s-%sT%s:%s:%sZ", f.year, twoDigitField(f.month).c_str(),
                    twoDigitField(f.day).c_str(), twoDigitField(f.hour).c_str(),
                    twoDigitField(f.minute).c_str(), twoDigitField(f.second).c_str());
}

String Date::toRFC1123String(std::int64_t milliseconds) {
  const Fields f = fields(milliseconds);
  return detail::formatString("%s, %s %s %d %s:%s:%s GMT", kDayNames[f.weekday - 1],
                    twoDigitField(f.day).c_str(), kMonthNames[f.month - 1], f.year,
                    twoDigitField(f.hour).c_str(), twoDigitField(f.minute).c_str(),
                    twoDigitField(f.second).c_str());
}

String Date::toShortString(std::int64_t milliseconds) {
  const Fields f = fields(milliseconds);
  return detail::formatString("%d/%d/%d", f.month, f.day, f.year);
}

String Date::nowISOString() {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now());
  // The system clock counts from 1970, so the count is shifted onto the scale that starts at year
  // 0.
  return toISOString(now.time_since_epoch().count() + kUnixEpoch);
}

std::int64_t Date::parseISO(const String& input) {
  const std::string_view t = input.view();
  std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  std::int32_t offsetHours = 0, offsetMinutes = 0, sign = 1;
  std::int32_t high, low;
  if (twoDigits(t, 0, &high) && twoDigits(t, 2, &low)) {
    year = high * 100 + low;
    std::size_t i = 4;
    // The chain stops at the first field that does not match, leaving that field and the later
    // ones at their defaults: "1999-7-04" becomes 1999-01-01. A fraction or an offset is looked
    // for only after the seconds were read.
    if (field(t, i, '-', 12, &month) && field(t, i, '-', 31, &day) &&
        field(t, i, 'T', 23, &hour) && field(t, i, ':', 59, &minute) &&
        field(t, i, ':', 59, &second)) {
      if (i < t.size() && t[i] == '.') {
        std::size_t digits = 0;
        std::int32_t fraction = 0;
        while (digits < 3 && i + 1 + digits < t.size() && t[i + 1 + digits] >= '0' &&
               t[i + 1 + digits] <= '9') {
          fraction = fraction * 10 + (t[i + 1 + digits] - '0');
          ++digits;
        }
        if (digits > 0) {
          // Scales by the number of digits read, so ".7" is 700 ms and ".78" is 780 ms.
          ms = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
          i += 1 + digits;
        }
      }
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        const char signCharacter = t[i];
        if (field(t, i, signCharacter, 23, &offsetHours)) {
          sign = signCharacter == '-' ? -1 : 1;
          // The result is ignored because offset minutes are optional; without them they stay 0.
          field(t, i, ':', 59, &offsetMinutes);
        }
      }
    }
  }
  // Local time is UTC plus the offset, so subtracting it gives UTC: midnight at +01:00 is 23:00
  // the day before.
  const std::int64_t offset = sign * (std::int64_t{offsetHours} * 3'600'000 +
                                      std::int64_t{offsetMinutes} * 60'000);
  return toMilliseconds(year, month, day, hour, minute, second, ms) - offset;
}

}  // namespace uft
