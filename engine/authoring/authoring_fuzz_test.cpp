// The authoring fuzz harness run on hostile pages: every failure caught,
// every query answered.
#include <gtest/gtest.h>

#include <string>

#define FOLIVO_AUTHORING_FUZZ_SEEDS
#include "engine/authoring/authoring_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace authoring_fuzz {
namespace {

// The page text is spliced in just before the page dictionary closes, so a case can add keys such
// as /Rotate or /CropBox to an otherwise plain page.
std::string HostileFile(const std::string& content, const std::string& page = "") {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >> >> " + page + ">>");
  pdf.Object(4, morvane::pdf::store::testing::StreamObject("", content));
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Written down the page (F2) and across (F3), its characters lone and
  // reversed surrogates.
  pdf.Object(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Coded /Encoding /Identity-V "
                "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>");
  pdf.Object(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Coded /CIDSystemInfo << "
                "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>");
  // Code 1 maps to a lone high surrogate, code 2 to a low one and then a high one, code 3 to a
  // full pair and then a lone high one. Shown in that order, D83C from code 1 meets DC00 from code
  // 2, so a pair forms across two characters.
  pdf.Object(8, morvane::pdf::store::testing::StreamObject(
                    "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                        "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar "
                        "<0001> <D83C> <0002> <DC00D83C> <0003> <D83CDDFBD83C> endbfchar "
                        "endcmap CMapName currentdict /CMap defineresource pop end end"));
  pdf.Object(9, "<< /Type /Font /Subtype /Type0 /BaseFont /Coded /Encoding /Identity-H "
                "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>");
  pdf.FullTable(10, "/Root 1 0 R");
  return pdf.bytes();
}

// An exception ends the count early, so 0 can mean an unreadable file as well as a page without
// paragraphs.
std::uint64_t Query(const std::string& bytes) {
  return QueryFirstPage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(AuthoringFuzz, HostilePagesComeBack) {
  morvane::pdf::render::InstallDocumentFonts();
  // A paragraph of two lines: found on the grid and listed, upright only.
  EXPECT_GT(Query(HostileFile("BT /F1 10 Tf 12 TL 10 100 Td (Hello world) Tj T* (and more) Tj ET")),
            0u);
  // 3,000 lines in one column: past the line-order bound, no paragraph.
  std::string column = "BT /F1 0.05 Tf 0.06 TL 10 190 Td ";
  // Each ' first moves down 0.06, so the lines take 180 units, from 190 to about 10, and stay on
  // the page.
  for (int i = 0; i < 3000; ++i) column += "(ab) ' ";
  EXPECT_EQ(Query(HostileFile(column + "ET")), 0u);
  std::string row = "BT /F1 1 Tf ";
  // Td counts from the start of the line, so the shows begin 0.01 apart and overlap within about
  // 30 units.
  for (int i = 0; i < 3000; ++i) row += "0.01 0 Td (ab) Tj ";
  Query(HostileFile(row + "ET"));
  // The scale times the font size, 1e338, is more than a double can hold. This query passes by
  // returning at all; its count is not checked.
  Query(HostileFile("1e308 0 0 1e308 0 0 cm BT /F1 1e30 Tf (x) Tj ET"));
  Query(HostileFile("BT /F1 10 Tf [(a) /Name (b) 1e400] TJ"));
  Query(HostileFile("q q q BT /F1 10 Tf 3 Tr (x) Tj 7 Tr (y) Tj ET Q"));
  Query(HostileFile("BT /F1 10 Tf 0.7 0.7 -0.7 0.7 50 50 Tm (tilted) Tj ET", "/Rotate 450 "));
  Query(HostileFile("BT /F1 10 Tf 10 100 Td (x) Tj ET", "/CropBox [1e308 -1e308 0 0] "));
  // At size 10 the adjustment of -1e9 moves the second <0001> by 1e9 / 1000 x 10 = 1e7 units, far
  // off the page.
  for (const char* font : {"/F2", "/F3"})
    Query(HostileFile(std::string("BT ") + font +
                      " 10 Tf 10 100 Td <000100020003> Tj [<0003> -1e9 <0001>] TJ ET"));
  // There is no cross-reference table here, and /Pages names an object the file does not have.
  Query("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj trailer << /Root 1 0 R >>");
  Query("");
}

}  // namespace
}  // namespace authoring_fuzz
