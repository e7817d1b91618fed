// The TrueType program against two outside readers of the same fonts:
// python3-fonttools for the cmap subtables and post names (code-to-glyph
// tables derived from its subtables by the program's choice rules must
// equal ours), and FreeType for unhinted outlines at our hinting size. The
// fonts are a sample of fonts-dejavu-core (all with FOLIVO_FULL_CORPUS) and
// the FontFile2 programs of a fixed list of corpus files; the cmap
// comparison adds a font with a format 2 subtable and a damaged one. A
// damaged font or glyph is reported and skipped, never ending the test.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/testing/font_files.h"
#include "engine/fonts/testing/font_oracles.h"
#include "engine/fonts/truetype.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::fonts::parsers {
namespace {

using nlohmann::json;

std::vector<testing::FontProgram> TrueTypePrograms() {
  std::vector<testing::FontProgram> programs;
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
  const bool all = std::getenv("FOLIVO_FULL_CORPUS") != nullptr;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dejavu, error))
    if (entry.path().extension() == ".ttf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (all || name == "DejaVuSans.ttf" || name == "DejaVuSerif-Italic.ttf" ||
        name == "DejaVuSansMono-Bold.ttf")
      programs.push_back({name, folivo::testing::ReadFile(file)});
  }
  // FOLIVO_TT_FONTS: more font files to compare, separated by ':' (fonts
  // extracted from PDF files whose cross-reference table the store cannot
  // enumerate, or a sweep's).
  if (const char* extra = std::getenv("FOLIVO_TT_FONTS")) {
    std::string list = extra;
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      if (end > start) {
        const std::filesystem::path file = list.substr(start, end - start);
        programs.push_back({"FOLIVO_TT_FONTS " + file.filename().string(), folivo::testing::ReadFile(file)});
      }
      start = end + 1;
    }
  }
  if (auto corpus = folivo::testing::CorpusDir()) {
    for (const char* pdf : {"complex_ttf_font.pdf", "TrueType_without_cmap.pdf",
                            "arial_unicode_en_cidfont.pdf", "vertical.pdf", "mixedfonts.pdf",
                            "bug894572.pdf", "issue6894.pdf"}) {
      const auto path = *corpus / "pdfjs/test/pdfs" / pdf;
      if (!std::filesystem::exists(path)) continue;
      for (auto& program : testing::EmbeddedFontPrograms(path, "FontFile2"))
        programs.push_back(std::move(program));
    }
  }
  return programs;
}

std::shared_ptr<mvk::data_store> StoreOf(const std::string& bytes) {
  return mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
}

constexpr const char* kFontToolsDump = R"(
import json, sys
from fontTools.ttLib import TTFont
relevant = set(range(256)) | set(range(0xF000, 0xF100))
for c in range(256):
    try:
        relevant.add(ord(bytes([c]).decode("cp1252")))
    except UnicodeDecodeError:
        pass
relevant |= {0x2022, 0x20, 0x2d}
for path in sys.argv[1:]:
    try:
        font = TTFont(path, lazy=False)
        order = font.getGlyphOrder()
        index = {name: i for i, name in enumerate(order)}
        out = {"glyphs": len(order), "subtables": []}
        if "cmap" in font:
            for t in font["cmap"].tables:
                m = {str(c): index.get(g, 0) for c, g in t.cmap.items() if c in relevant}
                out["subtables"].append([t.platformID, t.platEncID, t.format, m])
        else:
            out["subtables"] = None
        if "post" in font:
            post = font["post"]
            out["post"] = post.formatType
            if post.formatType in (1.0, 2.0):
                out["names"] = order
        print(json.dumps(out))
    except Exception as e:
        print(json.dumps({"error": str(e)}))
)";

// The code-to-glyph table the choice rules derive from fonttools'
// subtables; empty when they choose none (or a format we do not read).
std::vector<int> DerivedTable(const json& subtables, int kind, bool symbolic, bool& names) {
  const json *win_unicode = nullptr, *win_symbol = nullptr, *mac = nullptr, *unicode = nullptr;
  for (const json& t : subtables) {
    const int platform = t[0], encoding = t[1];
    if (platform == 3 && encoding == 1) win_unicode = &t;
    if (platform == 3 && encoding == 0) win_symbol = &t;
    if (platform == 1 && encoding == 0) mac = &t;
    if (platform == 0 && encoding <= 4) unicode = &t;
  }
  const json* chosen = nullptr;
  names = false;
  if (kind == 3 && win_unicode) {
    chosen = win_unicode;
    symbolic = false;
  } else if (symbolic && win_symbol) {
    chosen = win_symbol;
  } else {
    const json* first = kind == 3 && unicode ? unicode : mac;
    for (const json* t : {first, win_symbol, win_unicode, unicode}) {
      if (!t) continue;
      chosen = t;
      const bool windows = t == win_symbol || t == win_unicode;
      names = windows ? kind == 1 || kind == 2 : kind == 2 || kind == 3;
      break;
    }
  }
  if (!chosen) return {};
  const int format = (*chosen)[2];
  const json& map = (*chosen)[3];
  auto glyph_of = [&](std::uint32_t code, int& glyph) {
    auto it = map.find(std::to_string(code));
    if (it == map.end()) return false;
    glyph = *it;
    return true;
  };
  std::vector<int> table(256, 0);
  if (format == 0 || format == 6) {
    for (int c = 0; c < 256; ++c) glyph_of(static_cast<std::uint32_t>(c), table[c]);
    return table;
  }
  // Formats 2 (high-byte mapping) and 12 are looked up by value as 4 is.
  if (format != 4 && format != 2 && format != 12) return {};
  names = false;
  const std::uint16_t* windows = pdf::text::GetEncodingUnicodeTable("WinAnsiEncoding");
  for (int c = 0; c < 256; ++c) {
    std::uint32_t w = c < 32 ? 0 : windows[c];
    if (c == 127 || c == 129 || c == 141 || c == 143 || c == 144 || c == 157) w = 0x2022;
    if (c == 160) w = 0x20;
    if (c == 173) w = 0x2d;
    const std::uint32_t u = symbolic ? 0xF000 + static_cast<std::uint32_t>(c) : w;
    if (!glyph_of(u, table[c]) && symbolic) glyph_of(w, table[c]);
  }
  return table;
}

// DejaVu Sans with a (1,0) high-byte mapping subtable (format 2: ASCII as
// single bytes, two-byte codes led by 0x81) before its (3,1) one.
constexpr const char* kMakeHighByteFont = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
font = TTFont(sys.argv[1])
best, order = font.getBestCmap(), font.getGlyphOrder()
high = CmapSubtable.newSubtable(2)
high.platformID, high.platEncID, high.language = 1, 0, 0
high.cmap = {c: best[c] for c in range(0x20, 0x7F) if c in best}
high.cmap.update({c: order[100 + i] for i, c in enumerate(range(0x8140, 0x8160))})
unicode = [t for t in font["cmap"].tables if (t.platformID, t.platEncID) == (3, 1)]
font["cmap"].tables = [high] + unicode
font.save(sys.argv[2])
)";

// A font with its `cmap` table version set to 2: fonttools reads past it,
// the program refuses the table.
std::string WithDamagedCmapVersion(std::string face) {
  const std::size_t tables = static_cast<std::uint8_t>(face.at(4)) << 8 | static_cast<std::uint8_t>(face.at(5));
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (face.compare(record, 4, "cmap") != 0) continue;
    std::size_t offset = 0;
    for (std::size_t k = 0; k < 4; ++k) offset = offset << 8 | static_cast<std::uint8_t>(face.at(record + 8 + k));
    face.at(offset + 1) = 2;
  }
  return face;
}

// The programs the code-to-glyph comparison adds to TrueTypePrograms: a
// format 2 subtable, and a damaged font that must be reported and skipped
// without hiding the fonts after it. Their names say which is which.
std::vector<testing::FontProgram> GeneratedPrograms() {
  const std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(sans)) return {};
  std::vector<testing::FontProgram> programs;
  programs.push_back({"damaged cmap version", WithDamagedCmapVersion(folivo::testing::ReadFile(sans))});
  folivo::testing::TemporaryFile high_byte(".ttf", "");
  const auto made = testing::RunFontToolsScript(
      kMakeHighByteFont, folivo::testing::ShellQuote(sans.string()) + " " +
                             folivo::testing::ShellQuote(high_byte.path().string()));
  if (made.exit_code == 0)
    programs.push_back({"high-byte cmap", folivo::testing::ReadFile(high_byte.path())});
  else
    ADD_FAILURE() << "could not make the high-byte font: " << made.out;
  return programs;
}

// Fonts allowed to be damaged: the generated damaged one and those a sweep
// passes in; every other font must read whole.
bool MayBeDamaged(const std::string& name) {
  return name.rfind("damaged ", 0) == 0 || name.rfind("FOLIVO_TT_FONTS", 0) == 0;
}

TEST(TrueTypeOracle, CodeToGlyphTablesAndPostNamesEqualFontTools) {
  if (!testing::HaveFontTools()) GTEST_SKIP() << "python3-fonttools not installed";
  // The damaged font first: the fonts after it must still be compared.
  std::vector<testing::FontProgram> programs = GeneratedPrograms();
  for (auto& program : TrueTypePrograms()) programs.push_back(std::move(program));
  ASSERT_FALSE(programs.empty());
  std::vector<std::unique_ptr<folivo::testing::TemporaryFile>> files;
  std::string arguments;
  for (const auto& program : programs) {
    files.push_back(std::make_unique<folivo::testing::TemporaryFile>(".ttf", program.bytes));
    arguments += " " + folivo::testing::ShellQuote(files.back()->path().string());
  }
  const auto result = testing::RunFontToolsScript(kFontToolsDump, arguments);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto lines = testing::Lines(result.out);
  ASSERT_EQ(lines.size(), programs.size());
  mvk::transient_heap_scope scope;
  std::size_t tables = 0, named = 0, high_byte_tables = 0;
  std::vector<std::string> damaged;
  // A font whose reading fails is damaged: reported and skipped (a
  // failure unless it may be damaged), and the next font compared.
  auto report_damage = [&](const std::string& where, const std::string& what) {
    std::printf("%s: damaged (%s); skipped\n", where.c_str(), what.c_str());
    damaged.push_back(where);
    if (!MayBeDamaged(where)) ADD_FAILURE() << where << ": " << what;
  };
  auto compare = [&](const std::string& where, const std::string& bytes, const json& theirs) {
    std::unique_ptr<TrueType> font;
    try {
      font = std::make_unique<TrueType>(GetMorvaneContext(), StoreOf(bytes));
    } catch (const mvk::corrupt_data&) {
      report_damage(where, "fonttools reads it, we refuse it");
      return;
    }
    EXPECT_EQ(font->GetGlyphCount(), theirs["glyphs"].get<std::uint64_t>()) << where;
    // Without `cmap`, the names of a `post` table map codes.
    const double post_version = theirs.value("post", 0.0);
    EXPECT_EQ(font->CanMapCodes(), !theirs["subtables"].is_null() ||
                                       post_version == 1.0 || post_version == 2.0)
        << where;
    if (!theirs["subtables"].is_null()) {
      for (int kind = 0; kind <= 3; ++kind) {
        for (bool symbolic : {false, true}) {
          mvk::transient_heap::mark mark(scope.heap());
          bool names_expected = false;
          const std::vector<int> expected = DerivedTable(theirs["subtables"], kind, symbolic, names_expected);
          const char* const* names = nullptr;
          const std::uint16_t* ours = nullptr;
          try {
            ours = font->GetCodeToGlyphMap(kind, symbolic, &names);
          } catch (const mvk::corrupt_data&) {
          }
          const std::string what = where + " kind " + std::to_string(kind) + (symbolic ? " symbolic" : "");
          if (expected.empty()) {
            EXPECT_EQ(ours, nullptr) << what;
            continue;
          }
          if (!ours) {
            report_damage(where, "no code-to-glyph table for kind " + std::to_string(kind) +
                                     (symbolic ? " symbolic" : ""));
            return;
          }
          ++tables;
          if (where == "high-byte cmap" && kind < 3) ++high_byte_tables;
          for (int c = 0; c < 256; ++c) EXPECT_EQ(ours[c], expected[c]) << what << " code " << c;
          EXPECT_EQ(names != nullptr, names_expected) << what;
        }
      }
    }
    const double post = theirs.value("post", 0.0);
    mvk::transient_heap::mark mark(scope.heap());
    const char* const* names = font->GetGlyphNames();
    if (post == 3.0 || post == 0.0) {
      EXPECT_EQ(names, nullptr) << where;
    } else if (theirs.contains("names")) {
      if (!names) {
        report_damage(where, "no post names");
        return;
      }
      ++named;
      const auto& list = theirs["names"];
      for (std::size_t g = 0; g < list.size() && g < font->GetGlyphCount(); ++g) {
        std::string expected = list[g];
        // fonttools makes duplicate names unique with "#n" and invents
        // names for indices past the strings; entries 1, 2 and 172 of the
        // standard order are renamed by design.
        if (expected.find('#') != std::string::npos) expected.resize(expected.find('#'));
        if (expected == ".null" || expected == "nonmarkingreturn" || expected == "nonbreakingspace") continue;
        if (expected.rfind("glyph", 0) == 0 && std::string(names[g]) == ".notdef") continue;
        EXPECT_EQ(names[g], expected) << where << " glyph " << g;
      }
    }
  };
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const json theirs = json::parse(lines[i]);
    if (theirs.contains("error")) continue;
    try {
      compare(programs[i].name, programs[i].bytes, theirs);
    } catch (const mvk::corrupt_data&) {
      report_damage(programs[i].name, "corrupt_data");
    } catch (const std::exception& e) {
      report_damage(programs[i].name, e.what());
    }
  }
  std::printf("%zu code-to-glyph tables and %zu post name lists equal fonttools'; %zu damaged fonts\n",
              tables, named, damaged.size());
  EXPECT_GT(tables, 10u);
  EXPECT_EQ(damaged.size() > 0 ? damaged[0] : std::string(), "damaged cmap version");
  // Kinds 0 to 2 of the nonsymbolic and symbolic kinds read the (1,0)
  // format 2 subtable.
  EXPECT_EQ(high_byte_tables, 6u);
}

// ---- Outlines against FreeType

struct OutlinePoint {
  double x, y;
  int kind;
};

// FreeType's outline (26.6, y up) as the program emits one: quadratic arcs
// raised to cubics with the same integer rule, y turned over.
std::vector<OutlinePoint> FreeTypePath(const FT_Outline& outline) {
  std::vector<OutlinePoint> path;
  int start = 0;
  for (int k = 0; k < outline.n_contours; ++k) {
    const int s = start, e = outline.contours[k];
    start = e + 1;
    if (e - s + 1 < 3) continue;
    auto x = [&](int i) { return static_cast<std::int32_t>(outline.points[i].x); };
    auto y = [&](int i) { return static_cast<std::int32_t>(-outline.points[i].y); };
    auto on = [&](int i) { return FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON; };
    auto push = [&](std::int32_t px, std::int32_t py, int kind) { path.push_back({px / 64.0, py / 64.0, kind}); };
    int first;
    std::int32_t sx, sy;
    if (on(s)) sx = x(s), sy = y(s), first = s + 1;
    else if (on(s + 1)) sx = x(s + 1), sy = y(s + 1), first = s + 2;
    else sx = (x(s) + x(s + 1)) / 2, sy = (y(s) + y(s + 1)) / 2, first = s + 1;
    push(sx, sy, 0);
    auto handle = [&](int p) {
      if (on(p)) {
        push(x(p), y(p), 1);
        return false;
      }
      const int prev = p == s ? e : p - 1, next = p == e ? s : p + 1;
      if (on(prev)) push((x(prev) + 2 * x(p)) / 3, (y(prev) + 2 * y(p)) / 3, 2);
      else push((x(prev) + 5 * x(p)) / 6, (y(prev) + 5 * y(p)) / 6, 2);
      if (on(next)) {
        push((2 * x(p) + x(next)) / 3, (2 * y(p) + y(next)) / 3, 2);
        push(x(next), y(next), 2);
      } else {
        push((5 * x(p) + x(next)) / 6, (5 * y(p) + y(next)) / 6, 2);
        push((x(p) + x(next)) / 2, (y(p) + y(next)) / 2, 2);
      }
      return on(next);
    };
    bool closed = false;
    for (int p = first; p <= e; ++p)
      if (handle(p)) {
        if (p == e) closed = true;
        ++p;
      }
    if (!closed) handle(s);
    push(sx, sy, 3);
  }
  return path;
}

// Our outline of a glyph at a device size (y downwards: the hinting matrix
// is the device matrix times 4), as the program emits it.
std::vector<OutlinePoint> OurPath(const TrueType& font, std::uint64_t glyph, int device, mvk::transient_heap& heap) {
  TransientPathStack points(TransientAllocator{&heap});
  Matrix residual;
  font.BuildGlyphOutline(points, residual, glyph, {double(device), 0, 0, -double(device), 0, 0});
  std::vector<OutlinePoint> path;
  for (auto it = points.begin(); it != points.end(); ++it) path.push_back({it->x, it->y, it->kind});
  return path;
}

// Whether a composite glyph (or one of its components) has offsets flagged
// ROUND_XY_TO_GRID: we round them in unhinted loads too, FreeType only when
// it hints.
bool RoundsComponentOffsets(FT_Face face, FT_UInt glyph, int depth = 0) {
  if (depth > 8 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_RECURSE | FT_LOAD_NO_SCALE) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) return false;
  const FT_UInt count = face->glyph->num_subglyphs;
  std::vector<FT_UInt> children;
  bool rounds = false;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_Int index;
    FT_UInt flags;
    FT_Int arg1, arg2;
    FT_Matrix transform;
    if (FT_Get_SubGlyph_Info(face->glyph, i, &index, &flags, &arg1, &arg2, &transform) != 0) continue;
    if ((flags & FT_SUBGLYPH_FLAG_ROUND_XY_TO_GRID) && (flags & FT_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES))
      rounds = true;
    children.push_back(static_cast<FT_UInt>(index));
  }
  for (FT_UInt child : children) rounds = RoundsComponentOffsets(face, child, depth + 1) || rounds;
  return rounds;
}

TEST(TrueTypeOracle, UnhintedOutlinesEqualFreeType) {
  const auto programs = TrueTypePrograms();
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  mvk::transient_heap_scope scope;
  std::size_t glyphs = 0, equal = 0, rounded = 0;
  for (const auto& program : programs) {
    std::unique_ptr<TrueType> font;
    try {
      font = std::make_unique<TrueType>(GetMorvaneContext(), StoreOf(program.bytes));
    } catch (const mvk::corrupt_data&) {
      continue;
    }
    font->SetHinting(false);
    FT_Face face;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.bytes.data()),
                           static_cast<FT_Long>(program.bytes.size()), 0, &face) != 0)
      continue;
    std::size_t failures = 0;
    for (const int device : {9, 16, 48}) {
      // Our hinting size is four times the device size.
      const int ppem = 4 * device;
      if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) continue;
      for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
          continue;
        mvk::transient_heap::mark mark(scope.heap());
        std::vector<OutlinePoint> ours;
        try {
          ours = OurPath(*font, static_cast<std::uint64_t>(g), device, scope.heap());
        } catch (const mvk::corrupt_data&) {
          // A damaged glyph is reported; the font's other glyphs go on.
          std::printf("%s glyph %ld: damaged; skipped\n", program.name.c_str(), static_cast<long>(g));
          if (!MayBeDamaged(program.name)) ADD_FAILURE() << program.name << " glyph " << g << " damaged";
          continue;
        }
        ++glyphs;
        const auto theirs = FreeTypePath(face->glyph->outline);
        // Each of FreeType's points is within one 26.6 unit of ours, so
        // lines end within one unit and the points the quadratic-to-cubic
        // rule derives (thirds, sixths, midpoints, each truncated) within
        // two.
        auto same = [&] {
          if (ours.size() != theirs.size()) return false;
          for (std::size_t i = 0; i < ours.size(); ++i) {
            const double tolerance = (ours[i].kind == PathPoint::kLine ? 1.0 : 2.0) / 64;
            if (ours[i].kind != theirs[i].kind || std::fabs(ours[i].x - theirs[i].x) > tolerance ||
                std::fabs(ours[i].y - theirs[i].y) > tolerance)
              return false;
          }
          return true;
        };
        if (same()) {
          ++equal;
        } else if (RoundsComponentOffsets(face, static_cast<FT_UInt>(g))) {
          ++rounded;
        } else if (++failures <= 3) {
          ADD_FAILURE() << program.name << " glyph " << g << " at " << ppem << " ppem differs from FreeType's outline";
          if (std::getenv("FOLIVO_TT_DEBUG"))
            for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
              std::printf("%zu: %d %g %g | %d %g %g\n", i, ours[i].kind, ours[i].x * 64, ours[i].y * 64,
                          theirs[i].kind, theirs[i].x * 64, theirs[i].y * 64);
        }
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  std::printf("%zu of %zu unhinted TrueType outlines equal FreeType's; %zu more are composites whose "
              "offsets we round to the grid as their flags ask (FreeType only when hinting)\n",
              equal, glyphs, rounded);
  EXPECT_EQ(equal + rounded, glyphs);
  EXPECT_GT(glyphs, 1000u);
}

// Hinted outlines against FreeType's v35 bytecode interpreter at the same
// hinting size (four times the device size), device sizes 8 to 24 px. A
// point agrees when it lies within one 26.6 unit of FreeType's (two for the
// control points the quadratic-to-cubic rule derives from two points); an
// outline with another number of points disagrees everywhere. Both place
// the glyph's rounded origin at x = 0.
TEST(TrueTypeOracle, HintedOutlinesAgreeWithFreeTypeV35) {
  std::vector<testing::FontProgram> programs;
  for (auto& program : TrueTypePrograms())
    if (program.name == "DejaVuSans.ttf" || program.name.find(".pdf") != std::string::npos ||
        program.name.rfind("FOLIVO_TT_FONTS", 0) == 0)
      programs.push_back(std::move(program));
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  ASSERT_EQ(FT_Property_Set(library, "truetype", "interpreter-version", &version), 0);
  const bool all = std::getenv("FOLIVO_FULL_CORPUS") != nullptr;
  mvk::transient_heap_scope scope;
  std::size_t checked_fonts = 0;
  for (const auto& program : programs) {
    std::unique_ptr<TrueType> font;
    try {
      font = std::make_unique<TrueType>(GetMorvaneContext(), StoreOf(program.bytes));
    } catch (const mvk::corrupt_data&) {
      continue;
    }
    FT_Face face;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.bytes.data()),
                           static_cast<FT_Long>(program.bytes.size()), 0, &face) != 0)
      continue;
    ++checked_fonts;
    // The glyphs with outlines; a fixed sample of 300 of a larger font's
    // (all of them with FOLIVO_FULL_CORPUS set).
    std::vector<FT_UInt> sample;
    for (FT_Long g = 0; g < face->num_glyphs; ++g)
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) == 0 && face->glyph->outline.n_points > 0)
        sample.push_back(static_cast<FT_UInt>(g));
    if (!all && sample.size() > 600) {
      std::vector<FT_UInt> every;
      for (std::size_t i = 0; i < sample.size(); i += sample.size() / 300) every.push_back(sample[i]);
      sample = std::move(every);
    }
    std::size_t font_points = 0, font_agree = 0;
    std::string shares;
    for (int device = 8; device <= 24; ++device) {
      const int ppem = 4 * device;
      if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) continue;
      std::size_t points_at_size = 0, agree_at_size = 0;
      for (const FT_UInt g : sample) {
        if (FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0) continue;
        mvk::transient_heap::mark mark(scope.heap());
        const auto theirs = FreeTypePath(face->glyph->outline);
        std::vector<OutlinePoint> ours;
        try {
          ours = OurPath(*font, g, device, scope.heap());
        } catch (const mvk::corrupt_data&) {
          std::printf("%s glyph %u: damaged; skipped\n", program.name.c_str(), g);
          if (!MayBeDamaged(program.name)) ADD_FAILURE() << program.name << " glyph " << g << " damaged";
        }
        points_at_size += std::max(ours.size(), theirs.size());
        if (ours.size() != theirs.size() || ours.empty()) {
          if (std::getenv("FOLIVO_TT_DEBUG"))
            std::printf("%s glyph %u at %d px: %zu points, FreeType %zu\n", program.name.c_str(), g, device,
                        ours.size(), theirs.size());
          continue;
        }
        std::size_t agree = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
          const double tolerance = (ours[i].kind == PathPoint::kCurve ? 2.0 : 1.0) / 64 + 1e-9;
          if (ours[i].kind == theirs[i].kind && std::fabs(ours[i].x - theirs[i].x) <= tolerance &&
              std::fabs(ours[i].y - theirs[i].y) <= tolerance)
            ++agree;
        }
        agree_at_size += agree;
        if (std::getenv("FOLIVO_TT_DEBUG") && agree < ours.size()) {
          std::printf("%s glyph %u at %d px: %zu of %zu agree\n", program.name.c_str(), g, device, agree, ours.size());
          for (std::size_t i = 0; i < ours.size(); ++i)
            std::printf("  %zu: %d %g %g | %d %g %g\n", i, ours[i].kind, ours[i].x * 64, ours[i].y * 64,
                        theirs[i].kind, theirs[i].x * 64, theirs[i].y * 64);
        }
      }
      if (points_at_size == 0) continue;
      const double share = double(agree_at_size) / double(points_at_size);
      char text[32];
      std::snprintf(text, sizeof text, " %d:%.1f%%", device, 100 * share);
      shares += text;
      font_points += points_at_size;
      font_agree += agree_at_size;
      if (program.name == "DejaVuSans.ttf") {
        EXPECT_GE(share, 0.95) << program.name << " at " << device << " px";
      }
    }
    std::printf("hinted %s: %.1f%% of points agree with FreeType v35; by device size%s\n", program.name.c_str(),
                font_points ? 100.0 * double(font_agree) / double(font_points) : 0.0, shares.c_str());
    // bug894572's Tamil face measures side bearings with MD's grid-fitted
    // form (0x49) to decide whether to move a glyph's origin a pixel.
    // issue6894's faces shift stems by the fitting of the advance point
    // (SHP with it as reference): its original is the unfitted advance.
    if (program.name.rfind("bug894572.pdf", 0) == 0 || program.name.rfind("issue6894.pdf", 0) == 0) {
      EXPECT_GE(double(font_agree), 0.99 * double(font_points)) << program.name;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  EXPECT_GT(checked_fonts, 0u);
}

}  // namespace
}  // namespace morvane::fonts::parsers
