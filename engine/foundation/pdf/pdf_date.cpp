#include "engine/foundation/pdf/pdf_date.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mvk::pdf {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// A cursor over the date's text.
class date_scanner {
 public:
  explicit date_scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[position_]; }
  bool take(char c) {
    if (at_end() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  // The number of digits in the run at the cursor.
  std::size_t digit_run() const {
    std::size_t n = 0;
    while (position_ + n < text_.size() && is_digit(text_[position_ + n])) ++n;
    return n;
  }
  // Takes exactly `digits` digits as a number, when that many follow.
  std::optional<int> take_number(std::size_t digits) {
    if (digit_run() < digits) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text_[position_++] - '0');
    return value;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The year, with the two-digit-year slip of old producers mended: a run of
// an odd number of digits that starts 191 (19100 for 2000 and so on, one
// digit more than any well-formed date) holds a five-digit year. Any other
// odd run is no date at all.
std::optional<int> take_year(date_scanner& s) {
  const std::size_t run = s.digit_run();
  if (run >= 5 && run % 2 == 1) {
    const std::optional<int> slipped = s.take_number(5);
    if (*slipped / 100 != 191) return std::nullopt;
    return 1900 + *slipped % 1000;
  }
  return s.take_number(4);
}

// The zone after the time fields: Z, or a sign with hours and optional
// minutes, the apostrophes optional. Empty offset: no zone was given.
// False: the zone is malformed.
bool take_zone(date_scanner& s, std::optional<int>& offset) {
  const char sign = s.peek();
  if (sign != 'Z' && sign != '+' && sign != '-') return true;
  s.take(sign);
  std::optional<int> hours = s.take_number(2);
  if (!hours) {
    // A sign needs hours; a bare Z is UTC.
    if (sign != 'Z') return false;
    offset = 0;
    return true;
  }
  s.take('\'');
  const std::optional<int> minutes = s.take_number(2);
  s.take('\'');
  if (*hours > 23 || minutes.value_or(0) > 59) return false;
  // Producers write "Z00'00"; a Z with other digits is still UTC.
  const int magnitude = sign == 'Z' ? 0 : *hours * 60 + minutes.value_or(0);
  offset = sign == '-' ? -magnitude : magnitude;
  return true;
}

// The sign, two-digit hours, the separator and two-digit minutes.
void append_offset(std::string& out, int offset, char separator) {
  const long long magnitude = offset < 0 ? -static_cast<long long>(offset) : offset;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%02lld%c%02lld", offset < 0 ? '-' : '+', magnitude / 60,
                separator, magnitude % 60);
  out += buffer;
}

}  // namespace

std::optional<pdf_date> parse_pdf_date(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);

  date_scanner s(text);
  if (s.take('D')) {
    if (!s.take(':')) return std::nullopt;
  }
  pdf_date date;
  const std::optional<int> year = take_year(s);
  if (!year) return std::nullopt;
  date.year = *year;

  // Each later field is there only when its two digits are; the first one
  // missing ends the fields.
  int* const fields[] = {&date.month, &date.day, &date.hour, &date.minute, &date.second};
  for (int* field : fields) {
    const std::optional<int> value = s.take_number(2);
    if (!value) break;
    *field = *value;
  }
  if (s.digit_run() > 0) return std::nullopt;  // a lone digit, or more than seconds

  if (!take_zone(s, date.utc_offset_minutes)) return std::nullopt;
  if (!s.at_end()) return std::nullopt;

  if (date.month < 1 || date.month > 12) return std::nullopt;
  if (date.day < 1 || date.day > days_in_month(date.year, date.month)) return std::nullopt;
  if (date.hour > 23 || date.minute > 59 || date.second > 59) return std::nullopt;
  return date;
}

std::string format_pdf_date(const pdf_date& date) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", date.year, date.month,
                date.day, date.hour, date.minute, date.second);
  std::string out = buffer;
  if (date.utc_offset_minutes) {
    if (*date.utc_offset_minutes == 0) {
      out += "Z00'00";
    } else {
      append_offset(out, *date.utc_offset_minutes, '\'');
    }
  }
  return out;
}

std::string format_iso8601_date(const pdf_date& date) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month,
                date.day, date.hour, date.minute, date.second);
  std::string out = buffer;
  if (date.utc_offset_minutes) {
    if (*date.utc_offset_minutes == 0) {
      out += 'Z';
    } else {
      append_offset(out, *date.utc_offset_minutes, ':');
    }
  }
  return out;
}

pdf_date utc_pdf_date(std::time_t time) {
  std::tm fields{};
  if (gmtime_r(&time, &fields) == nullptr) {
    const std::time_t epoch = 0;  // a time too far out for the calendar
    gmtime_r(&epoch, &fields);
  }
  pdf_date date;
  date.year = fields.tm_year + 1900;
  date.month = fields.tm_mon + 1;
  date.day = fields.tm_mday;
  date.hour = fields.tm_hour;
  date.minute = fields.tm_min;
  date.second = fields.tm_sec;
  date.utc_offset_minutes = 0;
  return date;
}

void format_current_pdf_date(char* destination, std::size_t size) {
  if (size == 0) return;
  const std::string text = format_pdf_date(utc_pdf_date(std::time(nullptr)));
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

}  // namespace mvk::pdf
