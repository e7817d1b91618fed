// What the service screens install at start, on the recording back end:
// the outbox's queues, the Outbox source with its list while a queue
// holds work, the share sheet and its choice, the first-run deck over the
// front-most screen, the scan flow over the given screens with its share
// menu and promotion, the sibling app's page, the preview's conversion
// behind its confirmation card; and every stand-in back once they are
// taken down.
#include "app/shell/service_screens_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/account/kn_fte_card_deck_view_controller.h"
#include "app/account/kn_pennet_marketing_view_controller.h"
#include "app/account/kn_scan_promotion_utils.h"
#include "app/account/pkn_drv_confirm_view_controller.h"
#include "app/account/pkn_services_outbox_file_list_view_controller.h"
#include "app/account/pkn_share_action.h"
#include "app/account/pkn_share_document_view_controller.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/testing/converting_storage.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/test_file_info.h"
#include "app/integration/kn_fte_card_deck.h"
#include "app/integration/pkn_share_screens.h"
#include "app/tools/kn_scan_promotion.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tool_flows.h"
#include "platform/files/files.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "services/workflows/kn_outbox_drv_task.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_transfers.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Fixture for the start-up tests: a root controller in a recording window, with the outbox queues
// and the service screens installed over it. The main loop is manual, so posted work and
// presentations land only when a test advances it, either directly or through Presented().
class ServiceScreens : public ::testing::Test {
 protected:
  // The order matters: the files environment comes first because its folder and stores are used by
  // what follows, and the window has its root before anything can be presented over it.
  void SetUp() override {
    started_ = testing::StartLocalFilesTest();
    root_->view()->set_frame({0, 0, 1024, 768});
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    back_end_.window()->LayoutIfNeeded();
    // Taken before installServiceScreens() replaces the list, so that the take-down test can
    // compare pointers and see this very controller come back.
    stand_in_list_ = KNFileBrowserSourceSectionOutbox::shared()->source()->fileListViewController();
    startOutboxQueues();
    // Called for a scan session's screens. It counts the sessions and keeps the latest fakes in
    // screens_, so that a test can play the camera's answers. It captures this, so the screens
    // must be uninstalled before the fixture goes, which TearDown() does.
    installServiceScreens([this] {
      ++scan_sessions_;
      return screens_ = std::make_shared<pods::scantest::FakeScreens>();
    });
  }
  // Undoes SetUp() from the top down: screens first, then the queues, then whatever a test left
  // presented. The loop turns once more while the window still has its root, so that pending work
  // does not run against an emptied window.
  void TearDown() override {
    uninstallServiceScreens();
    stopOutboxQueues();
    if (root_->presented_view_controller()) root_->Dismiss(false);
    main_.loop.AdvanceBy(1);
    back_end_.window()->set_root_view_controller(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Advances the loop before looking, since a presentation may be posted and not made at once.
  // Null means that nothing is shown over the root, so tests also use this to show that a screen
  // did not come.
  ui::ViewController* Presented() {
    main_.loop.AdvanceBy(1);
    return root_->presented_view_controller();
  }
  // The screen shown over the root, inside its navigation when it has one.
  ui::ViewController* PresentedScreen() {
    // A sheet may arrive wrapped in a navigation controller. The bottom of its stack is the screen
    // the tests want to cast; an empty stack gives null, and a bare controller is returned as it
    // is.
    ui::ViewController* presented = Presented();
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(presented))
      return navigation->view_controllers().empty() ? nullptr : navigation->view_controllers().front().get();
    return presented;
  }

  // Declared first and so destroyed last: the members below are gone before the loop is.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  testing::LocalFilesTest started_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  // The Outbox list as it was before the install; compared by pointer only.
  std::shared_ptr<ui::ViewController> stand_in_list_;
  // Null until a scan session asks for its screens, then replaced by each later session.
  std::shared_ptr<pods::scantest::FakeScreens> screens_;
  int scan_sessions_ = 0;
};

// The section's list of sources follows the queue: empty, then one source, then empty again. The
// sources are read straight after each change, without a turn of the loop.
TEST_F(ServiceScreens, TheOutboxShowsItsListWhileEitherQueueHoldsWork) {
  ASSERT_TRUE(folivo::KNServicesOutboxQueueManager::shared());
  ASSERT_TRUE(folivo::KNOutboxQueue::shared());
  const auto& section = KNFileBrowserSourceSectionOutbox::shared();
  // The section offers no source while nothing waits, yet source() still answers and already
  // carries the installed list controller.
  EXPECT_TRUE(section->sources().empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<PKNServicesOutboxFileListViewController>(
      section->source()->fileListViewController()));
  // No waiting.pdf is written to the folder. The section goes by the queue's entries, so the entry
  // alone is enough.
  auto entry = std::make_shared<folivo::KNServicesOutboxQueueFileInfo>(
      started_.folder + "/waiting.pdf", std::nullopt, folivo::KNFileTransferTypeUpload, -1, std::string("[]"), false,
      std::nullopt);
  folivo::KNServicesOutboxQueueManager::shared()->queueFile(entry);
  ASSERT_EQ(section->sources().size(), 1u);
  EXPECT_EQ(section->sources().front()->uniqueId(), "Outbox");
  // Removing the only entry must hide the source again, not merely leave its list empty.
  folivo::KNServicesOutboxQueueManager::shared()->dequeueFile(*entry);
  EXPECT_TRUE(section->sources().empty());
}

// Covers both sheets in turn: the what-to-share choice, cancelled, and then the share sheet with
// its actions.
TEST_F(ServiceScreens, TheShareScreensAreTheDesktopsSheets) {
  EXPECT_FALSE(dynamic_cast<PKNShareScreensRecorder*>(&PKNShareScreens::shared()));
  // Holds each answer as the share flag and the option, so that a second call of the handler would
  // show up as an extra pair.
  std::vector<std::pair<bool, int>> chosen;
  PKNShareScreens::shared().presentShareOptions([&](bool share, int option) { chosen.emplace_back(share, option); });
  auto* choice = dynamic_cast<PKNShareDocumentViewController*>(PresentedScreen());
  ASSERT_TRUE(choice);
  choice->cancel();
  main_.loop.AdvanceBy(1);
  // Cancelling must answer exactly once, with false and option 0. A caller that waits for the
  // answer would otherwise hang or act twice.
  EXPECT_EQ(chosen, (std::vector<std::pair<bool, int>>{{false, 0}}));
  // Clears the choice if the cancel left it up, so that it is not in the way when the share sheet
  // is presented.
  if (root_->presented_view_controller()) root_->Dismiss(false);
  main_.loop.AdvanceBy(1);

  std::vector<bool> shared;
  PKNShareScreens::shared().presentShareSheet(started_.folder + "/a.pdf", "a.pdf", "PDF", "File", {},
                                              [&](bool done) { shared.push_back(done); });
  main_.loop.AdvanceBy(1);
  // This sheet is fetched from the share action and not from the root, since PKNShareAction keeps
  // track of the one it presented.
  auto sheet = PKNShareAction::shared().presentedSheet();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->actions().empty());
}

// Two ways to get no link: a file whose back end cannot make one, which ends in an alert, and no
// file at all, which ends in silence. Both answer false.
TEST_F(ServiceScreens, ALinkToAFileWhoseBackEndMakesNoneEndsInAnAlert) {
  const std::string path = started_.folder + "/linked.pdf";
  // The file is really written, so that the lookup by path succeeds and the failure comes from
  // making the link and not from a missing file.
  std::ofstream(path) << "%PDF-1.4\n%%EOF\n";
  const PKNFileInfoPtr file = PKNFileInfoUtils::fileInfoForPath(path, std::nullopt);
  ASSERT_TRUE(file);
  std::vector<bool> shared;
  PKNShareScreens::shared().presentPublicLink(file, root_->shared_view(), [&](bool done) { shared.push_back(done); });
  main_.loop.AdvanceBy(1);
  // One false and nothing more: the failure is reported to the caller as well as shown to the
  // user.
  EXPECT_EQ(shared, std::vector<bool>{false});
  auto* alert = dynamic_cast<ui::AlertController*>(Presented());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), KNString::IDS_CLOUD_LINK_GENERATION_FAILED_TITLE());
  // Without a file there is nothing to link.
  root_->Dismiss(false);
  // Lets the dismissal finish. Otherwise the first alert could still be up and spoil the check
  // below that the null file shows nothing.
  main_.loop.AdvanceBy(1);
  PKNShareScreens::shared().presentPublicLink(nullptr, root_->shared_view(), [&](bool done) { shared.push_back(done); });
  // Read before the loop turns again, so the answer for a null file must come within the call
  // itself. The list now holds the earlier false and this one.
  EXPECT_EQ(shared, (std::vector<bool>{false, false}));
  EXPECT_EQ(Presented(), nullptr);
}

// Follows a deck from its making to its release: its cards, its button, and who keeps it alive
// while it shows.
TEST_F(ServiceScreens, TheFirstRunDeckCoversTheFrontScreenUntilDismissed) {
  ASSERT_TRUE(KNFTECardDeck::installed());
  std::shared_ptr<KNFTECardDeck> deck = KNFTECardDeck::make();
  bool pressed = false;
  // Two cards are enough to check order and fields: the first has no button text and no action,
  // the second has both. The texts are read back below by index.
  deck->setViewControllers({{"", "", "", "", "Welcome", "One", "", nullptr},
                            {"", "", "", "", "Tools", "Two", "Go", [&] { pressed = true; }}});
  // Watches the deck's lifetime without prolonging it, which the checks after reset() depend on.
  std::weak_ptr<KNFTECardDeck> weak = deck;
  deck->present();
  auto* shown = dynamic_cast<KNFTECardDeckViewController*>(Presented());
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->viewControllers().size(), 2u);
  EXPECT_EQ(shown->viewControllers()[0]->titleLabel().text(), "Welcome");
  EXPECT_EQ(shown->viewControllers()[1]->messageLabel().text(), "Two");
  shown->viewControllers()[1]->buttonTapped();
  EXPECT_TRUE(pressed);
  // Kept while it shows, though its maker lets go.
  deck.reset();
  // The test has dropped its own pointer, so a live deck here proves that something else holds it
  // while it is on screen.
  ASSERT_FALSE(weak.expired());
  // The pointer from lock() lasts only to the end of this statement, so it cannot be what keeps
  // the deck alive when expiry is checked below.
  weak.lock()->dismiss(false);
  EXPECT_EQ(Presented(), nullptr);
  // Presented() has just turned the loop, so the hold on the deck must have been released by the
  // dismissal and the work it posted.
  EXPECT_TRUE(weak.expired());
}

// Runs one session up to the camera screen and ends it by a cancel, with the fakes standing for
// the camera.
TEST_F(ServiceScreens, TheScanFlowRunsOverTheGivenScreens) {
  KNToolFlows& flows = KNToolFlows::shared();
  ASSERT_TRUE(flows.scanFlowAvailable());
  // Two levels tell apart three states: the outer empty means the completion has not run, the
  // outer set with the inner empty means it ended without an error, and both set means it ended
  // with one.
  std::optional<std::optional<platform::Error>> ended;
  flows.initiateScanWorkflow(*root_, [&](std::optional<platform::Error> error, PKNFileInfoPtr, std::uint32_t) {
    ended = std::move(error);
  });
  main_.loop.AdvanceBy(1);
  // One session asks the maker exactly once; a second call would give it a different set of
  // screens from the one kept in screens_.
  EXPECT_EQ(scan_sessions_, 1);
  ASSERT_TRUE(screens_);
  ASSERT_TRUE(screens_->capture);
  // Showing the camera must not count as an ending; the completion waits for the user.
  EXPECT_FALSE(ended);
  // The camera screen's cancel ends the session as cancelled.
  screens_->capture->to().imageCaptureControllerCaptureError(*screens_->capture, pods::ErrorForUserCancelled());
  main_.loop.AdvanceBy(1);
  // First that the completion ran, then that it carried an error, and only then the double
  // dereference, which would be undefined on an empty optional.
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_TRUE(pods::IsUserCancelled(**ended));
}

// Without the cloud store among the back ends a scan's save to it is told
// as a failed upload, never reported as done.
TEST_F(ServiceScreens, AScanSavedToTheCloudWithoutTheStoreIsAFailedUpload) {
  // The test's precondition: with a store registered under this id, the save would take another
  // path and the checks below would mean nothing.
  ASSERT_EQ(KNFileSystemRegistry::shared().fileSystemByUniqueId(
                KNLanthorFileSystemManager::fileSystemUniqueIdForConnector(std::string("native"))),
            nullptr);
  const std::string path = platform::files::DocumentsFolder() + "/scan.pdf";
  // The stream does not create missing folders, so without this the scan would silently not be
  // written.
  std::filesystem::create_directories(platform::files::DocumentsFolder());
  std::ofstream(path) << "%PDF-1.4\n";
  std::vector<bool> answers;
  saveScanToCloudStore(KNFile::create(PKNLocalFileInfo::Make("scan.pdf", path, std::nullopt, 9)),
                       [&](bool success, const PKNFileInfoPtr& copy) {
                         answers.push_back(success);
                         EXPECT_EQ(copy, nullptr);
                       });
  // Checked before the loop turns, so the failure is answered within the call. The single entry
  // also shows that done is not called twice.
  EXPECT_EQ(answers, std::vector<bool>{false});
  const auto* alert = dynamic_cast<ui::AlertController*>(Presented());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE());
  EXPECT_EQ(alert->message(), KNString::IDS_CLOUD_UPLOAD_ERROR());
}

// Checks the hand-off and the promotion's rules together, since both come from the same install.
TEST_F(ServiceScreens, TheSiblingAppAndThePromotionAreTheServiceScreens) {
  KNToolFlows& flows = KNToolFlows::shared();
  EXPECT_TRUE(flows.pennetHandOffAvailable());
  EXPECT_TRUE(std::dynamic_pointer_cast<KNPennetMarketingViewController>(flows.pennetScreen()));

  const auto& environment = KNScanPromotionUtils::shared().environment();
  // Only that the hooks are set: the install fills the environment, and neither hook is run here.
  EXPECT_TRUE(environment.handleScanToPDFWorkflow);
  EXPECT_TRUE(environment.presentDownloadScreen);
  // No separate scan app, its switch off: the banner offers the built-in scanner.
  EXPECT_FALSE(KNScanPromotionUtils::shared().isScanAppInstalled());
  EXPECT_EQ(KNScanPromotionUtils::shared().scanBannerPromotionType(), KNScanBannerPromotionTypeScanTool);
  EXPECT_FALSE(KNScanPromotion::shared().shouldShowScanAppDownloadScreen());
  // The banner's button is heard once.
  analyticsScanBannerScanButtonTapped.set(true);
  // Taking the tap also clears it. The first call finds the flag set above and answers true; the
  // second finds it cleared and answers false, so one tap cannot start two scans.
  EXPECT_TRUE(KNScanPromotion::shared().takeScanBannerButtonTapped());
  EXPECT_FALSE(KNScanPromotion::shared().takeScanBannerButtonTapped());
}

// A storage that offers the conversion into a PDF.
constexpr const char* kConvertingStorage = "Shelf";

// A file of that storage, read by the service where it is stored when it
// names an asset.
class StoredFile final : public testing::TestFileInfo {
 public:
  // by_reference picks between the two kinds of file the conversion tells apart: true gives an
  // asset and a parent folder that can be named to the service, false gives neither, so the file
  // has to go by its local path.
  StoredFile(std::string path, bool by_reference)
      : TestFileInfo(std::move(path), kConvertingStorage), by_reference_(by_reference) {}
  std::optional<platform::settings::Dictionary> vrcAssetSpec() const override {
    // No asset is how a file says that it cannot be read where it is stored.
    if (!by_reference_) return std::nullopt;
    return platform::settings::Dictionary{{"sourceType", platform::settings::Value("URI")},
                                          {"source", platform::settings::Value("shelf:/talks/slides.pptx")}};
  }
  // Becomes the request's destination folder: with by_reference the converted file is to land in
  // shelf:/talks, beside its source.
  std::optional<std::string> vrcParentFolderURI() const override {
    return by_reference_ ? std::optional<std::string>("shelf:/talks") : std::nullopt;
  }

 private:
  bool by_reference_;
};

// A loader that opens nothing: the preview's own.
class NothingLoader final : public folivo::KNDocLoaderManager {
 public:
  // Takes over the file and passes it to the base; the callbacks are empty because these tests
  // never load a document.
  explicit NothingLoader(std::shared_ptr<folivo::PVFile> file) : KNDocLoaderManager(std::move(file), 0) {}
  void documentLoaded(folivo::KNDocument*) override {}
  void portfolioLoaded(folivo::KNDocument*) override {}
  void documentLoadFailed(folivo::KNDocument*) override {}
  void saveLastViewedPosition(const folivo::KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(folivo::KNStandardSecurityCallback*) override {}
  void setDocumentState(folivo::DocumentState) override {}
};

// Adds what a preview needs to the base fixture: a registered app, a shell that records its
// requests, a storage that offers the conversion, and a task queue that holds its tasks.
class PreviewConversionAtStart : public ServiceScreens {
 protected:
  void SetUp() override {
    // The base goes first: it starts the queues, and the shared task queue it makes is replaced
    // further down.
    ServiceScreens::SetUp();
    folivo::KNApp::Register(new folivo::testing::TestApp(72));
    // install() hands back the shell that was there, which TearDown() puts in place again so that
    // later tests do not meet this recorder.
    previous_shell_ = KNShellServices::install(shell_);
    // Registered under the same name that StoredFile gives as its storage, so that the preview
    // finds this back end for the file.
    KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<testing::ConvertingStorage>(kConvertingStorage));
    // Queued tasks wait: nothing here may reach a service.
    folivo::KNOutboxQueue::setShared(folivo::KNOutboxQueue::make({.now = {}, .in_background = [] { return true; }}));
  }
  void TearDown() override {
    // Active toasts are shared by the whole process, so one left over would be counted by the next
    // test.
    folivo::PKNToast::dismissActiveToastsOfAllStyles();
    // The preview goes while the app, the shell and the service screens it may use are still
    // there; the app is destroyed last for the same reason.
    preview_.reset();
    ServiceScreens::TearDown();
    // An empty factory replaces the one a test may have installed, so that no later test gets a
    // manager from it.
    folivo::SVServicesManager::installSharedFactory({});
    KNShellServices::install(previous_shell_);
    folivo::KNApp::Destroy();
  }
  // The preview of the file, the conversion chosen, and the card it shows.
  PKNDRVConfirmViewController* Choose(const std::string& path, bool by_reference) {
    // A new preview replaces the previous one, so a test may call this twice and start afresh each
    // time.
    preview_ = PKNDocPreviewController::initWithDocLoaderManager(
        std::make_unique<NothingLoader>(KNFile::create(std::make_shared<StoredFile>(path, by_reference))));
    EXPECT_TRUE(preview_->canChooseTool(KNTool::dravo(), nullptr));
    preview_->chooseTool(KNTool::dravo());
    // Null when no card came or another screen did, which is why callers assert on it before use.
    return dynamic_cast<PKNDRVConfirmViewController*>(PresentedScreen());
  }
  std::vector<std::string> Activations() const {
    std::vector<std::string> out;
    // The recorder logs other requests too. rfind with position 0 matches only at the start of the
    // text, so this is a prefix test.
    for (const std::string& request : shell_->requests())
      if (request.rfind("activatePrimaryViewController", 0) == 0) out.push_back(request);
    return out;
  }

  std::shared_ptr<KNShellServicesRecorder> shell_ = std::make_shared<KNShellServicesRecorder>();
  std::shared_ptr<KNShellServices> previous_shell_;
  std::shared_ptr<PKNDocPreviewController> preview_;
};

// The file is one that would be queued at once if confirmed, so the empty queue below is the work
// of the cancel.
TEST_F(PreviewConversionAtStart, ACancelledCardStartsNothing) {
  PKNDRVConfirmViewController* card = Choose(started_.folder + "/slides.pptx", true);
  ASSERT_TRUE(card) << "no confirmation card came";
  EXPECT_EQ(card->filePath(), started_.folder + "/slides.pptx");
  card->cancel();
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(Presented(), nullptr);
  // All the traces a started conversion can leave are checked: no task, no toast, and no switch to
  // another screen.
  EXPECT_TRUE(folivo::KNOutboxQueue::shared()->tasks().empty());
  EXPECT_TRUE(folivo::PKNToast::activeToasts().empty());
  EXPECT_TRUE(Activations().empty());
}

TEST_F(PreviewConversionAtStart, AFileReadWhereItIsStoredIsQueuedAndThePreviewStays) {
  PKNDRVConfirmViewController* card = Choose(started_.folder + "/slides.pptx", true);
  ASSERT_TRUE(card) << "no confirmation card came";
  card->create();
  main_.loop.AdvanceBy(1);
  // The queue is the held one from SetUp(), so the confirmed task is still in it to be inspected.
  const auto& tasks = folivo::KNOutboxQueue::shared()->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  auto* task = dynamic_cast<folivo::KNOutboxDRVTask*>(tasks.front().get());
  ASSERT_TRUE(task);
  const pods::ZFKVRCDravoRequest request = task->createOptions();
  // The name comes from the source with its extension exchanged: slides.pptx gives slides.pdf.
  EXPECT_EQ(request.name(), "slides.pdf");
  EXPECT_EQ(request.output_mode(), "asset");
  EXPECT_EQ(request.outputType(), "asset");
  EXPECT_EQ(request.sendEmailOnError(), false);
  EXPECT_EQ(request.synchronous(), true);
  // The parent folder that StoredFile reports, passed on unchanged.
  EXPECT_EQ(request.destinationFolderId(), "shelf:/talks");
  ASSERT_TRUE(request.asset());
  // The source is named by its storage address and not by the local path the card showed, so
  // nothing has to be uploaded.
  EXPECT_EQ(request.asset()->source(), "shelf:/talks/slides.pptx");
  const auto toasts = folivo::PKNToast::activeToasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts.front()->text(), KNString::IDS_CONVERT_SERVICE_STARTED());
  // The toast alone tells the user that work has begun; no request to switch screens reaches the
  // shell.
  EXPECT_TRUE(Activations().empty());
}

// The same choice is made twice, first without a services manager and then with one, to show that
// the viewer takes over only when there is someone to ask. gone.pptx is never written.
TEST_F(PreviewConversionAtStart, ALocalFileGoesToTheConversionRequestsAndTheViewerShows) {
  // No services manager: the conversion has no one to ask and the
  // preview stays.
  PKNDRVConfirmViewController* card = Choose(started_.folder + "/gone.pptx", false);
  ASSERT_TRUE(card) << "no confirmation card came";
  card->create();
  main_.loop.AdvanceBy(1);
  EXPECT_TRUE(Activations().empty());
  EXPECT_EQ(Presented(), nullptr);

  // With the app's manager the requests answer: a file that is gone is
  // told as such, and the viewer takes over.
  folivo::KNServicesManager::installAsShared([] {
    folivo::KNServicesManager::Options options;
    // The manager is given the queue that startOutboxQueues() made, so that both work on the same
    // entries.
    options.outbox = folivo::KNServicesOutboxQueueManager::shared();
    return options;
  });
  card = Choose(started_.folder + "/gone.pptx", false);
  ASSERT_TRUE(card) << "no confirmation card came";
  card->create();
  main_.loop.AdvanceBy(1);
  auto* alert = dynamic_cast<ui::AlertController*>(Presented());
  ASSERT_TRUE(alert) << "the missing file was not told";
  EXPECT_EQ(alert->message(), KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND());
  // The recorder keeps its log through both halves, so exactly one activation also confirms that
  // the first half made none.
  EXPECT_EQ(Activations(), std::vector<std::string>{"activatePrimaryViewController 0"});
  // A file without an asset goes through the conversion requests and never enters the task queue.
  EXPECT_TRUE(folivo::KNOutboxQueue::shared()->tasks().empty());
}

// The services' transfers as the manager's making hands them to the
// outbox: what each was asked to do.
class RecordingTransfers final : public folivo::KNOutboxTransfers {
 public:
  // Each request is noted as a verb and the path, so a test can compare kind, file and order in
  // one list. Nothing is sent and no entry's status is changed.
  void uploadFileWithFileInfo(const folivo::KNOutboxEntryPtr& entry) override { asked.push_back("upload " + entry->path()); }
  void putAssetWithFileInfo(const folivo::KNOutboxEntryPtr& entry, bool, Progress) override {
    asked.push_back("put " + entry->path());
  }
  void startConversionForFileInfo(const folivo::KNOutboxEntryPtr& entry) override {
    asked.push_back("convert " + entry->path());
  }
  void finishInterruptedConversionForFileInfo(const folivo::KNOutboxEntryPtr& entry) override {
    asked.push_back("finish " + entry->path());
  }
  std::vector<std::string> asked;
};

// A conversion the last run left in the outbox goes on at the next
// launch, the services' manager made for it; a launch with nothing left
// makes no manager.
TEST_F(ServiceScreens, WhatTheLastRunLeftInTheOutboxGoesOnAtLaunch) {
  // Shared with the outbox, and kept here so that the test can read what was asked after the
  // queues are stopped and made anew.
  auto transfers = std::make_shared<RecordingTransfers>();
  int made = 0;
  // Stands for the making of the manager, whose effect on the outbox is to hand it its transfers.
  // Returning null is enough, as only that effect is looked at. It captures locals by reference,
  // so it must be removed before the test returns.
  folivo::SVServicesManager::installSharedFactory([&]() -> std::shared_ptr<folivo::SVServicesManager> {
    ++made;
    folivo::KNServicesOutboxQueueManager::shared()->setTransfers(transfers);
    return nullptr;
  });
  // This launch had nothing stored.
  main_.loop.AdvanceBy(1);
  // SetUp() started the queues and so posted a resume; the turn of the loop has run it, and with
  // empty lists it made nothing.
  EXPECT_EQ(made, 0);
  // An export waits in the outbox when the app ends.
  const std::string pdf = started_.folder + "/Quarterly.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  auto entry = std::make_shared<folivo::KNServicesOutboxQueueFileInfo>(pdf, std::nullopt, folivo::KNFileTransferTypeExport,
                                                                      -1, std::string("[]"), false, std::nullopt);
  entry->exportFormat = "docx";
  folivo::KNServicesOutboxQueueManager::shared()->queueFile(entry);
  main_.loop.AdvanceBy(1);
  EXPECT_TRUE(transfers->asked.empty()) << "no manager, no transfers";
  // Stopping and starting the queues plays the app's end and its next launch: the new queues know
  // only what was stored.
  stopOutboxQueues();
  // The next launch.
  startOutboxQueues();
  // The resume is posted to the main loop, so the start-up code that follows startOutboxQueues()
  // runs before any transfer does.
  EXPECT_EQ(made, 0) << "not before the loop runs";
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(made, 1);
  // The restored entry is an export, so it must come back as a conversion request for the same
  // path, and only once.
  EXPECT_EQ(transfers->asked, std::vector<std::string>{"convert " + pdf});
  // An upload parked as offline when the app ended goes up at the next
  // launch.
  const auto outbox = folivo::KNServicesOutboxQueueManager::shared();
  // Drops the export, so that the second round has the parked upload as its only work.
  outbox->clearQueue();
  const std::string parked_pdf = started_.folder + "/Parked.pdf";
  std::ofstream(parked_pdf) << "%PDF-1.4\n";
  auto parked = std::make_shared<folivo::KNServicesOutboxQueueFileInfo>(
      parked_pdf, std::nullopt, folivo::KNFileTransferTypeUpload, -1, std::nullopt, false, std::nullopt);
  // Without transfers the queueing below can send nothing, so the upload stays in the outbox to be
  // parked.
  outbox->setTransfers({});
  outbox->queueFile(parked);
  // The status is set on the entry itself, so commit() has to follow for the stored list to carry
  // it into the next launch.
  parked->setFileTransferStatus(folivo::KNFileTransferStatusNetworkFailed);
  outbox->commit();
  stopOutboxQueues();
  // Forgets the earlier convert request; the list compared below must hold this launch's requests
  // alone.
  transfers->asked.clear();
  startOutboxQueues();
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(transfers->asked, std::vector<std::string>{"upload " + parked_pdf});
  // The factory refers to this test's locals and must not outlive them.
  folivo::SVServicesManager::installSharedFactory({});
}

TEST_F(ServiceScreens, TakenDownTheStandInsAreBack) {
  uninstallServiceScreens();
  EXPECT_FALSE(KNFTECardDeck::installed());
  EXPECT_TRUE(dynamic_cast<PKNShareScreensRecorder*>(&PKNShareScreens::shared()));
  EXPECT_FALSE(KNToolFlows::shared().scanFlowAvailable());
  EXPECT_FALSE(KNToolFlows::shared().pennetHandOffAvailable());
  EXPECT_FALSE(KNScanPromotionUtils::shared().environment().handleScanToPDFWorkflow);
  // The same object as before the install, not merely one of the same type.
  EXPECT_EQ(KNFileBrowserSourceSectionOutbox::shared()->source()->fileListViewController(), stand_in_list_);
  // The preview offers no conversion again.
  folivo::KNApp::Register(new folivo::testing::TestApp(72));
  KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<testing::ConvertingStorage>(kConvertingStorage));
  auto preview = PKNDocPreviewController::initWithDocLoaderManager(std::make_unique<NothingLoader>(
      KNFile::create(std::make_shared<StoredFile>(started_.folder + "/slides.pptx", true))));
  // The tool can still be chosen, since that depends on the storage; what is gone is the
  // confirmation card, so choosing it presents nothing.
  EXPECT_TRUE(preview->canChooseTool(KNTool::dravo(), nullptr));
  preview->chooseTool(KNTool::dravo());
  EXPECT_EQ(Presented(), nullptr);
  // The preview must go before the app is destroyed.
  preview.reset();
  folivo::KNApp::Destroy();
  // A second time does nothing.
  uninstallServiceScreens();
  EXPECT_FALSE(KNFTECardDeck::installed());
}

}  // namespace
}  // namespace app
