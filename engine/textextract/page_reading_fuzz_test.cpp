// The page-reading fuzz harness run on hostile pages: it must come back
// with every failure caught, every enumeration thread joined.
#include <gtest/gtest.h>

#include <string>

#define FOLIVO_PAGE_READING_FUZZ_SEEDS
#include "engine/textextract/page_reading_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace page_reading_fuzz {
namespace {

std::string FileOf(const std::string& content) {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.Object(4, morvane::pdf::store::testing::StreamObject("", content));
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.FullTable(6, "/Root 1 0 R");
  return pdf.bytes();
}

std::uint64_t ReadFile(const std::string& bytes) {
  return ReadPages(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(PageReadingFuzz, HostilePagesComeBack) {
  morvane::pdf::render::InstallDocumentFonts();
  EXPECT_EQ(ReadFile(FileOf("BT /F1 10 Tf 10 100 Td (Hello) Tj 0 -20 Td (World) Tj ET")), 10u);
  std::string many = "BT /F1 1 Tf ";
  for (int i = 0; i < 2000; ++i) many += "1 0 Td (ab) Tj ";
  EXPECT_GT(ReadFile(FileOf(many + "ET")), 0u);
  // Non-finite and huge matrices, a damaged array, an unclosed text object.
  ReadFile(FileOf("1e308 0 0 1e308 0 0 cm BT /F1 1e30 Tf (x) Tj ET"));
  ReadFile(FileOf("BT /F1 10 Tf [(a) /Name (b) 1e400] TJ"));
  ReadFile(FileOf("q q q BT /F1 10 Tf 3 Tr (x) Tj ET Q"));
  ReadFile("%PDF-1.7\nnot a file");
}

}  // namespace
}  // namespace page_reading_fuzz
