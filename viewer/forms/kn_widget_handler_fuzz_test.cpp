// The forms harness run on a few inputs, so that it stays built and sound:
// a small form, its truncations, a form whose kids loop, one of many
// signature fields, bytes that are no PDF, and a few corpus forms.
#include "viewer/forms/kn_widget_handler_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

int RunFormsHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FormsHarness, InputsEndInAClosedDocument) {
  const std::string form = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /NeedAppearances true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (x) /Rect [0 0 50 20] /P 3 0 R /DA (/Helv 9 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [0 30 20 50] /P 3 0 R >>",
      "<< /T (loop) /Kids [6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /FT /Ch /V (y) /Rect [0 60 50 80] /MK << /R -90 /BC [] >> >>",
  });
  std::vector<std::string> signatures;
  std::string annots, fields;
  for (int i = 0; i < 30; ++i) {
    annots += std::to_string(4 + i) + " 0 R ";
    signatures.push_back("<< /Type /Annot /Subtype /Widget /FT /Sig /T (s" + std::to_string(i) +
                         ") /Ff 2 /Rect [0 0 1 1] /P 3 0 R >>");
  }
  signatures.insert(signatures.begin(), {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + annots + "] >> >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>"});
  std::vector<std::string> inputs = {form, folivo::testing::WritePdf(signatures), "", "%PDF-1.7\n",
                                     std::string(4096, '\xff')};
  for (std::size_t cut = 16; cut < form.size(); cut += form.size() / 7) inputs.push_back(form.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    for (const char* name : {"pdfjs/test/pdfs/resetform.pdf", "pdfjs/test/pdfs/issue15096.pdf"})
      if (std::filesystem::exists(*corpus / name)) inputs.push_back(folivo::testing::ReadFile(*corpus / name));
  for (const std::string& input : inputs) EXPECT_EQ(RunFormsHarness(input), 0);
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
