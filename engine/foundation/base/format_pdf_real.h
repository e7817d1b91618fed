// The text of a real number as the engine writes it into PDF files
// (annotation appearances, the file writer): fixed notation with at most six
// decimals, never an exponent, always "." as the decimal point whatever the
// process locale, no leading zero before the point, and values clamped to
// the signed 32-bit range that PDF consumers are sure to read.
#pragma once

#include <string>

namespace mvk {

// 1.5 -> "1.5", 2 -> "2", 0.5 -> ".5", -0.5 -> "-.5", 1e-7 -> "0",
// 5e9 -> "2147483647", NaN -> "00".
std::string format_pdf_real(double value);

}  // namespace mvk
