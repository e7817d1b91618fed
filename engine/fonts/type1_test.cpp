/*
 * Tests the Type 1 reader on fonts built in memory and, where t1disasm is installed, against that
 * tool's reading of real fonts. FontText holds the parts of a small font as plain text; Plain
 * joins the private part, Encrypt applies both ciphers, and Pfa or Pfb wraps the result, so a test
 * changes a field first and then asks for the bytes. LoadType1 parses them, and the tests compare
 * charstrings, subroutines, encoding and outlines. The oracle test turns our decrypted bytes into
 * tokens with Disassemble and the tool's output into the same form with ParseDisassembly.
 */
#include "engine/fonts/type1.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fonts/testing/font_files.h"
#include "engine/fonts/testing/font_oracles.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::fonts::parsers {
namespace {

std::unique_ptr<Type1> LoadType1(const std::string& bytes) {
  return std::make_unique<Type1>(
      GetMorvaneContext(), mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
}

// ---- Writing small fonts

std::string Encrypt(const std::string& plain, std::uint16_t r, std::size_t skip) {
  // The reverse of the parser's two decryption loops: the register is advanced by the cipher byte
  // c, as it is there. The skip leading zero bytes are the ones the reader throws away. With key
  // 55665 the first of them becomes 0xD9, neither a hex digit nor white space, so the reader takes
  // the unconverted output for binary.
  std::string out;
  const std::string text = std::string(skip, '\0') + plain;
  for (char ch : text) {
    const auto p = static_cast<std::uint8_t>(ch);
    const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
    r = static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) + r) * 52845u + 22719u);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(digits[static_cast<std::uint8_t>(bytes[i]) >> 4]);
    out.push_back(digits[static_cast<std::uint8_t>(bytes[i]) & 15]);
    // A line break after every 32 bytes, or 64 digits, makes the reader skip white space within
    // the ciphertext.
    if (i % 32 == 31) out.push_back('\n');
  }
  return out;
}

// A charstring entry: "/name len RD <encrypted bytes> ND".
std::string Entry(const std::string& name, const std::string& charstring, int len_iv = 4) {
  const std::string bytes = len_iv < 0 ? charstring : Encrypt(charstring, 4330, static_cast<std::size_t>(len_iv));
  return name + " " + std::to_string(bytes.size()) + " RD " + bytes + " ND\n";
}

// 0 500 hsbw 100 0 rmoveto 300 hlineto 700 vlineto -300 hlineto closepath endchar
const std::string kType1Square =
    std::string("\x8b\xf8\x88\x0d\xef\x8b\x15\xf7\xc0\x06\xf9\x50\x07\xfb\xc0\x06\x09\x0e", 18);

struct FontText {
  std::string clear = "%!PS-AdobeFont-1.0: Test\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                      "/FontBBox {0 -200 1000 800} readonly def\n/Encoding StandardEncoding def\n";
  int len_iv = 4;
  // Goes in front of the fixture's own BlueValues and Subrs, so a Subrs written here is the first
  // one the parser meets.
  std::string private_extra;
  // Order matters: .notdef is glyph 0 and A glyph 1, which the tests rely on. The .notdef string
  // is 0 500 hsbw endchar.
  std::vector<std::pair<std::string, std::string>> glyphs = {{"/.notdef", "\x8b\xf8\x88\x0d\x0e"},
                                                             {"/A", kType1Square}};
  std::vector<std::string> raw_glyphs;  // entries written as they stand
  std::string after = "end\nend\nreadonly put\nput\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";

  std::string Plain() const {
    const std::string subr = len_iv < 0 ? "\x0b" : Encrypt("\x0b", 4330, static_cast<std::size_t>(len_iv));
    // lenIV is written only when it differs from 4, which leaves the parser's default to be tested
    // by the other cases. The Subrs array announces two entries but fills only entry 0, so entry 1
    // must come out empty.
    std::string p = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                    "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n" +
                    (len_iv == 4 ? std::string() : "/lenIV " + std::to_string(len_iv) + " def\n") + private_extra +
                    "/BlueValues [-20 0 700 720] def\n/Subrs 2 array\ndup 0 " + std::to_string(subr.size()) +
                    " RD " + subr + " NP\n";
    p += "2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& [name, charstring] : glyphs) p += Entry(name, charstring, len_iv);
    for (const auto& entry : raw_glyphs) p += entry;
    return p + after;
  }
  std::string Pfa(bool hex) const {
    const std::string cipher = Encrypt(Plain(), 55665, 4);
    return clear + "currentfile eexec\n" + (hex ? Hex(cipher) : cipher) + "\n" + std::string(64, '0') + "\ncleartomark\n";
  }
  // PFB: the clear part, then the ciphertext in segments of segment bytes.
  std::string Pfb(std::size_t segment) const {
    auto header = [](int type, std::size_t length) {
      std::string h = {'\x80', static_cast<char>(type)};
      // Least significant byte first: a length of 528 (0x210) is written 10 02 00 00.
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(length >> (8 * i) & 0xff));
      return h;
    };
    // The carriage return is the single separator after eexec and ends the ASCII segment, so the
    // binary header follows directly, as StartEexec requires.
    const std::string ascii = clear + "currentfile eexec\r";
    const std::string cipher = Encrypt(Plain(), 55665, 4);
    std::string out = header(1, ascii.size()) + ascii;
    for (std::size_t i = 0; i < cipher.size(); i += segment) {
      const std::string part = cipher.substr(i, segment);
      out += header(2, part.size()) + part;
    }
    const std::string tail = std::string(512, '0') + "\ncleartomark\n";
    return out + header(1, tail.size()) + tail + header(3, 0);
  }
};

TEST(Type1, FormsOfTheSameFont) {
  mvk::transient_heap_scope scope;
  FontText text;
  const std::vector<std::pair<const char*, std::string>> forms = {
      {"binary PFA", text.Pfa(false)},
      {"hexadecimal PFA", text.Pfa(true)},
      {"PFB, one binary segment", text.Pfb(100000)},
      {"PFB, binary segments of 7 bytes", text.Pfb(7)},
  };
  // All four forms hold the same plain text and have to give the same font. Segments of 7 bytes
  // put headers in the middle of tokens and binary strings.
  for (const auto& [name, bytes] : forms) {
    SCOPED_TRACE(name);
    auto font = LoadType1(bytes);
    EXPECT_TRUE(font->IsUsable());
    ASSERT_EQ(font->GetGlyphCount(), 2u);
    EXPECT_STREQ(font->GetGlyphNames()[1], "A");
    EXPECT_EQ(std::string(font->glyphs()[1].bytes.begin(), font->glyphs()[1].bytes.end()),
              kType1Square);
    ASSERT_EQ(font->subroutines().size(), 2u);
    EXPECT_EQ(font->subroutines()[0].size(), 1u);
    EXPECT_EQ(font->subroutines()[1].size(), 0u);  // not defined by the font
    EXPECT_TRUE(font->standard_encoding());
    EXPECT_STREQ(font->GetBuiltInEncoding()['A'], "A");
    EXPECT_EQ(font->GetStandardEncodingGlyph('A'), 1u);
    EXPECT_EQ(font->GetStandardEncodingGlyph('B'), 0u);  // a name the font lacks
    EXPECT_EQ(font->font_dicts()[0].blue_value_count, 4);
    EXPECT_EQ(font->font_dicts()[0].blue_values[2], 700);
    // The square at 1 px a unit (hinting aside).
    TransientPathStack points(TransientAllocator{&scope.heap()});
    font->GetGlyphOutline(points, 1, {1, 0, 0, 1, 0, 0}, nullptr, nullptr);
    EXPECT_FALSE(points.empty());
  }
}

TEST(Type1, EdgeCases) {
  mvk::transient_heap_scope scope;
  struct Case {
    const char* name;
    std::function<void(FontText&)> change;
    int outcome;  // 0 usable, 1 declined, 2 corrupt
  };
  // Each change starts from a fresh FontText that by itself gives a usable font. In the FontType
  // case the second key comes after FontType 1, and the font must still be declined. In the case
  // of the Subrs index, 3 lies outside an array of 1 and is refused before its data is read.
  const std::vector<Case> cases = {
      {"lenIV -1: unencrypted charstrings", [](FontText& t) { t.len_iv = -1; }, 0},
      {"lenIV 0: nothing discarded", [](FontText& t) { t.len_iv = 0; }, 0},
      {"FontType 3 declines", [](FontText& t) { t.clear += "/FontType 3 def\n"; }, 1},
      {"a hires key is read", [](FontText& t) { t.clear += "/hires true def\n"; }, 0},
      {"a charstring ending in hstem declines",
       [](FontText& t) { t.glyphs.push_back({"/B", "\x8b\x8b\x01"}); }, 1},
      {"a charstring ending in seac is accepted",
       [](FontText& t) { t.glyphs.push_back({"/C", "\x8b\x8b\x8b\xcc\xcd\x0c\x06"}); }, 0},
      {"lenIV below -1", [](FontText& t) { t.private_extra = "/lenIV -2 def\n"; }, 2},
      {"a Subrs index outside the count",
       [](FontText& t) { t.private_extra = "/Subrs 1 array\ndup 3 1 RD x NP\n"; }, 2},
      {"a binary string of length 0", [](FontText& t) { t.raw_glyphs.push_back("/B 0 RD  ND\n"); }, 2},
      {"charstrings stored without ND, as some converters write them",
       [](FontText& t) {
         // Without a storing name, the next token after the bytes is the following glyph's name,
         // or end for the last one.
         const std::string bytes = Encrypt(kType1Square, 4330, 4);
         for (const char* name : {"/B", "/C"})
           t.raw_glyphs.push_back(std::string(name) + " " + std::to_string(bytes.size()) +
                                  " RD " + bytes + "\n");
       },
       0},
      {"a WeightVector of three numbers", [](FontText& t) { t.clear += "/WeightVector [0.5 0.25 0.25] def\n"; }, 2},
      {"a custom Encoding",
       [](FontText& t) {
         // 30 is the length of the replaced text /Encoding StandardEncoding def. The for loop in
         // the new text isn't executed by the parser; the dup entry alone sets a name.
         t.clear.replace(t.clear.find("/Encoding StandardEncoding def"), 30,
                         "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 66 /A put readonly def");
       },
       0},
      {"an Encoding code above 255",
       [](FontText& t) {
         t.clear.replace(t.clear.find("/Encoding StandardEncoding def"), 30, "/Encoding 256 array dup 256 /A put def");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontText text;
    c.change(text);
    if (c.outcome == 2) {
      EXPECT_THROW(LoadType1(text.Pfa(false)), mvk::corrupt_data);
      continue;
    }
    auto font = LoadType1(text.Pfa(false));
    EXPECT_EQ(font->IsUsable(), c.outcome == 0);
    // A declined font is still read completely, so glyph A must be intact for outcome 1 as well.
    EXPECT_EQ(std::string(font->glyphs()[1].bytes.begin(), font->glyphs()[1].bytes.end()),
              kType1Square);
  }
  // A custom Encoding leaves unset codes at .notdef.
  FontText text;
  text.clear.replace(text.clear.find("/Encoding StandardEncoding def"), 30,
                     "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 66 /A put readonly def");
  auto font = LoadType1(text.Pfa(false));
  EXPECT_FALSE(font->standard_encoding());
  EXPECT_STREQ(font->GetBuiltInEncoding()[66], "A");
  EXPECT_STREQ(font->GetBuiltInEncoding()[65], ".notdef");
  CffReader reader(scope.heap(), font->data());
  // The font has subroutines 0 and 1 and glyphs 0 and 1, so 2 is the first index outside either
  // table.
  EXPECT_THROW(font->GetLocalSubroutineEntry(reader, {}, 2), mvk::corrupt_data);
  EXPECT_THROW(font->GetCharStringEntry(reader, 2), mvk::corrupt_data);
}

// A font made for several resolutions defines Subrs twice, a PostScript
// test of the device's resolution ("hires") choosing between them, as
// printers' fonts do: the first array stands, as at any screen's
// resolution. Glyph B calls subroutine 0, the square in the first array
// and a bare return in the second (the fixture's own).
TEST(Type1, AFontForSeveralResolutionsKeepsItsFirstSubrs) {
  mvk::transient_heap_scope scope;
  FontText text;
  // The square without hsbw, ending in return (0b) where the glyph ends in endchar.
  const std::string square = Encrypt(
      std::string("\xef\x8b\x15\xf7\xc0\x06\xf9\x50\x07\xfb\xc0\x06\x09\x0b", 14), 4330, 4);
  // The parser evaluates none of this arithmetic; the words are passed over as tokens, and each
  // pair of braces is one procedure token. This array has one entry, the fixture's following one
  // has two.
  text.private_extra =
      "72 0 matrix defaultmatrix dtransform dup mul exch dup mul add sqrt 635 gt\n"
      "userdict exch /hires exch put\ndup hires {userdict /fsmkr save put} if\n"
      "/Subrs 1 array\ndup 0 " + std::to_string(square.size()) + " RD " + square + " NP\n"
      "noaccess put\nhires {pop pop fsmkr restore}{userdict /fsmkr save put} ifelse\n";
  // Becomes glyph 2: 0 500 hsbw, then 0 callsubr (8b 0a), then endchar.
  text.glyphs.push_back({"/B", std::string("\x8b\xf8\x88\x0d\x8b\x0a\x0e", 7)});
  auto font = LoadType1(text.Pfa(false));
  EXPECT_TRUE(font->IsUsable());
  ASSERT_EQ(font->subroutines().size(), 1u);
  EXPECT_EQ(font->subroutines()[0].size(), 14u);
  TransientPathStack points(TransientAllocator{&scope.heap()});
  font->GetGlyphOutline(points, 2, {1, 0, 0, 1, 0, 0}, nullptr, nullptr);
  // Starts out inverted, so that an outline without points fails the checks below.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const auto& p : points) {
    if (p.kind == PathPoint::kClose) continue;
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  // rmoveto goes to (100, 0), then 300 right and 700 up: x from 100 to 400, y from 0 to 700. With
  // the second array's bare return there would be no square at all.
  EXPECT_NEAR(x0, 100, 1);
  EXPECT_NEAR(x1, 400, 1);
  EXPECT_NEAR(y0, 0, 1);
  EXPECT_NEAR(y1, 700, 1);
}

// ---- Against t1disasm

// Our decrypted charstring as t1disasm writes it: numbers and operator
// names, one token each.
std::vector<std::string> Disassemble(std::span<const std::uint8_t> bytes) {
  // Two-byte operators, 12 followed by n, are entered as 1200 + n, so 12 6 is 1206, seac.
  static const std::map<int, const char*> ops = {
      {1, "hstem"},      {3, "vstem"},     {4, "vmoveto"},    {5, "rlineto"},     {6, "hlineto"},
      {7, "vlineto"},    {8, "rrcurveto"}, {9, "closepath"},  {10, "callsubr"},   {11, "return"},
      {13, "hsbw"},      {14, "endchar"},  {21, "rmoveto"},   {22, "hmoveto"},    {30, "vhcurveto"},
      {31, "hvcurveto"}, {1200, "dotsection"}, {1201, "vstem3"}, {1202, "hstem3"}, {1206, "seac"},
      {1207, "sbw"},     {1212, "div"},    {1216, "callothersubr"}, {1217, "pop"}, {1233, "setcurrentpoint"}};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const int v = bytes[i++];
    if (v >= 32) {
      std::int64_t n;
      if (v <= 246) {
        // One byte covers -107 to 107: 8b is 139 and gives 0, ef is 239 and gives 100.
        n = v - 139;
      } else if (v <= 250) {
        // f8 88 gives (248 - 247) * 256 + 136 + 108 = 500. A missing byte counts as 0 here and
        // below, so a cut string ends the loop instead of reading past its end.
        n = (v - 247) * 256 + (i < bytes.size() ? bytes[i++] : 0) + 108;
      } else if (v <= 254) {
        n = -(v - 251) * 256 - (i < bytes.size() ? bytes[i++] : 0) - 108;
      } else {
        // Four bytes, most significant first; the cast to a signed type makes the upper half
        // negative.
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u = u << 8 | (i < bytes.size() ? bytes[i++] : 0);
        n = static_cast<std::int32_t>(u);
      }
      out.push_back(std::to_string(n));
      continue;
    }
    int op = v;
    if (v == 12) op = 1200 + (i < bytes.size() ? bytes[i++] : 0);
    auto it = ops.find(op);
    out.push_back(it != ops.end() ? it->second
                                  : op >= 1200 ? "escape_" + std::to_string(op - 1200) : "UNKNOWN_" + std::to_string(op));
  }
  return out;
}

// t1disasm's charstrings and subroutines: name (or "subr N") to tokens.
std::map<std::string, std::vector<std::string>> ParseDisassembly(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line, current;
  bool in_charstrings = false;
  while (std::getline(in, line)) {
    // Stays set from here on: dup lines then no longer count as subroutines, and names with a
    // slash begin glyphs.
    if (line.find("/CharStrings") != std::string::npos) in_charstrings = true;
    if (current.empty()) {
      std::istringstream words(line);
      std::string a, b, c;
      words >> a >> b >> c;
      // dup 5 { opens subr 5, and /A { opens A; the words up to a closing brace belong to it.
      if (a == "dup" && c == "{" && !in_charstrings) current = "subr " + b;
      if (in_charstrings && !a.empty() && a[0] == '/' && b == "{") current = a.substr(1);
      // Creates the entry even if no token follows, so an empty body differs from an absent one.
      if (!current.empty()) out[current];
      continue;
    }
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word[0] == '}') {
        current.clear();
        break;
      }
      out[current].push_back(word);
    }
  }
  return out;
}

TEST(Type1Oracle, DecryptedCharStringsAndSubrsEqualT1disasm) {
  if (folivo::testing::RunCommand("command -v t1disasm >/dev/null").exit_code != 0)
    GTEST_SKIP() << "t1utils not installed";
  mvk::transient_heap_scope scope;
  std::vector<testing::FontProgram> programs = testing::UrwType1Fonts(5);
  if (auto corpus = folivo::testing::CorpusDir()) {
    for (const std::string& name : testing::CorpusType1Pdfs()) {
      const auto path = *corpus / "pdfjs/test/pdfs" / name;
      if (std::filesystem::exists(path))
        for (auto& program : testing::EmbeddedFontPrograms(path, "FontFile")) programs.push_back(std::move(program));
    }
  }
  ASSERT_FALSE(programs.empty());
  std::size_t fonts = 0, charstrings = 0;
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    folivo::testing::TemporaryFile file(".t1", program.bytes);
    const std::string quoted = folivo::testing::ShellQuote(file.path().string());
    std::vector<std::pair<std::string, std::string>> forms = {{"as stored", program.bytes}};
    // The URW faces once more as PFB (t1binary) and as hexadecimal PFA.
    if (program.name.ends_with(".t1")) {
      folivo::testing::TemporaryFile pfb(".pfb", "");
      folivo::testing::TemporaryFile pfa(".pfa", "");
      // A form is added only if its converter succeeds, so a missing t1binary or t1ascii narrows
      // the test without failing it.
      if (folivo::testing::RunCommand("t1binary " + quoted + " " +
                                      folivo::testing::ShellQuote(pfb.path().string()) + " 2>/dev/null")
              .exit_code == 0)
        forms.push_back({"PFB", folivo::testing::ReadFile(pfb.path())});
      if (folivo::testing::RunCommand("t1ascii " + quoted + " " +
                                      folivo::testing::ShellQuote(pfa.path().string()) + " 2>/dev/null")
              .exit_code == 0)
        forms.push_back({"hexadecimal PFA", folivo::testing::ReadFile(pfa.path())});
    }
    // Read once from the stored bytes and used for every form, since conversion must not change
    // the charstrings.
    const auto theirs = ParseDisassembly(folivo::testing::RunCommand("t1disasm " + quoted + " 2>/dev/null").out);
    ASSERT_FALSE(theirs.empty());
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(form);
      std::unique_ptr<Type1> font;
      try {
        font = LoadType1(bytes);
      } catch (const std::exception&) {
        ADD_FAILURE() << "t1disasm reads it, we refuse it";
        continue;
      }
      ++fonts;
      for (const auto& glyph : font->glyphs()) {
        auto it = theirs.find(glyph.name);
        ASSERT_NE(it, theirs.end()) << glyph.name;
        EXPECT_EQ(Disassemble(glyph.bytes), it->second) << glyph.name;
        ++charstrings;
      }
      for (std::size_t i = 0; i < font->subroutines().size(); ++i) {
        auto it = theirs.find("subr " + std::to_string(i));
        // Entries that t1disasm doesn't list have nothing to be compared with and are passed over.
        if (it == theirs.end()) continue;
        EXPECT_EQ(Disassemble(font->subroutines()[i]), it->second) << "subr " << i;
      }
    }
  }
  std::printf("%zu charstrings of %zu fonts equal t1disasm's\n", charstrings, fonts);
}

}  // namespace
}  // namespace morvane::fonts::parsers
