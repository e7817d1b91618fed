// uft::Date: a point in time as a value (struct type "Date"): signed 64-bit
// milliseconds since 0000-01-01T00:00:00 UTC on the proleptic Gregorian
// calendar (the Unix epoch is 62,167,219,200,000 on this scale). Dates
// before year 0 have negative milliseconds and negative years. Calendar
// arithmetic works in 400-year cycles of 146,097 days.
//
// Forms: ISO 8601 "2001-02-03T04:05:06Z" (no milliseconds), RFC 1123
// "Sat, 03 Feb 2001 04:05:06 GMT" (the struct's string form), and the short
// "2/3/2001". Two-digit fields are zero-padded; the year is written as a
// plain decimal number.
#pragma once

#include <cstdint>

#include "docapi/uft/string.h"
#include "docapi/uft/value.h"

namespace uft {

class Date : public Value {
 public:
  static constexpr std::int64_t kCycleMilliseconds = 12'622'780'800'000;
  static constexpr std::int64_t kUnixEpoch = 62'167'219'200'000;

  struct Fields {
    std::int32_t year;
    std::int32_t month;        // 1-12
    std::int32_t day;          // 1-31
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t millisecond;
    std::int32_t dayOfYear;    // 1-366
    std::int32_t weekday;      // 1 = Sunday ... 7 = Saturday
  };

  Date() = default;
  static Date fromMilliseconds(std::int64_t milliseconds);
  // The value itself when it is a Date, else null.
  static Date fromValue(const Value& value);
  std::int64_t milliseconds() const;
  std::int32_t year() const { return fields(milliseconds()).year; }
  std::int32_t month() const { return fields(milliseconds()).month; }
  std::int32_t day() const { return fields(milliseconds()).day; }

  static Fields fields(std::int64_t milliseconds);
  // Days and times beyond their range carry (February 30 is March 1); a
  // month of 0 counts as 1 and months are kept to 1-12. Saturates at the
  // limits of the 64-bit scale.
  static std::int64_t toMilliseconds(std::int32_t year, std::int32_t month, std::int32_t day,
                                     std::int32_t hour, std::int32_t minute, std::int32_t second,
                                     std::int32_t millisecond);
  // toMilliseconds(1970, 1, 1, 0, 0, 0, 0).
  static std::int64_t unixEpoch();

  static String toISOString(std::int64_t milliseconds);
  static String toRFC1123String(std::int64_t milliseconds);
  static String toShortString(std::int64_t milliseconds);
  static String nowISOString();
  // Reads "YYYY[-MM[-DD[THH[:MM[:SS[.s[s[s]]][(+|-)HH[:MM]]]]]]]", each field
  // only when its separator is followed by two digits; fields above their
  // range are clamped (month 12, day 31, hour 23, minute and second 59), an
  // offset east of UTC is subtracted. Text that does not start with four
  // digits gives 1970-01-01T00:00:00Z.
  static std::int64_t parseISO(const String& text);
};

}  // namespace uft
