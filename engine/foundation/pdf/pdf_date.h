// PDF dates: the text form "D:YYYYMMDDHHmmSSOHH'mm" of document information
// dates, read tolerantly as producers write them, written in the strict
// form, and shown in ISO 8601.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mvk::pdf {

// A calendar time as a PDF date gives it: local fields with their offset
// from UTC. Fields a date leaves out take their defaults (January, the
// first, midnight).
struct pdf_date {
  int year = 0;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
  // Minutes east of UTC; empty when the date does not say how it relates
  // to UTC.
  std::optional<int> utc_offset_minutes;

  bool operator==(const pdf_date&) const = default;
};

// The date of a PDF date text (a text string already decoded to UTF-8).
// Accepts the "D:" prefix or its absence, trailing parts left out, the zone
// as Z, +HH'mm', +HH'mm, +HHmm or +HH, surrounding white space and NULs, and
// years written as 19100 for 2000 by old producers. Empty for empty text, a
// field out of range, or anything else that is not a date.
std::optional<pdf_date> parse_pdf_date(std::string_view text);

// "D:YYYYMMDDHHmmSS" followed by "Z00'00" for UTC, "+HH'mm" or "-HH'mm" for
// another offset, nothing when the offset is unknown. Years past 9999 take
// as many digits as they need.
std::string format_pdf_date(const pdf_date& date);

// "YYYY-MM-DDTHH:MM:SS" followed by "Z", "+HH:MM" or "-HH:MM", or nothing
// when the offset is unknown.
std::string format_iso8601_date(const pdf_date& date);

// The calendar fields of a time in UTC.
pdf_date utc_pdf_date(std::time_t time);

// Writes the current time in UTC as a PDF date, cut to size - 1 characters
// and NUL-terminated: "D:YYYYMMDDHHmmSSZ00'00", 22 characters, fits the
// 32-byte buffers of the information dictionary's writer. A zero size
// writes nothing.
void format_current_pdf_date(char* destination, std::size_t size);

}  // namespace mvk::pdf
