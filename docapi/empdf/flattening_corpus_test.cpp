// Flattened copies of the corpus's forms that carry usage rights, read by
// qpdf: no page keeps annotations, the form has no fields, the usage
// rights are gone, the file checks clean; the open document is left as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// The object a key of the shown object names, shown by qpdf: the value
// itself when it is direct.
std::string ShownEntry(const std::string& file, const std::string& object, const std::string& key) {
  // Only references with generation 0 are followed: for Perms, "/Perms 12 0 R" leads to a second
  // qpdf call for object 12. When the key is direct or absent, the text of the whole object comes
  // back, so a caller can search it for names but can't take it as the value alone.
  const std::string shown = RunCommand("qpdf --show-object=" + object + " " + ShellQuote(file)).out;
  std::smatch reference;
  if (std::regex_search(shown, reference, std::regex("/" + key + R"( (\d+) 0 R)")))
    return RunCommand("qpdf --show-object=" + reference[1].str() + " " + ShellQuote(file)).out;
  return shown;
}

// The references in the page's Annots (direct or indirect).
int AnnotationsOf(const std::string& file, const std::string& page) {
  const std::string shown = RunCommand("qpdf --show-object=" + page + " " + ShellQuote(file)).out;
  std::smatch m;
  // Stays empty when the page has no Annots in either form, so the count is 0. The text "12 0 R 13
  // 0 R" gives 2.
  std::string annots;
  if (std::regex_search(shown, m, std::regex(R"(/Annots (\d+) 0 R)")))
    annots = RunCommand("qpdf --show-object=" + m[1].str() + " " + ShellQuote(file)).out;
  else if (std::regex_search(shown, m, std::regex(R"(/Annots \[([^\]]*)\])")))
    annots = m[1].str();
  const std::regex reference(R"(\d+ \d+ R)");
  return static_cast<int>(std::distance(std::sregex_iterator(annots.begin(), annots.end(), reference),
                                        std::sregex_iterator()));
}

TEST(FlatteningCorpus, CopiesOfFormsWithUsageRightsKeepNoAnnotationsFieldsOrRights) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  // Counts the forms that went through every check. A missing file is passed over by the continue
  // below, and the count after the loop then fails the test.
  int checked = 0;
  for (const char* name : {"prefilled_f1040", "xfa_filled_imm1344e", "160F-2019"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = corpus / "pdfjs/test/pdfs" / (std::string(name) + ".pdf");
    if (!std::filesystem::exists(file)) continue;
    // The catalog's object number, as "5" from "/Root 5 0 R". It is used again on the copy below,
    // which relies on the copy keeping that number.
    const std::string root = [&] {
      std::smatch m;
      const std::string trailer = RunCommand("qpdf --show-object=trailer " + ShellQuote(file.string())).out;
      return std::regex_search(trailer, m, std::regex(R"(/Root (\d+) 0 R)")) ? m[1].str() : std::string();
    }();
    ASSERT_FALSE(root.empty());
    const std::string rights = ShownEntry(file.string(), root, "Perms");
    // The form must carry rights beforehand, or their absence from the copy would prove nothing.
    // The space after the name keeps "/UR " from matching "/UR3 ".
    ASSERT_TRUE(rights.find("/UR3 ") != std::string::npos || rights.find("/UR ") != std::string::npos)
        << rights;

    testing::RecordingClient client;
    const testing::DocumentPointer document =
        testing::OpenDocument(client, testing::FileURL(file.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    const std::string copy = (dir.path() / (std::string(name) + ".pdf")).string();
    ASSERT_TRUE(pdf.createFlattenedCopy(copy.c_str(), 0));
    EXPECT_FALSE(pdf.isModified());
    const morvane::pdf::store::Dictionary perms = pdf.store()->GetRoot().GetDictionary("Perms");
    // Fails only when both entries are null: one kind of rights is enough to show the open
    // document kept them.
    EXPECT_FALSE(perms.GetUnresolved("UR3").IsNull() && perms.GetUnresolved("UR").IsNull());

    // qpdf exits with a code other than 0 for warnings too, so the copy must be free of both
    // errors and warnings.
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(copy) + " >/dev/null 2>&1").exit_code, 0);
    const std::string left = ShownEntry(copy, root, "Perms");
    EXPECT_EQ(left.find("/UR3 "), std::string::npos) << left;
    EXPECT_EQ(left.find("/UR "), std::string::npos) << left;
    const std::string form = RunCommand("qpdf --json=2 --json-key=acroform " + ShellQuote(copy)).out;
    EXPECT_NE(form.find("\"fields\": []"), std::string::npos) << form.substr(0, 400);
    const std::string pages = RunCommand("qpdf --show-pages " + ShellQuote(copy)).out;
    int shown = 0;
    const std::regex page(R"(page \d+: (\d+) 0 R)");
    for (auto it = std::sregex_iterator(pages.begin(), pages.end(), page);
         it != std::sregex_iterator(); ++it, ++shown)
      EXPECT_EQ(AnnotationsOf(copy, (*it)[1].str()), 0) << (*it)[0];
    // Ties the pages matched in qpdf's listing to the document's count, so a pattern that matched
    // nothing can't pass with no page checked.
    EXPECT_EQ(shown, pdf.getPageCount());
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace empdf
