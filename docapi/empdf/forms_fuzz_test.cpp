// The forms' fuzz harness on its seeds: the damaged-tree fixtures (Parent
// and Kids loops, a field its own kid, very deep Kids), the committed seeds
// of tests/fixtures/fuzz/forms and a sample of the corpus forms must come back, every failure caught inside the form code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#define FOLIVO_FORMS_FUZZ_SEEDS
#include "docapi/empdf/forms_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

void RunFormsSeed(const std::string& bytes) {
  EXPECT_EQ(formsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

// A one-page file whose page holds widget 4, with the form and objects 5 on.
std::string FormsSeed(const std::string& form, const std::vector<std::string>& more) {
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm " + form + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R 5 0 R 6 0 R] >>",
      "<< /Subtype /Widget /Parent 5 0 R /T (w) /Rect [0 0 50 50] /Ff 2 >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

TEST(FormsFuzz, DamagedTreesComeBack) {
  std::vector<std::string> deep;
  for (int i = 0; i < 20000; ++i) deep.push_back("<< /T (k) /Kids [" + std::to_string(i + 8) + " 0 R] >>");
  const std::vector<std::string> seeds = {
      // Parent loop through a widget.
      FormsSeed("<< /Fields [4 0 R] >>", {"<< /T (p) /FT /Tx /Parent 4 0 R /Kids [4 0 R] >>",
                                          "<< /Subtype /Widget /Parent 6 0 R /Rect [1 1 2 2] >>"}),
      // A field its own kid; a Kids loop of two; CO and XFA of the wrong kinds.
      FormsSeed("<< /Fields [5 0 R 6 0 R 7 0 R] /CO 5 0 R /XFA 6 0 R >>",
                {"<< /T (a) /FT /Btn /Kids [5 0 R 4 0 R] >>", "<< /T (b) /Kids [7 0 R] >>",
                 "<< /T (b) /Kids [6 0 R] >>"}),
      // 20,000 nodes deep.
      FormsSeed("<< /Fields [7 0 R] >>", [&] {
        std::vector<std::string> more{"<< /T (x) >>", "<< /Subtype /Link >>"};
        more.insert(more.end(), deep.begin(), deep.end());
        more.push_back("<< /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>");
        return more;
      }()),
      // Malformed Annots entries and Rects.
      FormsSeed("<< /Fields 9 >>", {"<< /Subtype /Widget /Rect [0 0 (x) 1] /FT /Ch /Ff 1.5 >>",
                                    "7"}),
  };
  for (const std::string& seed : seeds) RunFormsSeed(seed);
  // The committed seeds of the harness.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folivo::testing::FixturePath("fuzz/forms"))) {
    RunFormsSeed(folivo::testing::ReadFile(entry.path()));
    ++files;
  }
  EXPECT_GE(files, 5);
}

TEST(FormsFuzz, CorpusFormsComeBack) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int forms = 0;
  for (const std::filesystem::path& file : folivo::testing::CorpusPdfFiles(corpus, 2u << 20)) {
    const std::string bytes = folivo::testing::ReadFile(file);
    if (bytes.find("/AcroForm") == std::string::npos) continue;
    if (forms++ % 10 != 0) continue;
    RunFormsSeed(bytes);
  }
  EXPECT_GT(forms, 0);
}

}  // namespace
}  // namespace empdf
