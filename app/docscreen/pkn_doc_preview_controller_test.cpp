/*
 * Runs the preview screen inside a real navigation controller, with a scripted web page host, a
 * recorded window and a main loop advanced by hand. PreviewScene builds that set-up around a stub
 * file or a given one, and its stub loader manager writes its closing and its deletion to a log.
 * Loads and animations move on when the loop is run, so tests call show() or advance the loop
 * before looking at results. Storages, the share presenter and the conversion are shared by the
 * whole process, which is why the conversion and share tests use a fixture that resets them.
 */
#include "app/docscreen/pkn_doc_preview_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/files/kn_file.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/docscreen/testing/converting_storage.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "viewer/core/testing/viewer_testing.h"

namespace app {
namespace {

// Stands in for a file with nothing on disk: the screen asks it for its path and whether it is an
// attachment.
class PreviewFile final : public folivo::PVFile {
 public:
  PreviewFile(std::string path, bool attachment) : path_(std::move(path)), attachment_(attachment) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return attachment_; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
  bool attachment_;
};

// A manager that opens nothing and says how it ended.
class PreviewManager final : public folivo::KNDocLoaderManager {
 public:
  // The log is borrowed and written to even by the destructor, so it must outlive the manager.
  PreviewManager(std::shared_ptr<folivo::PVFile> file, std::vector<std::string>* log)
      : KNDocLoaderManager(std::move(file), 0), log_(log) {}
  // Makes the end of the manager's life visible, so a test can check that it came after the state
  // change.
  ~PreviewManager() override { log_->push_back("deleted"); }
  void documentLoaded(folivo::KNDocument*) override {}
  void portfolioLoaded(folivo::KNDocument*) override {}
  void documentLoadFailed(folivo::KNDocument*) override {}
  void saveLastViewedPosition(const folivo::KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(folivo::KNStandardSecurityCallback*) override {}
  // Logs the state as a number and does not pass it to the base class.
  void setDocumentState(folivo::DocumentState state) override {
    log_->push_back("state " + std::to_string(static_cast<int>(state)));
  }

 private:
  std::vector<std::string>* log_;
};

// Members are destroyed in reverse order, so the preview goes before the navigation controller,
// the window and the loop, and the log goes last.
struct PreviewScene {
  // First: the manager writes here until the last owner of the screen goes.
  std::vector<std::string> log;
  // The default path has spaces in it, so the plain scene also exercises the percent-encoding of
  // the file's URL.
  explicit PreviewScene(const std::string& path = "/tmp/notes and more.txt", bool attachment = false)
      : PreviewScene(std::make_shared<PreviewFile>(path, attachment)) {}
  explicit PreviewScene(std::shared_ptr<folivo::PVFile> file) {
    // The application object is registered before the screen and its manager are made, and taken
    // down again in the destructor.
    folivo::KNApp::Register(new folivo::testing::TestApp(72));
    preview = PKNDocPreviewController::initWithDocLoaderManager(std::make_unique<PreviewManager>(std::move(file), &log));
  }
  ~PreviewScene() {
    // Runs before the members are destroyed, so the window lets go of the screens while the loop
    // and the log still exist.
    screen.window()->set_root_view_controller(nullptr);
    folivo::KNApp::Destroy();
  }
  void show() {
    // The plain root lies beneath the preview, so that going back pops the preview and leaves one
    // screen.
    navigation->SetViewControllers({root, preview}, false);
    screen.window()->set_root_view_controller(navigation);
    // Gives the loop time to deliver the load's start and its finish or failure to the screen.
    m.loop.AdvanceBy(0.2);
    screen.window()->LayoutIfNeeded();
  }
  // The web view is made with the screen's view, so call show() or preview->view() before this.
  platform::ui::ScriptedWebPageHost& page() { return *platform::ui::ScriptedWebPageHost::Of(*preview->webPreview()); }
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{768, 1024}};
  std::shared_ptr<platform::ui::NavigationController> navigation = std::make_shared<platform::ui::NavigationController>();
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<PKNDocPreviewController> preview;
};

TEST(DocPreview, ShowsItsOneFileWithScriptsOffAndLoadsNothingElse) {
  PreviewScene s;
  s.show();
  platform::ui::KNSafeWKWebView& web = *s.preview->webPreview();
  EXPECT_FALSE(web.configuration().scripts_enabled);
  EXPECT_EQ(web.configuration().content_policy, platform::ui::WebContentPolicy::kBlockSubresources);
  const std::string url = "file:///tmp/notes%20and%20more.txt";
  // An assertion and not an expectation, because the next line reads the first element.
  ASSERT_FALSE(s.page().calls().empty());
  // The URL appears twice because loadContent hands over the file's own URL for both arguments,
  // not that of its folder.
  EXPECT_EQ(s.page().calls()[0], "load file " + url + " " + url);
  EXPECT_EQ(web.url(), url);
  // The overlay came with the load and went with its finish.
  ASSERT_TRUE(s.preview->progressController());
  // The controller stays after the overlay is dismissed, so it is the visibility that must be
  // checked.
  EXPECT_FALSE(s.preview->progressController()->visible());

  using platform::ui::WebNavigationType;
  struct Row {
    platform::ui::WebNavigationAction action;
    bool allowed;
  };
  // The second row passes with plain spaces because decoded paths are compared. The rows with the
  // file's own URL that are refused show that the address alone is not enough: a sent form, a
  // subframe and a new window each fail.
  const Row rows[] = {
      {{.url = url}, true},
      {{.url = "file:///tmp/notes and more.txt", .type = WebNavigationType::kReload}, true},
      {{.url = "file:///tmp/other.txt", .type = WebNavigationType::kLinkActivated}, false},
      {{.url = "http://127.0.0.1:8080/x", .type = WebNavigationType::kLinkActivated}, false},
      {{.url = "https://example.org/", .type = WebNavigationType::kOther}, false},
      {{.url = url, .type = WebNavigationType::kFormSubmitted}, false},
      {{.url = url, .main_frame = false}, false},
      {{.url = url, .new_window = true}, false},
      {{.url = "about:blank"}, false},
      {{.url = "data:text/html,<script>alert(1)</script>"}, false},
  };
  for (const Row& row : rows) EXPECT_EQ(s.page().Navigate(row.action), row.allowed) << row.action.url;
  // The screen has no callback that decides on subresources; these refusals rest on the content
  // policy set in LoadView.
  EXPECT_FALSE(s.page().RequestSubresource("http://127.0.0.1:8080/image.png"));
  EXPECT_FALSE(s.page().RequestSubresource("file:///etc/passwd"));
  // A second load (a swapped file) shows no second overlay.
  auto overlay = s.preview->progressController();
  // progress_ is still set from the first load, so DidStartNavigation returns early and the
  // pointer stays the same.
  s.preview->loadContent();
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(s.preview->progressController(), overlay);
}

TEST(DocPreview, AFileTheViewCannotShowGivesTheCannotPreviewPageAndNoOverlay) {
  PreviewScene s("/tmp/program.bin");
  s.preview->view();  // the load starts with the view; it is told later
  // Has to come after view(), which makes the page, and before show() runs the loop that delivers
  // the result. The last argument makes the failure provisional, the kind that brings up the
  // cannot-preview page.
  s.page().FailLoads("file:///tmp/program.bin",
                     platform::Error(platform::ui::kWebKitErrorDomain, platform::ui::kWebKitErrorCannotShowMimeType),
                     true);
  s.show();
  // Being the last call, it also shows that the page was loaded once the file had failed and that
  // nothing was loaded after it.
  EXPECT_EQ(s.page().calls().back(), "load data text/html about:blank");
  EXPECT_EQ(s.page().loaded_data(), PKNDocPreviewController::cannotPreviewHtml());
  // Looks for the text unescaped, so it holds as long as the string has no angle bracket or
  // ampersand, which the page would carry in escaped form.
  EXPECT_NE(s.page().loaded_data().find(KNString::IDS_DOCUMENT_CANNOT_PREVIEW()), std::string::npos);
  EXPECT_NE(s.page().loaded_data().find("color:#999999"), std::string::npos);
  EXPECT_EQ(s.preview->webPreview()->url(), "about:blank");
  // The overlay was made for the failed file load; the cannot-preview page that follows starts
  // with its flag set and brings none of its own.
  ASSERT_TRUE(s.preview->progressController());
  EXPECT_FALSE(s.preview->progressController()->visible());
  // The page of the screen's own is allowed while it loads, and only then.
  EXPECT_FALSE(s.page().Navigate({.url = "about:blank", .type = platform::ui::WebNavigationType::kLinkActivated,
                                  .main_frame = false}));
}

TEST(DocPreview, TheConversionAndFormsToolsAreRefusedWithTheirReasons) {
  // An empty error means that the tool is refused without a reason.
  struct Row {
    bool attachment;
    const KNTool* tool;
    std::optional<std::pair<std::string, std::string>> error;
  };
  // The attachment row has no storage either, yet expects the attachment's reason: that check
  // comes first.
  const Row rows[] = {
      {true, &KNTool::dravo(),
       std::make_pair(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_CREATE_FROM_ATTACHMENT())},
      // A file of no storage has nowhere to convert from.
      {false, &KNTool::dravo(), std::nullopt},
      {false, &KNTool::pennet(),
       std::make_pair(KNString::IDS_DOCUMENT_IS_NOT_A_PDF_HEADING(), KNString::IDS_DOCUMENT_IS_NOT_A_PDF_BODY())},
      {false, &KNTool::organizePages(), std::nullopt},
      {false, &KNTool::viewer(), std::nullopt},
  };
  for (const Row& row : rows) {
    // The screen is not shown, as canChooseTool needs the file and not the view.
    PreviewScene s("/tmp/a.txt", row.attachment);
    std::optional<platform::Error> error;
    EXPECT_FALSE(s.preview->canChooseTool(*row.tool, &error));
    // Stops the test on a mismatch, so the lines below do not read an error that is missing from
    // one side.
    ASSERT_EQ(error.has_value(), row.error.has_value());
    if (!error) continue;
    EXPECT_EQ(error->domain(), KNAppErrorDomain);
    EXPECT_EQ(error->code(), KNAppErrorToolUnavailable);
    EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedDescriptionKey), row.error->first);
    EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedFailureReasonKey), row.error->second);
    // Asked without an error, the answer is the same.
    EXPECT_FALSE(s.preview->canChooseTool(*row.tool, nullptr));
  }
}

TEST(DocPreview, TheTopBarNamesTheFileAndOffersToolsAndBack) {
  PreviewScene s("/home/user/Documents/report.docx");
  s.show();
  EXPECT_EQ(s.preview->topBarLabelOverride(), "report.docx");
  EXPECT_TRUE(s.preview->respondsToTopBarAction(KNTopBarAction::kTools));
  EXPECT_TRUE(s.preview->respondsToTopBarAction(KNTopBarAction::kBack));
  EXPECT_FALSE(s.preview->respondsToTopBarAction(KNTopBarAction::kDone));
  EXPECT_FALSE(s.preview->respondsToTopBarAction(KNTopBarAction::kUndo));
  KNStandardTopBarViewController& bar = *s.preview->topBarViewController();
  EXPECT_TRUE(bar.showToolSwitcherButton());
  EXPECT_TRUE(bar.showBackButton());
  // No share presenter is installed here, so the bar must leave the button out.
  EXPECT_FALSE(bar.showShareButton());
  EXPECT_EQ(bar.topBarLabel()->text(), "report.docx");
  EXPECT_FALSE(bar.toolSwitcherButton()->hidden());
  EXPECT_EQ(s.preview->webPreview()->accessibility_label(), "report.docx");
  // The back action does not use its sender, so null will do.
  s.preview->topBarBack(nullptr);
  // The pop is animated; the loop has to run before the stack is counted.
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.navigation->view_controllers().size(), 1u);
}

TEST(DocPreview, LeavingItsParentEndsTheLoaderManager) {
  PreviewScene s;
  s.show();
  EXPECT_TRUE(s.preview->hasDocLoaderManager());
  EXPECT_TRUE(s.log.empty());
  s.navigation->Pop(false);
  s.m.loop.AdvanceBy(1);
  // State 3 is the numeric value of Closed. The scene still holds the screen at this point, so the
  // deletion comes from leaving the parent and not from the screen's own end.
  EXPECT_EQ(s.log, (std::vector<std::string>{"state 3", "deleted"}));
  EXPECT_FALSE(s.preview->hasDocLoaderManager());
}

using testing::ConvertingStorage;

// The conversion installed by install() holds a pointer to the fixture, so TearDown must remove it
// before the fixture is destroyed.
class PreviewConversion : public ::testing::Test {
 protected:
  void SetUp() override { KNFileSystemRegistry::shared().resetForTesting(); }
  void TearDown() override {
    PKNDocPreviewController::installConversion({});
    PKNDocPreviewController::installSharePresenter(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
  }
  // Empties the registry first, so a loop may call this for row after row with the same storage
  // name. The file finds its storage by that name.
  std::shared_ptr<folivo::PVFile> fileOf(const std::string& storage, bool converts,
                                         std::optional<std::string> reason = std::nullopt) {
    KNFileSystemRegistry::shared().resetForTesting();
    KNFileSystemRegistry::shared().registerFileSystemManager(
        std::make_shared<ConvertingStorage>(storage, converts, std::move(reason)));
    return KNFile::create(std::make_shared<testing::TestFileInfo>("/tmp/slides.pptx", storage));
  }
  // Installs a conversion that notes what it is asked; the confirmation
  // confirms as told.
  void install(bool confirm, bool shows_progress = true) {
    // With confirm false the callback is dropped unused, which is what a cancel looks like to the
    // screen. shows_progress becomes the answer of convert, which decides whether the viewer is
    // brought up.
    PKNDocPreviewController::installConversion(
        {[this, confirm](PKNDocPreviewController&, const std::string& path, std::function<void()> confirmed) {
           log.push_back("confirm " + path);
           if (confirm) confirmed();
         },
         [this, shows_progress](const std::shared_ptr<folivo::PVFile>& file) {
           log.push_back("convert " + std::string(file->getFilePath().view()));
           return shows_progress;
         }});
  }
  // Notes the conversion's calls; the scene has a log of its own for its manager.
  std::vector<std::string> log;
};

TEST_F(PreviewConversion, AStorageWithoutTheServiceIsNamedInTheRefusal) {
  struct Row {
    std::optional<std::string> reason;
    std::string expected;
  };
  // Without a reason the general text must name the storage; with one, the storage's own sentence
  // must arrive word for word.
  const Row rows[] = {
      {std::nullopt, replacingTokens(KNString::IDS_DRAVO_FAILED_UNSUPPORTED_FILE_SYSTEM(), {{"$FILESYSTEM$", "Shelf"}})},
      {"Shelf converts nothing on Sundays.", "Shelf converts nothing on Sundays."},
  };
  for (const Row& row : rows) {
    PreviewScene s(fileOf("Shelf", false, row.reason));
    // A conversion that would confirm at once is installed, so the empty log below can only come
    // from the refusal.
    install(true);
    std::optional<platform::Error> error;
    EXPECT_FALSE(s.preview->canChooseTool(KNTool::dravo(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedDescriptionKey), KNString::IDS_DRAVO_FAILED_TITLE());
    EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedFailureReasonKey), row.expected);
    EXPECT_EQ(row.expected.find("$FILESYSTEM$"), std::string::npos);
    // Choosing it anyway asks for nothing.
    s.preview->chooseTool(KNTool::dravo());
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(PreviewConversion, OnlyAConfirmedConversionStarts) {
  struct Row {
    bool confirm, shows_progress;
    std::vector<std::string> log;
    bool viewer_shown;
  };
  const Row rows[] = {
      {false, true, {"confirm /tmp/slides.pptx"}, false},
      {true, true, {"confirm /tmp/slides.pptx", "convert /tmp/slides.pptx"}, true},
      // Taken by reference: queued, and the preview stays.
      {true, false, {"confirm /tmp/slides.pptx", "convert /tmp/slides.pptx"}, false},
  };
  for (const Row& row : rows) {
    // The log belongs to the fixture and would otherwise carry the previous row's entries over.
    log.clear();
    PreviewScene s(fileOf("Cloud", true));
    auto shell = std::make_shared<KNShellServicesRecorder>();
    // The shell services are shared by the process; the previous ones are put back at the end of
    // the row.
    auto previous = KNShellServices::install(shell);
    install(row.confirm, row.shows_progress);
    EXPECT_TRUE(s.preview->canChooseTool(KNTool::dravo(), nullptr));
    // The stub confirms within the call, so the log is complete as soon as chooseTool returns.
    s.preview->chooseTool(KNTool::dravo());
    // Must add nothing to the log: chooseTool acts on the conversion tool alone.
    s.preview->chooseTool(KNTool::pennet());
    EXPECT_EQ(log, row.log) << row.confirm;
    const auto& requests = shell->requests();
    // The zero is the second argument that the screen passes when it brings up the viewer.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "activatePrimaryViewController 0"), row.viewer_shown ? 1 : 0);
    KNShellServices::install(previous);
  }
}

TEST_F(PreviewConversion, ShareShowsOnlyWithAShareMenuWhichTheScreenKeeps) {
  PreviewScene s;
  s.show();
  EXPECT_FALSE(s.preview->respondsToTopBarAction(KNTopBarAction::kShare));
  int presented = 0;
  PKNDocPreviewController::installSharePresenter([&](PKNDocPreviewController&, platform::ui::View&) {
    ++presented;
    return std::make_shared<int>(presented);
  });
  // The bar was set up while no presenter was installed, so it has to ask the screen again.
  s.preview->topBarViewController()->updateState();
  EXPECT_TRUE(s.preview->topBarViewController()->showShareButton());
  s.preview->topBarShare(s.preview->topBarViewController()->shareButton());
  s.preview->topBarShare(s.preview->topBarViewController()->shareButton());
  EXPECT_EQ(presented, 2);
  ASSERT_TRUE(s.preview->shareMenu());
  // The presenter answers with its running count, so 2 shows that the second menu replaced the
  // first.
  EXPECT_EQ(*std::static_pointer_cast<int>(s.preview->shareMenu()), 2) << "the last tap's menu is kept";
}

}  // namespace
}  // namespace app
