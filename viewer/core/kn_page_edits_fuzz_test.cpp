// The page-edit and link-tap harness run on a few inputs, so that it stays
// built and sound: a file of links and pages, its truncations, a page
// tree with a loop, bytes that are no PDF, corpus files with links.
#define LLVMFuzzerTestOneInput pageEditsFuzzOneInput
#include "viewer/core/kn_page_edits_fuzz.cpp"  // NOLINT: the harness under test
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

TEST(PageEditsHarness, InputsEndWithTheOrderAtOpen) {
  const std::string pdf = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 200 200] /Dest [4 0 R /Fit] >>",
       "<< /Type /Page /Parent 2 0 R >>"});
  const std::string loop_tree = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R >>"});
  std::vector<std::string> inputs = {pdf, loop_tree, "", "%PDF-1.7\n", std::string(4096, '\xff')};
  for (std::size_t cut = 16; cut < pdf.size(); cut += pdf.size() / 5) inputs.push_back(pdf.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    for (const char* name : {"issue14847.pdf", "bug1669099.pdf"})
      if (std::filesystem::exists(*corpus / "pdfjs/test/pdfs" / name))
        inputs.push_back(folivo::testing::ReadFile(*corpus / "pdfjs/test/pdfs" / name));
  for (const std::string& input : inputs)
    EXPECT_EQ(pageEditsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
