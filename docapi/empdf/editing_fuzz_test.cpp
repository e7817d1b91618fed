// The editing fuzz harness run on hostile seeds: trees that loop, outlines
// that loop, damaged attachments and forms, and the corpus's files of that
// kind; each must come back with every failure caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

#define FOLIVO_EDITING_FUZZ_SEEDS
#include "docapi/empdf/editing_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace empdf {
namespace {

std::string SeedPdf(const std::vector<std::pair<int, std::string>>& objects, int size) {
  morvane::pdf::store::testing::TestPdf pdf;
  for (const auto& [number, body] : objects) pdf.Object(number, body);
  pdf.FullTable(size, "/Root 1 0 R");
  return pdf.bytes();
}

TEST(EditingFuzz, HostileSeedsComeBack) {
  const std::vector<std::string> seeds = {
      // Kids that list their own node, a Parent loop, an outline whose
      // First leads back up, a Next ring, attachments without EF.
      SeedPdf(
          {{1,
            "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R "
            "/Names << /EmbeddedFiles << /Names [(a) 7 0 R (b) 8 0 R] >> "
            "/JavaScript << /Kids [9 0 R 9 0 R] >> >> "
            "/AcroForm << /SigFlags 3 /Fields [10 0 R 10 0 R] >> >>"},
           {2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 >>"},
           {3, "<< /Type /Page /Parent 4 0 R /Annots [11 0 R] >>"},
           {4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Rotate (x) >>"},
           {5, "<< /First 6 0 R >>"},
           {6, "<< /Title (t) /First 5 0 R /Next 6 0 R /Dest [3 0 R /FitR 1] >>"},
           {7, "<< /F (x) >>"},
           {8, "<< /UF (../../y) /EF << /F 12 0 R >> >>"},
           {9, "<< /Kids [9 0 R] /Names [(s) << /JS 12 0 R >>] >>"},
           {10, "<< /FT /Sig /Kids [10 0 R] /Lock << /P (one) >> >>"},
           {11,
            "<< /Subtype /Widget /Rect [0 0 1e308 nan] /AS /On /AP << /N << /On 13 0 R >> >> >>"},
           {12, "<< /Length 3 >>\nstream\nabc\nendstream"},
           {13, "<< /BBox [0 0 0 0] /Matrix [0 0 0 0 0 0] /Length 0 >>\nstream\n\nendstream"}},
          14),
      SeedPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
               {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
               {3, "<< /Type /Page /Parent 2 0 R /Contents 5 >>"},
               {4, "<< /Type /Page /Parent 3 0 R /Annots 6 0 R >>"},
               {6, "[7 0 R 7 0 R]"},
               {7, "<< /Subtype /Square /Popup 7 0 R /AP << /N 8 0 R >> /Rect [1 2 3] >>"},
               {8, "<< /Subtype /Form /BBox [1 1] /Length 0 >>\nstream\n\nendstream"}},
              9),
      // A form asking for new appearances, damaged: a Kids loop, a list
      // box whose I and Opt are of the wrong kinds, a text value that is
      // a number, a combo box's stream value.
      SeedPdf({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true "
                   "/Fields [4 0 R 5 0 R 6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) >> >>"},
               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
               {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R] >>"},
               {4, "<< /T (loop) /Kids [4 0 R 5 0 R] >>"},
               {5, "<< /Subtype /Widget /Parent 4 0 R /FT /Ch /I [-1 99999999 (x)] /Opt 8 "
                   "/Rect [0 0 50 50] /P 3 0 R >>"},
               {6, "<< /Subtype /Widget /FT /Tx /V 12 /Rect [0 60 50 80] /MaxLen -3 /P 3 0 R >>"},
               {7, "<< /Subtype /Widget /FT /Ch /Ff 131072 /V 9 0 R /Rect [0 90 50 110] /P 3 0 R >>"},
               {8, "[[(a)] (b) [] 8 0 R]"},
               {9, "<< /Length 3 >>\nstream\nabc\nendstream"}},
              10),
      "%PDF-1.7\n",
      "",
  };
  for (const std::string& seed : seeds)
    EXPECT_EQ(RunEditingFuzzInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()),
              0);
}

TEST(EditingFuzz, CorpusSeedsComeBack) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* name : {"pages-loop.pdf", "outlines-with-loop.pdf", "attachment-fields.pdf",
                           "inherited-rotate.pdf", "page-labels-and-outlines.pdf",
                           "need-appearances.pdf", "more-choices.pdf"}) {
    const std::filesystem::path path = corpus / "qpdf/qpdf/qtest/qpdf" / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = folivo::testing::ReadFile(path);
    EXPECT_EQ(
        RunEditingFuzzInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
        << name;
  }
}

}  // namespace
}  // namespace empdf
