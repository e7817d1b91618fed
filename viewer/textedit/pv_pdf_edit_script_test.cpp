/*
 * Pins down the exact script texts the editor sends and what its parsers make of good, damaged and
 * hostile-looking answers. Most tests walk a table of cases and print the input when one fails, so
 * a new case is usually one more row. The expected texts are compared character by character, so a
 * change of spacing, quoting or a closing semicolon in a builder shows up here.
 */
#include "viewer/textedit/pv_pdf_edit_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace folivo {
namespace {

TEST(PDFEditScript, FontNamesStayOneStringLiteral) {
  struct Case {
    std::string name, script;
  };
  // The separator row is written as two adjacent literals because "e" is a hex digit: in one
  // literal the \xA8 escape would swallow the first letter of "end". The last row shows that other
  // UTF-8 bytes pass unescaped.
  const Case cases[] = {
      {"Nimbus Sans", R"(document.execCommand("fontName", false, "Nimbus Sans");)"},
      {R"(A"); alert(1); (")", R"(document.execCommand("fontName", false, "A\"); alert(1); (\"");)"},
      {R"(back\slash)", R"(document.execCommand("fontName", false, "back\\slash");)"},
      {"two\nlines\x01", R"(document.execCommand("fontName", false, "two\nlines\u0001");)"},
      {"sep\xE2\x80\xA8" "end", R"(document.execCommand("fontName", false, "sep\u2028end");)"},
      {"caf\xC3\xA9", "document.execCommand(\"fontName\", false, \"caf\xC3\xA9\");"},
  };
  for (const Case& c : cases) EXPECT_EQ(PDFEditFontNameScript(c.name), c.script) << c.name;
}

// The faces go into the page as loaded, inside a script element: a name
// that would close it, or quote its way out, stays one string.
TEST(PDFEditScript, FaceStylesAreLiteralsSafeInsideTheMarkup) {
  EXPECT_EQ(PDFEditFaceStylesScript({}), "setFaceStyles([]);");
  // The second face covers three rules at once: each "<" becomes its escape while ">" stays, the
  // quote and backslash in the family are escaped, and the weight 1200 is clamped to 900.
  EXPECT_EQ(PDFEditFaceStylesScript({{"NimbusSans-Bold", "Nimbus Sans", 700, false},
                                     {"X</script><img src=x>", "F\"am\\", 1200, true}}),
            R"(setFaceStyles([["NimbusSans-Bold","Nimbus Sans",700,false],)"
            R"(["X\u003C/script>\u003Cimg src=x>","F\"am\\",900,true]]);)");
}

TEST(PDFEditScript, ColoursRoundHalvesAwayFromZeroAndClamp) {
  struct Case {
    double r, g, b;
    const char* hex;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.5 times 255 is 127.5 and rounds up to 128, hex 80. The last row gives 51, 102 and 153, hex
  // 33, 66 and 99. In the row before it -3 and NaN fall to 0 and 7 is cut to 255.
  const Case cases[] = {
      {0.5, 0, 1, "#8000FF"}, {0, 0, 0, "#000000"},       {1, 1, 1, "#FFFFFF"},
      {-3, 7, nan, "#00FF00"}, {0.2, 0.4, 0.6, "#336699"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PDFEditForeColorScript(c.r, c.g, c.b),
              std::string("document.execCommand(\"foreColor\",false,\"") + c.hex + "\")");
}

TEST(PDFEditScript, SizeStepsStayWithinOneToSeven) {
  EXPECT_EQ(PDFEditFontSizeScript(3), "document.execCommand('fontSize', false, '3')");
  EXPECT_EQ(PDFEditFontSizeScript(8), "document.execCommand('fontSize', false, '7')");
  EXPECT_EQ(PDFEditFontSizeScript(0), "document.execCommand('fontSize', false, '1')");
}

TEST(PDFEditScript, NumberCallsAreAlwaysFinite) {
  EXPECT_EQ(PDFEditNumberCall("setViewportScale", 2), "setViewportScale(2.000000);");
  EXPECT_EQ(PDFEditNumberCall("adjustWebviewCSS", 100, 28), "adjustWebviewCSS(100.000000, 28.000000);");
  // Infinity becomes 0 while the finite 1e300 is cut to the limit, so the two take different paths
  // through FiniteNumber.
  EXPECT_EQ(PDFEditNumberCall("f", std::numeric_limits<double>::infinity()), "f(0.000000);");
  EXPECT_EQ(PDFEditNumberCall("f", 1e300), "f(10000000.000000);");
}

TEST(PDFEditScript, ColourAnswers) {
  struct Case {
    const char* text;
    PDFEditRGB rgb;
  };
  // The row of 999, -4 and the twenty-digit number takes the ordinary clamp at both ends and then
  // the overflow path, which picks 255 because there is no minus sign.
  const Case cases[] = {
      {"rgb(128, 0, 255)", {128, 0, 255}}, {"rgb(12, 34)", {12, 34, 0}},
      {"rgba(1, 2, 3, 0.5)", {0, 0, 0}},   {"rgb(999, -4, 99999999999999999999)", {255, 0, 255}},
      {"#ff0000", {0, 0, 0}},              {"", {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePDFEditColor(c.text), c.rgb) << c.text;
}

TEST(PDFEditScript, NumberAndSelectionAnswers) {
  EXPECT_EQ(ParsePDFEditInteger("3"), 3);
  EXPECT_EQ(ParsePDFEditInteger(" 5.0 "), 5);
  EXPECT_EQ(ParsePDFEditInteger("undefined"), 0);
  // Finite, but over the size limit, so it counts as unreadable and gives 0.
  EXPECT_EQ(ParsePDFEditInteger("1e300"), 0);
  EXPECT_FALSE(ParsePDFEditNumber("NaN"));
  EXPECT_FALSE(ParsePDFEditNumber("12px"));
  EXPECT_DOUBLE_EQ(*ParsePDFEditNumber("57.5"), 57.5);

  const auto selection = ParsePDFEditSelection("10.5/20/30/4");
  // ASSERT rather than EXPECT, since the lines below dereference the optional.
  ASSERT_TRUE(selection);
  EXPECT_DOUBLE_EQ(selection->x, 10.5);
  EXPECT_DOUBLE_EQ(selection->height, 4);
  // The texts fail for different reasons: too few slashes, a fifth field left inside the fourth, a
  // negative width, letters, an empty field, no text at all, and an infinity that parses but is
  // not finite.
  for (const char* bad : {"1/2/3", "1/2/3/4/5", "1/2/-3/4", "a/b/c/d", "1//3/4", "", "1/2/3/inf"})
    EXPECT_FALSE(ParsePDFEditSelection(bad)) << bad;
}

TEST(PDFEditScript, PageMessagesCountOnlyFromTheMainFrameWithTheTwoSpecifiers) {
  struct Case {
    const char* text;
    bool mainFrame;
    PDFEditPageMessage message;
  };
  // Beyond the two real messages, the rows vary one thing at a time: the frame, the case of a
  // letter, a trailing query, and added slashes.
  const Case cases[] = {
      {"pdfedit:sizeChanged", true, PDFEditPageMessage::SizeChanged},
      {"pdfedit:heightChanged", true, PDFEditPageMessage::HeightChanged},
      {"pdfedit:sizeChanged", false, PDFEditPageMessage::None},
      {"pdfedit:heightchanged", true, PDFEditPageMessage::None},
      {"pdfedit:sizeChanged?x=1", true, PDFEditPageMessage::None},
      {"pdfedit://sizeChanged", true, PDFEditPageMessage::None},
      {"http://example.com/sizeChanged", true, PDFEditPageMessage::None},
      {"", true, PDFEditPageMessage::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParsePDFEditPageMessage(c.text, c.mainFrame), c.message) << c.text << c.mainFrame;
}

}  // namespace
}  // namespace folivo
