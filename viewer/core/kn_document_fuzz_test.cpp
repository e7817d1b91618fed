// The opening harness run on a few inputs, so that it stays built and
// sound: a small file, its truncations, bytes that are no PDF, a corpus
// file.
#include "viewer/core/kn_document_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

int RunHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(OpeningHarness, InputsEndInAPaintedPageOrAReportedFailure) {
  const std::string pdf = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
       "<< /Length 20 >>\nstream\n0 0 1 rg 10 10 m 90 90 l f\nendstream"});
  std::vector<std::string> inputs = {pdf, "", "%PDF-1.7\n", std::string(4096, '\xff')};
  for (std::size_t cut = 16; cut < pdf.size(); cut += pdf.size() / 7) inputs.push_back(pdf.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    inputs.push_back(folivo::testing::ReadFile(*corpus / "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf"));
  for (const std::string& input : inputs) EXPECT_EQ(RunHarness(input), 0);
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
