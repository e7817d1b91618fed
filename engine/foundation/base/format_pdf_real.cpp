#include "engine/foundation/base/format_pdf_real.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace mvk {

std::string format_pdf_real(double value) {
  if (std::isnan(value)) return "00";
  if (value > 2147483647.0) value = 2147483647.0;
  if (value <= -2147483648.0) value = -2147483648.0;

  // to_chars never looks at the locale, unlike the printf family.
  char buffer[32];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));

  // Six decimals always give a point: trailing zeros stop at it.
  while (text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') {
    text.remove_suffix(1);
  } else if (text.starts_with("0.")) {
    text.remove_prefix(1);
  } else if (text.starts_with("-0.")) {
    // Appended, not "-" + string: GCC 12 warns wrongly (-Wrestrict) of the
    // insert that operator+ inlines.
    std::string negative = "-";
    negative += text.substr(2);
    return negative;
  }
  if (text == "-0") return "0";
  return std::string(text);
}

}  // namespace mvk
