// Dates of form fields in words and back, by a date pattern in the
// platform formatter's syntax (MM/dd/yyyy, HH:mm, dd-MMM-yyyy hh:mm a):
// English names, the given time zone (the user's by default), strict
// parsing of the whole text. ICU does the work; it is opened at the first
// formatter, and without it nothing formats or parses.
#pragma once

#include <memory>
#include <optional>
#include <string>

class KNDateFormatter {
 public:
  // timeZone: an ICU zone id ("UTC"); empty: the user's.
  explicit KNDateFormatter(const std::string& pattern, const std::string& timeZone = {});
  ~KNDateFormatter();
  KNDateFormatter(const KNDateFormatter&) = delete;
  KNDateFormatter& operator=(const KNDateFormatter&) = delete;

  // Whether the pattern was taken (false without ICU).
  bool valid() const { return formatter_ != nullptr; }
  // Seconds since 1970; empty when not valid.
  std::string format(double seconds) const;
  // The instant the whole text names; none for text the pattern does not
  // read, or when not valid.
  std::optional<double> parse(const std::string& text) const;

 private:
  void* formatter_ = nullptr;
};
