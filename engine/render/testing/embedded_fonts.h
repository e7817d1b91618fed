// Test support only: the Debian faces the font tests read, embedded as
// PDF fonts: /TT TrueType (objects 10-12 by default), /T1 Type 1 (13-15),
// /CF CFF (16-18), /T0 Type 0 over the TrueType face (19-20), /T3 Type 3
// with a cached glyph a and a played glyph b (21-23).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::render::testing {

using store::testing::StreamObject;

namespace embedded_fonts_detail {

inline constexpr const char* kType1Face = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline constexpr const char* kCffFace = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

// The bytes of a file (empty when it cannot be read): also for the fuzz
// harnesses, which link no test support.
inline std::string FaceBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
  return v;
}

// The CFF table of an OpenType face.
inline std::string CffTable(const std::string& face) {
  const std::size_t tables =
      (static_cast<std::uint8_t>(face.at(4)) << 8) | static_cast<std::uint8_t>(face.at(5));
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (face.compare(record, 4, "CFF ") == 0)
      return face.substr(BigEndian32(face, record + 8), BigEndian32(face, record + 12));
  }
  return {};
}

// A Type 1 face with a binary eexec part as a FontFile stream: Length1 the
// clear text through "eexec" and its line end, Length3 the trailing zeros
// and cleartomark.
inline std::string Type1FontFile(const std::string& face) {
  std::size_t clear = face.find("eexec") + 5;
  while (face[clear] == '\r' || face[clear] == '\n') ++clear;
  std::size_t trailer = face.rfind("cleartomark");
  while (trailer > 0 && (face[trailer - 1] == '0' || face[trailer - 1] == '\r' ||
                         face[trailer - 1] == '\n'))
    --trailer;
  return StreamObject("/Length1 " + std::to_string(clear) + " /Length2 " +
                          std::to_string(trailer - clear) + " /Length3 " +
                          std::to_string(face.size() - trailer),
                      face);
}

// Widths of 600 for codes 32 to 126 (the peers place glyphs by them too).
inline std::string EvenWidths() {
  std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int code = 32; code <= 126; ++code) widths += code == 105 || code == 108 ? "300 " : "600 ";
  return widths + "]";
}

inline std::string Descriptor(const std::string& name, const std::string& file_entry) {
  return "<< /Type /FontDescriptor /FontName /" + name +
         " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 "
         "/CapHeight 700 /StemV 80 " + file_entry + " >>";
}

}  // namespace embedded_fonts_detail

// The font objects (see above), numbered from first (10) on: the font
// dictionaries are first, first + 3, first + 6, first + 9 and first + 11.
inline std::map<std::int32_t, std::string> FontObjects(std::int32_t first = 10) {
  using namespace embedded_fonts_detail;
  const auto ref = [&](std::int32_t k) { return std::to_string(first + k) + " 0 R"; };
  // The faces are read once.
  static const std::string truetype = FaceBytes(text::testing::kDejaVuSansFace);
  static const std::string type1 = Type1FontFile(FaceBytes(kType1Face));
  static const std::string cff = CffTable(FaceBytes(kCffFace));
  std::map<std::int32_t, std::string> o;
  o[first] = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " +
             EvenWidths() + " /FontDescriptor " + ref(1) + " >>";
  o[first + 1] = Descriptor("DejaVuSans", "/FontFile2 " + ref(2));
  o[first + 2] = StreamObject("/Length1 " + std::to_string(truetype.size()), truetype);
  o[first + 3] = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular " + EvenWidths() +
                 " /FontDescriptor " + ref(4) + " >>";
  o[first + 4] = Descriptor("NimbusSans-Regular", "/FontFile " + ref(5));
  o[first + 5] = type1;
  o[first + 6] = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular "
                 "/Encoding /WinAnsiEncoding " + EvenWidths() + " /FontDescriptor " + ref(7) + " >>";
  o[first + 7] = Descriptor("NimbusRoman-Regular", "/FontFile3 " + ref(8));
  o[first + 8] = StreamObject("/Subtype /Type1C", cff);
  o[first + 9] = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                 "/DescendantFonts [" + ref(10) + "] >>";
  o[first + 10] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/FontDescriptor " + ref(1) + " /DW 650 /W [72 [500]] /CIDToGIDMap /Identity >>";
  o[first + 11] = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                  "/FontBBox [0 0 1000 1000] /CharProcs << /a " + ref(12) + " /b " + ref(13) +
                  " >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                  "/Widths [900 900] >>";
  // A triangle in the text's colour: cached.
  o[first + 12] = StreamObject("", "900 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f");
  // Its own colours: played every time.
  o[first + 13] = StreamObject("",
                               "900 0 d0 0.8 0.2 0.1 rg 100 100 600 600 re f 0 0 1 RG 60 w "
                               "100 100 m 700 700 l S");
  return o;
}

// The resources entry naming them.
inline const std::string kEmbeddedFontResources =
    "/Font << /TT 10 0 R /T1 13 0 R /CF 16 0 R /T0 19 0 R /T3 21 0 R >>";

// Whether the faces are installed.
inline bool HaveEmbeddedFontFaces() {
  return text::testing::HaveFace(text::testing::kDejaVuSansFace) &&
         text::testing::HaveFace(embedded_fonts_detail::kType1Face) &&
         text::testing::HaveFace(embedded_fonts_detail::kCffFace);
}

}  // namespace morvane::pdf::render::testing
