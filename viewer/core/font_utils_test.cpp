/*
 * Holds the font name mapping, the choice of a plain face and the line metrics against fixed
 * tables and independent tools. fc-list tells which faces a family has, pango-view gives a line's
 * box and baseline, and hb-shape gives its advances and ink. The last two run at enlarged sizes,
 * and their numbers are scaled back before being compared to within half a point. A missing tool
 * skips the test that needs it, whereas a missing font fails. The closing test shows that the
 * watermark helper measures in Helvetica whatever font it is given.
 */
#include "viewer/core/font_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/support/testing.h"
#include "viewer/core/kn_watermark_utils.h"

namespace folivo::utils {
namespace {

using folivo::testing::HaveProgram;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Blank lines are dropped, so a face or family without a name adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct NameCase {
  const char* pdfName;
  bool useDefault;
  const char* platformName;
};

// The lower-case "times-bold" misses the exact lookup and falls back to Helvetica, and useDefault
// wins even over a name the table holds.
TEST(FontUtilsTest, PlatformFontNames) {
  const NameCase cases[] = {
      {"Times-Bold", false, "TimesNewRomanPS-BoldMT"},
      {"times-bold", false, "Helvetica"},
      {"Times-Bold", true, "Helvetica"},
      {"Arial,BoldItalic", false, "Arial-BoldItalicMT"},
      {"Symbol", false, "StandardSymbolsPS"},
      {"ZapfDingbats", false, "ZapfDingbatsITC"},
      {"Courier-Oblique", false, "CourierNewPS-ItalicMT"},
      {"", false, "Helvetica"},
      {"NoSuchFont", false, "Helvetica"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(getPlatformFontName(c.pdfName, c.useDefault).view(), c.platformName)
        << c.pdfName << (c.useDefault ? " (default)" : "");
  // A default-constructed string, unlike the "" case above, was never given any characters; it
  // must take the same fallback.
  EXPECT_EQ(getPlatformFontName(nq::String(), false).view(), "Helvetica");
}

struct PrimaryCase {
  std::vector<std::string> faces;
  long index;
};

TEST(FontUtilsTest, PrimaryFaceOfAFamily) {
  // "Face-Regular" ends the search at 0 although the plainer "Face" follows. In "Face-Bold",
  // "Face-Italic" and so on each name carries a style word, so the starting 0 stands.
  const PrimaryCase cases[] = {
      {{"Face-Bold", "Face", "Face-Light"}, 1},
      {{"Face-Light", "Face-Book"}, 1},
      {{"Face-Bold", "Face-Italic", "Face-Condensed", "Face-Heavy"}, 0},
      {{"FaceA", "FaceB"}, 1},
      {{"Face-Regular", "Face"}, 0},
      {{"Face-Bold", "FACE-REGULAR"}, 1},
      {{"Face-MediumItalic", "Face-Oblique"}, 0},
      {{}, 0},
  };
  for (const PrimaryCase& c : cases)
    EXPECT_EQ(getPrimaryFontIndex(c.faces), c.index) << ::testing::PrintToString(c.faces);
  EXPECT_EQ(getPrimaryFontIndexForFamily("No Such Family"), 0);
  EXPECT_TRUE(getFontNamesForFamily("").empty());
}

// A family name as a fontconfig pattern value.
std::string PatternValue(const std::string& family) {
  // These characters separate the parts of a fontconfig pattern, so a family called "A-B" has to
  // be written "A\-B". Quoting for the shell is a separate step, done by the caller.
  std::string escaped;
  for (char c : family) {
    if (c == '\\' || c == '-' || c == ':' || c == ',' || c == '=') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST(FontUtilsTest, FamiliesAgreeWithFcList) {
  if (!HaveProgram("fc-list")) GTEST_SKIP() << "fc-list (fontconfig) is not installed";
  // fc-list prints a line for each face; the set reduces them to one entry a family. Only the
  // first of a font's family names is taken.
  std::set<std::string> families;
  for (const char* format : {"CFF", "TrueType"})
    for (const std::string& family :
         Lines(RunCommand(std::string("fc-list --format '%{family[0]}\\n' :fontformat=") + format)
                   .out))
      families.insert(family);
  // Stops early with a clear reason, as the last checks of this test index into this family's
  // faces.
  ASSERT_TRUE(families.count("Nimbus Sans")) << "the URW faces (fonts-urw-base35) are missing";
  for (const std::string& family : families) {
    std::vector<std::string> expected;
    for (const char* format : {"CFF", "TrueType"})
      for (const std::string& name :
           Lines(RunCommand("fc-list --format '%{postscriptname}\\n' " +
                            ShellQuote(":family=" + PatternValue(family) +
                                       ":fontformat=" + format))
                     .out))
        expected.push_back(name);
    // The two formats were queried one after the other, and a face installed in several files is
    // listed more than once. Sorting and removing repeats gives the order the function must
    // return, since the lists are compared element by element.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(getFontNamesForFamily(family), expected) << family;
    EXPECT_EQ(getPrimaryFontIndexForFamily(family), getPrimaryFontIndex(expected)) << family;
  }
  const std::vector<std::string> nimbus = getFontNamesForFamily("Nimbus Sans");
  ASSERT_FALSE(nimbus.empty());
  EXPECT_EQ(nimbus[getPrimaryFontIndexForFamily("Nimbus Sans")], "NimbusSans-Regular");
}

struct MetricsCase {
  const char* platformName;  // as the viewer asks
  const char* face;          // the PostScript name of the face measured
  const char* pango;         // that face as a Pango description without size
};

// pango-view writes whole pixels: it measures at ten times the size, so its
// rounding stays within a tenth of a pixel at the size compared.
constexpr int kPangoViewScale = 10;

// The first two are asked for under names that another installed face stands for, which also tests
// the substitution; the other two are asked for under their own names.
constexpr MetricsCase kMetricsCases[] = {
    {"Helvetica", "NimbusSans-Regular", "Nimbus Sans"},
    {"TimesNewRomanPS-BoldMT", "NimbusRoman-Bold", "Nimbus Roman, Bold"},
    {"NimbusMonoPS-Italic", "NimbusMonoPS-Italic", "Nimbus Mono PS Italic"},
    {"DejaVuSans", "DejaVuSans", "DejaVu Sans"},
};
constexpr float kSize = 100;
// Holds "ffi" and "fi", which a font may join into ligatures, and letters that reach below the
// baseline, so errors in ligature handling or in the ink's lower edge show up.
constexpr const char* kLine = "Office fit, Hg jump!";

// The process id keeps test programs running at the same time from overwriting each other's files.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("folivo-font-utils-" + std::to_string(::getpid()) + "-" + name);
}

// Pango's own layout of one line: width and height in points at kSize.
std::optional<std::pair<double, double>> PangoViewExtent(const std::string& font,
                                                         const std::string& text) {
  const std::filesystem::path json = TempPath("layout.json");
  // The font is asked for at 100 * 10 = 1000. Ligatures are switched off through markup to match
  // measureTextLine, and the text goes into that markup unescaped, so it must not contain "<" or
  // "&".
  const std::string command = "pango-view -q --pixels --hinting=none --hint-metrics=off --font=" +
                              ShellQuote(font + " " + std::to_string(static_cast<int>(kSize) * kPangoViewScale)) +
                              " --serialize-to=" + ShellQuote(json.string()) + " --text " +
                              ShellQuote("<span font_features=\"liga 0\">" + text + "</span>") +
                              " --markup >/dev/null 2>&1";
  if (RunCommand(command).exit_code != 0) return std::nullopt;
  std::ifstream in(json);
  // With exceptions turned off, bad JSON yields a discarded value, which is tested once the file
  // has been removed.
  const nlohmann::json layout = nlohmann::json::parse(in, nullptr, false);
  std::filesystem::remove(json);
  if (layout.is_discarded()) return std::nullopt;
  // Pango counts 1024 units to a pixel: 8192000 units are 8000 pixels at the enlarged size, or 800
  // at kSize.
  return std::make_pair(layout["output"]["width"].get<double>() / 1024 / kPangoViewScale,
                        layout["output"]["height"].get<double>() / 1024 / kPangoViewScale);
}

// The baseline pango-view draws for a line that inks nothing: the middle
// of the painted rows, in pixels from the top at kSize.
std::optional<double> PangoViewBaseline(const std::string& font, const std::string& python) {
  const std::filesystem::path png = TempPath("baseline.png");
  // The text is three spaces, so the annotated baseline is the only thing painted.
  const std::string command = "pango-view -q --pixels --hinting=none --hint-metrics=off --margin=0 "
                              "--annotate=baselines --font=" +
                              ShellQuote(font + " " + std::to_string(static_cast<int>(kSize) * kPangoViewScale)) +
                              " --text '   ' -o " + ShellQuote(png.string()) + " >/dev/null 2>&1";
  if (RunCommand(command).exit_code != 0) return std::nullopt;
  // Looks down the middle column for rows that are not white. A line painted on rows 899 and 900
  // gives (899 + 900 + 1) / 2 = 900, hence 90 at kSize; -1 reports that nothing was painted.
  const std::string script =
      "from PIL import Image\nimport sys\nim = Image.open(sys.argv[1]).convert('RGB')\n"
      "w, h = im.size\nrows = [y for y in range(h) if im.getpixel((w // 2, y)) != (255, 255, 255)]\n"
      "print((rows[0] + rows[-1] + 1) / 2 if rows else -1)\n";
  const auto result = RunCommand(python + " -c " + ShellQuote(script) + " " + ShellQuote(png.string()));
  std::filesystem::remove(png);
  const double row = std::atof(result.out.c_str());
  if (row < 0) return std::nullopt;
  return row / kPangoViewScale;
}

// The ink limits start out reversed, so the first glyph with ink replaces all four; a line without
// ink leaves them as they are.
struct HarfBuzzLine {
  double width = 0;
  double inkLeft = 1e9, inkRight = -1e9, inkBottom = 1e9, inkTop = -1e9;
};

// HarfBuzz's shaping of one line without ligatures (at 100 times the size,
// so its whole-number positions are exact to 1/100 point).
std::optional<HarfBuzzLine> HbShape(const std::string& file, const std::string& text) {
  // A font size of 100 * 100 makes each unit a hundredth of a point, hence the divisions by 100
  // below.
  const auto result = RunCommand(
      "hb-shape --font-size=" + std::to_string(static_cast<int>(kSize * 100)) +
      " --output-format=json --features=-liga,-clig,-dlig --show-extents --no-glyph-names " +
      ShellQuote(file) + " " + ShellQuote(text));
  const nlohmann::json glyphs = nlohmann::json::parse(result.out, nullptr, false);
  if (result.exit_code != 0 || glyphs.is_discarded() || !glyphs.is_array()) return std::nullopt;
  HarfBuzzLine line;
  double pen = 0;
  for (const auto& g : glyphs) {
    const double x = (pen + g["dx"].get<double>() + g["xb"].get<double>()) / 100;
    const double top = (g["dy"].get<double>() + g["yb"].get<double>()) / 100;
    const double w = g["w"].get<double>() / 100;
    const double h = g["h"].get<double>() / 100;
    // A space has no ink and must not widen the box, yet it still moves the pen below.
    if (w != 0 && h != 0) {
      line.inkLeft = std::min(line.inkLeft, x);
      line.inkRight = std::max(line.inkRight, x + w);
      line.inkTop = std::max(line.inkTop, top);
      // HarfBuzz gives the height as a negative number, since y runs upward: a top of 70 and a
      // height of -72 put the bottom at -2.
      line.inkBottom = std::min(line.inkBottom, top + h);
    }
    // Advanced only after the glyph is placed, because its offsets count from the pen position
    // before it.
    pen += g["ax"].get<double>();
  }
  line.width = pen / 100;
  return line;
}

TEST(FontUtilsTest, MetricsAgreeWithPangoViewAndHbShape) {
  if (!HaveProgram("pango-view")) GTEST_SKIP() << "pango-view (pango1.0-tools) is not installed";
  if (!HaveProgram("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("PIL");
  for (const MetricsCase& c : kMetricsCases) {
    SCOPED_TRACE(c.platformName);
    const auto file = RunCommand("fc-list --format '%{file}\\n' " +
                                 ShellQuote(std::string(":postscriptname=") + c.face));
    const std::vector<std::string> files = Lines(file.out);
    // A face can be listed with files in several formats; hb-shape is given the first OpenType or
    // TrueType one.
    const auto sfnt = std::find_if(files.begin(), files.end(), [](const std::string& f) {
      return f.ends_with(".otf") || f.ends_with(".ttf");
    });
    // Fails the test but goes on, so the remaining faces are still measured.
    if (sfnt == files.end()) {
      ADD_FAILURE() << c.face << " is not installed";
      continue;
    }
    const float lineHeight = getFontLineHeight(c.platformName, kSize);
    const float descender = getFontDescender(c.platformName, kSize);
    const TextLineMetrics metrics = measureTextLine(kLine, c.platformName, kSize);

    const auto pango = PangoViewExtent(c.pango, kLine);
    ASSERT_TRUE(pango);
    EXPECT_NEAR(lineHeight, pango->second, 0.5);
    EXPECT_NEAR(metrics.height, pango->second, 0.5);
    EXPECT_NEAR(metrics.width, pango->first, 0.5);
    EXPECT_LT(descender, 0);
    // Both are baseline minus height; the small tolerance covers the descender's rounding to
    // float.
    EXPECT_NEAR(metrics.y, descender, 1e-3);
    if (python) {
      const auto baseline = PangoViewBaseline(c.pango, *python);
      ASSERT_TRUE(baseline);
      // Height plus the negative descender leaves the distance from the line's top to its
      // baseline, which is what the picture shows.
      EXPECT_NEAR(lineHeight + descender, *baseline, 0.5);
    }

    const auto hb = HbShape(*sfnt, kLine);
    ASSERT_TRUE(hb);
    EXPECT_NEAR(getTextLineWidth(kLine, c.platformName, kSize), hb->width, 0.5);
    EXPECT_NEAR(metrics.inkX, hb->inkLeft, 0.5);
    EXPECT_NEAR(metrics.inkX + metrics.inkWidth, hb->inkRight, 0.5);
    EXPECT_NEAR(metrics.inkY, hb->inkBottom, 0.5);
    EXPECT_NEAR(metrics.inkY + metrics.inkHeight, hb->inkTop, 0.5);
  }
}

TEST(FontUtilsTest, UnknownFontsMeasureNothing) {
  EXPECT_EQ(getFontLineHeight("NoSuchFont-Regular", 12), 0);
  EXPECT_EQ(getFontDescender("NoSuchFont-Regular", 12), 0);
  EXPECT_EQ(getTextLineWidth("Hello", "NoSuchFont-Regular", 12), 0);
  const TextLineMetrics none = measureTextLine("Hello", "", 12);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.inkWidth, 0);
  // A font that resolves does measure something at this size, so the zeros above come from the
  // names.
  EXPECT_GT(getFontLineHeight("Helvetica", 12), 0);
}

// The name is empty until setFont is called; after that it reads Helvetica, even for an unknown or
// empty request, and only the size is taken over.
TEST(WatermarkUtilsTest, MeasuresInTheDefaultFontWhateverIsAsked) {
  const std::unique_ptr<KNWatermarkUtils> utils = KNWatermarkUtils::create();
  EXPECT_TRUE(utils->getFontName().view().empty());
  for (const char* asked : {"Courier-Bold", "Times-Roman", "NoSuchFont", ""}) {
    SCOPED_TRACE(asked);
    utils->setFont(asked, 36);
    EXPECT_EQ(utils->getFontName().view(), "Helvetica");
    EXPECT_FLOAT_EQ(utils->getLineHeight(), getFontLineHeight("Helvetica", 36));
    EXPECT_FLOAT_EQ(utils->getDescender(), getFontDescender("Helvetica", 36));
    EXPECT_DOUBLE_EQ(utils->getTextWidth("DRAFT"), getTextLineWidth("DRAFT", "Helvetica", 36));
    EXPECT_DOUBLE_EQ(utils->measureText("DRAFT").width, utils->getTextWidth("DRAFT"));
    // Without this the comparisons above would also pass if Helvetica could not be measured and
    // both sides were 0.
    EXPECT_GT(utils->getLineHeight(), 30);
  }
}

}  // namespace
}  // namespace folivo::utils
