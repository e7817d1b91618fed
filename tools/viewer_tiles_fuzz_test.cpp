// The tiles harness run on a few inputs, so that it stays built and sound:
// a small file at several zooms and screens, its truncations, bytes that
// are no PDF, a corpus file.
#include "tools/viewer_tiles_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

int RunTilesHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(TilesHarness, InputsEndInPaintedTilesOrAReportedFailure) {
  const std::string pdf = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Contents 4 0 R >>",
       "<< /Length 20 >>\nstream\n0 0 1 rg 10 10 m 90 90 l f\nendstream"});
  std::vector<std::string> inputs;
  for (const std::string& prefix : {std::string("\x00\x00", 2), std::string("\x40\x10"), std::string("\xff\xff")})
    inputs.push_back(prefix + pdf);
  inputs.push_back("");
  inputs.push_back(std::string("\x20\x20") + std::string(4096, '\xff'));
  for (std::size_t cut = 16; cut < pdf.size(); cut += pdf.size() / 5) inputs.push_back("\x30\x30" + pdf.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    inputs.push_back("\x20\x40" + folivo::testing::ReadFile(*corpus / "pypdf/024-annotations/annotated_pdf.pdf"));
  for (const std::string& input : inputs) EXPECT_EQ(RunTilesHarness(input), 0);
}

}  // namespace
}  // namespace folivo::cli
