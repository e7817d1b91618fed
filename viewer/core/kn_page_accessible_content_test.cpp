// A page's accessibility records as the view manager gathers them on the
// engine thread: from the tagged structure (text with its area and heading
// level, a figure split over two marked contents once, a form field by its
// kind, zero-size text left out), from the document itself for an
// untagged page; a structure that leads back into itself or runs deeper
// than the walk goes; a request that a newer one finds waiting never
// answers.
#include "viewer/core/kn_page_accessible_content.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/text_search.h"
#include "engine/document/page_structure.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

using mvk::aaa::accessible;

std::string stream(const std::string& content, const std::string& extra = "") {
  return "<< /Length " + std::to_string(content.size()) + extra + " >>\nstream\n" + content +
         "\nendstream";
}

// One page: "Hello" under an H1, a figure drawn in two marked contents (a
// 50 x 40 square, then a 20 x 10 one), text drawn with no size (a zero
// font size: no area), and a text field's widget reached by an OBJR.
std::string taggedPdf() {
  const std::string content =
      "/H1 <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Hello) Tj ET EMC\n"
      "/Figure <</MCID 1>> BDC 100 100 50 40 re f EMC\n"
      "/Figure <</MCID 2>> BDC 300 300 20 10 re f EMC\n"
      "/P <</MCID 3>> BDC BT /F1 0 Tf 72 600 Td (Nothing) Tj ET EMC\n";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R "
      "/AcroForm << /Fields [11 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R /StructParents 0 /Annots [11 0 R] >>",
      stream(content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      // 6: the root; 7 H1, 8 Figure, 9 P, 10 Form.
      "<< /Type /StructTreeRoot /K [7 0 R 8 0 R 9 0 R 10 0 R] /ParentTree 12 0 R "
      "/ParentTreeNextKey 2 >>",
      "<< /Type /StructElem /S /H1 /P 6 0 R /Pg 3 0 R /K 0 >>",
      "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K [1 2] /Alt (A chart) >>",
      "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 3 >>",
      "<< /Type /StructElem /S /Form /P 6 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 11 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 400 272 420] /P 3 0 R "
      "/StructParent 1 >>",
      "<< /Nums [0 [7 0 R 8 0 R 8 0 R 9 0 R] 1 10 0 R] >>",
  });
}

class PageAccessibleContent : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    empdf::installTextSearchServices();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // What fetchAccessibleContent hands back for the page (fails when it
  // does not answer once).
  std::vector<accessible> fetch(const nqdoc::PageID& page) {
    int calls = 0;
    std::vector<accessible> got;
    manager->fetchAccessibleContent(page, [&](const nqdoc::PageID& p, const std::vector<accessible>& r) {
      EXPECT_EQ(p, page);
      ++calls;
      got = r;
    });
    drain();
    EXPECT_EQ(calls, 1);
    return got;
  }
  mvk::pdf::document& engine() { return **document()->GetDocument()->getEngineDocument(); }
};

TEST_F(PageAccessibleContent, ATaggedPageGivesItsTextFigureAndFieldInStructureOrder) {
  ASSERT_TRUE(openFile(write("tagged.pdf", taggedPdf()), false));
  const std::vector<accessible> records = fetch(manager->getPageID(0));
  ASSERT_EQ(records.size(), 3u);

  EXPECT_EQ(records[0].m_role, mvk::aaa::kStaticTextRole);
  EXPECT_EQ(records[0].m_screen_text, "Hello");
  EXPECT_EQ(records[0].m_value, "1");  // the level of the heading it lies in
  ASSERT_NE(records[0].m_node.content(), nullptr);
  EXPECT_EQ(records[0].m_node.content()->mcid(), 0);
  // Helvetica 24: "Hello" is 54.672 points wide, on the baseline at 700.
  EXPECT_NEAR(records[0].m_rect.x, 72, 0.01);
  EXPECT_NEAR(records[0].m_rect.width, 54.672, 0.01);
  EXPECT_LT(records[0].m_rect.y, 700);
  EXPECT_GT(records[0].m_rect.y + records[0].m_rect.height, 712);

  // The figure once, at its first marked content, with that content's
  // area only.
  EXPECT_EQ(records[1].m_role, mvk::aaa::kGraphicRole);
  EXPECT_EQ(records[1].m_spoken_text, "A chart");
  EXPECT_TRUE(records[1].m_screen_text.empty());
  EXPECT_EQ(records[1].m_node.content()->mcid(), 1);
  EXPECT_NEAR(records[1].m_rect.x, 100, 1e-9);
  EXPECT_NEAR(records[1].m_rect.y, 100, 1e-9);
  EXPECT_NEAR(records[1].m_rect.width, 50, 1e-9);
  EXPECT_NEAR(records[1].m_rect.height, 40, 1e-9);

  // The field: its kind's role, no node, text or area.
  EXPECT_EQ(records[2].m_role, mvk::aaa::kEditableTextRole);
  EXPECT_EQ(records[2].m_node.type(), typeid(std::monostate));
  EXPECT_TRUE(records[2].m_screen_text.empty());
  EXPECT_EQ(records[2].m_rect.width, 0);
}

TEST_F(PageAccessibleContent, AnUntaggedPageGivesTheDocumentsOwnRecords) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Hello) Tj ET BT /F1 24 Tf 300 500 Td (World) Tj ET";
  ASSERT_TRUE(openFile(write("plain.pdf", folivo::testing::WritePdf({
                                              "<< /Type /Catalog /Pages 2 0 R >>",
                                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                              "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                                              stream(content),
                                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                          })),
                       false));
  const nqdoc::PageID page = manager->getPageID(0);
  const std::vector<accessible> records = fetch(page);
  std::vector<accessible> own;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    own = static_cast<empdf::PDFDocument*>(document()->GetDocument())->get_aaa_PageAccessibleContent(page);
  });
  ASSERT_FALSE(own.empty());
  ASSERT_EQ(records.size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(records[i].m_role, own[i].m_role);
    EXPECT_EQ(records[i].m_screen_text, own[i].m_screen_text);
    EXPECT_EQ(records[i].m_rect.x, own[i].m_rect.x);
    EXPECT_EQ(records[i].m_rect.width, own[i].m_rect.width);
  }
  EXPECT_NE(records[0].m_screen_text.find("Hello"), std::string::npos);
}

// Elements 7 and 8 are each other's kids: the walk enters each once.
TEST_F(PageAccessibleContent, AStructureThatLeadsBackIntoItselfEndsTheWalk) {
  const std::string content = "/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Loop) Tj ET EMC";
  ASSERT_TRUE(openFile(write("loop.pdf", folivo::testing::WritePdf({
                                             "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> "
                                             "/StructTreeRoot 6 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                             "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                                             stream(content),
                                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                             "<< /Type /StructTreeRoot /K [7 0 R] >>",
                                             "<< /Type /StructElem /S /Sect /P 6 0 R /K [8 0 R] >>",
                                             "<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K [0 7 0 R] >>",
                                         })),
                       false));
  std::vector<accessible> records;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    const auto root = mvk::pdf::page_structure(engine()).get_structure_tree_root();
    ASSERT_TRUE(root);
    records = walkAccessibleStructure(*root, mvk::aaa::make_accessible(engine()));
  });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].m_screen_text, "Loop");
}

// A chain of 40 elements over the text: a walk that may go 50 levels deep
// reaches it, one that may go 30 stops above it and returns.
TEST_F(PageAccessibleContent, AStructureDeeperThanTheWalkGoesEndsTheWalk) {
  const std::string content = "/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Deep) Tj ET EMC";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R >>",
      stream(content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /StructTreeRoot /K [7 0 R] >>",
  };
  const int levels = 40;
  for (int i = 0; i < levels; ++i) {
    const int number = 7 + i;
    const std::string parent = i == 0 ? "6 0 R" : std::to_string(number - 1) + " 0 R";
    const std::string kids = i + 1 < levels ? std::to_string(number + 1) + " 0 R" : std::string("0");
    objects.push_back("<< /S /Div /P " + parent + " /Pg 3 0 R /K " + kids + " >>");
  }
  ASSERT_TRUE(openFile(write("deep.pdf", folivo::testing::WritePdf(objects)), false));
  for (const auto& [limit, found] : {std::pair{50u, 1u}, std::pair{30u, 0u}}) {
    SCOPED_TRACE(limit);
    std::vector<accessible> records;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      const auto root = mvk::pdf::page_structure(engine()).get_structure_tree_root();
      ASSERT_TRUE(root);
      records = walkAccessibleStructure(*root, mvk::aaa::make_accessible(engine()), limit);
    });
    EXPECT_EQ(records.size(), found);
  }
  EXPECT_EQ(kAccessibleWalkDepthLimit, 100000u);
}

// The engine thread is held while two requests are made: the first, still
// waiting, is cancelled by the second, which alone answers.
TEST_F(PageAccessibleContent, ANewerRequestCancelsOneStillWaiting) {
  ASSERT_TRUE(openFile(write("tagged.pdf", taggedPdf()), false));
  std::mutex mutex;
  std::condition_variable wake;
  bool release = false;
  KNThreadManager::postFunctionToBackgroundThread(
      nullptr,
      [&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return release; });
      },
      RunnableType::Default, false);
  std::vector<int> answered;
  const nqdoc::PageID page = manager->getPageID(0);
  manager->fetchAccessibleContent(page, [&](const nqdoc::PageID&, const std::vector<accessible>&) {
    answered.push_back(1);
  });
  manager->fetchAccessibleContent(page, [&](const nqdoc::PageID&, const std::vector<accessible>&) {
    answered.push_back(2);
  });
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  drain();
  EXPECT_EQ(answered, std::vector<int>{2});
}

// A view of no open document asks nothing and never answers.
TEST(PageAccessibleContentWithoutADocument, NothingIsAsked) {
  KNDocument unopened;
  KNApp::Register(new folivo::testing::TestApp(72));
  {
    KNDocViewManager idle(&unopened, nullptr, {1000, 800});
    bool called = false;
    idle.fetchAccessibleContent(nqdoc::PageID{}, [&](const nqdoc::PageID&, const std::vector<accessible>&) {
      called = true;
    });
    EXPECT_FALSE(called);
  }
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
