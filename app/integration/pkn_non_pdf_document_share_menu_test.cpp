// The share menu of a file that is not a PDF: its items (never a print
// item; a link only with the cloud store, one upload item per back end
// that takes the file, in registry order), the file itself handed to the
// share sheet and to open-in, the open-in controller kept for the next
// use, items that do nothing once the owner let the menu go, and no menu
// where the managed configuration forbids sharing.
#include "app/integration/pkn_non_pdf_document_share_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/test_file_info.h"
#include "app/integration/pkn_share_screens.h"
#include "app/strings/kn_string.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using testing::TestFileInfo;
using testing::TestFileSystem;

// A file the cloud store could link and any back end take.
class ShareableFile final : public TestFileInfo {
 public:
  using TestFileInfo::TestFileInfo;
  // True for every file, so whether the link item appears in these tests depends on the registered
  // back ends alone.
  bool canSharePublicLink() const override { return true; }
  // Refusal goes by the target's id: a back end registered as "refuses" is left out even though it
  // does upload, which tests the file's say apart from the back end's.
  bool canUploadToFileSystem(const KNFileSystemProtocol& target) const override { return target.uniqueId() != "refuses"; }
};

class PreviewFile final : public PKNNonPDFShareDocument {
 public:
  explicit PreviewFile(std::string path) : path_(std::move(path)) {}
  bool hasDocLoaderManager() const override { return true; }
  std::string filePath() const override { return path_; }
  // Each call makes a new info object. Its second argument, "notes", differs from the file's own
  // name, "Meeting notes.txt", so the share test can tell which of the two reaches the share
  // sheet.
  PKNFileInfoPtr fileInfo() const override { return std::make_shared<ShareableFile>(path_, "notes"); }

 private:
  std::string path_;
};

class NonPDFShareMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string documents = testing::LocalFilesEnvironment::shared().documents();
    path_ = documents + "/Meeting notes.txt";
    std::ofstream(path_) << "notes";
    KNFileSystemRegistry::shared().resetForTesting();
    // The screens are shared by the whole process: the recorder takes their place, and what was
    // installed before is kept for TearDown to put back.
    previous_screens_ = PKNShareScreens::install(screens_);
    ui::Application::Shared().set_key_window(screen_.window());
    // Present() anchors the sheet at this controller's view, so the root controller has to be in
    // place before a test starts.
    screen_.window()->set_root_view_controller(std::make_shared<ui::ViewController>());
    m_.loop.RunUntilIdle();
  }
  void TearDown() override {
    // The window belongs to screen_, which is destroyed after TearDown, so the shared application
    // must drop its pointer first.
    ui::Application::Shared().set_key_window(nullptr);
    PKNShareScreens::install(previous_screens_);
    KNFileSystemRegistry::shared().resetForTesting();
    fs::remove(path_);
  }
  // The caller must hold the returned menu for as long as it triggers items, since the sheet alone
  // does not keep the menu alive.
  std::shared_ptr<PKNNonPDFDocumentShareMenu> Present() {
    auto menu = PKNNonPDFDocumentShareMenu::initWithDocController(std::make_shared<PreviewFile>(path_));
    menu->presentFromView(screen_.window()->root_view_controller()->shared_view());
    screen_.Wait(1);
    return menu;
  }
  void Register(const std::string& kind, const std::string& id, bool uploading) {
    auto back_end = std::make_shared<TestFileSystem>(kind, id, nullptr);
    back_end->uploading = uploading;
    KNFileSystemRegistry::shared().registerFileSystemManager(back_end);
  }
  // The share menu's sheet is an AlertController too, so the style check is what singles out a
  // message alert. Null when none is shown.
  ui::AlertController* Alert() {
    for (auto* shown : screen_.presented())
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown); alert && alert->style() == ui::AlertController::Style::kAlert)
        return alert;
    return nullptr;
  }

  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::string path_;
  std::shared_ptr<PKNShareScreensRecorder> screens_ = std::make_shared<PKNShareScreensRecorder>();
  std::shared_ptr<PKNShareScreens> previous_screens_;
};

TEST_F(NonPDFShareMenu, ItemsFollowTheBackEndsAndNeverPrint) {
  const std::string upload = KNString::IDS_CLOUD_UPLOAD_COMMAND();
  // 16 is the length of "$CONNECTOR_NAME$", so "Upload to $CONNECTOR_NAME$" with "Box" gives
  // "Upload to Box". A string without the token would make replace throw, as find then returns
  // npos.
  auto titled = [&](const std::string& name) {
    std::string title = upload;
    title.replace(title.find("$CONNECTOR_NAME$"), 16, name);
    return title;
  };
  auto bare = Present();
  // The whole list is compared, so any additional item, print included, fails the test.
  EXPECT_EQ(bare->itemTitles(), (std::vector<std::string>{KNString::IDS_SHARE_FILE_LABEL(), KNString::IDS_OPEN_IN_STR(),
                                                         KNString::IDS_CANCEL_STR()}));
  // A popover at the view it came from, its arrow up or down.
  auto* popover = bare->sheet()->popover_presentation_controller();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->source_view(), screen_.window()->root_view_controller()->view());
  EXPECT_EQ(popover->permitted_arrow_directions, ui::kArrowUp | ui::kArrowDown);
  // Ends the first sheet before another is presented from the same view.
  ASSERT_TRUE(bare->sheet()->TriggerAction(KNString::IDS_CANCEL_STR()));
  screen_.Wait(1);
  // Three back ends that take the file, one that does not upload, one the file refuses.
  Register("lanthor", "Cloud", true);
  Register("local", "Local", false);
  Register("dropbox", "Dropbox", true);
  Register("other", "refuses", true);
  Register("box", "Box", true);
  // Of the five registered, Local drops out for not uploading and "refuses" because the file
  // declines it. Cloud, Dropbox and Box remain in the order they were registered, between the link
  // and open-in.
  EXPECT_EQ(Present()->itemTitles(),
            (std::vector<std::string>{KNString::IDS_SHARE_FILE_LABEL(), KNString::IDS_SHARE_LINK_LABEL(), titled("Cloud"),
                                      titled("Dropbox"), titled("Box"), KNString::IDS_OPEN_IN_STR(),
                                      KNString::IDS_CANCEL_STR()}));
}

TEST_F(NonPDFShareMenu, TheFileItselfIsShared) {
  auto menu = Present();
  ASSERT_TRUE(menu->sheet()->TriggerAction(KNString::IDS_SHARE_FILE_LABEL()));
  screen_.Wait(1);
  // The title is the last part of the path, not the info's "notes", and the single entry shows
  // that one tap makes one request.
  EXPECT_EQ(screens_->requests(), std::vector<std::string>{"share " + path_ + " Meeting notes.txt Non-PDF File"});
}

TEST_F(NonPDFShareMenu, AnUploadSendsTheFileItselfAndTellsAFailure) {
  auto shelf = std::make_shared<TestFileSystem>("shelf", "Shelf", nullptr);
  shelf->uploading = true;
  KNFileSystemRegistry::shared().registerFileSystemManager(shelf);
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    // Cleared on each pass, so the check below sees this pass's upload only; otherwise the second
    // pass would find the path twice.
    shelf->uploads_asked.clear();
    // The flag is captured by value because the back end keeps this function beyond the statement
    // that sets it.
    shelf->upload = [fails](const PKNFileInfoPtr& info, KNFileSystemProtocol::UploadCompletion done) {
      if (fails) return done(nullptr, false, errorForUnsupportedFeature());
      done(std::make_shared<ShareableFile>(info->path(), "notes"), false, std::nullopt);
    };
    auto menu = Present();
    ASSERT_TRUE(menu->sheet()->TriggerAction("Upload to Shelf"));
    screen_.Wait(1);
    EXPECT_EQ(shelf->uploads_asked, std::vector<std::string>{path_});
    ui::AlertController* alert = Alert();
    if (!fails) {
      // A successful upload ends without any alert.
      EXPECT_EQ(alert, nullptr);
      continue;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), KNString::IDS_CLOUD_UPLOAD_ERROR());
    alert->Dismiss(false);
    screen_.Wait(1);
  }
}

TEST_F(NonPDFShareMenu, ItemsDoNothingOnceTheOwnerLetGo) {
  auto menu = Present();
  // A separate reference to the sheet, so that it outlives the menu and its items can still be
  // triggered.
  const auto sheet = menu->sheet();
  menu.reset();
  // The action is still found and run; only its effect is gone, as the empty request list shows.
  ASSERT_TRUE(sheet->TriggerAction(KNString::IDS_SHARE_FILE_LABEL()));
  screen_.Wait(1);
  EXPECT_TRUE(screens_->requests().empty());
}

TEST_F(NonPDFShareMenu, OpenInOffersTheFileAndKeepsItsController) {
  screen_.set_open_with_applications({"org.gnome.TextEditor.desktop"});
  auto menu = PKNNonPDFDocumentShareMenu::initWithDocController(std::make_shared<PreviewFile>(path_));
  // One menu serves all three rounds, which is what lets its controller be compared between them.
  // A failed ASSERT in here leaves only the lambda, not the test.
  auto open_in = [&] {
    menu->presentFromView(screen_.window()->root_view_controller()->shared_view());
    screen_.Wait(1);
    ASSERT_TRUE(menu->sheet()->TriggerAction(KNString::IDS_OPEN_IN_STR()));
    screen_.Wait(1);
  };
  open_in();
  ASSERT_EQ(screen_.open_with_requests().size(), 1u);
  EXPECT_EQ(screen_.open_with_requests()[0], path_);
  const auto* controller = menu->docInteractionController();
  // The chooser is answered before the menu is presented again, so the rounds do not overlap.
  screen_.AnswerOpenWith(std::string("org.gnome.TextEditor.desktop"));
  screen_.Wait(1);
  open_in();
  EXPECT_EQ(menu->docInteractionController(), controller);
  EXPECT_EQ(screen_.open_with_requests().size(), 2u);
  // No application chosen: the chooser was closed without an answer.
  screen_.AnswerOpenWith(std::nullopt);
  screen_.Wait(1);
  // No application for the file: the failure alert; the file stays.
  screen_.set_open_with_applications({});
  open_in();
  m_.loop.RunUntilIdle();
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->message(), KNString::IDS_OPEN_IN_FAILURE_STR());
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(NonPDFShareMenu, NoMenuWhereSharingIsForbidden) {
  auto& defaults = platform::settings::UserDefaults::Standard();
  const std::string file = defaults.location().managed_files.at(0);
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream closes at the end of the statement, so the setting is on disk before the
  // defaults look for changes.
  std::ofstream(file) << R"({"com.quendal.configuration.application.sharing": false})";
  defaults.CheckForOutsideChanges();
  const auto installed = KNEMMFeatureTrevix::installAtStart();
  // The result is stored first and judged after the configuration is put back, because the
  // standard defaults are shared with the tests that follow.
  const bool forbidden = !PKNNonPDFDocumentShareMenu::initWithDocController(std::make_shared<PreviewFile>(path_));
  std::ofstream(file) << "{}";
  defaults.CheckForOutsideChanges();
  EXPECT_TRUE(forbidden);
}

}  // namespace
}  // namespace app
