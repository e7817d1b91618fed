/*
 * Checks PDF date handling both ways: text is parsed into a pdf_date and shown in ISO 8601, and
 * dates are written in the PDF and ISO forms. The tables compare whole strings, so the parser is
 * judged through format_iso8601_date, and a fault in that formatter shows up in the parsing test
 * too. The writing test closes the loop by parsing its own output. The last two tests cover dates
 * made from a time value and the call that writes the current time into a caller's buffer.
 */
#include "engine/foundation/pdf/pdf_date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace mvk::pdf {
namespace {

// Copies the fields unchecked, so a test can ask for years such as 812 or 12026. The offset is in
// minutes, and an empty one differs from 0: the first writes no zone, the second writes Z.
pdf_date Date(int y, int mo, int d, int h, int mi, int s, std::optional<int> offset) {
  pdf_date date;
  date.year = y;
  date.month = mo;
  date.day = d;
  date.hour = h;
  date.minute = mi;
  date.second = s;
  date.utc_offset_minutes = offset;
  return date;
}

using namespace std::string_view_literals;

constexpr std::nullopt_t kNoZone = std::nullopt;

// Each text with the date it holds (shown in ISO 8601), or none.
TEST(PdfDate, ParsingAsATableOfCases) {
  struct row {
    // The sv literals carry their length, so the NUL at the end of one row reaches the parser; a
    // plain C string would stop before it.
    std::string_view text;
    const char* iso;  // null: not a date
  };
  // A five-digit year starting with 191 is 1900 plus its last three digits: 19100 gives 1900 + 100
  // = 2000 and 19199 gives 2099. The row with only 1910 has four digits, so it stays 1910.
  const row rows[] = {
      // The full form, in its older (trailing apostrophe) and newer shapes.
      {"D:20260307090503Z00'00'"sv, "2026-03-07T09:05:03Z"},
      {"D:20260307090503Z00'00"sv, "2026-03-07T09:05:03Z"},
      {"D:20260307090503Z"sv, "2026-03-07T09:05:03Z"},
      {"D:19990521143000+05'30'"sv, "1999-05-21T14:30:00+05:30"},
      {"D:19990521143000-08'00'"sv, "1999-05-21T14:30:00-08:00"},
      {"D:19990521143000-08'00"sv, "1999-05-21T14:30:00-08:00"},
      {"D:19990521143000-0800"sv, "1999-05-21T14:30:00-08:00"},
      {"D:19990521143000+01'"sv, "1999-05-21T14:30:00+01:00"},
      {"D:19990521143000+01"sv, "1999-05-21T14:30:00+01:00"},
      {"D:19990521143000-00'00'"sv, "1999-05-21T14:30:00Z"},
      // Missing trailing parts take their defaults; no zone, no offset.
      {"D:19990521143000"sv, "1999-05-21T14:30:00"},
      {"D:199905211430"sv, "1999-05-21T14:30:00"},
      {"D:1999052114"sv, "1999-05-21T14:00:00"},
      {"D:19990521"sv, "1999-05-21T00:00:00"},
      {"D:199905"sv, "1999-05-01T00:00:00"},
      {"D:1999"sv, "1999-01-01T00:00:00"},
      {"D:199905211430+02'00'"sv, "1999-05-21T14:30:00+02:00"},
      {"D:1999Z"sv, "1999-01-01T00:00:00Z"},
      // Junk producers write: no prefix, white space and NULs around, a
      // year written 19100 for 2000.
      {"20010203040506+01'00'"sv, "2001-02-03T04:05:06+01:00"},
      {"  D:20010203040506Z  "sv, "2001-02-03T04:05:06Z"},
      {"D:20010203040506\0"sv, "2001-02-03T04:05:06"},
      {"D:191000203040506"sv, "2000-02-03T04:05:06"},
      {"D:19199"sv, "2099-01-01T00:00:00"},
      {"D:20000229"sv, "2000-02-29T00:00:00"},
      // Not dates.
      {""sv, nullptr},
      {"   "sv, nullptr},
      {"D:"sv, nullptr},
      {"D:99"sv, nullptr},
      {"D20010203"sv, nullptr},
      {"D:2001020"sv, nullptr},          // a lone digit
      {"D:200102030405067"sv, nullptr},  // digits past the seconds
      {"D:20011301"sv, nullptr},         // month 13
      {"D:20010001"sv, nullptr},         // month 0
      {"D:20010230"sv, nullptr},         // 30 February
      {"D:19000229"sv, nullptr},         // not a leap year
      {"D:20010101240000"sv, nullptr},   // hour 24
      {"D:20010101006000"sv, nullptr},   // minute 60
      {"D:20010101000060"sv, nullptr},   // second 60
      {"D:20010101000000+24'00'"sv, nullptr},
      {"D:20010101000000+05'60'"sv, nullptr},
      {"D:20010101000000+"sv, nullptr},
      {"D:20010101000000+5"sv, nullptr},
      {"D:20010101000000 junk"sv, nullptr},
      {"D:2001-01-01"sv, nullptr},
      {"2001-01-01T00:00:00Z"sv, nullptr},
      {"D:20010101000000Z00'00'x"sv, nullptr},
      {"D:18990101"sv, "1899-01-01T00:00:00"},
      {"D:1910"sv, "1910-01-01T00:00:00"},  // a true year 1910 is no slip
  };
  for (const row& r : rows) {
    const std::optional<pdf_date> date = parse_pdf_date(r.text);
    if (!r.iso) {
      // The message is evaluated only when the expectation fails, that is when date holds a value,
      // so the dereference never meets an empty optional.
      EXPECT_FALSE(date.has_value()) << "'" << r.text << "' gave " << format_iso8601_date(*date);
    } else if (!date) {
      ADD_FAILURE() << "'" << r.text << "' is no date";
    } else {
      EXPECT_EQ(format_iso8601_date(*date), r.iso) << r.text;
    }
  }
}

TEST(PdfDate, WritingAsATableOfCases) {
  struct row {
    pdf_date date;
    const char* pdf;
    const char* iso;
  };
  // The offset splits into hours and minutes: 330 is 5 * 60 + 30, written +05'30. For -30 the
  // hours are 0, so the sign has to come from the whole offset, not from the hours.
  const row rows[] = {
      {Date(2026, 3, 7, 9, 5, 3, 0), "D:20260307090503Z00'00", "2026-03-07T09:05:03Z"},
      {Date(1999, 12, 31, 23, 59, 59, 330), "D:19991231235959+05'30", "1999-12-31T23:59:59+05:30"},
      {Date(2001, 1, 2, 3, 4, 5, -480), "D:20010102030405-08'00", "2001-01-02T03:04:05-08:00"},
      {Date(2001, 1, 2, 3, 4, 5, -30), "D:20010102030405-00'30", "2001-01-02T03:04:05-00:30"},
      {Date(2001, 1, 2, 3, 4, 5, kNoZone), "D:20010102030405", "2001-01-02T03:04:05"},
      {Date(812, 1, 1, 0, 0, 0, 0), "D:08120101000000Z00'00", "0812-01-01T00:00:00Z"},
      {Date(12026, 3, 7, 9, 5, 3, 0), "D:120260307090503Z00'00", "12026-03-07T09:05:03Z"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(format_pdf_date(r.date), r.pdf);
    EXPECT_EQ(format_iso8601_date(r.date), r.iso);
    // A five-digit year such as 12026 makes fifteen digits, which no longer split into the fixed
    // four-digit year and two-digit parts, so only years up to 9999 are read back.
    if (r.date.year <= 9999) {
      // What is written reads back the same.
      const std::optional<pdf_date> back = parse_pdf_date(format_pdf_date(r.date));
      ASSERT_TRUE(back.has_value()) << r.pdf;
      EXPECT_EQ(*back, r.date) << r.pdf;
    }
  }
}

TEST(PdfDate, UtcFieldsOfATime) {
  // 2026-03-07 09:05:03 UTC.
  EXPECT_EQ(format_pdf_date(utc_pdf_date(1772874303)), "D:20260307090503Z00'00");
  EXPECT_EQ(format_pdf_date(utc_pdf_date(0)), "D:19700101000000Z00'00");
  // A leap day.
  EXPECT_EQ(format_pdf_date(utc_pdf_date(951782400)), "D:20000229000000Z00'00");
}

TEST(PdfDate, CurrentDateFillsTheBufferItIsGiven) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  // The second may change during the call, so the times just before and just after it are both
  // accepted.
  const std::time_t before = std::time(nullptr);
  format_current_pdf_date(buffer, sizeof buffer);
  const std::time_t after = std::time(nullptr);
  // Two characters of prefix, fourteen digits and six of zone make 22. The buffer was filled with
  // x, so the length also proves that a terminator was written.
  ASSERT_EQ(std::strlen(buffer), 22u);
  const std::string text = buffer;
  EXPECT_TRUE(text == format_pdf_date(utc_pdf_date(before)) ||
              text == format_pdf_date(utc_pdf_date(after)))
      << text;
  EXPECT_EQ(text.substr(16), "Z00'00");

  char small[10];
  std::memset(small, 'x', sizeof small);
  format_current_pdf_date(small, sizeof small);
  // Ten bytes hold nine characters and the terminator: the prefix, the year, the month and the
  // first digit of the day. The time of day is cut off.
  EXPECT_EQ(std::string(small), text.substr(0, 9));

  // A zero size writes nothing at all.
  char untouched = 'x';
  format_current_pdf_date(&untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace mvk::pdf
