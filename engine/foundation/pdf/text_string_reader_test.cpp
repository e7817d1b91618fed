/*
 * Tests the reading of PDF text strings, both PDFDocEncoding and UTF-16BE with a byte-order mark.
 * Expected values come from a table of codes, from literal UTF-8 bytes, and from the pdfinfo
 * program run on a small PDF built here. Most checks go through text_string_to_utf8, which drives
 * text_string_reader; one test steps the reader by hand to see raw code units. Results are mostly
 * compared as hexadecimal, so a mismatch shows bytes rather than unprintable text.
 */
#include "engine/foundation/pdf/text_string_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/base/utf32_to_utf8.h"
#include "tests/support/testing.h"

namespace mvk::pdf {
namespace {

using folivo::testing::Bytes;
using folivo::testing::Hex;

// Uses the same append_utf8 as the converter, so the table test checks the choice of code point
// only. The UTF-8 encoding itself is checked by the literal bytes in the UTF-16 cases.
std::string Utf8(std::uint32_t code_point) {
  std::string s;
  append_utf8(s, code_point);
  return s;
}

// Every PDFDocEncoding code outside ASCII, with the character the encoding
// gives it (undefined codes read as the replacement character).
TEST(TextString, EveryNonAsciiPdfDocEncodingCode) {
  // Holds just the codes that differ from their own byte value; a code not found here is expected
  // to map to itself.
  const std::map<int, std::uint32_t> codes = {
      {0x18, 0x02D8},  // breve
      {0x19, 0x02C7},  // caron
      {0x1A, 0x02C6},  // circumflex
      {0x1B, 0x02D9},  // dotaccent
      {0x1C, 0x02DD},  // hungarumlaut
      {0x1D, 0x02DB},  // ogonek
      {0x1E, 0x02DA},  // ring
      {0x1F, 0x02DC},  // tilde
      {0x7F, 0xFFFD},  // undefined
      {0x80, 0x2022},  // bullet
      {0x81, 0x2020},  // dagger
      {0x82, 0x2021},  // daggerdbl
      {0x83, 0x2026},  // ellipsis
      {0x84, 0x2014},  // emdash
      {0x85, 0x2013},  // endash
      {0x86, 0x0192},  // florin
      {0x87, 0x2044},  // fraction
      {0x88, 0x2039},  // guilsinglleft
      {0x89, 0x203A},  // guilsinglright
      {0x8A, 0x2212},  // minus
      {0x8B, 0x2030},  // perthousand
      {0x8C, 0x201E},  // quotedblbase
      {0x8D, 0x201C},  // quotedblleft
      {0x8E, 0x201D},  // quotedblright
      {0x8F, 0x2018},  // quoteleft
      {0x90, 0x2019},  // quoteright
      {0x91, 0x201A},  // quotesinglbase
      {0x92, 0x2122},  // trademark
      {0x93, 0xFB01},  // fi
      {0x94, 0xFB02},  // fl
      {0x95, 0x0141},  // Lslash
      {0x96, 0x0152},  // OE
      {0x97, 0x0160},  // Scaron
      {0x98, 0x0178},  // Ydieresis
      {0x99, 0x017D},  // Zcaron
      {0x9A, 0x0131},  // dotlessi
      {0x9B, 0x0142},  // lslash
      {0x9C, 0x0153},  // oe
      {0x9D, 0x0161},  // scaron
      {0x9E, 0x017E},  // zcaron
      {0x9F, 0xFFFD},  // undefined
      {0xA0, 0x20AC},  // Euro
      {0xAD, 0xFFFD},  // undefined
  };
  for (int byte = 0x18; byte <= 0xFF; ++byte) {
    // Skips printable ASCII but keeps 0x7F, which the table lists as undefined.
    if (byte >= 0x20 && byte < 0x7F) continue;
    const auto it = codes.find(byte);
    // The rest, 0xA1 to 0xFF, are their Latin-1 code points.
    const std::uint32_t expected =
        it != codes.end() ? it->second : static_cast<std::uint32_t>(byte);
    EXPECT_EQ(pdf_doc_encoding_unit(static_cast<std::uint8_t>(byte)), expected) << std::hex << byte;
    // The loop reaches 0xFE and 0xFF too. Each string is one byte long, too short for a byte-order
    // mark, so these are also read as PDFDocEncoding.
    EXPECT_EQ(text_string_to_utf8(Bytes({byte})), Utf8(expected)) << std::hex << byte;
  }
  // Below 0x18 and the printable range: the byte itself.
  for (int byte : {0x00, 0x09, 0x0A, 0x17, 0x20, 0x41, 0x7E})
    EXPECT_EQ(text_string_to_utf8(Bytes({byte})), Bytes({byte})) << byte;
}

TEST(TextString, Utf16Cases) {
  struct row {
    const char* what;
    std::string bytes;
    std::string utf8;
  };
  // For the pair D83D DE00 the low ten bits are 0x3D and 0x200, so the code point is 0x10000 +
  // 0xF400 + 0x200 = 0x1F600, or F0 9F 98 80. In the escape that never closes, a to d are dropped,
  // the fifth unit e is kept as text and f follows normally.
  const row rows[] = {
      {"one letter", Bytes({0xFE, 0xFF, 0x00, 0x41}), "A"},
      {"the mark alone", Bytes({0xFE, 0xFF}), ""},
      {"an odd byte count", Bytes({0xFE, 0xFF, 0x00}), "?"},
      {"an odd byte after text", Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A?"},
      {"two and three byte sequences", Bytes({0xFE, 0xFF, 0x00, 0xE9, 0x4E, 0x2D, 0xFF, 0xFD}),
       "\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"a surrogate pair", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80"},
      {"the first supplementary ideograph", Bytes({0xFE, 0xFF, 0xD8, 0x40, 0xDC, 0x00}),
       "\xF0\xA0\x80\x80"},
      {"the last code point", Bytes({0xFE, 0xFF, 0xDB, 0xFF, 0xDF, 0xFF}), "\xF4\x8F\xBF\xBF"},
      {"a lone low surrogate", Bytes({0xFE, 0xFF, 0xDC, 0x00}), "?"},
      {"a high surrogate before a letter", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}), "?A"},
      {"a high surrogate at the end", Bytes({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D}), "A?"},
      {"two high surrogates, then a pair's end",
       Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}), "?\xF0\x9F\x98\x80"},
      {"a language escape",
       Bytes({0xFE, 0xFF, 0x00, 0x1B, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x1B, 0x00, 0x48, 0x00, 0x69}),
       "Hi"},
      {"a language and country escape mid-text",
       Bytes({0xFE, 0xFF, 0x00, 0x48, 0x00, 0x1B, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x55, 0x00, 0x53,
              0x00, 0x1B, 0x00, 0x69}),
       "Hi"},
      {"an escape open to the end", Bytes({0xFE, 0xFF, 0x00, 0x48, 0x00, 0x1B, 0x00, 0x65}), "H"},
      {"an escape never closed gives up at its fifth unit",
       Bytes({0xFE, 0xFF, 0x00, 0x1B, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x64, 0x00, 0x65,
              0x00, 0x66}),
       "ef"},
      {"a mark of one byte is PDFDocEncoding", Bytes({0xFE}), "\xC3\xBE"},
      {"the reversed mark is PDFDocEncoding", Bytes({0xFF, 0xFE, 0x41}),
       "\xC3\xBF\xC3\xBE"
       "A"},
  };
  for (const row& r : rows) EXPECT_EQ(Hex(text_string_to_utf8(r.bytes)), Hex(r.utf8)) << r.what;
}

TEST(TextString, ReaderWalksCodeUnits) {
  // The reader keeps pointers into these bytes, so they live in a named string that outlasts it.
  const std::string bytes = Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00});
  text_string_reader utf16(bytes);
  EXPECT_TRUE(utf16.is_utf16());
  ASSERT_FALSE(utf16.at_end());
  // The constructor has already read the first unit, so unit() is valid before any next(). The
  // reader hands out surrogates singly; joining them is left to text_string_to_utf8.
  EXPECT_EQ(utf16.unit(), 0xD83D);
  utf16.next();
  EXPECT_EQ(utf16.unit(), 0xDE00);
  utf16.next();
  EXPECT_TRUE(utf16.at_end());

  text_string_reader empty("");
  EXPECT_TRUE(empty.at_end());
  EXPECT_FALSE(empty.is_utf16());
}

// A one-page PDF whose document information holds the given strings (as
// hexadecimal strings), with a correct cross-reference table.
std::string PdfWithInfo(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string info = "<<";
  // Hexadecimal strings carry any byte, so parentheses, line breaks and zeros need no escaping.
  // Keys are written as they come and must be valid PDF names.
  for (const auto& [key, bytes] : entries) info += " /" + key + " <" + Hex(bytes) + ">";
  info += " >>";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
      info,
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // The offset is taken before the object's header is appended, since the cross-reference table
    // must point at the object number.
    offsets.push_back(pdf.size());
    // Numbers follow the array order from 1. The trailer names object 1 as the root and object 4
    // as the information, so the order must not change.
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Five entries: the free entry 0 and the four objects. Another object would need this count and
  // the trailer's Size raised together.
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n, and a
    // two-byte line end made of a space and a newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// Well-formed text strings read as pdfinfo reads them.
TEST(TextString, AgreesWithPdfinfo) {
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  std::string every_code = "A";
  // The string ends in FE FF, but a mark counts only at the very start, so those two bytes are
  // text here.
  for (int byte = 0x18; byte <= 0xFF; ++byte) every_code += static_cast<char>(byte);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Title", every_code},
      {"Author", Bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9, 0x4E, 0x2D, 0xD8, 0x3D,
                        0xDE, 0x00, 0xD8, 0x40, 0xDC, 0x00, 0xD8, 0x35, 0xDC, 0x00})},
      {"Subject", "Plain ASCII (with parentheses)"},
      {"Keywords",
       Bytes({0xFE, 0xFF, 0x04, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04, 0x32, 0x04, 0x35, 0x04, 0x42})},
  };
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("folivo-text-string-" + std::to_string(::getpid()) + ".pdf");
  {
    // The inner scope closes the stream, so the whole file is on disk before pdfinfo reads it.
    // Binary mode keeps the recorded offsets true.
    std::ofstream out(path, std::ios::binary);
    out << PdfWithInfo(entries);
  }
  const auto result = folivo::testing::RunCommand(
      "pdfinfo -enc UTF-8 " + folivo::testing::ShellQuote(path.string()) + " 2>/dev/null");
  // Removed before the assertion, which would leave the test at once and the file behind.
  std::filesystem::remove(path);
  ASSERT_EQ(result.exit_code, 0);

  std::map<std::string, std::string> shown;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // Only the first colon splits a line, because the title holds a colon of its own. The padding
    // spaces after it are skipped.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    shown[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  // A field that pdfinfo did not show becomes an empty string in the map and fails the comparison,
  // as none of the entries is empty.
  for (const auto& [key, bytes] : entries)
    EXPECT_EQ(Hex(text_string_to_utf8(bytes)), Hex(shown[key])) << key;
}

}  // namespace
}  // namespace mvk::pdf
