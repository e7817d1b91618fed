/*
 * Holds the rules for text fields that need no field object: reading and rewriting a default
 * appearance, recognising format scripts, converting date patterns, fitting a font size and
 * choosing an editor and keyboard. The functions keep no state between calls. Malformed input
 * yields a fallback, such as a zero size, an empty string or a general format type, instead of an
 * error. Most of the parsing rests on tokensOf, with operands found by counting back from their
 * operator.
 */
#include "viewer/forms/kn_text_field_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace folivo::forms {

namespace {

// These are PDF's six white-space characters. Unlike std::isspace, the set includes NUL and leaves
// out the vertical tab.
bool isPdfWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// Runs of separators count as one, so no token is ever empty: "2,,0" split at commas gives two
// pieces, not three.
std::vector<std::string> tokensOf(std::string_view text, bool (*separator)(char)) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !separator(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

bool isBlank(char c) { return c == ' '; }

// A whole token that is a number; none for anything else.
std::optional<double> numberToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  // The number must fill the token: "12Tf" is refused, since strtod stops at the T.
  if (end != token.c_str() + token.size()) return std::nullopt;
  // strtod reads "inf", "nan" and hexadecimal numbers, which PDF has not.
  for (const char c : token)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return std::nullopt;
  // May still be infinite: 400 nines pass the character check but overflow a double. Callers have
  // to bound the result themselves.
  return v;
}

float colorComponent(const std::string& token) {
  const std::optional<double> v = numberToken(token);
  if (!v || std::isnan(*v)) return 0;
  // Out-of-range operands go to the nearest end: "1.5" gives 1, "-0.2" gives 0.
  return static_cast<float>(std::clamp(*v, 0.0, 1.0));
}

std::vector<std::string> splitAtCommas(std::string_view text) {
  return tokensOf(text, [](char c) { return c == ','; });
}

// The piece as an integer, as C's atoi reads it: leading blanks skipped, 0
// when it does not begin with a number.
long integerOf(const std::string& piece) { return std::strtol(piece.c_str(), nullptr, 10); }

// The search resumes behind the inserted text, so a replacement that contains the sought text is
// not replaced again. The sought text must not be empty, as it would then match at every position.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string join(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

DefaultAppearance parseDefaultAppearance(std::string_view da) {
  DefaultAppearance result;
  // For "/Helv 12 Tf 0 0 1 rg", Tf is token 2 and takes "/Helv" and 12 from tokens 0 and 1; rg is
  // token 6 and takes tokens 3 to 5. An operator with too few tokens before it is ignored, and a
  // later valid one overrides an earlier one.
  const std::vector<std::string> tokens = tokensOf(da, isPdfWhiteSpace);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "Tf" && i >= 2) {
      result.hasFont = true;
      result.fontResource = tokens[i - 2];
      const std::optional<double> size = numberToken(tokens[i - 1]);
      // Size 0 means automatic, so a negative, unreadable, infinite or huge size falls back to
      // fitting.
      result.fontSize = size && std::isfinite(*size) && *size > 0 && *size < 1e7
                            ? static_cast<float>(*size)
                            : 0.0f;
    } else if (t == "rg" && i >= 3) {
      result.color = {colorComponent(tokens[i - 3]), colorComponent(tokens[i - 2]),
                      colorComponent(tokens[i - 1])};
    } else if (t == "g" && i >= 1) {
      result.color = {colorComponent(tokens[i - 1])};
    }
  }
  return result;
}

std::string colorOperatorText(const std::vector<float>& components) {
  std::string out;
  for (const float c : components) {
    char buffer[32];
    // Nine significant digits are enough to read the same float back; 0.1f is written as
    // 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.*g", 9, static_cast<double>(c));
    out += buffer;
    out += ' ';
  }
  out += components.size() == 1 ? "g" : "rg";
  return out;
}

std::optional<std::string> replaceColorInDefaultAppearance(const std::optional<std::string>& da,
                                                           const std::string& colorText) {
  // Without a "DA" the rewrite starts from Helv at automatic size in black.
  const std::string base = da ? trimmed(*da) : std::string("/Helv 0 Tf 0 g");
  std::vector<std::string> tokens = tokensOf(base, isBlank);
  // An end of 0 doubles as "no colour operator found", since a found range ends at 2 or later. In
  // "/Helv 12 Tf 0 g", g is token 4, so the range is [3, 5); the colour "1 0 0 rg" then gives
  // "/Helv 12 Tf 1 0 0 rg". An rg is preferred to a g wherever they stand.
  std::size_t from = 0, to = 0;  // the range [from, to) of the colour operator
  const auto rg = std::find(tokens.begin(), tokens.end(), "rg");
  if (rg != tokens.end() && rg - tokens.begin() >= 3) {
    to = static_cast<std::size_t>(rg - tokens.begin()) + 1;
    from = to - 4;
  } else {
    const auto g = std::find(tokens.begin(), tokens.end(), "g");
    if (g != tokens.end() && g - tokens.begin() >= 1) {
      to = static_cast<std::size_t>(g - tokens.begin()) + 1;
      from = to - 2;
    }
  }
  if (to == 0) return base + " " + trimmed(colorText);
  const std::vector<std::string> color = tokensOf(trimmed(colorText), isBlank);
  tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(from),
               tokens.begin() + static_cast<std::ptrdiff_t>(to));
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(from), color.begin(), color.end());
  std::string written = trimmed(join(tokens));
  // No value tells the caller that the entry already reads this way and needs no write.
  if (written == base) return std::nullopt;
  return written;
}

int alignmentOfQuadding(std::int64_t q) { return q == 1 ? 1 : q == 2 ? 2 : 0; }

std::string scriptArguments(std::string_view script) {
  const std::size_t open = script.find('(');
  // Pairing the first opening with the last closing parenthesis keeps nested ones inside the
  // arguments. Empty text can also mean a call without arguments, so formatTypeOfScript tests the
  // name first.
  const std::size_t close = script.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || open == 0 || open >= close)
    return {};
  return std::string(script.substr(open + 1, close - open - 1));
}

std::string scriptFunctionName(std::string_view script) {
  const std::size_t open = script.find('(');
  const std::size_t close = script.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || open == 0 || open >= close)
    return {};
  return std::string(script.substr(0, open));
}

FormatType formatTypeOfScript(std::string_view script) {
  const std::string name = scriptFunctionName(script);
  if (name.empty()) return kFormatNone;
  const std::string arguments = scriptArguments(script);
  if (name == "AFNumber_Format" || name == "AFNumber_Keystroke") {
    const std::vector<std::string> pieces = splitAtCommas(arguments);
    // A call such as AFNumber_Format(2, 0, 0, 0, "$", true) has six pieces and a first piece of 2,
    // hence decimals. Any other count leaves the decimals unknown and gives the plain number type.
    if (pieces.size() == 6) return integerOf(pieces[0]) > 0 ? kFormatNumberWithDecimals : kFormatNumber;
    return kFormatNumber;
  }
  if (name == "AFPercent_Format" || name == "AFPercent_Keystroke") {
    const std::vector<std::string> pieces = splitAtCommas(arguments);
    const std::size_t expected = name == "AFPercent_Format" ? 3 : 2;
    if (pieces.size() == expected)
      return integerOf(pieces[0]) > 0 ? kFormatPercentWithDecimals : kFormatPercent;
    return kFormatPercent;
  }
  if (name == "AFDate_FormatEx" || name == "AFDate_KeystrokeEx") return kFormatDate;
  if (name == "AFTime_Format" || name == "AFTime_Keystroke") return kFormatTime;
  if (name == "AFSpecial_Format" || name == "AFSpecial_Keystroke") {
    // The whole argument text is compared, so "2" is a phone number but "2, 0" is
    // kFormatOtherSpecial.
    if (arguments == "0") return kFormatZipCode;
    if (arguments == "1") return kFormatZipCodePlus4;
    if (arguments == "2") return kFormatPhoneNumber;
    if (arguments == "3") return kFormatSocialSecurityNumber;
    return kFormatOtherSpecial;
  }
  return kFormatOtherScript;
}

std::string parseDateFormat(std::string_view script, std::string_view functionName) {
  if (functionName.empty() || script.substr(0, functionName.size()) != functionName) return {};
  // The first double-quoted argument, whatever follows its closing quote
  // (a missing semicolon, a line end, more arguments).
  const std::size_t open = script.find('"', functionName.size());
  if (open == std::string_view::npos) return {};
  std::string pattern;
  for (std::size_t i = open + 1; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '"') return convertDateFormat(std::move(pattern));
    // A backslash makes the next character literal, so an escaped quote does not end the pattern.
    if (c == '\\' && i + 1 < script.size()) {
      pattern += script[++i];
    } else {
      pattern += c;
    }
  }
  return {};  // no closing quote
}

std::string convertDateFormat(std::string pattern) {
  // Scripts write months as m and minutes as M, the platform the reverse. W holds one letter
  // during the swap; replacing directly would merge the two. "mm/dd/yyyy HH:MM tt" becomes
  // "MM/dd/yyyy HH:mm a".
  std::replace(pattern.begin(), pattern.end(), 'M', 'W');
  std::replace(pattern.begin(), pattern.end(), 'm', 'M');
  std::replace(pattern.begin(), pattern.end(), 'W', 'm');
  replaceAll(pattern, "tt", "a");
  return pattern;
}

float fitFontSize(const std::function<TextSize(float)>& measure, double width, double height,
                  bool multiline) {
  // Bisection that relies on the measure growing with the size. It returns the largest size found
  // to fit, or 4 when nothing larger does, even if 4 itself overflows.
  float lower = 4;
  // The extra 0.02 equals the stopping width, so a line that fits at each step can reach the full
  // height of the box. Multi-line text is capped at 12, which takes nine steps from 4.
  float upper = multiline ? 12.0f : static_cast<float>(height + 0.02);
  // An infinite or NaN height would spoil the midpoint; the loop is skipped instead and 4
  // returned.
  if (!std::isfinite(upper)) upper = lower;
  for (int step = 0; step < 32 && upper - lower >= 0.02f; ++step) {
    const float mid = (lower + upper) / 2;
    const TextSize size = measure(mid);
    if (size.width > width || size.height > height) {
      upper = mid;
    } else {
      lower = mid;
    }
  }
  return lower;
}

float fitFontSizeOfOneLine(const std::function<TextSize(float)>& measure, double width, double height) {
  constexpr float kReference = 12;
  // One measurement at 12 is scaled to each candidate size, which saves measuring at every step.
  // Only a prediction close to a limit could fall on the wrong side through rounding, so there the
  // real measure decides: for a width of 200, between about 199.5 and 200.5.
  const TextSize unit = measure(kReference);
  // Far beyond the rounding of a measure (a 1024th of a point a glyph).
  const auto near = [](double value, double limit) { return std::abs(value - limit) <= 0.0025 * std::abs(limit) + 0.005; };
  return fitFontSize(
      [&](float size) {
        const double scale = static_cast<double>(size) / kReference;
        const TextSize predicted{unit.width * scale, unit.height * scale};
        if (!std::isfinite(predicted.width) || !std::isfinite(predicted.height) || near(predicted.width, width) ||
            near(predicted.height, height))
          return measure(size);
        return predicted;
      },
      width, height, false);
}

EditorClass editorClassForFlags(std::int32_t flags) {
  // Comb is tested first, so a field with both flags gets the comb editor.
  if (flags & kFlagComb) return EditorClass::kCombView;
  if (flags & kFlagMultiline) return EditorClass::kTextView;
  return EditorClass::kTextField;
}

int keyboardTypeForFormat(std::int32_t formatType) {
  switch (formatType) {
    case kFormatNumber:
    case kFormatNumberWithDecimals:
    case kFormatPercent:
    case kFormatPercentWithDecimals: return 2;
    case kFormatZipCode:
    case kFormatZipCodePlus4:
    case kFormatSocialSecurityNumber: return 4;
    case kFormatPhoneNumber: return 5;
    // Dates, times and unrecognised scripts keep type 0, as do fields without a script.
    default: return 0;
  }
}

}  // namespace folivo::forms
