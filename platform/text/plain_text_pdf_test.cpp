#include "platform/text/plain_text_pdf.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(PlainTextPdf, APageOfTheGivenSizeWithTheTextInAnEmbeddedFont) {
  platform::text::PlainTextStyle style;
  style.family = "DejaVu Sans";
  style.size = 10;
  const std::string pdf =
      platform::text::PrintPlainTextPdf("Hello there", style, 72, 600, 200, 30, 612, 792);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
  EXPECT_NE(pdf.find("/FontFile"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

TEST(PlainTextPdf, BadBoxesAreRefused) {
  const platform::text::PlainTextStyle style;
  for (const double width : {0.0, -1.0, 1e300}) {
    EXPECT_THROW(platform::text::PrintPlainTextPdf("x", style, 0, 0, width, 10, 100, 100),
                 std::invalid_argument);
  }
  // The box past the page.
  EXPECT_THROW(platform::text::PrintPlainTextPdf("x", style, 50, 50, 60, 10, 100, 100),
               std::invalid_argument);
}

}  // namespace
