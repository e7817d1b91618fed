#include "engine/foundation/base/format_pdf_real.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>

namespace mvk {
namespace {

struct Case {
  double value;
  const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

const Case kCases[] = {
    {1.5, "1.5"},
    {2, "2"},
    {10, "10"},
    {100, "100"},
    {0.5, ".5"},
    {-0.5, "-.5"},
    {100.25, "100.25"},
    {0, "0"},
    {-0.0, "0"},
    {-0.0000001, "0"},
    {0.0000004, "0"},
    {0.0000006, ".000001"},  // rounds to the sixth decimal
    {0.0000005, "0"},        // just below a half millionth in binary
    {-1.0000004, "-1"},
    {-12.75, "-12.75"},
    {1.0 / 3, ".333333"},
    {2.0 / 3, ".666667"},
    {123456.789012345, "123456.789012"},
    {1e-300, "0"},
    {5e9, "2147483647"},
    {2147483647.0, "2147483647"},
    {2147483647.5, "2147483647"},
    {-2147483647.5, "-2147483647.5"},
    {-2147483648.0, "-2147483648"},
    {-1e300, "-2147483648"},
    {kInf, "2147483647"},
    {-kInf, "-2147483648"},
    {std::numeric_limits<double>::quiet_NaN(), "00"},
};

// Every answer is a number a PDF reader takes: an optional minus, digits and
// at most one point, no exponent, no grouping.
bool IsPdfNumber(const std::string& text) {
  std::size_t i = text.starts_with("-") ? 1 : 0;
  bool point = false;
  bool digit = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

void ExpectAllCases() {
  for (const Case& c : kCases) {
    const std::string text = format_pdf_real(c.value);
    EXPECT_EQ(text, c.text) << "value " << c.value;
    EXPECT_TRUE(IsPdfNumber(text)) << text;
  }
}

TEST(FormatPdfReal, Table) { ExpectAllCases(); }

TEST(FormatPdfReal, ReadsBackWithinHalfAMillionth) {
  for (double v = -1000.0; v < 1000.0; v += 0.3713) {
    const std::string text = format_pdf_real(v);
    ASSERT_TRUE(IsPdfNumber(text)) << text;
    EXPECT_NEAR(std::strtod(text.c_str(), nullptr), v, 0.5e-6) << text;
  }
}

// A numpunct with a decimal comma and grouping: what an iostream-based
// formatter would pick up from the process's C++ locale.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(FormatPdfReal, IgnoresTheGlobalCppLocale) {
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  ExpectAllCases();
  EXPECT_EQ(format_pdf_real(1234567.5), "1234567.5");
  std::locale::global(previous);
}

// A C locale with a decimal comma and grouping (what printf would follow),
// compiled for the test since the machine may have none installed.
TEST(FormatPdfReal, IgnoresTheProcessCLocale) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("format_pdf_real_locale_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path source = dir / "comma.src";
  {
    std::FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
  }
  const std::string command = "localedef -c -f UTF-8 -i " + source.string() + " " +
                              (dir / "comma").string() + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (!std::filesystem::exists(dir / "comma" / "LC_NUMERIC")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef cannot make a locale here (status " << status << ")";
  }
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "comma"), nullptr);
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is in force
  ExpectAllCases();
  EXPECT_EQ(format_pdf_real(1234567.5), "1234567.5");
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mvk
