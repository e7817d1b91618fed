// Opening a cloud file from its list against the test file service: a
// download whose bytes are the service's, entered into the cached-file
// list; the current copy opened with no request; a newer version or a
// missing copy fetched again; offline, a toast and no request; a name that
// is no path component reaches no file; a cancelled download opens nothing.
#include "app/cloudstore/open_lanthor_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/browser/kn_connector_labels.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/cloudstore_start.h"
#include "app/cloudstore/testing/served_files.h"
#include "app/docscreen/pkn_lanthor_download_progress_view_controller.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/analytics/testing/recorded_analytics.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_progress.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "platform/net/net_error.h"
#include "platform/ui/button.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "tests/support/testing.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::settings::Dictionary;
using platform::settings::Value;

// Loads as the document viewer does, and says what it opened.
class LoadingViewer final : public KNDocumentViewer {
 public:
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t) override {
    ++asked;
    // The path is read when the load ends, not when it is asked for, because a download sets it
    // during the load. The local name hides the member, hence the explicit this.
    const auto opened = [this, info] { this->opened.push_back(info->path()); };
    // False means there is nothing to load, as for a current copy, and neither block is expected;
    // the file is then opened straight away.
    if (!info->loadWithSuccess(opened, [this](const platform::Error& error) { failures.push_back(error); },
                               [this](const std::shared_ptr<KNProgress>& shown) { progress = shown; }))
      opened();
  }
  bool documentOpened() const override { return false; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
  void closeDocument() override {}

  // Tells a viewer that was never asked from one whose load is still under way or has failed.
  int asked = 0;
  std::vector<std::string> opened;
  std::vector<platform::Error> failures;
  std::shared_ptr<KNProgress> progress;
};

using testing::ListedFile;
using testing::Sha256Of;
using testing::ShellOutput;

class OpenLanthorFile : public testing::ServingCloud {
 protected:
  void SetUp() override {
    // The service really holds an asset "h1" with such a name, so a count of no downloads for it
    // shows that the client refused, not that there was nothing to fetch.
    SetUpServing({}, {Value(Dictionary{{"id", "h1"}, {"name", "../escape.pdf"}, {"parent_id", "root-id"},
                                       {"data", "%PDF-1.4"}})});
    if (IsSkipped() || HasFatalFailure()) return;
    // The viewer replaced is kept for TearDown. After an early return above it stays null, and
    // TearDown then leaves the installed viewer alone.
    previous_ = KNDocumentViewer::install(viewer_);
    // Toasts show over the key window.
    platform::ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(std::make_shared<platform::ui::ViewController>());
    // Without this a copy of "p1" entered by an earlier test could pass for current, and no
    // download would be made.
    folivo::SVLanthorCacheManager::shared().clearCache();
  }
  void TearDown() override {
    if (previous_) KNDocumentViewer::install(previous_);
    // Toasts go while the key window they show over is still set.
    for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
    platform::ui::Application::Shared().set_key_window(nullptr);
    folivo::SVLanthorCacheManager::shared().clearCache();
    // Work still posted is run while the cloud fixture is up, since the base TearDown follows.
    main_.loop.RunUntilIdle();
    SignedInCloud::TearDown();
  }

  // Runs the main loop until the viewer heard of the end.
  bool WaitForEnd(std::size_t ends) {
    // Counts ends since the lists were last emptied, failures and opens together: a test that
    // opens a second file waits for 2, not for 1 again.
    return testing::RunUntil(main_, [&] { return viewer_->opened.size() + viewer_->failures.size() >= ends; });
  }
  std::size_t Downloads(const std::string& id) const { return testing::DownloadsOf(files_, id); }

  // Declared before the screen and the viewer, so it is destroyed after them.
  platform::ui::testing::ManualMainLoop main_;
  platform::ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<LoadingViewer> viewer_ = std::make_shared<LoadingViewer>();
  std::shared_ptr<KNDocumentViewer> previous_;
};

TEST_F(OpenLanthorFile, DownloadsOnceThenOpensTheCurrentCopy) {
  const auto file = ListedFile("p1", "plan.pdf");
  EXPECT_FALSE(lanthorLocalCopyIsCurrent(*file));
  // The option replaces the sign-in manager's network state, so the result does not hang on the
  // machine the test runs on.
  openLanthorFile(*file, {[] { return true; }});
  ASSERT_TRUE(WaitForEnd(1));
  ASSERT_TRUE(viewer_->failures.empty()) << viewer_->failures.front().domain() << " " << viewer_->failures.front().code();
  const std::string local = folivo::SVServices::lanthorFilePathForAssetID("p1", "plan.pdf", false);
  EXPECT_EQ(viewer_->opened, std::vector<std::string>{local});
  EXPECT_EQ(Sha256Of(local), Sha256Of(source_));
  // The check by qpdf is an extra, made only where the tool is installed; the shell echoes its
  // exit status, hence the expected "0" with a line end.
  if (!ShellOutput("command -v qpdf").empty()) {
    EXPECT_EQ(ShellOutput("qpdf --check '" + local + "' >/dev/null 2>&1; echo $?"), "0\n");
  }
  ASSERT_NE(viewer_->progress, nullptr) << "the viewer shows the download";
  // The last report must have been handled before the end was: the count stands at the full size
  // by the time the file is opened.
  EXPECT_EQ(viewer_->progress->completedUnitCount(), static_cast<std::int64_t>(fs::file_size(source_)));
  const auto entry = folivo::SVLanthorCacheManager::shared().entryWithAssetID("p1");
  ASSERT_NE(entry, nullptr) << "the copy is in the cached-file list";
  EXPECT_EQ(entry->name, "plan.pdf");
  EXPECT_EQ(folivo::SVServices::cloudNameForFile(local), "plan.pdf");
  EXPECT_EQ(Downloads("p1"), 1u);

  // The copy is current: opened as it is, nothing asked of the service.
  EXPECT_TRUE(lanthorLocalCopyIsCurrent(*file));
  // Said to be offline here, so the open can succeed only if the copy is tested before the
  // network.
  openLanthorFile(*file, {[] { return false; }});
  ASSERT_TRUE(WaitForEnd(2));
  EXPECT_EQ(viewer_->opened.size(), 2u);
  EXPECT_EQ(Downloads("p1"), 1u);

  // The service lists a newer version: fetched again.
  const auto newer = ListedFile("p1", "plan.pdf", {.modified = "2026-02-03T04:05:06"});
  EXPECT_FALSE(lanthorLocalCopyIsCurrent(*newer));
  openLanthorFile(*newer, {[] { return true; }});
  ASSERT_TRUE(WaitForEnd(3));
  EXPECT_EQ(viewer_->opened.size(), 3u);
  EXPECT_EQ(Downloads("p1"), 2u);
  // A copy gone from the disk: fetched again.
  fs::remove(local);
  // The entry is still listed with the matching date, so it is the look at the disk that gives
  // false.
  EXPECT_FALSE(lanthorLocalCopyIsCurrent(*newer));
}

TEST_F(OpenLanthorFile, OfflineWithoutACurrentCopyAToastAndNoRequest) {
  // Setting up may already have sent requests, so the count is compared with this one and not with
  // zero.
  const std::size_t before = files_.Requests().size();
  openLanthorFile(*ListedFile("p1", "plan.pdf"), {[] { return false; }});
  main_.loop.RunUntilIdle();
  // The refusal comes before the viewer is involved, so no load is begun and no failure is
  // reported to it.
  EXPECT_EQ(viewer_->asked, 0);
  EXPECT_EQ(files_.Requests().size(), before);
  std::vector<std::string> toasts;
  for (const auto& toast : folivo::PKNToast::activeToasts()) toasts.push_back(toast->text());
  // No connector is passed for the label, as the file is expected to count as one of the store's
  // own. Comparing the whole list also rules out a second toast.
  EXPECT_EQ(toasts, std::vector<std::string>{stringReplacingLabelForConnector(KNString::IDS_CLOUD_OFFLINE(), std::nullopt)});
}

// A name or an id of the service's that is no single path component
// reaches no file, and the refusal says why in the words the open alert
// shows.
TEST_F(OpenLanthorFile, ANameThatIsNoPathComponentReachesNoFile) {
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const auto walk = [&data] { return testing::TreeUnder(data); };
  // The tree is taken before the first row and compared after the last, so a file or folder left
  // by any of the rows would show.
  const auto before = walk();
  const struct {
    std::string id, name, why;
  } rows[] = {
      {"h1", "../escape.pdf", "\u201c../escape.pdf\u201d is not opened: its name leads out of its folder."},
      {"h1", "a/b.pdf", "\u201ca/b.pdf\u201d is not opened: its name leads out of its folder."},
      {"h1", "", "\u201c\u201d is not opened: its name leads out of its folder."},
      {"h1", ".", "\u201c.\u201d is not opened: its name leads out of its folder."},
      {"h1", "..", "\u201c..\u201d is not opened: its name leads out of its folder."},
      {"../../x", "h.pdf", "\u201ch.pdf\u201d is not opened: its id in the store leads out of its folder."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id + " " + row.name);
    // Both lists are emptied for each row, so that WaitForEnd(1) waits for this row's end and is
    // not satisfied by the one before.
    viewer_->failures.clear();
    viewer_->opened.clear();
    openLanthorFile(*ListedFile(row.id, row.name), {[] { return true; }});
    ASSERT_TRUE(WaitForEnd(1));
    ASSERT_EQ(viewer_->failures.size(), 1u);
    // The bad name and the bad id share one error code; the text alone tells them apart.
    EXPECT_EQ(viewer_->failures[0].code(), folivo::SVServicesConstants::servicesErrorCode_JSONParsingFailure);
    const std::string* said = viewer_->failures[0].UserInfoEntry<std::string>("NSLocalizedDescription");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(*said, row.why);
  }
  EXPECT_EQ(Downloads("h1"), 0u);
  EXPECT_EQ(walk(), before);
}

TEST_F(OpenLanthorFile, ACancelledDownloadOpensNothing) {
  // The answer is held back so that the cancel comes while the download is under way.
  files_.Control({{"delay", 1}});
  openLanthorFile(*ListedFile("p1", "plan.pdf"), {[] { return true; }});
  // The load hands over its progress before it returns, so the loop seldom has anything to do; it
  // is bounded all the same.
  for (int i = 0; i < 3000 && !viewer_->progress; ++i) main_.loop.RunUntilIdle();
  ASSERT_NE(viewer_->progress, nullptr);
  viewer_->progress->cancel();
  ASSERT_TRUE(WaitForEnd(1));
  EXPECT_TRUE(viewer_->opened.empty());
  ASSERT_EQ(viewer_->failures.size(), 1u);
  // A cancel ends as a failure with the network's own cancelled code, which lets a viewer tell it
  // from a failure worth showing.
  EXPECT_EQ(viewer_->failures[0].code(), platform::net::kNetCancelled);
  // Takes the delay off again, which this fixture's TearDown does not do.
  files_.Control({});
}

TEST_F(OpenLanthorFile, AFileChosenInTheListOpensThroughTheViewer) {
  installCloudStore();
  platform::ui::NavigationController navigation(std::make_shared<platform::ui::ViewController>());
  const auto file = ListedFile("p1", "plan.pdf");
  ASSERT_TRUE(file->selectWithDestination(navigation));
  // Choosing from a list passes no options, so the sign-in manager's real network state decides.
  // Either outcome is accepted: an open when online, the one toast when offline.
  if (folivo::SVServicesAuthManager::shared().networkReachable()) {
    ASSERT_TRUE(WaitForEnd(1));
    EXPECT_EQ(viewer_->opened.size(), 1u);
  } else {
    EXPECT_EQ(folivo::PKNToast::activeToasts().size(), 1u) << "offline: the toast";
  }
  // The count is the root controller alone.
  EXPECT_EQ(navigation.view_controllers().size(), 1u) << "no list pushed for a file";
}

// The same opens through the app's own viewer: the cloud store's download
// screen shows until the file has come, then the document.
// The local files' home, with its data folder there for the services'
// authorities, made before the test services start.
struct LocalHome {
  LocalHome() {
    testing::LocalFilesEnvironment::shared();
    std::error_code ignored;
    // The overload with an error code does not throw, whatever becomes of the call.
    fs::create_directories(std::getenv("XDG_DATA_HOME"), ignored);
  }
};

// Bases are constructed in the order listed, so LocalHome has prepared the folder before
// ServingCloud is constructed.
class OpenLanthorFileInTheViewer : private LocalHome, public testing::ServingCloud {
 protected:
  void SetUp() override {
    // Made before serving starts and before the early return, so TearDown finds it even when the
    // test is skipped; it is also the last thing TearDown lets go.
    scene_ = std::make_unique<testing::ReaderScene>();
    SetUpServing({{"p2", "second.pdf"}}, {});
    if (IsSkipped() || HasFatalFailure()) return;
    folivo::SVLanthorCacheManager::shared().clearCache();
    installCloudStore();
    // The app's own viewer takes the place of a recording one, so the screens, alerts and cancels
    // below are its real ones.
    previous_viewer_ = KNDocumentViewer::install(KNDocumentViewerController::shared());
  }
  void TearDown() override {
    if (previous_viewer_) KNDocumentViewer::install(previous_viewer_);
    files_.Control({});
    folivo::SVLanthorCacheManager::shared().clearCache();
    // Lets callbacks of an ended download arrive while the services are still up; the scene itself
    // goes only after them.
    if (scene_) scene_->settle();
    SignedInCloud::TearDown();
    scene_.reset();
  }

  std::shared_ptr<PKNLanthorFileInfo> File(const std::string& id, const std::string& name) {
    // Listed at the true size of source_, so that the size text and the final progress of 1.0 can
    // be checked exactly.
    return ListedFile(id, name, {.size = static_cast<long>(fs::file_size(source_))});
  }
  // Chosen in a list, as a user does.
  void Choose(PKNLanthorFileInfo& file) {
    // This controller lives only for the call, so the open must not depend on the list it was
    // chosen from.
    platform::ui::NavigationController navigation(std::make_shared<platform::ui::ViewController>());
    // A failed ASSERT here leaves only this helper; the test goes on to its next wait.
    ASSERT_TRUE(file.selectWithDestination(navigation));
  }
  std::shared_ptr<PKNLanthorDownloadProgressViewController> Screen() {
    // With no controller on top the cast yields null, as it does for a document screen, so null
    // means "no download screen showing".
    platform::ui::ViewController* top = scene_->viewer().top_view_controller();
    auto* screen = dynamic_cast<PKNLanthorDownloadProgressViewController*>(top);
    // Shares ownership with the viewer, so a test can still read the screen after the viewer has
    // replaced it.
    return screen ? std::static_pointer_cast<PKNLanthorDownloadProgressViewController>(screen->shared_from_this())
                  : nullptr;
  }
  // Until the viewer has no open under way (a bounded wait).
  bool OpenEnded() {
    return scene_->until([this] { return !scene_->viewer().documentOpenPending(); }, 20000);
  }

  // A download cancelled: nothing shown, no alert, the cancel counted once.
  void ExpectCancelled(const testing::RecordedAnalytics& analytics) {
    // Late callbacks are let in first; otherwise an alert still on its way would be missed.
    scene_->settle();
    EXPECT_EQ(scene_->shown(), nullptr);
    EXPECT_TRUE(scene_->viewer().view_controllers().empty());
    EXPECT_EQ(scene_->alert(), nullptr) << "a cancel is no failure to show";
    const auto events = analytics.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Document Download Canceled:Lanthor"), 1);
  }

  std::unique_ptr<testing::ReaderScene> scene_;
  std::shared_ptr<KNDocumentViewer> previous_viewer_;
};

TEST_F(OpenLanthorFileInTheViewer, TheDownloadScreenShowsUntilTheDocumentHasCome) {
  // These tests choose the file as a list does, with no option to stand in for the network, so
  // they are skipped when the sign-in manager is offline.
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  files_.Control({{"delay", 1}});
  Choose(*File("p1", "plan.pdf"));
  ASSERT_TRUE(scene_->until([this] { return Screen() != nullptr; }, 4000));
  const auto screen = Screen();
  EXPECT_EQ(scene_->viewer().view_controllers().size(), 1u);
  EXPECT_EQ(screen->metadata().assetID, "p1");
  EXPECT_EQ(screen->nameLabel()->text(), "plan.pdf");
  EXPECT_EQ(screen->textLabel()->text(),
            formatWithTokens(KNString::IDS_CLOUD_DOWNLOADING_DOTTED_STR(), {},
                             FileOpenUtils::stringForFileSize(fs::file_size(source_))));
  // The screen knows the final path while the file is still on its way.
  EXPECT_EQ(screen->filePath(), folivo::SVServices::lanthorFilePathForAssetID("p1", "plan.pdf", false));
  files_.Control({});
  ASSERT_TRUE(scene_->until([this] { return scene_->shown() != nullptr; }, 20000));
  // The screen has been replaced by the document by now; the pointer taken earlier keeps it
  // readable, with the last value it was given.
  EXPECT_FLOAT_EQ(screen->progress(), 1.0f) << "the last report: every byte over the listed size";
  EXPECT_EQ(Sha256Of(screen->filePath()), Sha256Of(source_));
  EXPECT_NE(folivo::SVLanthorCacheManager::shared().entryWithAssetID("p1"), nullptr);
  EXPECT_EQ(scene_->viewer().currentDocFileInfo()->path(), screen->filePath());
}

TEST_F(OpenLanthorFileInTheViewer, LeavingTheScreenCancelsTheDownloadAndOpensNothing) {
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  // Set up before the file is chosen, so that it records the cancel, and passed on to be counted.
  testing::RecordedAnalytics analytics;
  files_.Control({{"delay", 2}});
  Choose(*File("p1", "plan.pdf"));
  ASSERT_TRUE(scene_->until([this] { return Screen() != nullptr; }, 4000));
  // Home, as the top bar's back leads: the file list closes the document.
  scene_->viewer().closeDocument();
  // Closing only starts the end: the cancelled download still has to report back before the open
  // stops being pending.
  ASSERT_TRUE(OpenEnded());
  ExpectCancelled(analytics);
}

TEST_F(OpenLanthorFileInTheViewer, CancelOnTheDownloadScreenStopsTheDownload) {
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  testing::RecordedAnalytics analytics;
  files_.Control({{"delay", 2}});
  Choose(*File("p1", "plan.pdf"));
  // The button is waited for along with the screen, as the screen may be up before it.
  ASSERT_TRUE(scene_->until([this] { return Screen() != nullptr && Screen()->cancelButton(); }, 4000));
  platform::ui::Button& cancel = *Screen()->cancelButton();
  EXPECT_EQ(cancel.accessibility_label(), KNString::IDS_CANCEL_STR());
  // Laid out first, so that the bounds read next are the ones on the screen.
  scene_->screen.window()->LayoutIfNeeded();
  const platform::ui::Point at = cancel.ConvertPointTo(cancel.bounds().Center(), nullptr);
  ASSERT_GT(cancel.bounds().width(), 0) << "Cancel is not drawn";
  // A tap at the button's centre goes by way of the window, so a button that is covered or
  // misplaced fails the test.
  scene_->screen.Tap(at);
  ASSERT_TRUE(OpenEnded()) << at.x << "," << at.y;
  ExpectCancelled(analytics);
}

TEST_F(OpenLanthorFileInTheViewer, AnAnswerLargerThanTheListingIsStoppedAndSaidSo) {
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  // Three MiB on the server for a file listed at 30 kB.
  const fs::path big = fs::path(std::getenv("XDG_DATA_HOME")) / "big.pdf";
  // 3 << 20 is 3,145,728 bytes of filler, with 9 of header 3,145,737, against a listing of 30,000.
  // The stream closes at the end of the statement, so the file is complete when it is seeded.
  std::ofstream(big, std::ios::binary) << "%PDF-1.4\n" << std::string(3u << 20, 'x');
  Seed({testing::ServedPdfAsset("big", "big.pdf", big.string())});
  Choose(*ListedFile("big", "big.pdf", {.size = 30000}));
  ASSERT_TRUE(OpenEnded());
  scene_->settle();
  EXPECT_TRUE(scene_->viewer().view_controllers().empty());
  // Unlike a cancel, this ending must be told to the user.
  ASSERT_NE(scene_->alert(), nullptr) << "the refusal is shown";
  EXPECT_NE(scene_->alert()->message().find(folivo::SVLanthorRestClientConstants::downloadTooLargeText), std::string::npos)
      << scene_->alert()->message();
  // Neither the part that did arrive nor a cache entry may remain, or a later open could take it
  // for a copy.
  EXPECT_FALSE(fs::exists(folivo::SVServices::lanthorFilePathForAssetID("big", "big.pdf", false)));
  EXPECT_EQ(folivo::SVLanthorCacheManager::shared().entryWithAssetID("big"), nullptr);
  fs::remove(big);
}

TEST_F(OpenLanthorFileInTheViewer, AFailedDownloadTakesTheScreenAway) {
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  // The delay gives the download screen time to show before the error answer takes it away.
  files_.Control({{"status", 503}, {"delay", 1}});
  Choose(*File("p1", "plan.pdf"));
  ASSERT_TRUE(scene_->until([this] { return Screen() != nullptr; }, 4000));
  ASSERT_TRUE(OpenEnded());
  scene_->settle();
  EXPECT_TRUE(scene_->viewer().view_controllers().empty());
  EXPECT_NE(scene_->alert(), nullptr) << "the failure is shown";
  EXPECT_EQ(folivo::SVLanthorCacheManager::shared().entryWithAssetID("p1"), nullptr);
}

// Leaving one file's screen and choosing another at once: the first
// download's late end takes nothing of the second's, which opens.
TEST_F(OpenLanthorFileInTheViewer, TheNextFileChosenAtOnceStillOpens) {
  if (!folivo::SVServicesAuthManager::shared().networkReachable()) GTEST_SKIP() << "the sign-in manager is offline";
  files_.Control({{"delay", 1}});
  Choose(*File("p1", "plan.pdf"));
  ASSERT_TRUE(scene_->until([this] { return Screen() != nullptr; }, 4000));
  // There is no wait between closing and choosing again, so the end of "p1" can arrive while "p2"
  // is already loading.
  scene_->viewer().closeDocument();
  Choose(*File("p2", "second.pdf"));
  // The id is part of the condition because a download screen alone could still be the first
  // file's.
  ASSERT_TRUE(scene_->until([this] { return Screen() && Screen()->metadata().assetID == "p2"; }, 4000));
  files_.Control({});
  ASSERT_TRUE(scene_->until([this] { return scene_->shown() != nullptr; }, 20000));
  // Shows that the document on screen is the second file's, not one left by the first download.
  EXPECT_EQ(scene_->viewer().currentDocFileInfo()->path(),
            folivo::SVServices::lanthorFilePathForAssetID("p2", "second.pdf", false));
  EXPECT_NE(folivo::SVLanthorCacheManager::shared().entryWithAssetID("p2"), nullptr);
}

}  // namespace
}  // namespace app
