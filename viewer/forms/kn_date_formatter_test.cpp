// Field dates in words and back: the texts equal Python's strftime for the
// same instants and the matching directives (UTC), and parsing is strict
// and whole.
//
// The expected texts come from:
//   python3 -c 'from datetime import *; d = datetime.fromtimestamp(T, timezone.utc); print(d.strftime(F))'
// with F the directives beside each pattern below.
#include "viewer/forms/kn_date_formatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct Pattern {
  const char* pattern;
  const char* directives;  // strftime's
};

const std::vector<Pattern> kPatterns = {
    {"MM/dd/yyyy", "%m/%d/%Y"}, {"dd-MMM-yyyy", "%d-%b-%Y"},           {"HH:mm", "%H:%M"},
    {"MM/dd/yyyy hh:mm a", "%m/%d/%Y %I:%M %p"}, {"yyyy HH", "%Y %H"}, {"MMMM dd, yyyy", "%B %d, %Y"},
    {"EEE yy-MM-dd", "%a %y-%m-%d"},
};

struct Instant {
  double seconds;
  std::vector<std::string> texts;  // one a pattern, in kPatterns' order
};

const std::vector<Instant> kInstants = {
    {0, {"01/01/1970", "01-Jan-1970", "00:00", "01/01/1970 12:00 AM", "1970 00", "January 01, 1970", "Thu 70-01-01"}},
    {951782400,
     {"02/29/2000", "29-Feb-2000", "00:00", "02/29/2000 12:00 AM", "2000 00", "February 29, 2000", "Tue 00-02-29"}},
    {1700000000,
     {"11/14/2023", "14-Nov-2023", "22:13", "11/14/2023 10:13 PM", "2023 22", "November 14, 2023", "Tue 23-11-14"}},
    {4102444799,
     {"12/31/2099", "31-Dec-2099", "23:59", "12/31/2099 11:59 PM", "2099 23", "December 31, 2099", "Thu 99-12-31"}},
    {1234567890,
     {"02/13/2009", "13-Feb-2009", "23:31", "02/13/2009 11:31 PM", "2009 23", "February 13, 2009", "Fri 09-02-13"}},
};

TEST(DateFormatter, TextsEqualStrftimeForTheSameInstantsAndPatterns) {
  for (std::size_t p = 0; p < kPatterns.size(); ++p) {
    SCOPED_TRACE(kPatterns[p].pattern);
    KNDateFormatter formatter(kPatterns[p].pattern, "UTC");
    ASSERT_TRUE(formatter.valid());
    for (const Instant& instant : kInstants) EXPECT_EQ(formatter.format(instant.seconds), instant.texts[p]);
  }
}

TEST(DateFormatter, ParsingReadsTheWholeTextOfThePatternOnly) {
  KNDateFormatter date("MM/dd/yyyy", "UTC");
  EXPECT_EQ(date.parse("02/29/2000"), 951782400);
  EXPECT_EQ(date.format(*date.parse("11/14/2023")), "11/14/2023");
  for (const char* foreign : {"", "hello", "02/29/2000 and more", "13/45/2000", "2000-02-29", "02/30/2001"}) {
    SCOPED_TRACE(foreign);
    EXPECT_FALSE(date.parse(foreign).has_value());
  }
  KNDateFormatter time("MM/dd/yyyy hh:mm a", "UTC");
  EXPECT_EQ(time.parse("11/14/2023 10:13 PM"), 1700000000 - 20);  // the seconds are not in the pattern
  EXPECT_EQ(time.format(std::numeric_limits<double>::infinity()), "");
}

TEST(DateFormatter, APatternThatIsNoTextFormatsNothing) {
  KNDateFormatter broken("yyyy \xff", "UTC");
  EXPECT_FALSE(broken.valid());
  EXPECT_EQ(broken.format(0), "");
  EXPECT_FALSE(broken.parse("1970").has_value());
}

}  // namespace
