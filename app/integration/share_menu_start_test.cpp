// The share menus installed at start, on the recording back end: a
// portfolio pikepdf writes shows the share menu of a portfolio from its
// screen's share button, and the menu's document answers nothing once the
// screen has ended the portfolio's loader.
#include "app/integration/share_menu_start.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_portfolio_view_controller.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/integration/pkn_share_menu_document.h"
#include "platform/ui/alert_controller.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Runs with the real installShareMenus on a ReaderScene. The portfolio file is written afresh by a
// Python script in the scene's folder, which is why a test here depends on Python with pikepdf.
class ShareMenusAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = folivo::testing::PythonWith("pikepdf");
    // The skip leaves SetUp before the scene exists and the menus are installed. GoogleTest still
    // calls TearDown after it, hence the null check on scene_ there.
    if (!python_) GTEST_SKIP() << "pikepdf missing";
    scene_ = std::make_unique<testing::ReaderScene>();
    static_cast<folivo::testing::TestApp&>(folivo::KNApp::Get()).attachmentsFolder =
        (scene_->dir / "attachments").string();
    feature_ = KNEMMFeatureTrevix::installAtStart();
    installShareMenus();
  }
  // The presenters are set through static calls and would outlive the fixture, so each of the
  // three is cleared again. Work still pending is then settled while the scene it runs on is
  // alive.
  void TearDown() override {
    KNDocumentShareMenu::install(nullptr);
    PKNPortfolioViewController::installSharePresenter(nullptr);
    PKNDocPreviewController::installSharePresenter(nullptr);
    if (scene_) scene_->settle();
    scene_.reset();
  }
  // A portfolio opened in the viewer, once its root is listed.
  std::shared_ptr<PKNPortfolioViewController> openPortfolio(const std::string& name) {
    const std::string path = (scene_->dir / name).string();
    const std::string script =
        (folivo::testing::SourceDir() / "app/docscreen/testing/make_portfolio_folders.py").string();
    const auto made = folivo::testing::RunCommand(*python_ + " " + folivo::testing::ShellQuote(script) + " " +
                                                  folivo::testing::ShellQuote(path) + " 2>&1");
    EXPECT_EQ(made.exit_code, 0) << made.out;
    info_ = std::make_shared<testing::CountedFileInfo>(path);
    loader_ = std::make_shared<PKNDocLoaderControllerReader>(info_->pvFile(), 0, -1);
    scene_->viewer().openDocWithLoaderController(loader_);
    // The loader may have no portfolio screen at first, so the wait checks for the screen before
    // it asks for its two lists. A wait that runs out fails the test and gives back null, which
    // the callers catch with ASSERT_TRUE.
    const bool listed = scene_->until([&] {
      const auto& screen = loader_->portfolioController();
      return screen && screen->fileListAvailable() && screen->dirListAvailable();
    });
    EXPECT_TRUE(listed) << "the portfolio's list did not come";
    return listed ? loader_->portfolioController() : nullptr;
  }
  // Null both when nothing is presented and when what is presented is no alert sheet.
  ui::AlertController* Sheet() {
    return dynamic_cast<ui::AlertController*>(scene_->viewer().presented_view_controller());
  }

  std::optional<std::string> python_;
  std::unique_ptr<testing::ReaderScene> scene_;
  std::shared_ptr<KNEMMFeatureTrevix> feature_;
  std::shared_ptr<testing::CountedFileInfo> info_;
  std::shared_ptr<PKNDocLoaderControllerReader> loader_;
};

TEST_F(ShareMenusAtStart, APortfoliosShareButtonShowsThePortfoliosMenu) {
  auto screen = openPortfolio("shared portfolio.pdf");
  ASSERT_TRUE(screen);
  ASSERT_TRUE(feature_ && feature_->applicationSharingIsEnabled());
  ASSERT_TRUE(screen->respondsToTopBarAction(KNTopBarAction::kShare));
  screen->topBarViewController()->updateState();
  EXPECT_TRUE(screen->topBarViewController()->showShareButton());

  // Owned by a shared_ptr because the installed presenter calls shared_from_this on the sender.
  auto sender = std::make_shared<ui::View>();
  screen->shared_view()->AddSubview(sender);
  screen->topBarShare(sender.get());
  scene_->settle();
  ui::AlertController* sheet = Sheet();
  ASSERT_NE(sheet, nullptr) << "no share menu came";
  std::vector<std::string> titles;
  // The exact list is compared, so an added, missing or reordered action fails the test.
  for (const auto& action : sheet->actions()) titles.push_back(action.title);
  // A portfolio prints nothing.
  EXPECT_EQ(titles, (std::vector<std::string>{"Share File", "Open In", "Cancel"}));
  EXPECT_TRUE(sheet->TriggerAction("Cancel"));
  scene_->settle();
  EXPECT_EQ(Sheet(), nullptr);
}

// The share document is taken while the portfolio is open and kept past its end. Each answer is
// checked first with real values, so that the empty answers later show a change and not a document
// that was empty from the start.
TEST_F(ShareMenusAtStart, APortfoliosDocumentAnswersNothingOnceItsLoaderEnded) {
  auto screen = openPortfolio("leaving.pdf");
  ASSERT_TRUE(screen);
  const auto document = PKNShareMenuDocument::forPortfolio(*screen);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->fileName(), "leaving.pdf");
  EXPECT_TRUE(document->isPortfolio());
  ASSERT_TRUE(document->fileInfo());
  EXPECT_EQ(document->fileInfo()->path(), info_->path());

  // Leaving the portfolio ends its loader while the screen is still held.
  screen->topBarBack(nullptr);
  scene_->settle();
  // The test's own pointer still holds the screen here, so the empty answers below come from the
  // ended loader and not from a screen that has gone.
  ASSERT_FALSE(screen->hasDocLoaderManager());
  EXPECT_EQ(document->fileName(), "");
  EXPECT_FALSE(document->isPortfolio());
  EXPECT_FALSE(document->fileInfo());
  EXPECT_FALSE(document->hasViewManager());
  EXPECT_EQ(document->pageCount(), 0);
  // A fresh request on the same screen fails as well, since a share document needs a portfolio
  // whose loader still runs.
  EXPECT_FALSE(PKNShareMenuDocument::forPortfolio(*screen));
  // A screen that is gone answers nothing either.
  screen.reset();
  // The loader hands out the portfolio screen too, so the test drops both of its references before
  // it asks the document again.
  loader_.reset();
  scene_->settle();
  EXPECT_EQ(document->fileName(), "");
}

}  // namespace
}  // namespace app
