/*
 * Checks the text-only rules of the fields against small tables and fixed inputs, with no document
 * or editor opened. Most tests run rows of input and expected result through one rule and stream
 * the input into the failure message, so a failing row names itself. The size tests pass in their
 * own measuring function, whose counter shows how much measuring a fit costs. The last of them
 * takes its extents from the platform's fonts, so it depends on what the platform measures. The
 * tests share no state and can run in any order.
 */
#include "viewer/forms/kn_text_field_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/text/text_metrics.h"

namespace folivo::forms {
namespace {

TEST(DefaultAppearanceRules, WholeTokensClampedColours) {
  // The length of color carries meaning: empty when no colour operator was read, one component for
  // gray, three for RGB. A font of nullopt says that no valid "Tf" was found.
  struct Case {
    const char* da;
    std::optional<std::string> font;
    float size;
    std::vector<float> color;
  };
  for (const Case& c : {
           // Size 0 is the written, automatic size here, while the later rows with "-3", "12abc",
           // "nan" and "1e999" reach the same 0 from unusable numbers.
           Case{"/Helv 0 Tf 0 g", "/Helv", 0, {0}},
           Case{"/Helv 12 Tf 0 0 1 rg", "/Helv", 12, {0, 0, 1}},
           Case{"/Helv 12 Tf 1.5 g", "/Helv", 12, {1}},            // clamped: 1.5 is white
           Case{"/Helv 12 Tf -0.5 g", "/Helv", 12, {0}},
           Case{"0.5 g /GS0 gs /Helv 9 Tf", "/Helv", 9, {0.5f}},  // gs is no g
           Case{"/Helv 9 Tfx 0 g", std::nullopt, 0, {0}},         // Tfx is no Tf
           Case{"/F1 9 Tf /F2 11 Tf", "/F2", 11, {}},             // the last Tf wins
           Case{"/Helv -3 Tf", "/Helv", 0, {}},
           Case{"/Helv 12abc Tf", "/Helv", 0, {}},
           Case{"/Helv nan Tf 1 0 nan rg", "/Helv", 0, {1, 0, 0}},
           Case{"/Helv 1e999 Tf", "/Helv", 0, {}},
           Case{"/Helv\t10\nTf\r0.2  g", "/Helv", 10, {0.2f}},   // any PDF white space
           // A Tf without two tokens before it counts for nothing; operands
           // that are no numbers read as 0.
           Case{"12 Tf g 1 rg", std::nullopt, 0, {0, 0, 1}},
           Case{"", std::nullopt, 0, {}},
       }) {
    const DefaultAppearance da = parseDefaultAppearance(c.da);
    EXPECT_EQ(da.fontResource, c.font) << c.da;
    EXPECT_FLOAT_EQ(da.fontSize, c.size) << c.da;
    // The vectors compare exactly, unlike the size, so 0.2f passes only if the parser yields that
    // very single-precision value. In "12 Tf g 1 rg" the operands of "rg" are the three tokens
    // before it, "Tf", "g" and "1", which gives 0, 0, 1.
    EXPECT_EQ(da.color, c.color) << c.da;
  }
}

TEST(DefaultAppearanceRules, ColourRewrite) {
  EXPECT_EQ(colorOperatorText({0.5f}), "0.5 g");
  // Nine significant digits are enough to bring back any single-precision value. The float nearest
  // to 0.2 is about 0.20000000298, hence the tail in the text.
  EXPECT_EQ(colorOperatorText({0.2f}), "0.200000003 g");
  EXPECT_EQ(colorOperatorText({0, 0, 1}), "0 0 1 rg");
  const std::string blue = colorOperatorText({0, 0, 1});
  EXPECT_EQ(replaceColorInDefaultAppearance(std::string("/Helv 10 Tf 1 0 0 rg"), blue),
            "/Helv 10 Tf 0 0 1 rg");
  // With no colour operator to replace, the new one is appended after the font.
  EXPECT_EQ(replaceColorInDefaultAppearance(std::string("/Helv 10 Tf"), blue), "/Helv 10 Tf 0 0 1 rg");
  EXPECT_EQ(replaceColorInDefaultAppearance(std::nullopt, blue), "/Helv 0 Tf 0 0 1 rg");
  // None tells the caller that there is nothing to write, which differs from an empty string.
  EXPECT_EQ(replaceColorInDefaultAppearance(std::string("/Helv 10 Tf 0 0 1 rg"), blue), std::nullopt);
  // The result is joined from tokens with single spaces, so the outer and repeated blanks of the
  // input disappear.
  EXPECT_EQ(replaceColorInDefaultAppearance(std::string("  /Helv   10 Tf 0 g "), "0.5 g"),
            "/Helv 10 Tf 0.5 g");
  // The new operator takes the place of the old one; it does not move behind the font.
  EXPECT_EQ(replaceColorInDefaultAppearance(std::string("0 g /Helv 10 Tf"), blue), "0 0 1 rg /Helv 10 Tf");
  EXPECT_EQ(alignmentOfQuadding(1), 1);
  EXPECT_EQ(alignmentOfQuadding(2), 2);
  EXPECT_EQ(alignmentOfQuadding(3), 0);
  EXPECT_EQ(alignmentOfQuadding(-1), 0);
}

// The category depends on the function name and on its arguments, including how many there are: a
// first argument of 2 means decimals in a six-argument AFNumber_Format but not in the two-argument
// one. AFPercent_Keystroke needs two arguments for the same result, AFPercent_Format three. The
// digit of AFSpecial must stand alone, so "( 2 )" with blanks falls to kFormatOtherSpecial. Text
// before the name makes it another script, and a bracket at index 0 leaves no name at all.
TEST(FormatScriptRules, Categories) {
  struct Case {
    const char* script;
    FormatType type;
  };
  for (const Case& c : {
           Case{"AFNumber_Format(2, 0, 0, 0, \"\", true);", kFormatNumberWithDecimals},
           Case{"AFNumber_Format(0, 0, 0, 0, \"\", true);", kFormatNumber},
           Case{"AFNumber_Format(2, 0);", kFormatNumber},
           Case{"AFNumber_Keystroke(2, 0, 0, 0, \"$\", true);", kFormatNumberWithDecimals},
           Case{"AFPercent_Format(2, 0, false);", kFormatPercentWithDecimals},
           Case{"AFPercent_Format(2, 0);", kFormatPercent},
           Case{"AFPercent_Keystroke(2, 0);", kFormatPercentWithDecimals},
           Case{"AFPercent_Keystroke(0, 0);", kFormatPercent},
           Case{"AFSpecial_Format(2);", kFormatPhoneNumber},
           Case{"AFSpecial_Format(0);", kFormatZipCode},
           Case{"AFSpecial_Format(1);", kFormatZipCodePlus4},
           Case{"AFSpecial_Keystroke(3);", kFormatSocialSecurityNumber},
           Case{"AFSpecial_Format( 2 );", kFormatOtherSpecial},
           Case{"AFDate_FormatEx(\"mm/dd/yyyy\");", kFormatDate},
           Case{"AFTime_Keystroke(0);", kFormatTime},
           Case{"/* total */ AFNumber_Format(2);", kFormatOtherScript},
           Case{"(AFNumber_Format(2));", kFormatNone},
           Case{"event.value = 1", kFormatNone},
           Case{"", kFormatNone},
       }) {
    EXPECT_EQ(formatTypeOfScript(c.script), c.type) << c.script;
  }
  // The first "(" is at index 1 and the last ")" at index 8, so the inner pair stays in the
  // arguments.
  EXPECT_EQ(scriptArguments("f(a, (b))"), "a, (b)");
  EXPECT_EQ(scriptFunctionName("f(a, (b))"), "f");
  // Both brackets exist, but the last ")" at index 0 comes before the "(" at index 2.
  EXPECT_EQ(scriptArguments(")f("), "");
}

// "W mmm" becomes "m MMM", which shows that the "m" made from "W" must not go through the month
// and minute exchange again. "ttt" gives "at": the first two letters turn into "a" and the third
// stays.
TEST(FormatScriptRules, DatePatterns) {
  struct Case {
    const char* script;
    const char* function;
    const char* pattern;
  };
  for (const Case& c : {
           Case{"AFDate_FormatEx(\"mm/dd/yyyy\");", "AFDate_FormatEx", "MM/dd/yyyy"},
           Case{"AFDate_FormatEx(\"h:MM tt\");", "AFDate_FormatEx", "h:mm a"},
           // Without the semicolon, or with a line end after it, the whole pattern.
           Case{"AFDate_FormatEx(\"mm/dd/yyyy\")", "AFDate_FormatEx", "MM/dd/yyyy"},
           Case{"AFDate_FormatEx(\"mm/dd/yyyy\");\n", "AFDate_FormatEx", "MM/dd/yyyy"},
           Case{"AFDate_KeystrokeEx(\"dd.mm.yy\");", "AFDate_KeystrokeEx", "dd.MM.yy"},
           Case{"AFDate_FormatEx( \"yyyy-mm-dd\" );", "AFDate_FormatEx", "yyyy-MM-dd"},
           Case{"AFDate_FormatEx(\"W mmm\");", "AFDate_FormatEx", "m MMM"},
           Case{"AFDate_FormatEx(\"ttt\");", "AFDate_FormatEx", "at"},
           Case{"AFDate_FormatEx(\"unclosed);", "AFDate_FormatEx", ""},
           Case{" AFDate_FormatEx(\"mm\");", "AFDate_FormatEx", ""},     // not at index 0
           Case{"AFNumber_Format(\"mm\");", "AFDate_FormatEx", ""},
           Case{"AFDate_FormatEx(2);", "AFDate_FormatEx", ""},
       }) {
    EXPECT_EQ(parseDateFormat(c.script, c.function), c.pattern) << c.script;
  }
}

TEST(AutomaticSizeRules, BoundsAndSteps) {
  // Text of width 5 per point of size and height 1.2 per point.
  int calls = 0;
  // The counter is captured by reference, so calls are counted even though std::function holds its
  // own copy of the lambda.
  const auto measure = [&](float size) {
    ++calls;
    return TextSize{5.0 * size, 1.2 * size};
  };
  // A field 20 points high and wide enough: the height decides (20 / 1.2).
  float fit = fitFontSize(measure, 1000, 20, false);
  // The tolerance of 0.03 leaves room for the bisection, which stops within 0.02 of the answer,
  // here about 16.67.
  EXPECT_NEAR(fit, 20 / 1.2, 0.03);
  EXPECT_LE(calls, 32);
  // Never fitting: exactly 4; multi-line: at most 12.
  EXPECT_EQ(fitFontSize([](float) { return TextSize{1e9, 1e9}; }, 100, 20, false), 4.0f);
  EXPECT_LE(fitFontSize(measure, 1e6, 1e6, true), 12.0f);
  // At 12 points the text measures 60 x 14.4, far inside the box, so the ceiling decides and not
  // the fit.
  EXPECT_GT(fitFontSize(measure, 1e6, 1e6, true), 11.9f);
  // Everything fits: the upper bound, the height + 0.02, less under 0.02.
  fit = fitFontSize([](float) { return TextSize{0, 0}; }, 100, 20, false);
  EXPECT_GE(fit, 20.0f);
  EXPECT_LE(fit, 20.02f);
  // A field lower than 4 points, or of no finite height.
  EXPECT_EQ(fitFontSize(measure, 100, 2, false), 4.0f);
  EXPECT_EQ(fitFontSize(measure, 100, std::numeric_limits<double>::infinity(), false), 4.0f);
  EXPECT_EQ(fitFontSize(measure, 100, std::nan(""), false), 4.0f);
}

// The fit of one line that measures a few times: the bisection's answer,
// with real texts, faces and boxes, in at most five measures (the
// bisection takes about ten).
TEST(AutomaticSizeRules, OneLineFitsAsTheBisectionDoesWithAFewMeasures) {
  // The texts cover no glyph, one glyph, a line too wide for these boxes, multi-byte UTF-8, and
  // letter pairs that a font may kern or join, where a width in proportion to the size is least
  // obvious.
  const std::string texts[] = {"", "W", "Lorem ipsum dolor sit amet", std::string(300, 'm'),
                               "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC 12.50", "AVAVAV To To fi fl"};
  const char* faces[] = {"Helvetica", "Times-Roman", "Courier-Bold"};
  // The box 3 points high has its upper bound below the minimum of 4.
  const double boxes[][2] = {{200, 20}, {50, 12}, {1000, 40}, {30, 3}, {500, 8.7}};
  for (const std::string& text : texts)
    for (const char* face : faces)
      for (const auto& box : boxes) {
        const std::string name = platform::text::platformFontName(std::string(face));
        int calls = 0;
        const auto measure = [&](float s) {
          ++calls;
          const platform::text::TextExtent e = platform::text::measureText(name, s, text);
          return TextSize{e.width, e.height};
        };
        const float bisected = fitFontSize(measure, box[0], box[1], false);
        // The count is saved before the reset, since both fits share one counter.
        const int bisection = calls;
        calls = 0;
        // Exact equality, not nearness: both ways must take the same decision at each step to end
        // on the same float.
        EXPECT_EQ(fitFontSizeOfOneLine(measure, box[0], box[1]), bisected) << face << " " << box[0] << "x" << box[1] << " " << text;
        EXPECT_LE(calls, 5) << text;
        // The extra one allows for the measure at the reference size when the bisection itself
        // needs very few.
        EXPECT_LE(calls, bisection + 1);
      }
}

TEST(EditorRules, ClassAndKeyboard) {
  EXPECT_EQ(editorClassForFlags(0), EditorClass::kTextField);
  EXPECT_EQ(editorClassForFlags(kFlagMultiline), EditorClass::kTextView);
  EXPECT_EQ(editorClassForFlags(kFlagComb | kFlagMultiline), EditorClass::kCombView);
  EXPECT_EQ(editorClassForFlags(kFlagPassword), EditorClass::kTextField);
  // The index is the FormatType value: 1 to 4 are numbers and percents, 7, 8 and 10 use the number
  // pad, 9 the phone pad. Index 13 lies past the last category and must give the default, like -1
  // below.
  const int keyboards[] = {0, 2, 2, 2, 2, 0, 0, 4, 4, 5, 4, 0, 0, 0};
  for (int category = 0; category < 14; ++category)
    EXPECT_EQ(keyboardTypeForFormat(category), keyboards[category]) << category;
  EXPECT_EQ(keyboardTypeForFormat(-1), 0);
}

}  // namespace
}  // namespace folivo::forms
