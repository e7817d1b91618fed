// A linearized file's hint tables describe the page order it was written
// in: once the page tree is edited, pages are found by the tree, so that
// page 1 is the page now first, not the file's first page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/store/page_tree_edit.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

TEST(PageHintsAfterEdits, PagesAreFoundByTheTreeOnceItIsEdited) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  const std::string plain = (dir.path() / "plain.pdf").string();
  const std::string linear = (dir.path() / "linear.pdf").string();
  {
    testing::TestPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int i = 3; i <= 5; ++i)
      pdf.Object(i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    pdf.FullTable(6, "/Root 1 0 R");
    std::FILE* file = std::fopen(plain.c_str(), "wb");
    std::fwrite(pdf.bytes().data(), 1, pdf.bytes().size(), file);
    std::fclose(file);
  }
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --linearize " + folivo::testing::ShellQuote(plain) +
                                        " " + folivo::testing::ShellQuote(linear))
                .exit_code,
            0);
  Store store(std::make_shared<testing::LinearizedData>(folivo::testing::ReadFile(linear)));
  ASSERT_TRUE(store.linearization_dictionary());
  const ObjectReference first = store.GetPageReference(0);
  const ObjectReference second = store.GetPageReference(1);
  ASSERT_GE(store.GetPageObjectNumberFromHints(0), 0);
  RemovePageFromTree(store, first);
  store.NotePageTreeEdited();
  EXPECT_EQ(store.GetPageObjectNumberFromHints(0), -1);
  EXPECT_EQ(store.GetPageIndexFromHints(second), -1);
  EXPECT_EQ(store.GetPageReference(0), second);
  EXPECT_EQ(store.GetPageIndexOfReference(second), 0);
}

}  // namespace
}  // namespace morvane::pdf::store
