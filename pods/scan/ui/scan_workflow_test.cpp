// The scan session through fake screens on the recording back end: where
// it starts, cancelling, the pickers, the reorder, the finish screen's
// renames, the PDF on the region's paper, a new scan.
#include "pods/scan/ui/scan_workflow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using scantest::FakeScreens;

class Host : public ZFKScanWorkflowDelegate {
 public:
  std::string folder;
  std::optional<ScanError> rename_answer;  // nothing: not implemented
  std::vector<std::string> renames;
  int completes = 0;
  std::optional<std::string> scanWorkflowTempDirectory() override { return folder; }
  void scanCompleteForWorkflow(ZFKScanWorkflow&) override { ++completes; }
  bool scanRenameWithWorkflow(ZFKScanWorkflow&, const std::string& name, ScanErrorCallback completion) override {
    if (!rename_answer) return false;
    renames.push_back(name);
    completion(*rename_answer);
    return true;
  }
  bool scanStartNewScanWithWorkflow(ZFKScanWorkflow&, std::function<void(const std::string&)> completion) override {
    completion(folder + "/next.pdf");
    return true;
  }
};

class ScanWorkflowTest : public ::testing::Test {
 protected:
  ScanWorkflowTest() {
    userOptInStatus.set(true);
    host_->folder = dir_.path().string();
    screen_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(screen_.window());
    m_.loop.AdvanceBy(1);
    configuration_.jpegQuality = 0.6;
  }
  ~ScanWorkflowTest() override {
    // A scan still running holds itself: end it as the user would.
    if (workflow_ && !ended_ && screens_->preview) {
      Settle();
      screens_->preview->to().imagePreviewControllerPreviewError(*screens_->preview, ErrorForUserCancelled());
      Settle();
      if (FrontAlert()) FrontAlert()->TriggerAction(ZFKScanStrings::STR_DELETE_BUTTON_TITLE());
      Until([&] { return ended_; });
    }
    ui::Application::Shared().set_key_window(nullptr);
    ZFKScanAnalytics::shared().setAnalytics(nullptr);
  }
  // Runs the main loop (its clock moving on) until done holds; work of
  // other threads posts to it.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, done)); }
  void Settle() { m_.loop.AdvanceBy(1); }
  void Start(std::shared_ptr<ZFKScanDocument> existing = nullptr) {
    workflow_ = ZFKScanWorkflow::initWithConfiguration(configuration_, ZFKAnalytics::Create(client_), host_, screens_);
    workflow_->existingDocument = std::move(existing);
    workflow_->presentWorkflowFromViewController(*root_, (dir_.path() / "Scan.pdf").string(), [this](const ScanError& e) {
      ended_ = true;
      result_ = e;
    });
    Settle();
  }
  void AddPages(int count) {
    std::vector<platform::Image> photos;
    for (int i = 0; i < count; ++i) photos.push_back(scantest::PatternImage(120, 160, static_cast<std::uint8_t>(i)));
    bool added = false;
    scantest::AddPhotos(*screens_->capture, configuration_, std::move(photos), [&](std::size_t) { added = true; });
    Until([&] { return added; });
  }
  ui::ViewController* Front() {
    ui::ViewController* c = root_.get();
    while (c->presented_view_controller()) c = c->presented_view_controller();
    return c;
  }
  ui::AlertController* FrontAlert() { return dynamic_cast<ui::AlertController*>(Front()); }
  std::vector<std::string> Actions() const { return client_->names("trackAction"); }

  testing::TestFolders folders_;
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory dir_;
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
  std::shared_ptr<Host> host_ = std::make_shared<Host>();
  std::shared_ptr<FakeScreens> screens_ = std::make_shared<FakeScreens>();
  ZFKScanConfiguration configuration_;
  std::shared_ptr<ZFKScanWorkflow> workflow_;
  bool ended_ = false;
  ScanError result_;
};

TEST_F(ScanWorkflowTest, ANewScanOpensOnTheCameraOverAHiddenReview) {
  const int asking = ui::Device::Current().orientation_requests();
  Start();
  ASSERT_TRUE(workflow_->document());
  EXPECT_TRUE(fs::exists(workflow_->document()->documentJsonUrl()));
  EXPECT_EQ(fs::path(workflow_->document()->url()).extension(), ".pdf");
  EXPECT_EQ(root_->presented_view_controller(), workflow_->navController().get());
  EXPECT_EQ(Front(), screens_->capture.get());
  EXPECT_EQ(workflow_->navController()->view()->alpha(), 1);
  EXPECT_TRUE(ui::Application::Shared().status_bar_hidden);
  EXPECT_EQ(ui::Device::Current().orientation_requests(), asking + 1);
  EXPECT_EQ(workflow_->navController()->modal_presentation_style, ui::PresentationStyle::kOverFullScreen);
  EXPECT_EQ(Actions().front(), "ZFKScan:Lifecycle:Start");
  // Cancel with no pages: over at once, as cancelled.
  screens_->capture->to().imageCaptureControllerCaptureError(*screens_->capture, ErrorForUserCancelled());
  Until([&] { return ended_; });
  ASSERT_TRUE(result_);
  EXPECT_TRUE(IsUserCancelled(*result_));
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_TRUE(screens_->preview->shut_down);
  EXPECT_EQ(Actions().back(), "ZFKScan:Lifecycle:Cancel");
  EXPECT_FALSE(ui::Application::Shared().status_bar_hidden);
  EXPECT_EQ(ui::Device::Current().orientation_requests(), asking);
}

TEST_F(ScanWorkflowTest, AReopenedDocumentOpensOnTheReviewAndABrokenOneEndsBeforeAnything) {
  auto existing = ZFKScanDocument::initWithURL((dir_.path() / "old.scan").string(), 0.6);
  ASSERT_FALSE(existing->createDocument());
  Start(existing);
  EXPECT_EQ(Front(), workflow_->navController().get());
  EXPECT_EQ(workflow_->navController()->top_view_controller(), screens_->preview.get());
  EXPECT_FALSE(ended_);
  // An unreadable document.json.
  const std::string broken_folder = (dir_.path() / "broken.scan").string();
  ASSERT_FALSE(ZFKScanDocument::initWithURL(broken_folder, 0.6)->createDocument());
  auto broken = ZFKScanDocument::initWithURL(broken_folder, 0.6);
  std::ofstream(broken->documentJsonUrl()) << "{not json";
  auto second = ZFKScanWorkflow::initWithConfiguration(configuration_, ZFKAnalytics::Create(client_), host_, screens_);
  second->existingDocument = broken;
  const int asking = ui::Device::Current().orientation_requests();
  ScanError error;
  bool done = false;
  second->presentWorkflowFromViewController(*Front(), (dir_.path() / "B.pdf").string(), [&](const ScanError& e) {
    done = true;
    error = e;
  });
  EXPECT_TRUE(done);
  EXPECT_TRUE(error);
  EXPECT_EQ(second->navController(), nullptr);
  EXPECT_EQ(Actions().back(), "ZFKScan:Lifecycle:Error");
  // The failed start asked for the device's turns and let them go.
  EXPECT_EQ(ui::Device::Current().orientation_requests(), asking);
}

TEST_F(ScanWorkflowTest, CancellingWithPagesAsksFirst) {
  Start();
  AddPages(1);
  screens_->capture->to().imageCaptureControllerCaptureError(*screens_->capture, ErrorForUserCancelled());
  Settle();
  ASSERT_TRUE(FrontAlert());
  EXPECT_EQ(FrontAlert()->title(), ZFKScanStrings::STR_CANCEL_TITLE());
  EXPECT_TRUE(FrontAlert()->TriggerAction(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE()));
  Settle();
  EXPECT_FALSE(ended_);
  EXPECT_EQ(Front(), screens_->capture.get());
  // Another error shows the capture alert; out of space has its own text.
  screens_->capture->to().imageCaptureControllerCaptureError(
      *screens_->capture, platform::Error(platform::kCocoaErrorDomain, kScanFileWriteOutOfSpaceError));
  Settle();
  ASSERT_TRUE(FrontAlert());
  EXPECT_EQ(FrontAlert()->message(), ZFKScanStrings::STR_ERROR_DISK_FULL());
  FrontAlert()->TriggerAction(ZFKScanStrings::STR_BUTTON_TITLE_OK());
  Settle();
  screens_->capture->to().imageCaptureControllerCaptureError(*screens_->capture, ErrorForUserCancelled());
  Settle();
  ASSERT_TRUE(FrontAlert());
  // Return keeps the scan: the choice the focus starts on is Cancel, never
  // Delete.
  const std::optional<std::size_t> safe = FrontAlert()->DefaultAction();
  ASSERT_TRUE(safe);
  EXPECT_EQ(FrontAlert()->actions()[*safe].title, ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  FrontAlert()->TriggerAction(ZFKScanStrings::STR_DELETE_BUTTON_TITLE());
  Until([&] { return ended_; });
  EXPECT_TRUE(result_ && IsUserCancelled(*result_));
  Until([&] { return !fs::exists(workflow_->document()->url()); });
}

TEST_F(ScanWorkflowTest, TheMultiPickerFirstEndsTheScanOnCancelButLaterOnlyCloses) {
  configuration_.entryPoint = kZFKScanEntryLibrary;
  configuration_.multiSelection = true;
  // The first screen's cancel ends the scan.
  Start();
  EXPECT_EQ(Front(), screens_->picker.get());
  EXPECT_TRUE(workflow_->entryPointLibraryPresented());
  screens_->picker->to().multiPickerError(*screens_->picker, ErrorForUserCancelled());
  Until([&] { return ended_; });
  EXPECT_TRUE(result_ && IsUserCancelled(*result_));
  // Pages picked and reviewed; then opened again from the review screen.
  ended_ = false;
  screens_ = std::make_shared<FakeScreens>();
  Start();
  AddPages(2);
  screens_->picker->to().multiPickerReviewFromPageIndex(*screens_->picker, 0);
  Settle();
  EXPECT_FALSE(workflow_->entryPointLibraryPresented());
  EXPECT_EQ(Front(), workflow_->navController().get());
  EXPECT_EQ(screens_->preview->shown, std::vector<std::size_t>{0});
  screens_->preview->to().imagePreviewControllerAction(*screens_->preview, kZFKSPreviewAddFromLibrary);
  Settle();
  EXPECT_EQ(Front(), screens_->picker.get());
  screens_->picker->to().multiPickerError(*screens_->picker, ErrorForUserCancelled());
  Settle();
  EXPECT_FALSE(ended_);
  EXPECT_EQ(Front(), workflow_->navController().get());
}

TEST_F(ScanWorkflowTest, APicturesFolderThatCannotBeReadOpensNoPicker) {
  // A pictures folder that cannot be made: access is refused with an alert,
  // and a scan that was to start from the library starts on the camera.
  struct PicturesDir {
    std::optional<std::string> before;
    PicturesDir() {
      if (const char* saved = std::getenv("XDG_PICTURES_DIR")) before = saved;
      setenv("XDG_PICTURES_DIR", "/proc/folivo-no-pictures", 1);
    }
    ~PicturesDir() { before ? setenv("XDG_PICTURES_DIR", before->c_str(), 1) : unsetenv("XDG_PICTURES_DIR"); }
  } unreadable;
  configuration_.entryPoint = kZFKScanEntryLibrary;
  Start();
  EXPECT_EQ(screens_->picker, nullptr);
  ASSERT_NE(FrontAlert(), nullptr);
  EXPECT_EQ(FrontAlert()->message(), ZFKScanStrings::STR_PHOTOS_NOT_AUTHORIZED());
  FrontAlert()->TriggerAction(ZFKScanStrings::STR_BUTTON_TITLE_OK());
  Settle();
  EXPECT_EQ(Front(), screens_->capture.get());
  // From the camera: the picker is made but not shown.
  screens_->capture->to().imageCaptureControllerPresentMultiPicker(*screens_->capture);
  Settle();
  ASSERT_NE(FrontAlert(), nullptr);
  EXPECT_EQ(FrontAlert()->message(), ZFKScanStrings::STR_PHOTOS_NOT_AUTHORIZED());
  FrontAlert()->TriggerAction(ZFKScanStrings::STR_BUTTON_TITLE_OK());
  Settle();
}

TEST_F(ScanWorkflowTest, AnEmptiedOrganizeReturnsToTheCameraACancelledOneDoesNot) {
  configuration_.entryPoint = kZFKScanEntryReview;
  Start();
  AddPages(1);
  screens_->preview->to().imagePreviewControllerOrganizePages(*screens_->preview);
  Settle();
  EXPECT_EQ(Front(), screens_->organize.get());
  screens_->organize->to().organizeViewControllerComplete(*screens_->organize, true);
  Settle();
  EXPECT_EQ(Front(), workflow_->navController().get());
  screens_->preview->to().imagePreviewControllerOrganizePages(*screens_->preview);
  Settle();
  workflow_->document()->removePageAtIndex(0);
  screens_->organize->to().organizeViewControllerComplete(*screens_->organize, false);
  Settle();
  EXPECT_EQ(Front(), screens_->capture.get());
  // Crop and clean: the review screen reloads the page.
  AddPages(1);
  screens_->capture->to().imageCaptureControllerReviewFromPageIndex(*screens_->capture, 0);
  Settle();
  screens_->preview->to().imagePreviewControllerCropPageAtIndex(*screens_->preview, 0);
  Settle();
  EXPECT_EQ(Front(), screens_->crop.get());
  screens_->crop->to().imageCropControllerCropUpdatedForPageIndex(*screens_->crop, 0);
  Settle();
  screens_->preview->to().imagePreviewControllerCleanPageAtIndex(*screens_->preview, 0);
  Settle();
  EXPECT_EQ(screens_->preview->presented_view_controller(), screens_->cleaning.get());
  EXPECT_EQ(screens_->cleaning->modal_presentation_style, ui::PresentationStyle::kPopover);
  screens_->cleaning->to().imageCleanControllerCleanUpdatedForPageIndex(*screens_->cleaning, 0);
  Settle();
  EXPECT_EQ(screens_->preview->reloaded, (std::vector<std::size_t>{0, 0}));
}

TEST_F(ScanWorkflowTest, TheFinishScreensRenames) {
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  configuration_.entryPoint = kZFKScanEntryReview;
  configuration_.provideConfirmationScreen = true;
  Start();
  AddPages(1);
  screens_->preview->to().imagePreviewControllerAction(*screens_->preview, kZFKSPreviewSave);
  Until([&] { return screens_->finish != nullptr && Front() == screens_->finish.get(); });
  Settle();
  EXPECT_EQ(host_->completes, 1);
  EXPECT_EQ(screens_->finish->file_name, "Scan.pdf");
  // A refused duplicate name: its alert, and the finish screen stays.
  host_->rename_answer = ScanError(platform::Error(platform::kCocoaErrorDomain, kScanFileWriteFileExistsError));
  screens_->finish->to().finishScreenControllerFileNameAction(*screens_->finish, std::string("Taken.pdf"), kZFKSFinishDone);
  Settle();
  ASSERT_TRUE(FrontAlert());
  EXPECT_EQ(FrontAlert()->title(), ZFKScanStrings::STR_DUPLICATE_ALERT_TITLE());
  FrontAlert()->TriggerAction(ZFKScanStrings::STR_BUTTON_TITLE_OK());
  Settle();
  EXPECT_EQ(Front(), screens_->finish.get());
  // Names that are no single plain component never reach the host.
  const std::vector<std::string> kBadNames = {"../x.pdf", "a/b.pdf", ".hidden", std::string(256, 'n'),
                                              std::string("a\0b", 3), std::string()};
  for (const std::string& bad : kBadNames) {
    screens_->finish->to().finishScreenControllerFileNameAction(*screens_->finish, bad, kZFKSFinishDone);
    Settle();
    ASSERT_TRUE(FrontAlert()) << bad;
    FrontAlert()->TriggerAction(ZFKScanStrings::STR_BUTTON_TITLE_OK());
    Settle();
  }
  EXPECT_EQ(host_->renames, std::vector<std::string>{"Taken.pdf"});
  // Unchanged: no rename; done ends the scan.
  screens_->finish->to().finishScreenControllerFileNameAction(*screens_->finish, std::string("Scan.pdf"), kZFKSFinishDone);
  Until([&] { return ended_; });
  EXPECT_FALSE(result_);
  EXPECT_EQ(host_->renames.size(), 1u);
}

TEST_F(ScanWorkflowTest, WithoutAConfirmationTheScanEndsOnItsPdfOnTheRegionsPaper) {
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  const struct {
    const char* locale;
    const char* size;
  } kCases[] = {{"en_CA.UTF-8", "560 x 792"}, {"en_GB.UTF-8", "595 x 842"}};
  // Pages of an A4-shaped photo: on A4 it fills the page; on Letter (612 ×
  // 792) it is fitted to the page's height.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    setenv("LC_ALL", c.locale, 1);
    ended_ = false;
    screens_ = std::make_shared<FakeScreens>();
    configuration_.entryPoint = kZFKScanEntryReview;
    configuration_.exportOnSave = true;
    Start();
    bool added = false;
    scantest::AddPhotos(*screens_->capture, configuration_,
                        {scantest::PatternImage(1240, 1754, 1), scantest::PatternImage(1240, 1754, 2)},
                        [&](std::size_t) { added = true; });
    Until([&] { return added; });
    screens_->preview->to().imagePreviewControllerAction(*screens_->preview, kZFKSPreviewSave);
    Until([&] { return ended_; });
    EXPECT_FALSE(result_);
    const auto info = folivo::testing::RunCommand("pdfinfo '" + workflow_->resultPDFUrl() + "'");
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(std::string("Page size:       ") + c.size), std::string::npos) << info.out;
    EXPECT_EQ(Actions().back(), "ZFKScan:Lifecycle:Save");
  }
  if (saved.empty()) unsetenv("LC_ALL"); else setenv("LC_ALL", saved.c_str(), 1);
  // Exported: the PDF under its name, the scan document as NAME.scan.
  const std::filesystem::path exported = std::filesystem::path(BBDocumentsDirectoryPath()) / "Exported";
  EXPECT_TRUE(std::filesystem::exists(exported / "Scan.pdf"));
  EXPECT_TRUE(std::filesystem::exists(exported / "Scan.scan" / "document.json"));
}

TEST_F(ScanWorkflowTest, ANewScanDeletesTheOldDocumentAndReturnsToTheCamera) {
  configuration_.entryPoint = kZFKScanEntryReview;
  configuration_.provideConfirmationScreen = true;
  Start();
  AddPages(1);
  const std::string old_folder = workflow_->document()->url();
  screens_->preview->to().imagePreviewControllerAction(*screens_->preview, kZFKSPreviewSave);
  Until([&] { return screens_->finish && Front() == screens_->finish.get(); });
  screens_->finish->to().finishScreenControllerFileNameAction(*screens_->finish, std::nullopt, kZFKSFinishNewScan);
  Until([&] { return Front() == screens_->capture.get(); });
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_NE(workflow_->document()->url(), old_folder);
  EXPECT_EQ(workflow_->resultPDFUrl(), host_->folder + "/next.pdf");
  EXPECT_EQ(screens_->capture->document, workflow_->document());
  EXPECT_EQ(screens_->preview->document, workflow_->document());
  EXPECT_FALSE(ended_);
}

TEST_F(ScanWorkflowTest, WhileThePdfIsWrittenTheMainThreadOnlyShowsProgress) {
  configuration_.entryPoint = kZFKScanEntryReview;
  configuration_.setAutoClean(true);
  Start();
  AddPages(2);
  // Every cleaning held: the pages cannot be had until released.
  bridge_->Gate(true);
  screens_->preview->to().imagePreviewControllerAction(*screens_->preview, kZFKSPreviewSave);
  bridge_->WaitEntered();
  // The main loop goes on meanwhile: its tasks run, the display is up.
  bool ran = false;
  m_.loop.Post([&] { ran = true; });
  Settle();
  EXPECT_TRUE(ran);
  ASSERT_TRUE(workflow_->progressDisplay());
  EXPECT_EQ(workflow_->progressDisplay()->text(), "Page 1 of 2");
  EXPECT_EQ(workflow_->progressDisplay()->progress(), 0.5);
  EXPECT_FALSE(ended_);
  bridge_->Gate(false);
  bridge_->Release(8);
  Until([&] { return ended_; });
  EXPECT_FALSE(result_);
  EXPECT_EQ(workflow_->progressDisplay(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(workflow_->resultPDFUrl()));
}

TEST(ScanWorkflowNames, FileNamesAndPaper) {
  EXPECT_TRUE(ZFKScanWorkflow::IsAcceptableFileName("Scan 19 Dec.pdf"));
  EXPECT_TRUE(ZFKScanWorkflow::IsAcceptableFileName(std::string(255, 'x')));
  EXPECT_FALSE(ZFKScanWorkflow::IsAcceptableFileName(std::string(256, 'x')));
  EXPECT_FALSE(ZFKScanWorkflow::IsAcceptableFileName(".."));
  struct Name {
    std::string name;
    bool acceptable;
  };
  const std::string e_acute = "\xC3\xA9";
  std::string accented_125, accented_126;
  for (int i = 0; i < 125; ++i) accented_125 += e_acute;
  accented_126 = accented_125 + e_acute;
  for (const Name& c : {Name{std::string(251, 'x') + ".pdf", true}, Name{std::string(252, 'x') + ".pdf", false},
                        // Bytes of UTF-8 count, not characters: 254 and 256 bytes.
                        Name{accented_125 + ".pdf", true}, Name{accented_126 + ".pdf", false},
                        Name{"a\tb.pdf", false}, Name{"a\nb.pdf", false}, Name{"a\x7F.pdf", false},
                        Name{"a\xC2\x85.pdf", false}, Name{std::string("a\0b.pdf", 7), false},
                        Name{"a/b.pdf", false}, Name{".pdf", false}, Name{"", false},
                        Name{"Caf\xC3\xA9 \xC2\xA0notes.pdf", true}})
    EXPECT_EQ(ZFKScanWorkflow::IsAcceptableFileName(c.name), c.acceptable) << c.name;
}

}  // namespace
}  // namespace pods
