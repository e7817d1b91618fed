// Fonts whose own programs or dictionaries fall short, drawn through the
// render consumer against mutool and pdftoppm at 72 and 150 dpi
// (scripts/render-peers.py decides): a program that cannot be read, one
// whose CharStrings INDEX has a damaged offset (read but for two glyphs),
// one whose Private DICT holds reserved operators (read without them), a
// TrueType collection in FontFile2, a played Type 3 glyph whose procedure
// fails, vertical punctuation from a platform font, an accent composite, a
// symbolic font with neither program nor Encoding; and fonts without a
// usable descriptor against the same fonts with a plain one. Skipped when
// a face, a peer or Python is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/fonts/testing/cff_builder.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/fonts/testing/sfnt_builder.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/peer_pages.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace font_fallback_peers_test {

using Objects = std::map<std::int32_t, std::string>;
using text::testing::StreamObject;

// Nimbus Sans advances of codes 32 to 122.
constexpr const char kSansWidths[] =
    "/FirstChar 32 /LastChar 122 /Widths [278 278 355 556 556 889 667 191 333 333 389 584 278 "
    "333 278 278 556 556 556 556 556 556 556 556 556 556 278 278 584 584 584 556 1015 667 667 "
    "722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 611 722 667 944 667 667 "
    "611 278 278 278 469 556 333 556 556 500 556 556 278 556 556 222 222 500 222 833 556 556 556 "
    "556 333 500 278 556 500 722 500 500 500]";

// DejaVu Sans advances of codes 32 to 122.
constexpr const char kDejaVuWidths[] =
    "/FirstChar 32 /LastChar 122 /Widths [318 401 460 838 636 950 780 275 390 390 500 838 318 "
    "361 318 337 636 636 636 636 636 636 636 636 636 636 337 337 838 838 838 531 1000 684 686 "
    "698 770 632 575 775 752 295 295 656 557 863 748 787 603 787 695 635 611 732 684 989 685 611 "
    "685 390 337 390 838 500 500 613 635 550 635 615 352 635 634 278 278 579 278 974 634 612 635 "
    "635 411 521 392 634 592 818 592 592 525]";

// A grey ICC profile (version 2, a display class): a white point and a
// gray curve of gamma 1.
std::string GreyIccProfile() {
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string d50 = u32(0xF6D6) + u32(0x10000) + u32(0xD32D);
  const std::string white = "XYZ " + u32(0) + d50;
  const std::string curve = "curv" + u32(0) + u32(1) + std::string{1, 0, 0, 0};
  std::string header = u32(0) + u32(0) + u32(0x02100000) + "mntrGRAYXYZ " + std::string(12, '\0') +
                       "acsp" + std::string(24, '\0') + u32(0) + d50 + std::string(48, '\0');
  const std::uint32_t tags = 128 + 4 + 2 * 12;
  std::string table = u32(2) + "wtpt" + u32(tags) + u32(20) + "kTRC" + u32(tags + 20) + u32(14);
  std::string profile = header + table + white + curve;
  const std::string size = u32(static_cast<std::uint32_t>(profile.size()));
  return profile.replace(0, 4, size);
}

// A symbolic Type 1 font (objects 5 to 7) with its program in FontFile3
// (Type1C): the font dictionary with the metrics (FirstChar, LastChar,
// Widths) and Differences given, its descriptor with the box and the
// ascent and descent, and the program.
void AddCffFont(Objects& objects, const std::string& name, const std::string& metrics,
                const std::string& differences, const std::string& box, int ascent, int descent,
                const std::string& program) {
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + metrics +
               " /Encoding << /Differences [" + differences + "] >> /FontDescriptor 6 0 R >>";
  objects[6] = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" + box +
               "] /ItalicAngle 0 /Ascent " + std::to_string(ascent) + " /Descent " +
               std::to_string(descent) + " /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>";
  objects[7] = StreamObject(program, "/Subtype /Type1C");
}

// A symbolic font whose CFF program cannot be read (cut short inside its
// Top DICT INDEX, which the peers refuse too); its Differences name the
// letters.
Objects UnreadableProgram() {
  const std::string cut = fonts::testing::CffBuilder().Build().substr(0, 16);
  Objects objects = testing::OnePage(
      "BT /F1 20 Tf 8 64 Td (Une page de texte) Tj 0 -32 Td (Voila qui est dit.) Tj ET",
      "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 200 100]");
  AddCffFont(objects, "ABCDEF+CondensedSans", kSansWidths,
             "32 /space 46 /period 85 /U /V 97 /a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p "
             "/q /r /s /t /u /v /w /x /y /z",
             "-100 -200 1000 900", 900, -200, cut);
  return objects;
}

// A CFF subset whose CharStrings INDEX has one damaged offset (entry 2's
// below entry 1's, so that neither entry can be read): both peers draw the
// font from its program, losing only the two glyphs the offset bounds.
Objects DamagedCharStringOffset() {
  using namespace fonts::testing;
  auto box = [](int x0, int y0, int x1, int y1) {
    return CsInt(x0) + CsInt(y0) + CsOp(21) + CsInt(x1 - x0) + CsOp(6) + CsInt(y1 - y0) +
           CsOp(7) + CsInt(x0 - x1) + CsOp(6) + CsOp(14);
  };
  CffBuilder cff;
  // .notdef, A (a slab), B (a bar), C (a square), D (a post): at 48
  // points every edge lies on a multiple of 12 points, whole pixels at 72
  // and at 150 dpi.
  cff.char_strings = {CsOp(14), box(0, 0, 500, 250), box(0, 0, 250, 750),
                      box(250, 0, 500, 250), box(0, 0, 250, 500)};
  cff.charset = std::string{0, 0, 34, 0, 35, 0, 36, 0, 37};
  cff.char_strings_offset_size = 2;
  std::string bytes = cff.Build();
  const std::string index = CffIndexBytes(cff.char_strings, 2);
  const std::size_t at = bytes.find(index);
  // Offset 2 (B's start) one byte before offset 1 (A's start).
  const std::size_t a = at + 3 + 2, b = at + 3 + 4;
  const int offset_a =
      static_cast<std::uint8_t>(bytes[a]) << 8 | static_cast<std::uint8_t>(bytes[a + 1]);
  bytes[b] = static_cast<char>((offset_a - 1) >> 8);
  bytes[b + 1] = static_cast<char>(offset_a - 1);
  Objects objects = testing::OnePage("BT /F1 48 Tf 12 12 Td (ABCDDCBA) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 312 60]");
  AddCffFont(objects, "ABCDEF+Blocks", "/FirstChar 65 /LastChar 68 /Widths [750 750 750 750]",
             "65 /A /B /C /D", "0 0 500 750", 750, 0, bytes);
  return objects;
}

// Type 2 charstrings drawn with a pen that keeps the current point, so
// that contours are written in absolute units.
class Pen {
 public:
  std::string MoveTo(int x, int y) {
    const std::string out = fonts::testing::CsInt(x - x_) + fonts::testing::CsInt(y - y_) +
                            fonts::testing::CsOp(21);
    x_ = x;
    y_ = y;
    return out;
  }
  // Lines through the points, in order.
  std::string LinesTo(std::initializer_list<std::pair<int, int>> points) {
    std::string out;
    for (const auto& [x, y] : points) {
      out += fonts::testing::CsInt(x - x_) + fonts::testing::CsInt(y - y_);
      x_ = x;
      y_ = y;
    }
    return out + fonts::testing::CsOp(5);
  }
  // A circle of four curves from its rightmost point, counter-clockwise
  // or clockwise; the last curve ends on the start (no closing line).
  std::string Circle(int cx, int cy, int r, bool counter_clockwise) {
    std::string out = MoveTo(cx + r, cy);
    const int k = r * 552 / 1000, turn = counter_clockwise ? 1 : -1;
    // Each quarter as its three steps, rotated a quarter a time.
    int dx[3] = {0, -(r - k), -k}, dy[3] = {k, r - k, 0};
    for (int q = 0; q < 4; ++q) {
      for (int i = 0; i < 3; ++i) {
        out += fonts::testing::CsInt(dx[i]) + fonts::testing::CsInt(turn * dy[i]);
        x_ += dx[i];
        y_ += turn * dy[i];
      }
      for (int i = 0; i < 3; ++i) {
        const int x = dx[i];
        dx[i] = -dy[i];
        dy[i] = x;
      }
    }
    return out + fonts::testing::CsOp(8);
  }

 private:
  int x_ = 0, y_ = 0;
};

// A display face whose capitals are nested contours of alternating
// direction (a ring, its counter, a shape inside it) and a shadow, filled
// in an ICCBased grey, large and at text sizes: the counters stay white.
// A has square contours under hint replacement (a hintmask before each
// contour); O round ones of curves; D a square around a circle wound the
// same way (filled by the nonzero rule glyphs are filled with, even-odd
// would empty it) around a clockwise one.
Objects NestedContours() {
  using namespace fonts::testing;
  // Each piece appended in turn: the pen's point moves as it writes.
  const std::string hints = CsInt(100) + CsInt(100) + CsInt(300) + CsInt(100);
  const auto mask = [](char bits) { return CsOp(19) + std::string(1, bits); };
  Pen a;
  std::string square = CsInt(800) + hints + CsOp(18) + hints + CsOp(23) + mask('\xF0');
  square += a.MoveTo(100, 100);
  square += a.LinesTo({{700, 100}, {700, 700}, {100, 700}});
  square += mask('\xA0');
  square += a.MoveTo(200, 200);
  square += a.LinesTo({{200, 600}, {600, 600}, {600, 200}});
  square += mask('\x50');
  square += a.MoveTo(300, 300);
  square += a.LinesTo({{500, 300}, {500, 500}, {300, 500}, {300, 300}});
  square += a.MoveTo(140, 20);
  square += a.LinesTo({{760, 20}, {760, 70}, {140, 70}}) + CsOp(14);
  Pen o;
  std::string round = CsInt(800);
  round += o.Circle(400, 420, 320, true);
  round += o.Circle(400, 420, 220, false);
  round += o.Circle(400, 420, 110, true);
  round += o.MoveTo(140, 20);
  round += o.LinesTo({{760, 20}, {760, 70}, {140, 70}}) + CsOp(14);
  Pen d;
  std::string mixed = CsInt(800);
  mixed += d.MoveTo(100, 100);
  mixed += d.LinesTo({{700, 100}, {700, 700}, {100, 700}});
  mixed += d.Circle(400, 400, 220, true);
  mixed += d.Circle(400, 400, 100, false) + CsOp(14);
  CffBuilder cff;
  cff.char_strings = {CsOp(14), square, round, mixed};
  cff.charset = std::string{0, 0, 34, 0, 48, 0, 37};
  cff.private_dict = DictInt(-20) + DictInt(20) + DictInt(680) + DictInt(20) + DictOp(6);
  Objects objects = testing::OnePage(
      "/G cs 0.35 sc BT /F1 40 Tf 8 30 Td (AOD) Tj /F1 10 Tf 0 -18 Td (AODAOD) Tj /F1 7 Tf "
      "0 -10 Td (AODAODAOD) Tj ET",
      "<< /Font << /F1 5 0 R >> /ColorSpace << /G [/ICCBased 8 0 R] >> >>", {}, "[0 0 116 70]");
  AddCffFont(objects, "ABCDEF+Ringed", "/FirstChar 65 /LastChar 79 /Widths [800 0 0 800 0 0 0 0 0 "
             "0 0 0 0 0 800]", "65 /A 68 /D 79 /O", "0 0 800 720", 720, 0, cff.Build());
  objects[8] = StreamObject(GreyIccProfile(), "/N 1 /Alternate /DeviceGray");
  return objects;
}

// A condensed caps face (bars a third of an em wide) whose Private DICT
// holds reals without digits (BlueScale as no nibbles at all, ForceBold as
// a point alone) and one with a reserved nibble (BlueShift): each loses
// only its entry, and the page is drawn from the program as both peers
// draw it, not from a substitute.
Objects DigitlessReals() {
  using namespace fonts::testing;
  auto bar = [](int height) {
    Pen pen;
    std::string glyph = CsInt(400) + pen.MoveTo(50, 0);
    return glyph + pen.LinesTo({{350, 0}, {350, height}, {50, height}}) + CsOp(14);
  };
  CffBuilder cff;
  cff.char_strings = {CsOp(14), bar(700), bar(480), bar(600)};
  cff.charset = std::string{0, 0, 34, 0, 35, 0, 36};
  cff.private_dict = DictInt(-20) + DictInt(20) + DictInt(680) + DictInt(20) + DictOp(6) +
                     std::string{30, char(0xff)} + DictOp(1209) + std::string{30, char(0xaf)} +
                     DictOp(1214) + std::string{30, char(0x1d), char(0xff)} + DictOp(1210) +
                     DictInt(60) + DictOp(10);
  Objects objects = testing::OnePage("BT /F1 40 Tf 8 12 Td (ABCCBA) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 112 48]");
  AddCffFont(objects, "ABCDEF+CondensedCaps", "/FirstChar 65 /LastChar 67 /Widths [400 400 400]",
             "65 /A /B /C", "0 0 400 700", 700, 0, cff.Build());
  return objects;
}

// A subset of small capitals under lower-case codes whose Private DICT
// holds the reserved operator bytes 25, 255 and 31 (with and without
// operands) among its entries, and a real without digits: each reserved
// entry is passed over with its operands, the entries after them are read
// (among them the Subrs that b's outline calls), and the page is
// drawn from the program as both peers draw it, not from a substitute's
// lower case.
Objects ReservedDictOperators() {
  using namespace fonts::testing;
  // Each piece appended in turn: the pen's point moves as it writes.
  Pen a, c, b;
  std::string a_glyph = CsInt(600) + a.MoveTo(25, 0);
  a_glyph += a.LinesTo({{575, 0}, {300, 500}}) + CsOp(14);
  std::string c_glyph = CsInt(600) + c.MoveTo(50, 0);
  c_glyph +=
      c.LinesTo({{550, 0}, {550, 100}, {150, 100}, {150, 400}, {550, 400}, {550, 500}, {50, 500}}) +
      CsOp(14);
  // b's comb in a local subroutine (the first: biased number -107).
  const std::string b_start = b.MoveTo(50, 0);
  // Bottom bar, the post, middle and top bars.
  std::string comb = b.LinesTo({{550, 0}, {550, 100}, {150, 100}, {150, 200}, {450, 200}});
  comb += b.LinesTo({{450, 300}, {150, 300}, {150, 400}, {550, 400}, {550, 500}, {50, 500}});
  comb += CsOp(11);
  const std::string b_glyph = CsInt(600) + b_start + CsInt(-107) + CsOp(10) + CsOp(14);
  CffBuilder cff;
  cff.char_strings = {CsOp(14), a_glyph, b_glyph, c_glyph};
  cff.charset = std::string{0, 0, 66, 0, 67, 0, 68};
  cff.local_subrs = {comb};
  cff.private_dict =
      PrivateWithSubrs(DictInt(-10) + DictInt(10) + DictInt(500) + DictInt(10) + DictOp(6) +
                       DictInt(2) + std::string(1, char(25)) + DictInt(7) + DictInt(8) +
                       std::string(1, char(255)) + std::string{30, char(0xaf)} + DictOp(11) +
                       std::string(1, char(31)) + DictInt(50) + DictOp(10));
  Objects objects = testing::OnePage("BT /F1 40 Tf 8 12 Td (abccba) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 160 44]");
  AddCffFont(objects, "ABCDEF+SmallCaps", "/FirstChar 97 /LastChar 99 /Widths [600 600 600]",
             "97 /a /b /c", "0 0 600 500", 500, 0, cff.Build());
  return objects;
}

// A capital with an accent drawn as a CFF accent composite (endchar with
// four operands: the accent's offset and the standard codes of the base
// letter and the accent), the page's only text: the base glyph and the
// accent, placed by the offset, as both peers draw them.
Objects AccentComposite() {
  using namespace fonts::testing;
  Pen base;
  std::string a = CsInt(700) + base.MoveTo(100, 0);
  a += base.LinesTo({{600, 0}, {600, 700}, {100, 700}}) + CsOp(14);
  Pen accent;
  std::string acute = CsInt(0) + accent.MoveTo(250, 760);
  acute += accent.LinesTo({{450, 760}, {400, 900}}) + CsOp(14);
  // Aacute: A with the acute 50 units right and 10 up.
  const std::string composite =
      CsInt(700) + CsInt(50) + CsInt(10) + CsInt('A') + CsInt(0xC2) + CsOp(14);
  CffBuilder cff;
  cff.char_strings = {CsOp(14), a, acute, composite};
  cff.charset = std::string{0, 0, 34, 0, 125, 0, char(171)};
  Objects objects = testing::OnePage("BT /F1 48 Tf 12 12 Td (\301) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 60 64]");
  AddCffFont(objects, "ABCDEF+Accented", "/FirstChar 193 /LastChar 193 /Widths [700]",
             "193 /Aacute", "0 0 700 910", 910, 0, cff.Build());
  return objects;
}

// A word in a non-embedded TrueType font named as a symbol face, its
// descriptor symbolic, with Widths but no Encoding: both peers draw the
// word from an ordinary sans, its codes taken as StandardEncoding's.
Objects SymbolicWithoutEncoding() {
  Objects objects = testing::OnePage("BT /F1 24 Tf 6 14 Td (Hello) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 80 44]");
  objects[5] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings-Regular ") +
               kSansWidths + " /FontDescriptor 6 0 R >>";
  objects[6] = "<< /Type /FontDescriptor /FontName /Wingdings-Regular /Flags 4 /ItalicAngle 0 "
               "/Ascent 899 /Descent -211 /CapHeight 716 /StemV 80 /FontBBox [0 -211 1359 899] >>";
  return objects;
}

// A FontFile2 holding a collection of two faces, named by neither font:
// both draw from the first face (the peers never look further).
Objects CollectionProgram() {
  constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  static const std::string collection =
      fonts::testing::Collection({folivo::testing::ReadFile(text::testing::kDejaVuSansFace),
                                  folivo::testing::ReadFile(kMono)});
  Objects objects = testing::OnePage(
      "BT /F1 18 Tf 6 64 Td (Hamburg 1) Tj /F2 24 Tf 0 -40 Td (Wave 2) Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", {}, "[0 0 160 100]");
  for (const auto& [number, name] : {std::pair{5, "ABCDEF+Unnamed"}, std::pair{6, "Other"}}) {
    objects[number] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + name +
                      " /Encoding /WinAnsiEncoding " + kDejaVuWidths + " /FontDescriptor " +
                      std::to_string(number + 2) + " 0 R >>";
    objects[number + 2] = std::string("<< /Type /FontDescriptor /FontName /") + name +
                          " /Flags 32 /FontBBox [-1000 -400 2000 1000] /ItalicAngle 0 "
                          "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>";
  }
  objects[9] = StreamObject(collection);
  return objects;
}

// A played Type 3 font (its procedures begin with d0) whose glyph b
// fails after drawing its square (a string left open): a, c and the
// second a and b are still drawn.
Objects FailingGlyphProcedure() {
  Objects objects = testing::OnePage("0.1 0.3 0.6 rg BT /T3 24 Tf 6 40 Td (abcab) Tj ET",
                                     "<< /Font << /T3 5 0 R >> >>", {}, "[0 0 160 80]");
  objects[5] = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
               "/FontBBox [0 0 1000 1000] /CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> "
               "/Encoding << /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 "
               "/Widths [900 900 900] >>";
  objects[6] = StreamObject("900 0 d0 0 0 m 800 0 l 400 800 l f");
  objects[7] = StreamObject("900 0 d0 100 100 600 600 re f (unterminated");
  objects[8] = StreamObject("900 0 d0 0 0 m 800 0 l 800 800 l f");
  return objects;
}

// Vertical Japanese from the collection's platform font: the comma, full
// stop and brackets in their vertical forms.
Objects VerticalPunctuation() {
  // "Nihongo, kana. [kakko]" as UCS-2 codes.
  Objects objects = testing::OnePage(
      "BT /F1 20 Tf 40 230 Td <65E5672C8A9E3001304B306A3002300C62EC5F27300D> Tj ET",
      "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 80 250]");
  objects[5] = "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-V "
               "/DescendantFonts [6 0 R] >>";
  objects[6] = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo "
               "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>";
  objects[7] = "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 /FontBBox [0 -141 1000 859] "
               "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>";
  return objects;
}

// A non-embedded symbolic TrueType font with WinAnsiEncoding and Widths
// whose descriptor carries the x-height office exports write when the
// font's tables give none (250 against a cap height of 693): both peers
// draw an ordinary sans, lowercase at full height.
Objects PlaceholderXHeight() {
  Objects objects = testing::OnePage(
      "BT /F1 20 Tf 6 40 Td (the quick brown fox) Tj 0 -26 Td (Jumps Over 12) Tj ET",
      "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 200 70]");
  objects[5] = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /MathSymbolsPro "
                           "/Encoding /WinAnsiEncoding ") +
               kSansWidths + " /FontDescriptor 6 0 R >>";
  objects[6] = "<< /Type /FontDescriptor /FontName /MathSymbolsPro /Flags 4 /ItalicAngle 0 "
               "/Ascent 1005 /Descent -219 /CapHeight 693 /XHeight 250 /StemV 50 "
               "/FontBBox [0 -219 1000 1005] >>";
  return objects;
}

// Liberation Sans Narrow advances of codes 32 to 122, regular and bold, as
// a CIDFont's W array (CID = code).
constexpr const char kNarrowW[] =
    "/W [32 [228 228 291 456 456 729 547 157 273 273 319 479 228 273 228 228 456 456 456 456 456 "
    "456 456 456 456 456 228 228 479 479 479 456 832 547 547 592 592 547 501 638 592 228 410 547 "
    "456 683 592 638 547 638 592 547 501 592 547 774 547 547 501 228 228 228 385 456 273 456 456 "
    "410 456 456 228 456 456 182 182 410 182 683 456 456 456 456 273 410 228 456 410 592 410 410 "
    "410]]";
constexpr const char kNarrowBoldW[] =
    "/W [32 [228 273 389 456 456 729 592 195 273 273 319 479 228 273 228 228 456 456 456 456 456 "
    "456 456 456 456 456 273 273 479 479 479 501 800 592 592 592 592 547 501 638 592 228 456 592 "
    "501 683 592 638 547 638 592 547 501 592 547 774 547 547 501 273 228 273 479 456 273 456 501 "
    "456 501 456 273 501 501 228 228 456 228 729 501 501 501 501 319 456 273 501 456 638 456 456 "
    "410]]";

// Two non-embedded Type 0 fonts over TrueType CIDFonts named as narrow
// faces, with the narrow face's widths and a ToUnicode map (CID = Unicode
// value): both peers draw narrow glyphs at those advances.
Objects NarrowCidFonts() {
  auto utf16 = [](const std::string& text) {
    std::string hex;
    for (unsigned char c : text) {
      char four[5];
      std::snprintf(four, sizeof four, "%04X", c);
      hex += four;
    }
    return "<" + hex + ">";
  };
  Objects objects = testing::OnePage(
      "BT /F1 24 Tf 6 48 Td " + utf16("The quick brown fox jumps") + " Tj /F2 24 Tf 0 -36 Td " +
          utf16("over the lazy dog 0123") + " Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", {}, "[0 0 300 72]");
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
      "def 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0020> <007A> "
      "<0020> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  const struct {
    int font;
    const char* name;
    const char* widths;
  } fonts[] = {{5, "ArialNarrow", kNarrowW}, {6, "ArialNarrow,Bold", kNarrowBoldW}};
  for (const auto& f : fonts) {
    const std::string cid = std::to_string(f.font + 2), descriptor = std::to_string(f.font + 4);
    objects[f.font] = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + f.name +
                      " /Encoding /Identity-H /DescendantFonts [" + cid +
                      " 0 R] /ToUnicode 11 0 R >>";
    objects[f.font + 2] = std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /") +
                          f.name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                          "/Supplement 0 >> /FontDescriptor " + descriptor + " 0 R /DW 1000 " +
                          f.widths + " >>";
    objects[f.font + 4] = std::string("<< /Type /FontDescriptor /FontName /") + f.name +
                          " /Flags 32 /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 "
                          "/StemV 80 /FontBBox [-182 -307 1000 1086] >>";
  }
  objects[11] = StreamObject(to_unicode);
  return objects;
}

// A non-embedded simple narrow font with the narrow face's Widths: drawn
// from the substitute fitted to them.
Objects NarrowSimpleFont() {
  Objects objects = testing::OnePage("BT /F1 20 Tf 6 22 Td (The quick brown fox jumps) Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 250 44]");
  std::string widths = kNarrowW;
  widths = "/FirstChar 32 /LastChar 122 /Widths " + widths.substr(7, widths.size() - 8);
  objects[5] = "<< /Type /Font /Subtype /TrueType /BaseFont /Arial#20Narrow /Encoding "
               "/WinAnsiEncoding " + widths + " /FontDescriptor 6 0 R >>";
  objects[6] = "<< /Type /FontDescriptor /FontName /Arial#20Narrow /Flags 32 /ItalicAngle 0 "
               "/Ascent 905 /Descent -212 /CapHeight 716 /XHeight 519 /StemV 80 "
               "/FontBBox [-182 -307 1000 1086] >>";
  return objects;
}

// One character of an OpenType CIDFont fixture: its code, its CID (the
// glyph index scripts/make-opentype-cid-fixtures.py printed), its advance
// and its Unicode value.
struct CidCharacter {
  int code;
  int cid;
  int width;
  std::uint32_t unicode;
};

// The `CFF ` table of an OpenType font.
std::string CffTableOf(const std::string& otf) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(otf.at(at))) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(otf.at(at + 1))) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(otf.at(at + 2))) << 8 |
           static_cast<std::uint8_t>(otf.at(at + 3));
  };
  const std::size_t tables = u32(4) >> 16;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (otf.compare(entry, 4, "CFF ") == 0) return otf.substr(u32(entry + 8), u32(entry + 12));
  }
  return {};
}

// A Type 0 font over a CIDFontType0 whose FontFile3 is one of the OpenType
// CFF fonts of tests/fixtures/fonts, not subset (bare: its CFF table alone,
// as CIDFontType0C), with an embedded CMap of single-byte codes (cidchar
// and cidrange entries) and a ToUnicode map; a line of the codes given.
//
// Mapped: each CID is moved to 40 + 3 x its glyph index and a CIDToGIDMap
// stream takes it back, and the CMap's codespace has a one-byte range
// (<00> to <7F>) and a two-byte one (<8000> to <FFFF>): a code from 0x80 on
// is written as the two bytes 0x80 and the code.
constexpr int MappedCid(int glyph) { return 40 + 3 * glyph; }

Objects OpenTypeCidFont(const char* file, const char* name,
                        const std::vector<CidCharacter>& characters, const std::string& codes,
                        bool bare, bool mapped = false) {
  auto code_hex = [&](unsigned code) {
    char four[8];
    std::snprintf(four, sizeof four, mapped && code >= 0x80 ? "80%02X" : "%02X", code);
    return std::string(four);
  };
  auto cid_of = [&](const CidCharacter& c) { return mapped ? MappedCid(c.cid) : c.cid; };
  std::string hex;
  for (unsigned char code : codes) hex += code_hex(code);
  Objects objects = testing::OnePage("BT /F1 20 Tf 6 16 Td <" + hex + "> Tj ET",
                                     "<< /Font << /F1 5 0 R >> >>", {}, "[0 0 300 44]");
  std::string widths, cid_chars, unicode_chars;
  std::string map;
  for (const CidCharacter& c : characters) {
    char line[64];
    std::snprintf(line, sizeof line, "%d [%d] ", cid_of(c), c.width);
    widths += line;
    cid_chars += "<" + code_hex(c.code) + "> " + std::to_string(cid_of(c)) + "\n";
    std::snprintf(line, sizeof line, "> <%04X>\n", static_cast<unsigned>(c.unicode));
    unicode_chars += "<" + code_hex(c.code) + line;
    const std::size_t at = 2 * static_cast<std::size_t>(cid_of(c));
    if (map.size() < at + 2) map.resize(at + 2, '\0');
    map[at] = static_cast<char>(c.cid >> 8);
    map[at + 1] = static_cast<char>(c.cid);
  }
  const std::string codespace =
      mapped ? "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
             : "1 begincodespacerange <00> <FF> endcodespacerange\n";
  const std::string head =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> def /CMapName /Fixture def /CMapType 1 def\n" +
      codespace;
  const std::string tail = "endcmap CMapName currentdict /CMap defineresource pop end end";
  // The first character also through a one-code range, over its cidchar.
  const std::string first = "<" + code_hex(characters.front().code) + ">";
  const std::string range = "1 begincidrange\n" + first + " " + first + " " +
                            std::to_string(cid_of(characters.front())) + "\nendcidrange\n";
  const std::string count = std::to_string(characters.size());
  objects[5] = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + name +
               " /Encoding 8 0 R /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>";
  objects[6] = std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /") + name +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
               "/FontDescriptor 7 0 R /DW 1000 /W [" + widths + "]" +
               (mapped ? " /CIDToGIDMap 11 0 R" : "") + " >>";
  objects[7] = std::string("<< /Type /FontDescriptor /FontName /") + name +
               " /Flags 4 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 880 "
               "/Descent -120 /CapHeight 730 /StemV 80 /FontFile3 10 0 R >>";
  objects[8] = StreamObject(head + count + " begincidchar\n" + cid_chars + "endcidchar\n" + range +
                                tail,
                            "/Type /CMap /CMapName /Fixture /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >>");
  objects[9] = StreamObject(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
      "def " + codespace + count + " beginbfchar\n" +
      unicode_chars + "endbfchar " + tail);
  const std::string otf =
      folivo::testing::ReadFile((folivo::testing::SourceDir() / "tests/fixtures/fonts" / file).string());
  objects[10] = bare ? StreamObject(CffTableOf(otf), "/Subtype /CIDFontType0C")
                     : StreamObject(otf, "/Subtype /OpenType");
  if (mapped) objects[11] = StreamObject(map);
  return objects;
}

// A name-keyed CFF in OpenType under a CIDFont: each CID is its glyph
// index; the accented letters are glyphs of their own.
Objects OpenTypeNameKeyedCidFont(bool bare, bool mapped) {
  return OpenTypeCidFont(
      "opentype-name-keyed.otf", "NimbusSans-Regular",
      {{0x5A, 6, 611, 0x5A},  {0xFC, 21, 556, 0xFC}, {0x72, 15, 333, 0x72}, {0x69, 13, 222, 0x69},
       {0x63, 8, 500, 0x63},  {0x68, 12, 556, 0x68}, {0x20, 1, 278, 0x20},  {0x66, 11, 278, 0x66},
       {0x61, 7, 556, 0x61},  {0xE7, 19, 500, 0xE7}, {0x64, 9, 556, 0x64},  {0x65, 10, 556, 0x65},
       {0xC6, 17, 1000, 0xC6}, {0xF8, 18, 611, 0xF8}, {0x6E, 14, 556, 0x6E}, {0xEF, 20, 278, 0xEF},
       {0x76, 16, 500, 0x76}, {0x31, 4, 556, 0x31},  {0x2C, 2, 278, 0x2C},  {0x35, 5, 556, 0x35},
       {0x30, 3, 556, 0x30}},
      "Z\xFCrich fa\xE7" "ade \xC6r\xF8 na\xEFve 1,50", bare, mapped);
}

Objects OpenTypeNameKeyedCidFont(bool bare) { return OpenTypeNameKeyedCidFont(bare, false); }

// A CID-keyed CFF in OpenType (three font dictionaries, subroutines) under
// a CIDFont: Latin and ideographs from their own font dictionaries.
Objects OpenTypeCidKeyedCidFont(bool bare) {
  return OpenTypeCidFont(
      "opentype-cid-keyed.otf", "NotoSansCJKjp-Regular",
      {{0x48, 4, 728, 0x48},   {0x61, 6, 563, 0x61},   {0x6D, 12, 926, 0x6D}, {0x62, 7, 618, 0x62},
       {0x75, 14, 607, 0x75},  {0x72, 13, 388, 0x72},  {0x67, 9, 564, 0x67},  {0x20, 1, 224, 0x20},
       {0x5A, 5, 603, 0x5A},   {0xFC, 15, 607, 0xFC},  {0x69, 11, 275, 0x69}, {0x63, 8, 510, 0x63},
       {0x68, 10, 607, 0x68},  {0x31, 2, 555, 0x31},   {0x32, 3, 555, 0x32},
       {0x80, 16, 1000, 0x65E5}, {0x81, 17, 1000, 0x672C}, {0x82, 18, 1000, 0x8A9E}},
      "Hamburg Z\xFCrich 12 \x80\x81\x82", bare);
}

std::vector<std::pair<const char*, Objects>> Fixtures() {
  return {
      {"fallback-unreadable-program", UnreadableProgram()},
      {"program-damaged-charstring-offset", DamagedCharStringOffset()},
      {"program-nested-contours", NestedContours()},
      {"program-digitless-reals", DigitlessReals()},
      {"program-reserved-dict-operators", ReservedDictOperators()},
      {"program-accent-composite", AccentComposite()},
      {"fallback-collection-first-face", CollectionProgram()},
      {"fallback-vertical-punctuation", VerticalPunctuation()},
      {"fallback-placeholder-x-height", PlaceholderXHeight()},
      {"fallback-narrow-cid-fonts", NarrowCidFonts()},
      {"fallback-narrow-simple-font", NarrowSimpleFont()},
      {"fallback-symbolic-without-encoding", SymbolicWithoutEncoding()},
  };
}

TEST(FontFallbackPeers, FixturesAgreeWithMutoolAndPdftoppm) {
  if (!text::testing::HaveFace(text::testing::kNimbusSansFace) ||
      !text::testing::HaveFace(text::testing::kDejaVuSansFace) ||
      !text::testing::HaveFace(text::testing::kNotoSansCjkFile))
    GTEST_SKIP() << "fonts-urw-base35, fonts-dejavu-core or fonts-noto-cjk missing";
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  InstallDocumentFonts();
  folivo::testing::TemporaryDirectory temporary;
  // FOLIVO_FALLBACK_PEERS_DIR keeps the fixtures and our pixels for a look.
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_FALLBACK_PEERS_DIR");
  const auto fixtures = Fixtures();
  testing::DrawPeerFixtures(folder, fixtures.data(), fixtures.data() + fixtures.size());
  // The failing procedure is reported, and the page drawn all the same.
  const Objects failing = FailingGlyphProcedure();
  std::ofstream(folder / "fallback-type3-failing-glyph.pdf", std::ios::binary)
      << store::testing::BuildPdfFile(failing);
  content::testing::TestDocument document(failing);
  for (int dpi : {72, 150}) {
    const testing::PageRaster page = testing::DrawPage(document, 3, dpi);
    EXPECT_TRUE(page.failure);
    testing::WritePeerPage(folder, "fallback-type3-failing-glyph", dpi, page);
  }
  const auto run = testing::CompareWithPeers(*python, folder);
  std::istringstream lines(run.out);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("fallback-", 0) != 0 && line.rfind("program-", 0) != 0) continue;
    ++checked;
    EXPECT_EQ(line.substr(line.size() - 2), "ok") << line;
  }
  EXPECT_EQ(checked, 2 * static_cast<int>(fixtures.size() + 1));
}

// A page of one line in font /F (objects 5 on).
Objects OneLine(const std::string& text, const Objects& font) {
  Objects objects = testing::OnePage("BT /F 16 Tf 6 40 Td (" + text + ") Tj ET",
                                     "<< /Font << /F 5 0 R >> >>", font, "[0 0 160 60]");
  return objects;
}

// The height in pixels of the ink on a page (rows with any pixel darker
// than mid grey).
int InkHeight(const testing::PageRaster& page) {
  int top = -1, bottom = -1;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.rgb[3 * (static_cast<std::size_t>(y) * page.width + x)] < 128) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

// Lowercase of a substitute keeps its face's x-height unless the
// descriptor gives a believable smaller one: an x-height under half the cap
// height (250 against 693, what office exports write when a font's tables
// have none) is no design's, and both peers draw such text at full height.
TEST(FontFallbackPeers, PlaceholderXHeightsKeepLowercaseAtTheFacesHeight) {
  if (!text::testing::HaveFace(text::testing::kNimbusSansFace))
    GTEST_SKIP() << "fonts-urw-base35 missing";
  const struct {
    const char* x_height;
    const char* cap_height;
    double scale;  // of the face's x-height, 524/1000 em
  } cases[] = {{"250", "693", 1}, {"250", "0", 1}, {"-40", "693", 1}, {"0", "693", 1},
               {"400", "693", 400.0 / 524}, {"360", "700", 360.0 / 524}};
  for (const auto& c : cases) {
    const Objects objects = OneLine(
        "xxxx", {{5, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /MathSymbolsPro "
                                 "/Encoding /WinAnsiEncoding ") +
                         kSansWidths + " /FontDescriptor 6 0 R >>"},
                 {6, std::string("<< /Type /FontDescriptor /FontName /MathSymbolsPro /Flags 4 "
                                 "/ItalicAngle 0 /Ascent 1005 /Descent -219 /StemV 50 "
                                 "/FontBBox [0 -219 1000 1005] /CapHeight ") +
                         c.cap_height + " /XHeight " + c.x_height + " >>"}});
    content::testing::TestDocument document(objects);
    const testing::PageRaster page = testing::DrawPage(document, 3, 150);
    // 16 points at 150 dpi.
    const double expected = 0.524 * c.scale * 16 * 150 / 72;
    EXPECT_NEAR(InkHeight(page), expected, 1.5) << c.x_height << " " << c.cap_height;
  }
}

// OpenType CFF fonts under CIDFontType0, embedded whole with an embedded
// CMap: each code's CID selects the glyph its program's CFF table alone
// selects (a name-keyed program by glyph index, a CID-keyed one by its
// charset), and the text is drawn as both peers draw it (their pictures
// differ from ours by hinting alone; FOLIVO_FALLBACK_PEERS_DIR keeps the
// pages and PDFs for a look).
TEST(FontFallbackPeers, OpenTypeCidFontsDrawTheGlyphsOfTheirCffPrograms) {
  InstallDocumentFonts();
  folivo::testing::TemporaryDirectory temporary;
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_FALLBACK_PEERS_DIR");
  const struct {
    const char* name;
    Objects (*make)(bool);
  } cases[] = {{"opentype-name-keyed-cid-font", OpenTypeNameKeyedCidFont},
               {"opentype-cid-keyed-cid-font", OpenTypeCidKeyedCidFont}};
  for (const auto& c : cases) {
    const Objects wrapped = c.make(false), bare = c.make(true);
    std::ofstream(folder / (std::string(c.name) + ".pdf"), std::ios::binary)
        << store::testing::BuildPdfFile(wrapped);
    content::testing::TestDocument wrapped_document(wrapped), bare_document(bare);
    const testing::PageRaster ours = testing::DrawPage(wrapped_document, 3, 150);
    const testing::PageRaster theirs = testing::DrawPage(bare_document, 3, 150);
    testing::WritePeerPage(folder, c.name, 150, ours);
    EXPECT_FALSE(ours.failure) << c.name;
    EXPECT_EQ(ours.rgb, theirs.rgb) << c.name;
    long ink = 0;
    for (std::uint8_t v : ours.rgb) ink += 255 - v;
    EXPECT_GT(ink, 255L * 3 * 2000) << c.name;
  }
}

// The name-keyed program again in its OpenType wrapper, its CIDs moved
// away from its glyph indexes, a CIDToGIDMap stream taking them back and
// codes of one and two bytes: each CID goes through the map to its glyph
// (as both peers take it), so the page is the map-less one's. (Bare, the
// peers part: one reads the map, the other takes the CID as the index.)
TEST(FontFallbackPeers, OpenTypeNameKeyedCidFontsTakeTheirGlyphsThroughTheCidToGidMap) {
  InstallDocumentFonts();
  folivo::testing::TemporaryDirectory temporary;
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_FALLBACK_PEERS_DIR");
  content::testing::TestDocument plain(OpenTypeNameKeyedCidFont(false));
  const testing::PageRaster expected = testing::DrawPage(plain, 3, 150);
  const Objects mapped = OpenTypeNameKeyedCidFont(false, true);
  std::ofstream(folder / "opentype-name-keyed-cid-map.pdf", std::ios::binary)
      << store::testing::BuildPdfFile(mapped);
  content::testing::TestDocument document(mapped);
  const testing::PageRaster page = testing::DrawPage(document, 3, 150);
  testing::WritePeerPage(folder, "opentype-name-keyed-cid-map", 150, page);
  EXPECT_FALSE(page.failure);
  EXPECT_EQ(page.rgb, expected.rgb);
}

// A standard font whose descriptor is empty, and a CIDFont without one,
// draw as the same fonts do without (with) a plain descriptor: from the
// standard font's built-in face, and from the collection's platform font.
// (The peers agree on the first; mutool loses the second, pdftoppm draws it
// so.)
TEST(FontFallbackPeers, FontsWithoutUsableDescriptorsDrawAsPlainOnes) {
  if (!text::testing::HaveFace(text::testing::kNimbusSansFace) ||
      !text::testing::HaveFace(text::testing::kNotoSansCjkFile))
    GTEST_SKIP() << "fonts-urw-base35 or fonts-noto-cjk missing";
  InstallDocumentFonts();
  const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H "
      "/DescendantFonts [6 0 R] >>";
  const std::string cid_font =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000";
  const std::string kanji = "\202\261\202\361\202\311\202\277\202\315\220\242\212E";
  const struct {
    const char* what;
    Objects objects, plain;
  } cases[] = {
      {"Courier", OneLine("Courier line", {{5, courier + " /FontDescriptor 6 0 R >>"},
                                           {6, "<< /Type /FontDescriptor >>"}}),
       OneLine("Courier line", {{5, courier + " >>"}})},
      {"Japan1", OneLine(kanji, {{5, type0}, {6, cid_font + " >>"}}),
       OneLine(kanji, {{5, type0},
                       {6, cid_font + " /FontDescriptor 7 0 R >>"},
                       {7, "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 32 /FontBBox "
                           "[0 -141 1000 859] /Ascent 859 /Descent -141 /ItalicAngle 0 /StemV 80 "
                           "/CapHeight 700 >>"}})},
  };
  for (const auto& c : cases) {
    content::testing::TestDocument document(c.objects), plain(c.plain);
    const testing::PageRaster ours = testing::DrawPage(document, 3, 150);
    const testing::PageRaster theirs = testing::DrawPage(plain, 3, 150);
    EXPECT_FALSE(ours.failure) << c.what;
    EXPECT_EQ(ours.rgb, theirs.rgb) << c.what;
    long ink = 0;
    for (std::uint8_t v : ours.rgb) ink += 255 - v;
    EXPECT_GT(ink, 255L * 3 * 200) << c.what;
  }
}

}  // namespace font_fallback_peers_test
}  // namespace morvane::pdf::render
