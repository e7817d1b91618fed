// The page-elements harness run on a few inputs, so that it stays built
// and sound: a tagged page and its truncations, a structure that leads
// back into itself, bytes that are no PDF, tagged corpus files.
#define LLVMFuzzerTestOneInput pageElementsFuzzOneInput
#include "viewer/ui/pkn_accessible_page_element_fuzz.cpp"  // NOLINT: the harness under test
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

int RunPageElementsHarness(const std::string& bytes) {
  return pageElementsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string HarnessTaggedPage(const std::string& element_kids) {
  const std::string content = "/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Hi) Tj ET EMC";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /StructTreeRoot /K [7 0 R] >>",
      "<< /Type /StructElem /S /H2 /P 6 0 R /Pg 3 0 R /K " + element_kids + " >>",
  });
}

TEST(PageElementsHarness, InputsEndInElementsOrTheEnginesExceptions) {
  const std::string tagged = HarnessTaggedPage("0");
  std::vector<std::string> inputs = {tagged, HarnessTaggedPage("[0 7 0 R]"), HarnessTaggedPage("(not a kid)"), "",
                                     "%PDF-1.7\n", std::string(4096, '\xff')};
  for (std::size_t cut = 16; cut < tagged.size(); cut += tagged.size() / 7) inputs.push_back(tagged.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    for (const char* file : {"pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf"})
      inputs.push_back(folivo::testing::ReadFile(*corpus / file));
  for (const std::string& input : inputs) EXPECT_EQ(RunPageElementsHarness(input), 0);
}

}  // namespace
}  // namespace folivo
