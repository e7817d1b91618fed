// The reader's loader controller: the rating candidate counted on the
// tenth plain PDF, the open's analytics names, the top bar while loading
// and the breadcrumb that never names the file.
#include "app/docscreen/pkn_doc_loader_controller_reader.h"

#include <gtest/gtest.h>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/tools/kn_tool.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "tests/support/testing.h"

namespace app {
namespace {

TEST(ReaderLoaderController, TheTenthPlainPdfMakesTheUserACandidateOnce) {
  struct Row {
    std::int64_t opened_before;
    std::int64_t status_before;
    bool comment_added;
    std::int64_t status_after;
  };
  const Row rows[] = {
      {8, 0, false, 0},  // the ninth
      {9, 0, false, 1},  // the tenth
      {9, 0, true, 2},   // the tenth after a comment
      {10, 1, true, 1},  // the eleventh changes nothing
  };
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  for (const Row& row : rows) {
    defaults.SetInteger("numberOfPdfDocumentsOpened_analytics", row.opened_before);
    defaults.SetInteger("candidateStatusForAppStoreRating_analytics", row.status_before);
    defaults.SetBool("commentAdded_analytics", row.comment_added);
    PKNDocLoaderControllerReader::countPlainDocumentOpened();
    EXPECT_EQ(defaults.IntegerForKey("numberOfPdfDocumentsOpened_analytics"), row.opened_before + 1);
    EXPECT_EQ(defaults.IntegerForKey("candidateStatusForAppStoreRating_analytics"), row.status_after)
        << row.opened_before << " " << row.comment_added;
  }
}

TEST(ReaderLoaderController, SecurityNames) {
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(0, false), "None");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(1, true), "Standard : Password Required");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(1, false), "Standard : Password Not Required");
  EXPECT_EQ(PKNDocLoaderControllerReader::securityHandlerName(4, true), "UNKNOWN");
}

TEST(ReaderLoaderController, OpeningCountsThePlainPdfAndTheBarOffersToolsAndBack) {
  testing::ReaderScene s;
  platform::settings::UserDefaults::Standard().SetInteger("numberOfPdfDocumentsOpened_analytics", 0);
  auto info = std::make_shared<testing::CountedFileInfo>(s.pdf("count.pdf"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  EXPECT_EQ(info->references, 1);  // until the loader manager holds its own
  loader->view();
  loader->topBarViewController()->updateState();
  EXPECT_TRUE(loader->topBarViewController()->showToolSwitcherButton());
  EXPECT_TRUE(loader->topBarViewController()->showBackButton());
  EXPECT_EQ(&loader->tool(), &KNTool::viewer());
  s.viewer().openDocWithLoaderController(loader);
  s.until([&] { return s.shown() != nullptr; });
  EXPECT_EQ(platform::settings::UserDefaults::Standard().IntegerForKey("numberOfPdfDocumentsOpened_analytics"), 1);
  // The loader left the stack; the document's screen is in its place.
  EXPECT_EQ(s.viewer().view_controllers().size(), 1u);
  EXPECT_EQ(s.viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(loader->docViewController().get()));
}

TEST(ReaderLoaderController, AFileThatIsNoPdfGoesToThePreviewWhichEndsItsManagerWhenItLeaves) {
  testing::ReaderScene s;
  auto info = std::make_shared<testing::CountedFileInfo>(s.write("notes.txt", "Plain notes"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  s.viewer().openDocWithLoaderController(loader);
  s.until([&] { return loader->previewController() != nullptr; });
  ASSERT_TRUE(loader->previewController());
  std::weak_ptr<PKNDocPreviewController> preview = loader->previewController();
  EXPECT_EQ(s.viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(preview.lock().get()));
  EXPECT_FALSE(s.alert());
  ASSERT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u);
  EXPECT_EQ(preview.lock()->docLoaderManager(), folivo::PKNDocLoaderManagerReader::liveList().back());
  // Back leaves it, and its manager leaves the live documents (it would
  // come back for the next file's).
  preview.lock()->topBarBack(nullptr);
  s.settle();
  EXPECT_TRUE(s.viewer().view_controllers().empty());
  EXPECT_TRUE(folivo::PKNDocLoaderManagerReader::liveList().empty());
  EXPECT_EQ(info->references, 0);
}

TEST(ReaderLoaderController, TheBreadcrumbOfAnOpenNeverNamesTheFile) {
  testing::ReaderScene s;
  auto& log = pods::BBBreadcrumbLog::shared();
  log.setEnabled(true);
  auto info = std::make_shared<testing::CountedFileInfo>(s.pdf("Secret Salary Review.pdf"));
  auto loader = std::make_shared<PKNDocLoaderControllerReader>(info->pvFile(), 0, -1);
  log.drain();
  const std::string written = folivo::testing::ReadFile(log.currentLogPath());
  EXPECT_NE(written.find("Document Opened: "), std::string::npos);
  EXPECT_EQ(written.find("Secret"), std::string::npos);
  EXPECT_EQ(written.find("Salary"), std::string::npos);
}

}  // namespace
}  // namespace app
