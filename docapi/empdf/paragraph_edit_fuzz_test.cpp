// The paragraph-edit fuzz harness on hostile prints: each is refused or
// committed, and the saved file reads back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

#define FOLIVO_PARAGRAPH_EDIT_FUZZ_SEEDS
#include "docapi/empdf/paragraph_edit_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace empdf {
namespace {

std::string Printed(const std::string& resources, const std::string& content,
                    const std::vector<std::pair<int, std::string>>& more = {}) {
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources " +
              resources + " >>"},
      {4, morvane::pdf::store::testing::StreamObject("", content)},
  };
  for (const auto& [number, body] : more) objects[number] = body;
  return morvane::pdf::store::testing::BuildPdfFile(objects);
}

TEST(ParagraphEditFuzz, HostilePrintsAreRefusedOrCommitted) {
  morvane::pdf::render::InstallDocumentFonts();
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
  struct Seed {
    std::string bytes;
    bool commits;
  };
  const std::vector<Seed> seeds = {
      {Printed("<< /Font << /F1 5 0 R >> >>", "BT /F1 9 Tf 20 250 Td (New) Tj ET", {{5, font}}),
       true},
      // Resources that name themselves, a font naming its page and a
      // Parent ring: copied once each, never through Parent or P.
      {Printed(
           "6 0 R", "BT /F1 9 Tf (x) Tj ET /x0 Do",
           {{5,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /P 3 0 R /Parent 2 0 R "
             "/Me 5 0 R >>"},
            {6, "<< /Font << /F1 5 0 R >> /XObject << /x0 7 0 R >> /Self 6 0 R >>"},
            {7, morvane::pdf::store::testing::StreamObject(
                    "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources 6 0 R", "/x0 Do")}}),
       true},
      // No Font; no Resources; no page; junk; nothing.
      {Printed("<< /ColorSpace << >> >>", "BT ET"), false},
      {Printed("null", "BT ET"), false},
      {"%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF", false},
      {"junk", false},
      {"", true},  // no bytes: the paragraph is deleted
  };
  for (const Seed& seed : seeds) {
    EXPECT_EQ(paragraph_edit_fuzz::RunParagraphEditInput(
                  reinterpret_cast<const std::uint8_t*>(seed.bytes.data()), seed.bytes.size()),
              seed.commits)
        << seed.bytes.substr(0, 200);
  }
}

}  // namespace
}  // namespace empdf
