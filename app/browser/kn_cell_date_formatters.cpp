/*
 * Formats dates through ICU and counts calendar days, in a locale and zone fixed when the object
 * is built. The shared object is built by the first call to shared or replaced by resetShared, and
 * its two formats and its calendar are then reused. What ICU fails to create stays null: a missing
 * format gives an empty text, a missing calendar a count in plain 86400-second days.
 */
#include "app/browser/kn_cell_date_formatters.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace app {

struct KNCellDateFormatters::Icu {
  std::unique_ptr<icu::DateFormat> medium;
  std::unique_ptr<icu::DateFormat> time;
  std::unique_ptr<icu::Calendar> calendar;
};

namespace {

std::unique_ptr<KNCellDateFormatters>& sharedFormatters() {
  static std::unique_ptr<KNCellDateFormatters> formatters;
  return formatters;
}

// UDate counts milliseconds, so 1.5 seconds become 1500.
UDate toUDate(platform::settings::Date date) { return date.seconds * 1000.0; }

std::string format(const icu::DateFormat* formatter, platform::settings::Date date) {
  if (!formatter) return {};
  icu::UnicodeString text;
  formatter->format(toUDate(date), text);
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace

KNCellDateFormatters& KNCellDateFormatters::shared() {
  auto& formatters = sharedFormatters();
  if (!formatters) formatters = std::make_unique<KNCellDateFormatters>(std::string(), std::string());
  return *formatters;
}

// The old object is destroyed here, so a reference kept from shared() must not be used after this
// call.
void KNCellDateFormatters::resetShared(const std::string& locale, const std::string& zone) {
  sharedFormatters() = std::make_unique<KNCellDateFormatters>(locale, zone);
}

KNCellDateFormatters::KNCellDateFormatters(const std::string& locale, const std::string& zone)
    : icu_(std::make_unique<Icu>()) {
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  // Each call makes a new zone, because the two formats and the calendar each take ownership of
  // theirs.
  auto makeZone = [&]() -> icu::TimeZone* {
    return zone.empty() ? icu::TimeZone::createDefault()
                        : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
  };
  icu_->medium.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, where));
  icu_->time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
  if (icu_->medium) icu_->medium->adoptTimeZone(makeZone());
  if (icu_->time) icu_->time->adoptTimeZone(makeZone());
  UErrorCode status = U_ZERO_ERROR;
  icu_->calendar.reset(icu::Calendar::createInstance(makeZone(), where, status));
  if (U_FAILURE(status)) icu_->calendar.reset();
}

KNCellDateFormatters::~KNCellDateFormatters() = default;

std::string KNCellDateFormatters::mediumDate(platform::settings::Date date) const {
  return format(icu_->medium.get(), date);
}

std::string KNCellDateFormatters::shortTime(platform::settings::Date date) const {
  return format(icu_->time.get(), date);
}

long KNCellDateFormatters::daysBefore(platform::settings::Date date, platform::settings::Date now) const {
  icu::Calendar* calendar = icu_->calendar.get();
  if (!calendar) return static_cast<long>(std::floor((now.seconds - date.seconds) / 86400));
  // Both dates' days at their midnights, counted in whole days by the
  // calendar itself (a day of a clock change is still one day).
  auto midnight = [&](platform::settings::Date d) {
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(d), status);
    const int year = calendar->get(UCAL_YEAR, status), month = calendar->get(UCAL_MONTH, status),
              day = calendar->get(UCAL_DATE, status);
    // Drops the time of day left by setTime; set() alone would keep it, and the two results would
    // not be midnights.
    calendar->clear();
    calendar->set(year, month, day);
    return calendar->getTime(status);
  };
  const UDate from = midnight(date), to = midnight(now);
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(from, status);
  // From 28 February 23:00 to 1 March 01:00 in a common year the midnights are one day apart: the
  // answer is 1, though only two hours passed. With the dates swapped it is -1.
  const int32_t days = calendar->fieldDifference(to, UCAL_DATE, status);
  return U_FAILURE(status) ? 0 : days;
}

}  // namespace app
