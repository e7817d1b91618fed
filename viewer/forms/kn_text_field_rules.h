// What text-based fields decide from their dictionaries' text alone, with
// no document: the default appearance string ("DA": font resource, size,
// colour) and its colour rewrite, the format category and date pattern of
// the standard form functions a field's scripts call, the fitting of an
// automatic font size, the editor and keyboard a field's flags and format
// ask for. KNTextBasedField and KNTextField apply them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivo::forms {

// ---- Default appearance

struct DefaultAppearance {
  // The font resource token as written ("/Helv") of the last "Tf"; none
  // without a "Tf" that has two operands before it.
  std::optional<std::string> fontResource;
  // The size of that "Tf": 0 (automatic) when it is 0, negative, not a
  // number or not finite.
  float fontSize = 0;
  bool hasFont = false;
  // The last colour operator: a gray level (one component) or RGB (three),
  // each component clamped to 0..1 (not a number gives 0).
  std::vector<float> color;
};

// The operators are whole tokens split at PDF white space, as the content
// parser reads them: "gs" is no "g", "Tfx" no "Tf".
DefaultAppearance parseDefaultAppearance(std::string_view da);

// The colour operator text a script's textColor writes: each component as
// "%.*g" with precision 9 of its single-precision value, then "g" or "rg".
std::string colorOperatorText(const std::vector<float>& components);

// The "DA" to write after a colour change, or none when the colour is
// already there. Without a "DA" the base is "/Helv 0 Tf 0 g".
std::optional<std::string> replaceColorInDefaultAppearance(const std::optional<std::string>& da,
                                                           const std::string& colorText);

// "Q": 1 centre, 2 right, anything else left (0).
int alignmentOfQuadding(std::int64_t q);

// ---- Format scripts

enum FormatType : std::int32_t {
  kFormatNone = 0,
  kFormatNumber = 1,
  kFormatNumberWithDecimals = 2,
  kFormatPercent = 3,
  kFormatPercentWithDecimals = 4,
  kFormatDate = 5,
  kFormatTime = 6,
  kFormatZipCode = 7,
  kFormatZipCodePlus4 = 8,
  kFormatPhoneNumber = 9,
  kFormatSocialSecurityNumber = 10,
  kFormatOtherSpecial = 11,
  kFormatOtherScript = 12,
};

// The text between the first "(" and the last ")" when the "(" is after
// index 0 and before the ")"; else empty. The function name is the text
// before that "(" under the same condition.
std::string scriptArguments(std::string_view script);
std::string scriptFunctionName(std::string_view script);

// The category of a format script (or, when that is empty, the keystroke
// script).
FormatType formatTypeOfScript(std::string_view script);

// The pattern a script passes to the named date function as its first
// double-quoted argument, converted to the platform's pattern; empty when
// the script does not begin with the function or has no such argument.
std::string parseDateFormat(std::string_view script, std::string_view functionName);

// Form date pattern to platform pattern: "m" (month) and "M" (minute)
// exchanged, "W" read as "m", "tt" as "a".
std::string convertDateFormat(std::string pattern);

// ---- Automatic size

struct TextSize {
  double width = 0;
  double height = 0;
};

// The largest size from 4 (never less) up to the height + 0.02 (single
// line) or 12 (multi-line) at which the measured text fits width x height:
// a bisection of at most 32 steps that stops below 0.02.
float fitFontSize(const std::function<TextSize(float)>& measure, double width, double height,
                  bool multiline);
// The same fit of one line, measuring the text three to five times instead
// of at each of the bisection's steps: a line's extent grows in proportion
// to its size (the measures' metrics are unhinted), so one measure at a
// reference size predicts each step, and only a step the prediction puts
// within a hair of the box's edge is measured.
float fitFontSizeOfOneLine(const std::function<TextSize(float)>& measure, double width, double height);

// ---- Editors

// Text-field flag bits of "Ff".
inline constexpr std::int32_t kFlagMultiline = 0x1000;
inline constexpr std::int32_t kFlagPassword = 0x2000;
inline constexpr std::int32_t kFlagDoNotSpellCheck = 0x400000;
inline constexpr std::int32_t kFlagDoNotScroll = 0x800000;
inline constexpr std::int32_t kFlagComb = 0x1000000;

enum class EditorClass { kTextField, kTextView, kCombView };
// Comb before multi-line.
EditorClass editorClassForFlags(std::int32_t flags);

// The keyboard of a format category: 2 numbers and punctuation, 4 number
// pad, 5 phone pad, 0 default.
int keyboardTypeForFormat(std::int32_t formatType);

}  // namespace folivo::forms
