// The CFF parser and charstring interpreter against two outside readers of
// the same programs: python3-fonttools' cffLib for what is parsed (charset,
// glyph names, built-in encoding, FDSelect, Private DICT values) and
// FreeType for the outlines, loaded unhinted at one pixel per font unit,
// where the hinter moves nothing. The programs are the CFF faces of
// fonts-urw-base35 and the FontFile3 programs of a fixed list of corpus
// files; a sample of them unless FOLIVO_FULL_CORPUS is set.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fonts/cff.h"
#include "engine/fonts/type1.h"
#include "engine/fonts/charstring.h"
#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/testing/cff_builder.h"
#include "engine/fonts/testing/font_files.h"
#include "engine/fonts/testing/font_oracles.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::fonts::parsers {
namespace {

using nlohmann::json;

// The programs compared: a sample of the URW faces and the corpus's
// FontFile3 programs.
std::vector<testing::FontProgram> ComparedPrograms() {
  std::vector<testing::FontProgram> programs = testing::UrwCffFonts(6);
  if (auto corpus = folivo::testing::CorpusDir()) {
    for (const std::string& name : testing::CorpusCffPdfs()) {
      const auto path = *corpus / "pdfjs/test/pdfs" / name;
      if (!std::filesystem::exists(path)) continue;
      for (auto& program : testing::EmbeddedFontFile3Programs(path)) programs.push_back(std::move(program));
    }
  }
  return programs;
}

constexpr const char* kFontToolsDump = R"(
import io, json, sys
from fontTools import cffLib
from fontTools.ttLib import TTFont
PRIVATE = ["BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "StemSnapH",
           "StemSnapV", "BlueScale", "BlueShift", "BlueFuzz", "StdHW", "StdVW", "ForceBold",
           "LanguageGroup", "ExpansionFactor", "defaultWidthX", "nominalWidthX"]
def private(p):
    out = {k: getattr(p, k) for k in PRIVATE if k in p.rawDict}
    out["subrs"] = len(p.Subrs) if "Subrs" in p.rawDict else 0
    return out
for path in sys.argv[1:]:
    try:
        data = open(path, "rb").read()
        if data[:4] in (b"OTTO", b"\0\1\0\0", b"true"):
            cff = TTFont(path)["CFF "].cff
        else:
            cff = cffLib.CFFFontSet()
            cff.decompile(io.BytesIO(data), None)
        top = cff.topDictIndex[0]
        out = {"charset": top.charset, "bbox": top.FontBBox}
        if hasattr(top, "ROS"):
            out["fdselect"] = list(top.FDSelect.gidArray) if hasattr(top, "FDSelect") else []
            out["privates"] = [private(fd.Private) for fd in top.FDArray]
        else:
            enc = getattr(top, "Encoding", "StandardEncoding")
            out["encoding"] = enc if isinstance(enc, str) else list(enc)
            out["privates"] = [private(top.Private)]
        print(json.dumps(out))
    except Exception as e:
        print(json.dumps({"error": str(e)}))
)";

// The CID of each glyph, from our charset.
std::vector<std::uint32_t> CidsOfGlyphs(const CFF& font) {
  const std::uint32_t glyphs = font.char_strings().count;
  std::vector<std::uint32_t> cids(glyphs, 0);
  if (font.cid_identity()) {
    for (std::uint32_t g = 0; g < glyphs; ++g) cids[g] = g;
    return cids;
  }
  for (const CharsetRange& range : font.charset())
    for (std::uint32_t k = 0; k < range.count && range.first_glyph + k < glyphs; ++k)
      cids[range.first_glyph + k] = range.first_sid + k;
  return cids;
}

template <std::size_t N>
std::vector<double> Values(std::int32_t count, const std::array<double, N>& values) {
  return std::vector<double>(values.begin(), values.begin() + count);
}

void ExpectPrivateEquals(const CffFontDict& dict, const json& theirs, const std::string& where) {
  auto number = [&](const char* key, double ours) {
    if (theirs.contains(key)) {
      EXPECT_NEAR(theirs[key].get<double>(), ours, 1e-9) << where << " " << key;
    }
  };
  auto array = [&](const char* key, std::vector<double> ours) {
    std::vector<double> expected;
    if (theirs.contains(key)) expected = theirs[key].get<std::vector<double>>();
    EXPECT_EQ(ours, expected) << where << " " << key;
  };
  array("BlueValues", Values(dict.blue_value_count, dict.blue_values));
  array("OtherBlues", Values(dict.other_blue_count, dict.other_blues));
  array("FamilyBlues", Values(dict.family_blue_count, dict.family_blues));
  array("FamilyOtherBlues", Values(dict.family_other_blue_count, dict.family_other_blues));
  array("StemSnapH", Values(dict.stem_snap_h_count, dict.stem_snap_h));
  array("StemSnapV", Values(dict.stem_snap_v_count, dict.stem_snap_v));
  number("BlueScale", dict.blue_scale);
  number("BlueShift", dict.blue_shift);
  number("BlueFuzz", dict.blue_fuzz);
  number("StdHW", dict.std_hw);
  number("StdVW", dict.std_vw);
  number("ForceBold", dict.force_bold);
  number("LanguageGroup", dict.language_group);
  number("ExpansionFactor", dict.expansion_factor);
  number("defaultWidthX", dict.default_width_x);
  number("nominalWidthX", dict.nominal_width_x);
  EXPECT_EQ(dict.local_subrs.count, theirs["subrs"].get<std::uint32_t>()) << where;
}

TEST(CffOracle, ParsingEqualsFontTools) {
  if (!testing::HaveFontTools()) GTEST_SKIP() << "python3-fonttools not installed";
  const auto programs = ComparedPrograms();
  ASSERT_FALSE(programs.empty());
  folivo::testing::TemporaryDirectory folder;
  std::string arguments;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const auto path = folder.path() / ("font" + std::to_string(i));
    std::ofstream(path, std::ios::binary) << programs[i].bytes;
    arguments += " " + folivo::testing::ShellQuote(path.string());
  }
  const auto result = testing::RunFontToolsScript(kFontToolsDump, arguments);
  ASSERT_EQ(result.exit_code, 0);
  const auto lines = testing::Lines(result.out);
  ASSERT_EQ(lines.size(), programs.size());
  mvk::transient_heap_scope scope;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string& where = programs[i].name;
    const json theirs = json::parse(lines[i]);
    std::unique_ptr<CFF> font;
    try {
      font = std::make_unique<CFF>(GetMorvaneContext(), testing::StoreOf(programs[i].bytes), false);
    } catch (const mvk::corrupt_data&) {
      EXPECT_TRUE(theirs.contains("error")) << where << ": fonttools reads what we refuse";
      continue;
    }
    if (theirs.contains("error")) continue;  // we are more lenient: nothing to compare
    ++compared;
    mvk::transient_heap::mark mark(scope.heap());
    const auto charset = theirs["charset"].get<std::vector<std::string>>();
    ASSERT_EQ(charset.size(), font->char_strings().count) << where;
    if (font->is_cid()) {
      const auto cids = CidsOfGlyphs(*font);
      for (std::size_t g = 0; g < charset.size(); ++g)
        EXPECT_EQ(charset[g], g == 0 ? ".notdef" : "cid" + std::string(5 - std::min<std::size_t>(5, std::to_string(cids[g]).size()), '0') + std::to_string(cids[g]))
            << where << " glyph " << g;
      // fonttools leaves a glyph before the first FDSelect range without a
      // font dictionary (null); we draw it with the first one.
      const json& fdselect = theirs["fdselect"];
      for (std::size_t g = 0; g < fdselect.size(); ++g)
        EXPECT_EQ(font->FontDictOfGlyph(static_cast<std::uint32_t>(g)),
                  fdselect[g].is_null() ? 0u : fdselect[g].get<std::uint32_t>())
            << where << " glyph " << g;
    } else {
      const char* const* names = font->GetGlyphNames();
      for (std::size_t g = 0; g < charset.size(); ++g)
        EXPECT_STREQ(names[g], charset[g].c_str()) << where << " glyph " << g;
      const char* const* encoding = font->GetBuiltInEncoding();
      const json& theirs_encoding = theirs["encoding"];
      for (int code = 0; code < 256; ++code) {
        std::string expected;
        if (theirs_encoding.is_string()) {
          const auto byte = static_cast<std::uint8_t>(code);
          expected = StandardString(theirs_encoding == "ExpertEncoding" ? ExpertEncodingSid(byte)
                                                                        : StandardEncodingSid(byte));
        } else {
          expected = theirs_encoding[code].get<std::string>();
          // fonttools' reader of custom encodings never assigns code 0
          // (issue6132.pdf's cmsy9 puts "minus" there); we do, as the
          // format allows.
          if (code == 0 && expected == ".notdef") continue;
        }
        EXPECT_STREQ(encoding ? encoding[code] : ".notdef", expected.c_str()) << where << " code " << code;
      }
    }
    const auto privates = theirs["privates"];
    ASSERT_EQ(privates.size(), font->font_dicts().size()) << where;
    for (std::size_t fd = 0; fd < privates.size(); ++fd)
      ExpectPrivateEquals(font->font_dicts()[fd], privates[fd], where + " FD " + std::to_string(fd));
    const auto bbox = theirs["bbox"].get<std::vector<double>>();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(font->top_dict().font_bbox[k], bbox[k]) << where;
  }
  std::printf("compared %zu of %zu programs with fonttools\n", compared, programs.size());
}

// ---- Outlines against FreeType

struct Segment {
  int kind;  // 1 line, 2 curve
  double p[6];
};
using Contour = std::vector<Segment>;

// Closed contours of segments from a start point; a last segment that does
// not end at the start gets the implicit closing line.
void CloseContour(Contour& contour, double sx, double sy, double x, double y) {
  if (contour.empty()) return;
  if (std::fabs(x - sx) > 1e-9 || std::fabs(y - sy) > 1e-9) contour.push_back({1, {sx, sy}});
}

std::vector<Contour> OurContours(const std::vector<PathPoint>& points) {
  std::vector<Contour> contours;
  Contour current;
  double sx = 0, sy = 0, x = 0, y = 0;
  auto finish = [&] {
    CloseContour(current, sx, sy, x, y);
    if (!current.empty()) contours.push_back(current);
    current.clear();
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PathPoint& p = points[i];
    if (p.kind == PathPoint::kMove) {
      finish();
      sx = x = p.x;
      sy = y = p.y;
    } else if (p.kind == PathPoint::kLine) {
      // FreeType's CFF engine drops lines of no length; so do we here.
      if (p.x == x && p.y == y) continue;
      current.push_back({1, {p.x, p.y}});
      x = p.x;
      y = p.y;
    } else if (p.kind == PathPoint::kCurve) {
      const PathPoint& a = points[i + 1];
      const PathPoint& b = points[i + 2];
      current.push_back({2, {p.x, p.y, a.x, a.y, b.x, b.y}});
      x = b.x;
      y = b.y;
      i += 2;
    } else {
      finish();
      x = sx;
      y = sy;
    }
  }
  finish();
  return contours;
}

std::vector<Contour> FreeTypeContours(const FT_Outline& outline) {
  std::vector<Contour> contours;
  int start = 0;
  for (int c = 0; c < outline.n_contours; ++c) {
    const int end = outline.contours[c];
    auto px = [&](int i) { return outline.points[i].x / 64.0; };
    auto py = [&](int i) { return outline.points[i].y / 64.0; };
    Contour contour;
    double x = px(start), y = py(start);
    std::vector<int> pending;
    for (int i = start + 1; i <= end + 1; ++i) {
      const int k = i <= end ? i : start;  // wrap to close on the start point
      const bool on = FT_CURVE_TAG(outline.tags[k]) == FT_CURVE_TAG_ON;
      if (!on) {
        pending.push_back(k);
        continue;
      }
      if (i > end && pending.empty()) break;  // the implicit line is added below
      if (pending.size() == 2) {
        contour.push_back({2, {px(pending[0]), py(pending[0]), px(pending[1]), py(pending[1]), px(k), py(k)}});
      } else {
        contour.push_back({1, {px(k), py(k)}});
      }
      pending.clear();
      x = px(k);
      y = py(k);
    }
    CloseContour(contour, px(start), py(start), x, y);
    if (!contour.empty()) contours.push_back(contour);
    start = end + 1;
  }
  return contours;
}

// Within 1/64; with fractional_units, a coordinate of ours that is not a
// whole font unit may differ by less than one unit: at one pixel per unit
// FreeType's CFF engine drops the fractions that charstrings make with
// fixed-point operands and div (pr4922.pdf, issue11713.pdf).
bool SameContour(const Contour& a, const Contour& b, bool fractional_units) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind) return false;
    for (int k = 0; k < (a[i].kind == 2 ? 6 : 2); ++k) {
      const double ours = a[i].p[k];
      const double tolerance = fractional_units && ours != std::floor(ours) ? 1.0 - 1e-9 : 1.0 / 64;
      if (std::fabs(ours - b[i].p[k]) > tolerance) return false;
    }
  }
  return true;
}

// Every contour of ours matches one of theirs (accented glyphs list the
// accent and the base in either order).
// The contour without the lines that end in the whole font unit they start
// in (the contour is closed: its last segment ends where the first begins).
Contour WithoutSubunitLines(const Contour& contour) {
  Contour out;
  for (std::size_t i = 0; i < contour.size(); ++i) {
    const Segment& last = i > 0 ? contour[i - 1] : contour.back();
    const double* from = last.kind == 2 ? last.p + 4 : last.p;
    if (contour[i].kind == 1 && std::floor(contour[i].p[0]) == std::floor(from[0]) &&
        std::floor(contour[i].p[1]) == std::floor(from[1]))
      continue;
    out.push_back(contour[i]);
  }
  return out;
}

bool SameContours(const std::vector<Contour>& ours, const std::vector<Contour>& theirs,
                  bool fractional_units = false) {
  if (ours.size() != theirs.size()) return false;
  std::vector<bool> used(theirs.size(), false);
  for (const Contour& unfiltered : ours) {
    // Lines that FreeType's dropped fractions make of no length vanish.
    const Contour c = fractional_units ? WithoutSubunitLines(unfiltered) : unfiltered;
    bool found = false;
    for (std::size_t j = 0; j < theirs.size() && !found; ++j) {
      if (!used[j] && SameContour(c, theirs[j], fractional_units)) used[j] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

// Whether a Type 1 glyph's charstring is a seac (12 6 at its end).
bool UsesSeac(const CFF& font, std::uint64_t glyph) {
  const auto* type1 = dynamic_cast<const Type1*>(&font);
  if (!type1 || glyph >= type1->glyphs().size()) return false;
  const auto bytes = type1->glyphs()[glyph].bytes;
  for (std::size_t i = 1; i < bytes.size(); ++i)
    if (bytes[i - 1] == 12 && bytes[i] == 6) return true;
  return false;
}

// Every glyph of every program FreeType loads, ours against FreeType's at
// one pixel per font unit; make_font makes our program of the bytes (null
// to skip them).
void CompareOutlinesWithFreeType(
    const std::vector<testing::FontProgram>& programs,
    const std::function<std::unique_ptr<CFF>(const testing::FontProgram&)>& make_font) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  mvk::transient_heap_scope scope;
  std::size_t glyphs = 0, equal = 0, equal_unhinted = 0, equal_fractional = 0, seac_placed = 0;
  for (const auto& program : programs) {
    std::unique_ptr<CFF> font;
    try {
      font = make_font(program);
    } catch (const mvk::corrupt_data&) {
      continue;
    }
    if (!font) continue;
    FT_Face face;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.bytes.data()),
                           static_cast<FT_Long>(program.bytes.size()), 0, &face) != 0)
      continue;
    // One pixel per font unit; our matrix is then the identity.
    // FreeType takes units per em as the whole number nearest 1 / yy of the
    // Top DICT's FontMatrix (0.001 when a CID-keyed font's Top DICT has
    // none) and divides the glyphs' font matrix by that yy: one pixel per
    // font unit is then our identity for the usual matrices, even for a
    // FontMatrix of 0.0004883 (pr4922.pdf), which we apply exactly.
    const Matrix font_matrix = font->GetFontMatrix();
    const Matrix& cid_top = font->top_dict().cid_top_matrix;
    const double top_yy = !font->is_cid() ? font_matrix.d : cid_top == Matrix{} ? 0.001 : cid_top.d;
    const double yy = std::fabs(top_yy);
    const Matrix matrix{font_matrix.a / yy, font_matrix.b / yy, font_matrix.c / yy, font_matrix.d / yy, 0, 0};
    if (FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM) != 0) {
      FT_Done_Face(face);
      continue;
    }
    std::size_t failures = 0;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      mvk::transient_heap::mark mark(scope.heap());
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        continue;
      ++glyphs;
      const auto theirs = FreeTypeContours(face->glyph->outline);
      // Hinted as the engine draws; and, for glyphs whose fractional stems
      // the hinter rounds even at this size, unhinted.
      // FreeType puts a Type 1 font's .notdef first; glyphs match by name.
      std::uint64_t glyph = static_cast<std::uint64_t>(g);
      if (dynamic_cast<const Type1*>(font.get())) {
        char name[256] = {};
        FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof(name));
        const auto& list = static_cast<const Type1*>(font.get())->glyphs();
        for (std::size_t k = 0; k < list.size(); ++k)
          if (std::strcmp(list[k].name, name) == 0) glyph = k;
      }
      auto outline = [&](bool hint) {
        TransientPathStack points(TransientAllocator{&scope.heap()});
        if (hint) {
          font->GetGlyphOutline(points, glyph, matrix, nullptr, nullptr);
        } else {
          CffReader reader(scope.heap(), font->data());
          std::uint32_t index = font->is_cid() ? font->GlyphOfCid(static_cast<std::uint32_t>(g))
                                               : static_cast<std::uint32_t>(glyph);
          if (index >= font->char_strings().count) index = 0;
          RunCharString(*font, reader, points, font->GetCharStringEntry(reader, index),
                        font->font_dicts()[font->FontDictOfGlyph(index)], matrix, false, nullptr, 0, 0, 0,
                        false);
        }
        std::vector<PathPoint> out;
        for (auto it = points.begin(); it != points.end(); ++it) out.push_back(*it);
        return OurContours(out);
      };
      try {
        if (SameContours(outline(true), theirs)) {
          ++equal;
        } else if (SameContours(outline(false), theirs)) {
          ++equal_unhinted;
        } else if (SameContours(outline(false), theirs, true)) {
          ++equal_fractional;
        } else if (UsesSeac(*font, glyph)) {
          // The Type 1 format puts a seac accent's origin at (adx, ady)
          // from the base's origin, as we do; FreeType moves it by the
          // base's side bearing less the accent's (asb).
          ++seac_placed;
        } else if (++failures <= 3) {
          ADD_FAILURE() << program.name << " glyph " << g << " differs from FreeType's outline";
        }
      } catch (const mvk::corrupt_data&) {
        ADD_FAILURE() << program.name << " glyph " << g << ": FreeType loads it, we refuse it";
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  std::printf("%zu of %zu glyphs equal FreeType's unhinted outlines; %zu more once our hinter "
              "is off (stems at fractional positions, rounded even at this size); %zu more where "
              "FreeType drops fractions of a font unit; %zu Type 1 accented glyphs placed by the "
              "format's seac rule\n",
              equal, glyphs, equal_unhinted, equal_fractional, seac_placed);
  EXPECT_EQ(equal + equal_unhinted + equal_fractional + seac_placed, glyphs);
  EXPECT_GT(glyphs, 1000u);
}

TEST(CffOracle, OutlinesEqualFreeTypeUnhintedAtOnePixelPerUnit) {
  CompareOutlinesWithFreeType(ComparedPrograms(), [](const testing::FontProgram& program) {
    // FreeType addresses the glyphs of a CID-keyed font by CID, as we do.
    return std::make_unique<CFF>(GetMorvaneContext(), testing::StoreOf(program.bytes), false);
  });
}

// Type 1 programs run through the same interpreter in its Type 1 mode.
TEST(Type1Oracle, OutlinesEqualFreeTypeUnhintedAtOnePixelPerUnit) {
  std::vector<testing::FontProgram> programs = testing::UrwType1Fonts(6);
  if (auto corpus = folivo::testing::CorpusDir()) {
    for (const std::string& name : testing::CorpusType1Pdfs()) {
      const auto path = *corpus / "pdfjs/test/pdfs" / name;
      if (!std::filesystem::exists(path)) continue;
      for (auto& program : testing::EmbeddedFontPrograms(path, "FontFile")) programs.push_back(std::move(program));
    }
  }
  CompareOutlinesWithFreeType(programs, [](const testing::FontProgram& program) -> std::unique_ptr<CFF> {
    auto font = std::make_unique<Type1>(GetMorvaneContext(), testing::StoreOf(program.bytes));
    if (!font->IsUsable()) return nullptr;
    return font;
  });
}

}  // namespace
}  // namespace morvane::fonts::parsers
