/*
 * Checks the predefined PDF encodings from three sides: lookup by name, spot checks of codes where
 * the encodings depart from common charsets, and comparison with outside references. Glyph names
 * are compared with Ghostscript's PostScript resources, and Unicode values with what iconv
 * converts, corrected by hand where PDF differs. Tests that need a reference skip themselves when
 * it is not installed. A null name marks an unassigned code, and the Unicode tables hold 0 there.
 */
#include "engine/fonts/encoding_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <string>

#include "engine/fonts/testing/font_oracles.h"

namespace morvane::pdf::text {
namespace {

// Lets a null table slot be compared with the ".notdef" that the PostScript side has; building a
// std::string from a null pointer would be undefined.
std::string NameOr(const char* name, const char* otherwise) { return name ? name : otherwise; }

// The code point glibc's iconv gives for one byte of a single-byte charset.
std::optional<std::uint32_t> IconvCodePoint(const char* charset, unsigned char byte) {
  // The target charset comes first, the source second. Naming the byte order keeps iconv from
  // writing a byte order mark, so one code point fits exactly in the four bytes of out.
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  // iconv advances both pointers and lowers both counts as it converts, so it is given copies
  // instead of the arrays themselves.
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = 4;
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // An error means the byte has no meaning in the charset; leftover room means that no whole code
  // point was written.
  if (done == static_cast<std::size_t>(-1) || out_left != 0) return std::nullopt;
  // Joins the bytes lowest first: AC 20 00 00 gives 0x20AC. The top byte is widened to unsigned
  // before the shift so that it cannot reach the sign bit of an int.
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

TEST(EncodingTables, ByName) {
  // Addresses are compared, not contents: the lookup has to return the shared table itself, not a
  // copy.
  EXPECT_EQ(GetPredefinedEncoding("StandardEncoding"), &StandardEncoding());
  EXPECT_EQ(GetPredefinedEncoding("PDFDocEncoding"), &WinAnsiEncoding());
  EXPECT_EQ(GetPredefinedEncoding("MacExpertEncoding"), &MacExpertEncoding());
  EXPECT_EQ(GetPredefinedEncoding("Identity-H"), nullptr);
  EXPECT_NE(GetEncodingUnicodeTable("MacRomanEncoding"), nullptr);
  EXPECT_NE(GetEncodingUnicodeTable("WinAnsiEncoding"), nullptr);
  EXPECT_NE(GetEncodingUnicodeTable("MacExpertEncoding"), nullptr);
  // A name that has an encoding need not have a Unicode table: these two resolve above yet give
  // null here. The lower-case spelling below shows that the match is case-sensitive.
  EXPECT_EQ(GetEncodingUnicodeTable("StandardEncoding"), nullptr);
  EXPECT_EQ(GetEncodingUnicodeTable("PDFDocEncoding"), nullptr);
  EXPECT_EQ(GetEncodingUnicodeTable("winansiencoding"), nullptr);
}

TEST(EncodingTables, AnnexNotes) {
  const EncodingNames& win = WinAnsiEncoding();
  for (int code : {127, 129, 141, 143, 144, 157}) EXPECT_STREQ(win[code], "bullet") << code;
  EXPECT_STREQ(win[160], "space");
  EXPECT_STREQ(win[173], "hyphen");
  EXPECT_STREQ(win[39], "quotesingle");
  EXPECT_STREQ(StandardEncoding()[39], "quoteright");
  const EncodingNames& mac = MacRomanEncoding();
  EXPECT_STREQ(mac[219], "currency");
  EXPECT_STREQ(mac[202], "space");
  // Mac OS Roman has symbols at these codes, but the PDF encoding leaves them unassigned. The
  // iconv comparison below relies on these nulls to expect 0 there.
  for (int code : {0xAD, 0xB0, 0xB2, 0xF0}) EXPECT_EQ(mac[code], nullptr) << code;
  for (const auto* names : {&StandardEncoding(), &mac, &win, &MacExpertEncoding()})
    for (int code = 0; code < 32; ++code) EXPECT_EQ((*names)[code], nullptr);
}

// StandardEncoding and MacExpertEncoding as Ghostscript's resources write
// them.
TEST(EncodingTables, EqualGhostscriptResources) {
  const std::pair<const char*, const EncodingNames*> files[] = {
      {"Init/gs_std_e.ps", &StandardEncoding()},
      {"Init/gs_mex_e.ps", &MacExpertEncoding()},
  };
  for (const auto& [file, table] : files) {
    const auto path = fonts::testing::GhostscriptResource(file);
    // GTEST_SKIP returns from the whole test, so one missing resource also ends the check of any
    // file after it.
    if (!path) GTEST_SKIP() << "ghostscript not installed";
    const std::string text = folivo::testing::ReadFile(*path);
    const std::string marker = table == &StandardEncoding() ? "/StandardEncoding" : "/MacExpertEncoding";
    const auto names = fonts::testing::PostScriptEncodingNames(text, marker);
    // Has to be fatal: the loop below indexes names up to 255 and would read past the end of a
    // shorter list.
    ASSERT_EQ(names.size(), 256u) << file;
    for (int code = 0; code < 256; ++code)
      EXPECT_EQ(names[code], NameOr((*table)[code], ".notdef")) << file << " code " << code;
  }
}

// The Unicode tables against glibc's CP1252 and MACINTOSH charsets, where
// the PDF annex differs from them as its notes say.
TEST(EncodingTables, UnicodeTablesEqualIconvButForTheAnnexNotes) {
  // 'A' exists in CP1252, so an empty result here means the converter itself is missing, not that
  // the byte is unassigned.
  if (!IconvCodePoint("CP1252", 'A')) GTEST_SKIP() << "iconv lacks CP1252";
  const std::uint16_t* win = GetEncodingUnicodeTable("WinAnsiEncoding");
  // Codes where iconv cannot serve as the reference: for 160 it gives U+00A0 where PDF wants a
  // plain space, and for 129 it gives nothing where PDF wants a bullet.
  const std::map<int, std::uint16_t> win_notes = {{127, 0x2022}, {129, 0x2022}, {141, 0x2022},
                                                  {143, 0x2022}, {144, 0x2022}, {157, 0x2022},
                                                  {160, 0x20},   {173, 0x2D}};
  for (int code = 32; code < 256; ++code) {
    const auto it = win_notes.find(code);
    const std::uint32_t expected =
        it != win_notes.end() ? it->second : IconvCodePoint("CP1252", code).value_or(0);
    EXPECT_EQ(win[code], expected) << "WinAnsi " << code;
  }
  const std::uint16_t* mac = GetEncodingUnicodeTable("MacRomanEncoding");
  for (int code = 32; code < 256; ++code) {
    // iconv's answer is only a starting point. The lines below override it, and the test for a
    // missing name runs last so that an unnamed code expects 0 whatever iconv said: 0xAD converts
    // to U+2260 but ends as 0.
    std::uint32_t expected = IconvCodePoint("MACINTOSH", code).value_or(0);
    if (code == 219) expected = 0xA4;  // currency, not the Euro sign
    if (code == 202) expected = 0x20;  // space
    if (!MacRomanEncoding()[code]) expected = 0;  // Mac OS symbols PDF does not encode
    EXPECT_EQ(mac[code], expected) << "MacRoman " << code;
  }
  // The OR is 0 only when both entries are 0, so one check covers both tables.
  for (int code = 0; code < 32; ++code) EXPECT_EQ(win[code] | mac[code], 0);
}

TEST(EncodingTables, MacExpertUnicode) {
  const std::uint16_t* expert = GetEncodingUnicodeTable("MacExpertEncoding");
  // These codes map to the ASCII letters of the same value, so the count below does not see them
  // as private use.
  for (int code = 0x61; code <= 0x7A; ++code) EXPECT_EQ(expert[code], code);
  EXPECT_EQ(expert[0x20], 0x20);
  EXPECT_EQ(expert[0x48], 0xBD);  // onehalf
  int private_use = 0, unassigned = 0;
  for (int code = 32; code < 256; ++code) {
    // Sorts each code into one of three cases: no name, which requires the value 0; a value in the
    // private-use area, which is counted; or another value, which must not be 0.
    if (!MacExpertEncoding()[code]) {
      EXPECT_EQ(expert[code], 0);
      ++unassigned;
    } else if (expert[code] >= 0xE000 && expert[code] <= 0xF8FF) {
      ++private_use;
    } else {
      EXPECT_NE(expert[code], 0) << code;
    }
  }
  // The expert-only glyphs take the standard glyph list's private-use values.
  EXPECT_EQ(private_use, 89);
}

}  // namespace
}  // namespace morvane::pdf::text
