// The two date formats the file cells share, made once per process in the
// user's locale and time zone (ICU): a medium date without time, and a
// short time without date; and the calendar days a recent cell compares.
// Tests fix the locale and zone (a clock is never read here: the caller
// gives both dates).
//
// Main loop only.
#pragma once

#include <memory>
#include <string>

#include "platform/settings/value.h"

namespace app {

class KNCellDateFormatters {
 public:
  static KNCellDateFormatters& shared();
  // Makes the shared formatters again for that locale ("en_US") and zone
  // ("UTC", "Europe/Berlin"); empty: the user's.
  static void resetShared(const std::string& locale = {}, const std::string& zone = {});

  KNCellDateFormatters(const std::string& locale, const std::string& zone);
  ~KNCellDateFormatters();

  std::string mediumDate(platform::settings::Date date) const;
  std::string shortTime(platform::settings::Date date) const;

  // Calendar days between the two dates' days in the zone: 0 the same day,
  // 1 when date's day is the day before now's (across month and year
  // ends), negative for a later day.
  long daysBefore(platform::settings::Date date, platform::settings::Date now) const;

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
};

}  // namespace app
