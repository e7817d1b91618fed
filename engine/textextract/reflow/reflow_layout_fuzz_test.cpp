// The reflow-layout fuzz harness on hostile keys and pages: it must come
// back with every failure caught.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#define FOLIVO_REFLOW_LAYOUT_FUZZ_SEEDS
#include "engine/textextract/reflow/reflow_layout_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#include "engine/render/document_fonts_installer.h"

namespace reflow_layout_fuzz {
namespace {

// Packs a key at the offsets LayOut reads: 0, 8, 16, 20 and 21. The bytes are copied in the
// machine's own order, as LayOut copies them back. Bytes 22 and 23 keep the zero fill.
std::string KeyBytes(double width, double pageHeight, float offset, std::uint8_t view,
                     std::uint8_t rotation) {
  std::string out(kKey, '\0');
  std::memcpy(out.data(), &width, 8);
  std::memcpy(out.data() + 8, &pageHeight, 8);
  std::memcpy(out.data() + 16, &offset, 4);
  out[20] = static_cast<char>(view);
  out[21] = static_cast<char>(rotation);
  return out;
}

std::string PageFile(const std::string& content, const std::string& pageEntries = "") {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> " + pageEntries + ">>");
  pdf.Object(4, morvane::pdf::store::testing::StreamObject("", content));
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.FullTable(6, "/Root 1 0 R");
  return pdf.bytes();
}

// The joined string must outlive the call, because LayOut gets a bare pointer into it.
std::uint64_t LayOutInput(const std::string& key, const std::string& file) {
  const std::string input = key + file;
  return LayOut(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(ReflowLayoutFuzz, HostileKeysAndPagesComeBack) {
  // The page's Helvetica is not embedded, so fonts are installed before anything is laid out.
  morvane::pdf::render::InstallDocumentFonts();
  const std::string text = PageFile(
      "BT /F1 10 Tf 10 150 Td (Some words to flow into the column) Tj 0 -12 Td (and more) Tj ET");
  // Spaces count as glyphs: 34 in the first string and 8 in the second make 42. This valid key
  // shows that the zeros below come from the refusals.
  EXPECT_EQ(LayOutInput(KeyBytes(120, 0, 0, 0, 0), text), 42u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Refused keys place nothing.
  EXPECT_EQ(LayOutInput(KeyBytes(nan, 0, 0, 0, 0), text), 0u);
  // BuildReflowLayout throws and LayOut catches it before the glyph walk, so its count is still 0.
  EXPECT_EQ(LayOutInput(KeyBytes(120, inf, 0, 0, 0), text), 0u);
  EXPECT_EQ(LayOutInput(KeyBytes(120, 0, 0, 9, 0), text), 0u);
  EXPECT_EQ(LayOutInput(KeyBytes(120, 0, 0, 0, 200), text), 0u);
  // Extreme but finite keys come back.
  for (const double width : {-50.0, 0.0, 1e-300, 1e308})
    for (const double pageHeight : {-1e308, -3.0, 1e-9, 7.0})
      LayOutInput(KeyBytes(width, pageHeight, 1e30f, 3, 1), text);
  // Hostile pages.
  std::string many = "BT /F1 10 Tf ";
  // 2000 one-glyph lines a single unit apart at size 10, laid out below on pages of 50.
  for (int i = 0; i < 2000; ++i) many += "(w) Tj 0 -1 Td ";
  LayOutInput(KeyBytes(100, 50, 10, 1, 2), PageFile(many + "ET"));
  // Scale times font size would be 1e338, past the largest double of about 1.8e308. This call and
  // those after it check no count: returning is the test.
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), PageFile("1e308 0 0 1e308 0 0 cm BT /F1 1e30 Tf (x) Tj ET"));
  // An all-zero matrix has no inverse.
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), PageFile("0 0 0 0 0 0 cm BT /F1 10 Tf (x) Tj ET"));
  // A TJ array may hold strings and numbers; this one has a name, and a number too large for a
  // double.
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), PageFile("BT /F1 10 Tf [(a) /Name (b) 1e400] TJ"));
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), PageFile("q 1e308 0 0 1e308 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q"));
  // Rotate is meant to be a multiple of 90.
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), PageFile("BT /F1 10 Tf (x) Tj ET", "/Rotate 45"));
  LayOutInput(KeyBytes(100, 0, 0, 0, 0), std::string("%PDF-1.7\nnot a file"));
  // Three bytes are fewer than the 24 of a key, so LayOut returns before reading any.
  LayOutInput(std::string(3, 'x'), "");
}

}  // namespace
}  // namespace reflow_layout_fuzz
