// The form-filling harness run on a few inputs, so that it stays built and
// sound: a small form of every kind (a submit, a reset, a script), its
// truncations, bytes that are no PDF, and corpus forms.
// Without its libFuzzer entry (the tiles harness's is in this program
// too), which also sets the process's script budget.
#define FOLIVO_FORM_FILL_FUZZ_UNDER_TEST
#include "tools/form_fields_fuzz.cpp"  // NOLINT: the harness under test
#undef FOLIVO_FORM_FILL_FUZZ_UNDER_TEST

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

int RunFormFillHarness(const std::string& bytes) {
  return formFillFuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FormFillHarness, InputsEndSavedAndOpenedAgainOrRefused) {
  const std::string form = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 50 20] /P 3 0 R /DA (/Helv 9 Tf 0 g) "
      "/AA << /K << /S /JavaScript /JS (event.value = event.value + '!';) >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [0 30 20 50] /P 3 0 R "
      "/AP << /N << /Yes 10 0 R /Off 10 0 R >> >> /AS /Off >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(x) (y)] /Rect [0 60 50 80] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /Opt [[(1) (one)] [(2) (two)]] /Rect [60 60 110 100] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (r) /Rect [0 110 50 130] /P 3 0 R "
      "/A << /S /ResetForm /Next << /S /SubmitForm /Flags 256 /F (mailto:a@b.c?cc=d@e.f) >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (js) /Rect [60 110 110 130] /P 3 0 R "
      "/A << /S /JavaScript /JS (this.getField('c').value = 'y';) >> >>",
      "<< /Length 0 >>\nstream\n\nendstream",
  });
  std::vector<std::string> inputs = {form, "", "%PDF-1.7\n", std::string(4096, '\xff')};
  for (std::size_t cut = 16; cut < form.size(); cut += form.size() / 5) inputs.push_back(form.substr(0, cut));
  if (const auto corpus = folivo::testing::CorpusDir())
    for (const char* name : {"pdfjs/test/pdfs/issue15096.pdf", "pdfjs/test/pdfs/resetform.pdf",
                             "pdfjs/test/pdfs/js-buttons.pdf"})
      if (std::filesystem::exists(*corpus / name)) inputs.push_back(folivo::testing::ReadFile(*corpus / name));
  for (const std::string& input : inputs) EXPECT_EQ(RunFormFillHarness(input), 0);
}

}  // namespace
}  // namespace folivo::cli
