/*
 * Tests the two download screens, first alone in a window and then inside the document viewer. The
 * early tests use Scene, give a screen its progress by hand and remove it by replacing the
 * navigation controller's stack. The later ones load a fake file information whose load stays open
 * until the test calls finish() or fail(), so each ending can be played out at a chosen moment.
 * Time moves when a test advances or settles the loop, so a changed count has to be followed by
 * such a step before the bar is checked.
 */
#include "app/docscreen/pkn_download_progress_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/docscreen/pkn_lanthor_download_progress_view_controller.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "viewer/core/testing/viewer_testing.h"

namespace app {
namespace {

// A registered test app, a hand-driven main loop and a window for one screen. The app is
// registered in the constructor because the screen asks KNApp whether it is a tablet as its view
// loads.
struct Scene {
  explicit Scene(bool tablet = false) {
    auto* application = new folivo::testing::TestApp(72);
    application->tablet = tablet;
    folivo::KNApp::Register(application);
  }
  ~Scene() {
    // The window lets go of its controllers while the app is still registered.
    screen.window()->set_root_view_controller(nullptr);
    folivo::KNApp::Destroy();
  }
  void show(const std::shared_ptr<platform::ui::ViewController>& controller) {
    navigation->SetViewControllers({controller}, false);
    screen.window()->set_root_view_controller(navigation);
    // Longer than the storage screen's 0.1 second interval, so its first look has happened before
    // the layout and the checks.
    m.loop.AdvanceBy(0.2);
    screen.window()->LayoutIfNeeded();
  }
  // Declared first and so destroyed last: a storage screen cancels its pending task on the main
  // loop in its destructor, and the navigation controller below may hold one until then.
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{768, 1024}};
  std::shared_ptr<platform::ui::NavigationController> navigation = std::make_shared<platform::ui::NavigationController>();
};

// Totals of 0 and -5 must both give the line without a size and an empty bar; 400 of 1000 gives
// the size and a bar at 0.4.
TEST(DownloadProgress, TheSizeIsShownOnlyForATotalOfAtLeastOneByte) {
  struct Row {
    std::int64_t total, done;
    double bar;
    bool sized;
  };
  for (const Row& row : std::vector<Row>{{0, 0, 0, false}, {-5, 0, 0, false}, {1000, 400, 0.4, true}}) {
    Scene s;
    auto progress = std::make_shared<KNProgress>();
    progress->setTotalUnitCount(row.total);
    progress->setCompletedUnitCount(row.done);
    auto download = PKNDownloadProgressViewController::Make(progress, "report.pdf");
    s.show(download);
    // Built with the same string and formatter as the screen, so the check does not depend on the
    // wording or the language.
    const std::string expected =
        formatWithTokens(KNString::IDS_CLOUD_DOWNLOADING_DOTTED_STR(), {},
                         row.sized ? FileOpenUtils::stringForFileSize(static_cast<std::uint64_t>(row.total)) : "");
    EXPECT_EQ(download->textLabel()->text(), expected) << row.total;
    EXPECT_DOUBLE_EQ(download->progressView()->progress(), row.bar) << row.total;
  }
}

// With 50 of 200 the bar stands at 0.25 and leaving cancels once. With 200 of 200 the next look
// draws 1 and then drops the progress, so leaving finds nothing to cancel.
TEST(DownloadProgress, TheBarFollowsTheDownloadAndLeavingCancelsOnlyWhatIsUnfinished) {
  for (const bool finish : {false, true}) {
    Scene s;
    auto progress = std::make_shared<KNProgress>();
    progress->setTotalUnitCount(200);
    int cancels = 0;
    progress->setCancellationHandler([&] { ++cancels; });
    auto download = PKNDownloadProgressViewController::Make(progress, "report.pdf");
    s.show(download);
    progress->setCompletedUnitCount(finish ? 200 : 50);
    // The screen is not told of the new count; it finds it at one of its looks, which this step
    // lets happen.
    s.m.loop.AdvanceBy(0.3);
    EXPECT_DOUBLE_EQ(download->progressView()->progress(), finish ? 1 : 0.25);
    EXPECT_EQ(download->progress() == nullptr, finish) << "a finished progress is dropped";
    // Putting another controller in its place takes the screen from its parent, which is where it
    // cancels.
    s.navigation->SetViewControllers({std::make_shared<platform::ui::ViewController>()}, false);
    EXPECT_EQ(cancels, finish ? 0 : 1);
  }
}

// The cloud screen stands in for both here, as the name and title are set in the base they share.
// The label holds the name on a tablet too, where it is merely hidden.
TEST(DownloadProgress, ThePhoneShowsTheNameUnderTheIconTheTabletAsTheTitle) {
  for (const bool tablet : {false, true}) {
    Scene s(tablet);
    auto download = PKNLanthorDownloadProgressViewController::Make({"plan.pdf", 2048, "asset-1"}, "/tmp/plan.pdf");
    s.show(download);
    EXPECT_EQ(download->nameLabel()->hidden(), tablet);
    EXPECT_EQ(download->nameLabel()->text(), "plan.pdf");
    EXPECT_EQ(download->title(), tablet ? "plan.pdf" : "");
    // On a tablet the layout skips the hidden label, so its frame would say nothing.
    if (!tablet) {
      EXPECT_GT(download->nameLabel()->frame().MinY(), download->imageView()->frame().MinY());
    }
  }
}

// Unlike the storage screen, this one asks for the cancel even at 1.0; progress decides the event
// alone. So 1.0 gives one cancel and no event, 0.4 one cancel and one event.
TEST(DownloadProgress, LeavingTheCloudScreenCancelsAndBelowTheEndTellsTheAnalytics) {
  struct Row {
    float progress;
    int events;
  };
  for (const Row& row : std::vector<Row>{{1.0f, 0}, {0.4f, 1}}) {
    Scene s;
    auto download = PKNLanthorDownloadProgressViewController::Make({"plan.pdf", 2048, "asset-7"}, "/tmp/plan.pdf");
    std::vector<std::string> cancelled, events;
    // Both hooks just record what they are given, so the test can compare the asset and count the
    // events after the screen has gone.
    download->cancelDownloadForAsset = [&](const std::string& asset) { cancelled.push_back(asset); };
    download->trackEvent = [&](const std::string& event) { events.push_back(event); };
    s.show(download);
    download->setProgress(row.progress);
    EXPECT_FLOAT_EQ(static_cast<float>(download->progressView()->progress()), row.progress);
    s.navigation->SetViewControllers({std::make_shared<platform::ui::ViewController>()}, false);
    EXPECT_EQ(cancelled, std::vector<std::string>{"asset-7"});
    EXPECT_EQ(events.size(), static_cast<std::size_t>(row.events));
    if (row.events) {
      EXPECT_EQ(events[0], "Document Download Canceled:Lanthor");
    }
  }
}

// A storage's file that downloads on request: the load reports its
// progress, then ends as the test says.
class DownloadingFileInfo final : public testing::TestFileInfo {
 public:
  explicit DownloadingFileInfo(std::string path) : testing::TestFileInfo(std::move(path), "local") {}
  // Keeps the blocks and returns with the load still open. The progress is reported this once;
  // later counts reach the screen because it reads the same object at intervals.
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock report) override {
    success_ = std::move(success);
    failure_ = std::move(failure);
    progress->setTotalUnitCount(1000);
    progress->setCancellationHandler([this] { ++cancels; });
    report(progress);
    return true;
  }
  // The count reaches 1000 of 1000 before success is called. The viewer then takes the screen
  // away, and one that saw an unfinished progress would cancel the download.
  void finish() {
    progress->setCompletedUnitCount(1000);
    success_();
  }
  void fail(const platform::Error& error) { failure_(error); }
  // The blocks hold this information: let them go.
  void drop() {
    success_ = nullptr;
    failure_ = nullptr;
  }
  std::shared_ptr<KNProgress> progress = std::make_shared<KNProgress>();
  int cancels = 0;

 private:
  KNSuccessBlock success_;
  KNFailureBlock failure_;
};

// The viewer shows the download's screen while the file is fetched, and
// the document once it has come (the finished download is not cancelled);
// a failed download takes its screen away, and leaving it cancels.
TEST(DownloadProgress, TheViewerShowsTheDownloadUntilTheFileHasCome) {
  enum class End { kFinished, kFailed, kLeft };
  for (const End end : {End::kFinished, End::kFailed, End::kLeft}) {
    testing::ReaderScene s;
    auto info = std::make_shared<DownloadingFileInfo>(s.pdf("fetched.pdf"));
    s.viewer().loadAndOpenDocWithFileInfo(info, 0);
    s.settle();
    // The cast tells which of the two screens the viewer chose; null means another one, or none.
    auto* download = dynamic_cast<PKNDownloadProgressViewController*>(s.viewer().top_view_controller());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(s.viewer().view_controllers().size(), 1u);
    EXPECT_EQ(download->fileName(), "fetched.pdf");
    // The same object, not an equal one: the test moves info->progress below and expects the
    // screen to follow.
    EXPECT_EQ(download->progress(), info->progress);
    info->progress->setCompletedUnitCount(400);
    s.m.loop.AdvanceBy(0.3);
    EXPECT_DOUBLE_EQ(download->progressView()->progress(), 0.4);
    switch (end) {
      case End::kFinished:
        info->finish();
        s.until([&] { return s.shown() != nullptr; });
        EXPECT_NE(s.shown(), nullptr);
        EXPECT_EQ(info->cancels, 0);
        break;
      case End::kFailed:
        info->fail(platform::Error("Other", 5));
        s.settle();
        EXPECT_TRUE(s.viewer().view_controllers().empty());
        EXPECT_EQ(info->cancels, 1) << "the screen that went cancels what is unfinished";
        break;
      case End::kLeft:
        // The sender is not used by topBarBack, so null will do.
        download->topBarBack(nullptr);
        s.viewer().closeDocument();
        s.settle();
        // Going back and closing the document together still come to a single cancel.
        EXPECT_EQ(info->cancels, 1);
        break;
    }
    info->drop();
  }
}

// A cloud-store file that downloads on request: the load reports each
// arrival of bytes (as the cloud download does), then ends as the test says.
class CloudDownloadingFileInfo final : public PKNLanthorFileInfo {
 public:
  CloudDownloadingFileInfo(std::string path, std::string asset_id, std::int64_t size)
      : PKNLanthorFileInfo(Record(asset_id, size), std::nullopt, std::move(path)), size_(size) {}
  // Static because it runs in the constructor's initializer list, before the base it makes the
  // record for exists. The id and name given here are what the tests read back from the screen's
  // metadata.
  static std::shared_ptr<folivo::SVLanthorFileMetadata> Record(const std::string& asset_id, std::int64_t size) {
    using platform::settings::Dictionary;
    return std::make_shared<folivo::SVLanthorFileMetadata>(folivo::SVLanthorFileMetadata::initWithAttributes(
        Dictionary{{"id", asset_id}, {"name", "fetched.pdf"}, {"parent_id", "root-id"},
                   {"modified", "2026-01-02T03:04:05"}, {"size", static_cast<long>(size)}},
        0));
  }
  // The report block is kept as well, since receive() calls it again for each arrival. This first
  // report carries 0 bytes of size_.
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock report) override {
    success_ = std::move(success);
    failure_ = std::move(failure);
    report_ = std::move(report);
    progress->setTotalUnitCount(size_);
    progress->setCancellationHandler([this] { ++cancels; });
    report_(progress);
    return true;
  }
  // The count is set before the report, because the block is handed the progress object itself and
  // reads the count from it.
  void receive(std::int64_t bytes) {
    progress->setCompletedUnitCount(bytes);
    report_(progress);
  }
  // The last bytes are reported before success, so the screen has been told of the whole size by
  // the time it is replaced, and the case that finishes expects no cancel event.
  void finish() {
    receive(size_);
    success_();
  }
  void fail(const platform::Error& error) { failure_(error); }
  void drop() {
    success_ = nullptr;
    failure_ = nullptr;
    report_ = nullptr;
  }
  std::shared_ptr<KNProgress> progress = std::make_shared<KNProgress>();
  int cancels = 0;

 private:
  std::int64_t size_;
  KNSuccessBlock success_;
  KNFailureBlock failure_;
  KNProgressBlock report_;
};

// Counts the one event by its full text, so other events recorded during the load do not matter.
std::size_t CancelEvents(const testing::RecordedAnalytics& analytics) {
  const auto events = analytics.events();
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), "Document Download Canceled:Lanthor"));
}

// A cloud-store file gets the cloud store's own screen, not a storage's:
// its listed size in the text, the bar told the bytes of every report over
// that size; the document once it has come (nothing cancelled, no event);
// a failure takes the screen away; leaving at 40 % cancels the load and
// tells the analytics, and a report that comes after brings nothing back.
TEST(DownloadProgress, ACloudFileShowsTheCloudScreenUntilItHasCome) {
  enum class End { kFinished, kFailed, kLeft };
  for (const End end : {End::kFinished, End::kFailed, End::kLeft}) {
    // A failed check names its case by number: 0 finished, 1 failed, 2 left.
    SCOPED_TRACE(static_cast<int>(end));
    testing::ReaderScene s;
    // Made anew for each ending, so an event from one case is not counted in the next.
    testing::RecordedAnalytics analytics;
    auto info = std::make_shared<CloudDownloadingFileInfo>(s.pdf("fetched.pdf"), "asset-9", 2000);
    s.viewer().loadAndOpenDocWithFileInfo(info, 0);
    s.settle();
    const auto* download = dynamic_cast<PKNLanthorDownloadProgressViewController*>(s.viewer().top_view_controller());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(s.viewer().view_controllers().size(), 1u);
    EXPECT_EQ(download->metadata().assetID, "asset-9");
    EXPECT_EQ(download->metadata().name, "fetched.pdf");
    EXPECT_EQ(download->filePath(), info->path());
    EXPECT_EQ(download->textLabel()->text(),
              formatWithTokens(KNString::IDS_CLOUD_DOWNLOADING_DOTTED_STR(), {}, FileOpenUtils::stringForFileSize(2000)));
    EXPECT_FLOAT_EQ(static_cast<float>(download->progressView()->progress()), 0);
    // 800 of 2000 bytes is 0.4. The report itself carries the news here, so settling is enough and
    // no interval has to pass.
    info->receive(800);
    s.settle();
    ASSERT_EQ(s.viewer().top_view_controller(), download) << "each report goes to the same screen";
    EXPECT_FLOAT_EQ(download->progress(), 0.4f);
    EXPECT_FLOAT_EQ(static_cast<float>(download->progressView()->progress()), 0.4f);
    switch (end) {
      case End::kFinished:
        info->finish();
        s.until([&] { return s.shown() != nullptr; });
        EXPECT_NE(s.shown(), nullptr);
        EXPECT_EQ(info->cancels, 0) << "a finished download stays whole";
        EXPECT_EQ(CancelEvents(analytics), 0u);
        break;
      case End::kFailed:
        info->fail(platform::Error("Other", 5));
        s.settle();
        EXPECT_TRUE(s.viewer().view_controllers().empty());
        EXPECT_EQ(info->cancels, 1);
        break;
      case End::kLeft:
        s.viewer().closeDocument();
        s.settle();
        EXPECT_EQ(info->cancels, 1);
        EXPECT_EQ(CancelEvents(analytics), 1u);
        // The cancel handler of the fake just counts, so its report block still works after the
        // screen has gone and can play the late arrival.
        info->receive(1200);
        s.settle();
        EXPECT_TRUE(s.viewer().view_controllers().empty()) << "a late report shows nothing again";
        break;
    }
    info->drop();
  }
}

// The failure of a download the user left comes late, when the next file's
// download screen shows: that screen stays, and its download goes on.
TEST(DownloadProgress, AnEarlierLoadsFailureLeavesTheNextDownloadsScreen) {
  testing::ReaderScene s;
  auto first = std::make_shared<CloudDownloadingFileInfo>(s.pdf("fetched.pdf"), "asset-1", 2000);
  auto second = std::make_shared<CloudDownloadingFileInfo>(s.pdf("second.pdf"), "asset-2", 4000);
  s.viewer().loadAndOpenDocWithFileInfo(first, 0);
  s.settle();
  // Closing cancels the first load, but the fake keeps its failure block, which lets the test
  // deliver the failure later.
  s.viewer().closeDocument();
  s.viewer().loadAndOpenDocWithFileInfo(second, 0);
  // 1000 of 4000 bytes is the 0.25 that must still stand after the first load fails.
  second->receive(1000);
  s.settle();
  const auto* download = dynamic_cast<PKNLanthorDownloadProgressViewController*>(s.viewer().top_view_controller());
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->metadata().assetID, "asset-2");
  // The error of a cancelled request, arriving once the second file's screen is already up.
  first->fail(platform::net::NetErrorObject(platform::net::kNetCancelled));
  s.settle();
  EXPECT_EQ(s.viewer().top_view_controller(), download);
  EXPECT_EQ(second->cancels, 0);
  EXPECT_FLOAT_EQ(download->progress(), 0.25f);
  // Finishing the second load shows that the stray failure left it able to open its document.
  second->finish();
  s.until([&] { return s.shown() != nullptr; });
  EXPECT_NE(s.shown(), nullptr);
  first->drop();
  second->drop();
}

}  // namespace
}  // namespace app
