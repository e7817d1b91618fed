/*
 * Runs the app delegate's launch from phase 1 to phase 18 against recorded services and a manual
 * clock, then checks which services were asked, in what order, and what state was left behind.
 * Launch::Start builds a delegate and drives it inside one call, so a test sees either the whole
 * run or the phase where a crash report or a card holds it. Settings, the file system registry,
 * the breadcrumb log and the notification center are shared by the process, so the fixture and the
 * looping tests put back what they change. Purges run on the delegate's own queue, and
 * waitUntilIdle comes before their results are read.
 */
#include "app/shell/pkn_app_delegate.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/testing/test_file_info.h"
#include "app/shell/pkn_launch_prefs.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/files/files.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/reachability.h"
#include "platform/repeating_timer.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/ui/emm_ui.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_prefs.h"

namespace app {
namespace {

// The services of a test: what the recorder notes, with a crash of the
// run before, first-time cards and back ends when asked for.
class FakeLaunchServices final : public PKNLaunchServicesRecorder {
 public:
  bool crashed = false;
  bool cards_due = false;
  // Holds the launch's continuation while the cards are up. It stays empty unless cards_due was
  // set before Start, and calling it stands for the user closing the last card.
  std::function<void()> cards_dismissed;
  std::optional<platform::settings::Dictionary> attribution;

  bool didCrashInLastSession() override {
    Note("didCrashInLastSession");
    return crashed;
  }
  void presentFirstTimeExperience(std::function<void()> completion) override {
    Note("presentFirstTimeExperience");
    if (cards_due) {
      cards_dismissed = std::move(completion);
    } else {
      // Runs the completion before returning, so a launch with no cards due passes phase 14
      // without leaving the launch call.
      completion();
    }
  }
  std::shared_ptr<KNFileSystemManagerProtocol> makeStorageBackEnd(PKNStorageBackEnd kind) override {
    // Called for the note it records; its return value is dropped and a TestFileSystem is handed
    // back in its place.
    PKNLaunchServicesRecorder::makeStorageBackEnd(kind);
    // Indexed by the value of the enum, so the entries must stay in the order of
    // PKNStorageBackEnd, and a new kind needs a new entry here. These ids are what the registry
    // tests compare, and they can differ from the noted names: the note says "temp" where the id
    // is "temp-files".
    const char* ids[] = {"local", "lanthor", "dropbox", "temp-files", "coordinated"};
    const std::string id = ids[static_cast<int>(kind)];
    return std::make_shared<testing::TestFileSystem>(id, id, nullptr);
  }
  void requestAttributionDetails(std::function<void(std::optional<platform::settings::Dictionary>)> reply) override {
    Note("requestAttributionDetails");
    // Replies before the call returns, so a caller's stored details can be checked straight away.
    // An empty attribution plays the answer that brings no details.
    reply(attribution);
  }
};

class Reachability final : public PKNReachability {
 public:
  void startMonitoring() override { ++started; }
  int started = 0;
};

class OneOpenDocument final : public KNDocumentViewer {
 public:
  // The open call does nothing because documentOpened is fixed at true: what counts is that a
  // document is open while the administrator's settings change.
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr&, std::uint32_t) override {}
  bool documentOpened() const override { return true; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
  void closeDocument() override {}
};

// The breadcrumb log and the Documents folder are the process's, made on
// first use: they live in folders kept for the whole program.
class ProcessFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    folders_ = std::make_unique<pods::testing::TestFolders>();
    // For the run without a documents folder: the user's folders name one
    // under a plain file, before the folder is first asked for.
    if (std::getenv("FOLIVO_TEST_UNMADE_DOCUMENTS")) {
      const std::string home = std::getenv("HOME");
      std::filesystem::create_directories(home);
      // A plain file where a parent folder should be makes the creation below it fail whatever the
      // user's rights are, which a permission bit would not do for root.
      std::ofstream(home + "/plain") << "a file, not a folder\n";
      std::filesystem::create_directories(std::getenv("XDG_CONFIG_HOME"));
      // The $HOME in the written line is left unexpanded on purpose: the user-dirs format expects
      // it, and whoever reads the file puts the home folder in.
      std::ofstream(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs")
          << "XDG_DOCUMENTS_DIR=\"$HOME/plain/Documents\"\n";
    }
    // Both calls are made for their first-use effect and their results are dropped. They must come
    // after folders_ exists and before a test makes its own TestFolders, or the log and the
    // Documents path would be tied to folders that go away with that test.
    pods::BBBreadcrumbLog::shared();
    pods::BBDocumentsDirectoryPath();
  }
  void TearDown() override { folders_.reset(); }

 private:
  std::unique_ptr<pods::testing::TestFolders> folders_;
};
// The initializer runs before main, which registers the environment ahead of the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto* const kProcessFolders = ::testing::AddGlobalTestEnvironment(new ProcessFolders);

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    KNFileSystemRegistry::shared().resetForTesting();
    // Counts requests to quit instead of letting one end the test program.
    pods::EMMUI::SetQuitAction([this] { ++quits_; });
  }
  void TearDown() override {
    // The delegate's queue may still be using the services, so it is drained before the delegate
    // is released. The loop then runs what was posted to it, and after that the shared objects are
    // cleared for the next test.
    if (delegate_) delegate_->waitUntilIdle();
    delegate_.reset();
    loop_.RunUntilIdle();
    pods::EMMApplication::shared().setFeature(nullptr);
    pods::EMMApplication::shared().setAppNeedsToQuitOnCloseDocument(false);
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    KNDocumentViewer::install(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
    platform::ui::Application::Shared().set_key_window(nullptr);
  }
  PKNAppDelegate& Start(platform::settings::Dictionary options = {}) {
    // The new delegate is constructed before the assignment releases an older one, so tests that
    // launch in a loop reset delegate_ first. The returned reference is good until delegate_ is
    // reset or Start is called again.
    delegate_ = std::make_shared<PKNAppDelegate>(screen_.window(), services_, reachability_);
    EXPECT_TRUE(delegate_->applicationDidFinishLaunchingWithOptions(std::move(options)));
    return *delegate_;
  }
  void Administer(const std::string& json) {
    std::filesystem::create_directories(std::filesystem::path(folders_.managed_file()).parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before the check below reads it. That check is called directly instead of waiting for the
    // clock, then the state change is waited for, and last the loop delivers what it posted.
    std::ofstream(folders_.managed_file()) << json;
    folders_.defaults().CheckForOutsideChanges();
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    loop_.RunUntilIdle();
  }
  static std::vector<std::uint64_t> Phases(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> phases;
    // Both ends are included: Phases(1, 2) gives {1, 2}. A from above to gives an empty list.
    for (auto p = from; p <= to; ++p) phases.push_back(p);
    return phases;
  }

  // Members are built in this order and destroyed in reverse, so the order matters: the folders
  // exist before anything that may read settings, the clock before the loop it drives, and the
  // loop before main_, which refers to it.
  pods::testing::TestFolders folders_;
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
  platform::ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<FakeLaunchServices> services_ = std::make_shared<FakeLaunchServices>();
  std::shared_ptr<Reachability> reachability_ = std::make_shared<Reachability>();
  std::shared_ptr<PKNAppDelegate> delegate_;
  int quits_ = 0;
};

TEST_F(Launch, EighteenPhasesRunInOrderInsideTheLaunchCall) {
  PKNAppDelegate& delegate = Start();
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
  EXPECT_EQ(delegate.launchPhase(), 18u);
  EXPECT_EQ(PKNAppDelegate::shared(), &delegate);
  // Phase 15's purge runs on its own queue, once.
  delegate.waitUntilIdle();
  auto requests = services_->requests();
  // The purge is counted and then taken out of the list, because it comes from another queue and
  // its place among the other requests can change from run to run.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "purgeOrphanFileInfo"), 1);
  requests.erase(std::remove(requests.begin(), requests.end(), "purgeOrphanFileInfo"), requests.end());
  const std::string documents = pods::BBDocumentsDirectoryPath();
  // Who was asked, phase by phase: 2, 7, 8 (no managed feature set: the
  // local and temporary back ends only), 9-12, 14, 15 (the first launch's
  // getting-started document), 16, 17, 18.
  EXPECT_EQ(requests, (std::vector<std::string>{
                                       "didCrashInLastSession",
                                       "signOutWithoutDeviceToken",
                                       "makeApplicationObject",
                                       "makeStorageBackEnd local",
                                       "makeStorageBackEnd temp",
                                       "cacheServicesAccountsStatus",
                                       "resetAndBuildSearchIndex",
                                       "checkForDropboxOpenWithAtLaunch",
                                       "createRootViewController",
                                       "presentFirstTimeExperience",
                                       "startFolderWatcher " + documents,
                                       "updateFeatureSwitchesOnAppLaunch",
                                       "requestAttributionDetails",
                                       "syncVisitorID",
                                       "handleAppDidBecomeActive",
                                   }));
  EXPECT_EQ(reachability_->started, 1);
  EXPECT_NE(delegate.knRootViewController(), nullptr);
  EXPECT_EQ(screen_.window()->root_view_controller(), delegate.knRootViewController());
  EXPECT_EQ(screen_.window()->tint_color(), PKNAppDelegateConstants::buttonTextColor());
  EXPECT_EQ(platform::ui::Application::Shared().key_window(), screen_.window().get());
  // The two are the local and the temporary back end, the same pair noted in the list above.
  EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemManagers().size(), 2u);
  // The first activation opens the gate the launch left once.
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  // The second post shows that the gate opens for the first activation alone: the count below must
  // stay at 1.
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  loop_.RunUntilIdle();
  const auto after = services_->requests();
  EXPECT_EQ(std::count(after.begin(), after.end(), "handleFirstAppDidBecomeActive"), 1);
  // Nothing outside 1 to 18 runs.
  for (std::uint64_t phase : {0u, 19u, 100u}) {
    // Sets the phase by hand to just below the range, just past it and far past it. phasesRun must
    // not grow for 0, 19 or 100.
    delegate.setLaunchPhase(phase);
    delegate.runLaunchPhase();
  }
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
}

// Run by itself with FOLIVO_TEST_UNMADE_DOCUMENTS set: the documents
// folder cannot be made, and the launch goes on to the end all the same.
TEST_F(Launch, ADocumentsFolderThatCannotBeMadeIsSaidAndTheLaunchGoesOn) {
  // The path was settled for the whole process by ProcessFolders, so this test can't arrange the
  // failure for itself and skips in an ordinary run.
  if (std::filesystem::is_directory(pods::BBDocumentsDirectoryPath())) GTEST_SKIP() << "this run has a documents folder";
  PKNAppDelegate& delegate = Start();
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
  delegate.waitUntilIdle();
  const auto requests = services_->requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& r) { return r.starts_with("startFolderWatcher"); }),
            0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "handleAppDidBecomeActive"), 1);
  // The user reads which folder and why, over the home screen.
  ASSERT_NE(delegate.knRootViewController(), nullptr);
  // The alert may sit on top of other presented screens, so the chain is followed from the root to
  // the controller that presents nothing further.
  platform::ui::ViewController* shown = delegate.knRootViewController();
  while (shown->presented_view_controller()) shown = shown->presented_view_controller();
  const auto* alert = dynamic_cast<const platform::ui::AlertController*>(shown);
  ASSERT_NE(alert, nullptr);
  // The process's folders, not this test's: named before the test began.
  const std::string wanted = pods::BBDocumentsDirectoryPath();
  // The parent of the wanted folder is the plain file ProcessFolders wrote, and the message must
  // name it as the obstacle.
  const std::string plain = std::filesystem::path(wanted).parent_path().string();
  EXPECT_EQ(std::filesystem::path(wanted).filename(), "Documents");
  EXPECT_TRUE(std::filesystem::is_regular_file(plain));
  EXPECT_EQ(alert->title(), "The Documents Folder Cannot Be Used");
  EXPECT_EQ(alert->message(), "\u201c" + wanted + "\u201d could not be made: \u201c" + plain +
                                  "\u201d is a file, not a folder. Files on this computer are not listed "
                                  "until it can be; Recent and the other places still open.");
  ASSERT_EQ(alert->actions().size(), 1u);
}

TEST_F(Launch, APreviousCrashParksAtTwoUntilTheReportIsDealtWith) {
  struct Case {
    const char* label;
    std::function<void(PKNAppDelegate&)> resume;
  };
  const std::vector<Case> cases = {
      {"cancelled", [](PKNAppDelegate& d) { d.crashReportSendingCancelled(); }},
      {"failed", [](PKNAppDelegate& d) { d.crashReportSendingFailed(platform::Error("test", 1)); }},
      {"sent", [](PKNAppDelegate& d) { d.crashReportSendingFinished(); }},
      {"never answered", [this](PKNAppDelegate&) { loop_.AdvanceBy(PKNAppDelegate::kCrashReportTimeout); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each pass is a launch of its own, so back ends registered by the pass before are cleared
    // first.
    KNFileSystemRegistry::shared().resetForTesting();
    services_->crashed = true;
    PKNAppDelegate& delegate = Start();
    EXPECT_EQ(delegate.phasesRun(), Phases(1, 2));
    EXPECT_TRUE(delegate.crashReportPending());
    // The placeholder stays until the launch goes on.
    EXPECT_EQ(delegate.knRootViewController(), nullptr);
    // Stops half a second short of the limit. In the unanswered case the launch must still be at
    // phase 2 here, and the 0.5 added below reaches the limit exactly. In the other three cases
    // the answer comes while the timer is still running.
    loop_.AdvanceBy(PKNAppDelegate::kCrashReportTimeout - 0.5);
    if (std::string(c.label) == "never answered") {
      EXPECT_EQ(delegate.phasesRun(), Phases(1, 2));
      loop_.AdvanceBy(0.5);
    } else {
      c.resume(delegate);
    }
    EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
    EXPECT_FALSE(delegate.crashReportPending());
    // A second callback, or the time running out after all, does nothing.
    delegate.crashReportSendingFinished();
    loop_.AdvanceBy(PKNAppDelegate::kCrashReportTimeout * 2);
    EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
    delegate.waitUntilIdle();
    delegate_.reset();
  }
}

TEST_F(Launch, WithoutAFakeTheNetworkLayersMonitorStarts) {
  // Fixes the answer of the shared monitor so the result does not hang on the machine's network.
  // It belongs to the process, so the fixed answer is taken back at the end.
  platform::net::Reachability::Shared().SetForTesting(false);
  // With no monitor passed in, the delegate has to fall back on the network layer's own, and the
  // launch must still reach phase 18.
  reachability_ = nullptr;
  PKNAppDelegate& delegate = Start();
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
}

TEST_F(Launch, DueCardsParkAtFourteen) {
  services_->cards_due = true;
  PKNAppDelegate& delegate = Start();
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 14));
  ASSERT_TRUE(services_->cards_dismissed);
  // Resumes the launch on this thread: phases 15 to 18 have run by the time the call returns.
  services_->cards_dismissed();
  EXPECT_EQ(delegate.phasesRun(), Phases(1, 18));
}

TEST_F(Launch, AFreshInstallResetKeepsItsFiveValues) {
  auto& viewer = folivo::KNPrefs::shared();
  PKNLaunchPrefs::behaveLikeFreshInstall().set(true);
  viewer.set_visualizeTouches(true);
  viewer.set_trimCache(0.25);
  viewer.set_enableEGLRendering(false);
  viewer.set_enableCVBasedTextures(false);
  PKNLaunchPrefs::servicesServerOption().set(2);
  // This count and someOtherSetting are the control group. They are set like the five kept values
  // but must not survive: the count goes from 9 back to 0 and the other key disappears.
  viewer.set_twoFingerZoomCount(9);
  folders_.defaults().SetObject("someOtherSetting", platform::settings::Value(std::string("kept?")));
  Start();
  EXPECT_TRUE(viewer.get_visualizeTouches());
  EXPECT_EQ(viewer.get_trimCache(), 0.25);
  EXPECT_FALSE(viewer.get_enableEGLRendering());
  EXPECT_FALSE(viewer.get_enableCVBasedTextures());
  EXPECT_EQ(PKNLaunchPrefs::servicesServerOption().get(), 2);
  // The switch that asks for the reset outlives it too, beside the five values.
  EXPECT_TRUE(PKNLaunchPrefs::behaveLikeFreshInstall().get());
  // Everything else starts from its default.
  EXPECT_EQ(viewer.get_twoFingerZoomCount(), 0);
  EXPECT_FALSE(folders_.defaults().ObjectForKey("someOtherSetting"));
  // The kept touch visualizer is shown in phase 15.
  const auto requests = services_->requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "showTouchVisualizer"), requests.end());
}

TEST_F(Launch, StorageSwitchesDecideTheBackEndsAndAChangeAsksToRestart) {
  struct Case {
    const char* label;
    const char* managed;
    bool document_open;
    // The ids expected in the registry after launch, in the order of registration.
    std::vector<std::string> registered;
  };
  const std::vector<Case> cases = {
      {"every switch on", "{}", false, {"local", "lanthor", "dropbox", "temp-files", "coordinated"}},
      {"every switch off",
       R"({"com.quendal.configuration.cloud.provider": false})", false, {"local", "temp-files"}},
      {"document picker off, a document open",
       R"({"com.quendal.configuration.cloud.provider.basic.documentPicker": "NO"})", true,
       {"local", "lanthor", "dropbox", "temp-files"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KNFileSystemRegistry::shared().resetForTesting();
    // The last case leaves this flag set, and it outlives the delegate, so it is cleared before
    // each pass.
    pods::EMMApplication::shared().setAppNeedsToQuitOnCloseDocument(false);
    // The settings and the feature must both be in place before Start, because the back ends are
    // chosen during the launch, in phase 8.
    Administer(c.managed);
    pods::EMMApplication::shared().setFeature(std::make_shared<KNEMMFeatureTrevix>());
    if (c.document_open) KNDocumentViewer::install(std::make_shared<OneOpenDocument>());
    Start();
    std::vector<std::string> registered;
    for (const auto& manager : KNFileSystemRegistry::shared().fileSystemManagers())
      registered.push_back(manager->fileSystemId());
    EXPECT_EQ(registered, c.registered);
    // Taken after the launch, so that screens the launch itself presented are not mistaken for the
    // request to restart.
    const std::size_t presented = screen_.presented().size();
    // The administrator turns Dropbox the other way: nothing new is
    // registered; the app asks to restart, or quits with the document.
    Administer(std::string(c.managed) == "{}"
                   ? R"({"com.quendal.configuration.cloud.provider.basic.dropbox": false})"
                   : R"({"com.quendal.configuration.cloud.provider.basic.dropbox": true})");
    EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemManagers().size(), c.registered.size());
    if (c.document_open) {
      // With a document open the user is not interrupted: the flag is set for when the document
      // closes, and no screen is added.
      EXPECT_TRUE(pods::EMMApplication::shared().appNeedsToQuitOnCloseDocument());
      EXPECT_EQ(screen_.presented().size(), presented);
    } else {
      EXPECT_FALSE(pods::EMMApplication::shared().appNeedsToQuitOnCloseDocument());
      EXPECT_EQ(screen_.presented().size(), presented + 1);
    }
    delegate_->waitUntilIdle();
    delegate_.reset();
    loop_.RunUntilIdle();
    KNDocumentViewer::install(nullptr);
    // Put back only once the delegate is gone, so that it can't answer this change with another
    // request to restart.
    Administer("{}");
  }
  // Asking to restart, or marking the app to quit later, must not quit by itself in any of the
  // cases.
  EXPECT_EQ(quits_, 0);
}

TEST_F(Launch, ASettingWrittenByAnotherProcessIsSeenWithinASecond) {
  Start();
  int changes = 0;
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::settings::kUserDefaultsDidChangeNotification, &folders_.defaults(), nullptr,
      [&changes](const platform::dispatch::Notification&) { ++changes; });
  {
    // A second settings object on the same location plays the other process: it shares the stored
    // file with the fixture's object but not its memory.
    platform::settings::UserDefaults other(platform::settings::UserDefaults::DefaultLocation());
    other.SetBool("writtenElsewhere", true);
  }
  // Only the manual clock moves, so the test does not wait a real second. Unlike Administer, it
  // makes no call to check for changes, so the delegate's launch must have arranged for that.
  loop_.AdvanceBy(1.0);
  EXPECT_GE(changes, 1);
  EXPECT_TRUE(folders_.defaults().BoolForKey("writtenElsewhere"));
}

int ThreadCount() {
  int count = 0;
  // Linux keeps one entry per thread in this folder. Names starting with a dot are the folder
  // itself and its parent. The count is 0 if the folder can't be opened.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Counts purges and how many ran at once.
class PurgeCounter final : public PKNLaunchServicesRecorder {
 public:
  void purgeOrphanFileInfo() override {
    const int now = ++running;
    int seen = most.load();
    // Raises most to now unless another thread has already stored more. A failed exchange reloads
    // seen: with now at 2 and seen at 1, a thread that stores 3 first makes seen 3, and the loop
    // ends without lowering it.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Keeps each purge open for a while, so that overlapping runs would be caught and many changes
    // arrive during one run.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++runs;
    --running;
  }
  std::atomic<int> running{0}, most{0}, runs{0};
};

TEST_F(Launch, AThousandFilesDroppedIntoDocumentsPurgeOneAtATime) {
  auto purges = std::make_shared<PurgeCounter>();
  // Built by hand because Start passes services_, and here the counter must be the services
  // object.
  delegate_ = std::make_shared<PKNAppDelegate>(screen_.window(), purges, reachability_);
  delegate_->applicationDidFinishLaunchingWithOptions({});
  // The callback the delegate gave when it asked for the folder watcher. Calling it is the same as
  // the watcher reporting a change.
  const auto changed = purges->folderChanged();
  ASSERT_TRUE(changed);
  // Lets the launch's own purge finish, so the thread count taken next is a settled one.
  delegate_->waitUntilIdle();
  const int threads_before = ThreadCount();
  int most_threads = threads_before;
  const std::string folder = folders_.root() + "/dropped";
  std::filesystem::create_directories(folder);
  // The watcher tells of each file as it arrives, from a thread of its own.
  std::thread watcher([&] {
    for (int i = 0; i < 1000; ++i) {
      std::ofstream(folder + "/file-" + std::to_string(i) + ".pdf") << "%PDF-1.4\n";
      changed();
      // Ten samples, at 0, 100 and so on to 900. They are taken on the watcher thread, which
      // therefore counts itself; that is the one extra thread allowed below.
      if (i % 100 == 0) most_threads = std::max(most_threads, ThreadCount());
    }
  });
  // Joined before the wait, so no change can arrive after the queue is found idle. The join also
  // makes most_threads, written on the other thread, ready to read here.
  watcher.join();
  delegate_->waitUntilIdle();
  EXPECT_EQ(purges->most.load(), 1);
  EXPECT_GE(purges->runs.load(), 2);  // the launch's own, and at least one after
  // A thousand changes must be merged: a change that arrives while a purge is already due adds no
  // run of its own.
  EXPECT_LT(purges->runs.load(), 1000);
  // The watcher's own thread and nothing for each change.
  EXPECT_LE(most_threads, threads_before + 1);
}

TEST_F(Launch, PhaseThreesBreadcrumbsDescribeThisMachine) {
  Start();
  auto& log = pods::BBBreadcrumbLog::shared();
  // Waits until the lines noted so far are in the file, which is then read directly.
  log.drain();
  std::ifstream in(log.currentLogPath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  EXPECT_NE(text.find(std::string("Device: ") + name.machine + "\n"), std::string::npos) << text;
  std::ifstream meminfo("/proc/meminfo");
  std::string field;
  std::uint64_t kilobytes = 0;
  meminfo >> field >> kilobytes;
  ASSERT_EQ(field, "MemTotal:");
  // Kilobytes shifted right by 10 are megabytes, rounded down: 2000000 kB gives 1953. The
  // breadcrumb must round the same way to match.
  EXPECT_NE(text.find("RAM (MB): " + std::to_string(kilobytes >> 10) + "\n"), std::string::npos) << text;
  for (const char* line : {"Application Launched\n", "Cohort: ", "Current Memory Usage (MB): ",
                           "Current Free Memory (MB): ", "Locale: ", "Language: "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_LT(text.find("Application Launched"), text.find("Cohort: "));
  // The memory figures are whole megabytes of the machine's memory; some
  // of it is always in use.
  struct Figure {
    std::string line;
    std::uint64_t at_least;
  };
  for (const Figure& f : {Figure{"Current Memory Usage (MB): ", 1}, Figure{"Current Free Memory (MB): ", 0}}) {
    const auto at = text.find(f.line);
    ASSERT_NE(at, std::string::npos) << f.line;
    // Takes the text between the label and the end of its line. For a 26-character label found at
    // 100 with the newline at 129, the length is 129 - 100 - 26 = 3 digits.
    const std::string figure = text.substr(at + f.line.size(), text.find('\n', at) - at - f.line.size());
    ASSERT_FALSE(figure.empty()) << f.line;
    // Checked before std::stoull, which throws on text without a number and would quietly accept a
    // minus sign or trailing letters.
    ASSERT_EQ(figure.find_first_not_of("0123456789"), std::string::npos) << f.line << figure;
    EXPECT_GE(std::stoull(figure), f.at_least) << f.line;
    EXPECT_LE(std::stoull(figure), kilobytes >> 10) << f.line;
  }
}

TEST_F(Launch, FirstLaunchBookkeepingHappensOnce) {
  Start();
  EXPECT_TRUE(folivo::KNPrefs::shared().get_didFirstLaunchScenario());
  EXPECT_TRUE(PKNLaunchPrefs::userAcquiredAfterIdentifiablePolicyUpdate().get());
  EXPECT_EQ(PKNLaunchPrefs::firstInstallAppVersion().get(), platform::files::ShortVersion());
  // A version the app would not write for itself, so a second write by handleFirstLaunch would
  // show as a changed value.
  PKNLaunchPrefs::firstInstallAppVersion().set(std::string("0.1"));
  delegate_->handleFirstLaunch(true);
  EXPECT_EQ(PKNLaunchPrefs::firstInstallAppVersion().get(), std::optional<std::string>("0.1"));
  // Given a value other than 0 first, so that the reset after an update can be seen.
  folivo::KNPrefs::shared().set_twoFingerScrollCount(4);
  delegate_->handleFirstLaunchAfterUpdate();
  EXPECT_EQ(folivo::KNPrefs::shared().get_twoFingerScrollCount(), 0);
}

TEST_F(Launch, AttributionIsAskedForUntilItArrivesAndLaunchesAreCounted) {
  Start();
  EXPECT_EQ(PKNLaunchPrefs::searchAdAttributionLaunchCount().get(), 1);
  // The launch asked once and got an empty reply, so nothing is stored and the next call must ask
  // again.
  EXPECT_FALSE(PKNLaunchPrefs::searchAdAttributionDetails().get());
  services_->attribution = platform::settings::Dictionary{{"campaign", platform::settings::Value(std::string("x"))}};
  delegate_->handleSearchAdAttributionReporting();
  EXPECT_EQ(PKNLaunchPrefs::searchAdAttributionLaunchCount().get(), 2);
  EXPECT_TRUE(PKNLaunchPrefs::searchAdAttributionDetails().get());
  // With the reply empty again, the third call can only rely on the details stored by the second.
  // It makes no new request, which keeps the count at 2, and reports launch count 3.
  services_->attribution = std::nullopt;
  delegate_->handleSearchAdAttributionReporting();
  const auto requests = services_->requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "requestAttributionDetails"), 2);
  EXPECT_EQ(requests.back(), "trackSearchAdAttribution 3");
}

// A release build asks nothing, whatever the environment says.
TEST_F(Launch, TheAutomationDownloadFollowsItsEnvironment) {
  struct Case {
    // Null leaves the variable unset, while an empty string sets it to nothing. The third case
    // needs that difference: a directory with an empty list asks for the whole folder, and a list
    // is split at each bar into one path per file.
    const char* directory;
    const char* list;
    const char* expected;  // null: nothing asked
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr},
      {"suite", "a.pdf|b.pdf", "downloadTestFiles com.quendal.trevix/suite com.quendal.trevix/suite/a.pdf "
                               "com.quendal.trevix/suite/b.pdf"},
      {"suite", "", "downloadTestFiles /download/com.quendal.trevix/suite"},
  };
  for (const Case& c : cases) {
    c.directory ? setenv("AutomationTestFileDirectory", c.directory, 1) : unsetenv("AutomationTestFileDirectory");
    c.list ? setenv("AutomationTestFileList", c.list, 1) : unsetenv("AutomationTestFileList");
    // A fresh recorder and a delegate that is never launched, so the only request that can appear
    // is the download's.
    auto services = std::make_shared<PKNLaunchServicesRecorder>();
    auto delegate = std::make_shared<PKNAppDelegate>(screen_.window(), services, reachability_);
    delegate->downloadTestFilesFromAutomationFileServer();
    delegate->waitUntilIdle();
    const auto requests = services->requests();
    if (c.expected && PKNAppDelegate::automationDownloadIsBuiltIn()) {
      EXPECT_EQ(requests, std::vector<std::string>{c.expected});
    } else {
      EXPECT_TRUE(requests.empty());
    }
  }
  // The environment belongs to the process, so the variables are removed for the tests that
  // follow.
  unsetenv("AutomationTestFileDirectory");
  unsetenv("AutomationTestFileList");
}

TEST_F(Launch, TheCrashReportsLogIsTheRunBeforesCleaned) {
  auto& log = pods::BBBreadcrumbLog::shared();
  Start();
  // Lets pending lines reach disk before the log files are touched by hand.
  log.drain();
  {
    // The inner block closes the stream at its end, so the text is on disk before the delegate
    // reads it.
    std::ofstream previous(log.previousLogPath(), std::ios::trunc);
    previous << "12/28/26 02:00: Application Launched\n12/28/26 02:01: Opened /home/ann/Documents/pay.pdf\n"
                "12/28/26 02:02: Signed in as ann@example.org with token=abc123\n";
  }
  const auto text = delegate_->applicationLogForCrashReport();
  ASSERT_TRUE(text);
  // Only the path, the address and the token's value are replaced; times, wording and line ends
  // come through unchanged.
  EXPECT_EQ(*text,
            "12/28/26 02:00: Application Launched\n12/28/26 02:01: Opened <path>\n"
            "12/28/26 02:02: Signed in as <address> with token=<token>\n");
  {
    std::ofstream previous(log.previousLogPath(), std::ios::trunc);
    // The byte 0xff never occurs in UTF-8. A log that is not valid text is withheld whole instead
    // of being sent in part.
    previous << "not \xff text";
  }
  EXPECT_FALSE(delegate_->applicationLogForCrashReport());
  log.setEnabled(false);
  EXPECT_FALSE(delegate_->applicationLogForCrashReport());
  // The log is shared by the process, so it is switched on again for later tests.
  log.setEnabled(true);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) names.push_back(entry.path());
  // Directory iteration has no fixed order, so the names are sorted to let two listings be
  // compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

// A launch, the first or a later one, adds nothing to the recents: the
// getting-started document is offered by Help and listed once opened, and
// nothing is copied into the user's own folder.
TEST_F(Launch, NoLaunchPutsADocumentNeverOpenedInTheRecents) {
  const std::string documents = pods::BBDocumentsDirectoryPath();
  std::ofstream(documents + "/mine.pdf") << "%PDF-1.4\n";
  const auto before = Listing(documents);
  // Both passes share the same settings, so the first is a first launch and the second a later
  // one.
  for (int launch = 0; launch < 2; ++launch) {
    Start();
    const auto requests = services_->requests();
    // rfind with position 0 matches only at the start of the string, which makes this a test for
    // the prefix, whatever path follows it.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& r) { return r.rfind("fileInfoForPath", 0) == 0; }),
              0)
        << launch;
    EXPECT_EQ(Listing(documents), before);
    delegate_->waitUntilIdle();
    delegate_.reset();
    // A new recorder for the next pass, so that its requests are counted apart from those of the
    // launch before.
    services_ = std::make_shared<FakeLaunchServices>();
  }
  // The Documents folder is kept for the whole program, so the file must not be left for other
  // tests.
  std::filesystem::remove(documents + "/mine.pdf");
}

// The document every new user opens first: sound to the peers, one page,
// its title and its text there to read (the embedded font maps to Unicode).
TEST(GettingStarted, TheResourceIsASoundOnePageDocument) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const std::string file =
      folivo::testing::ShellQuote((folivo::testing::SourceDir() / "resources" / "GettingStarted.pdf").string());
  // qpdf exits with 0 only when it has neither errors nor warnings, so a mere warning fails the
  // check too. Error output is joined to the normal output so that a failure message shows it.
  const auto check = folivo::testing::RunCommand("qpdf --check " + file + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
  const auto info = folivo::testing::RunCommand("pdfinfo " + file + " 2>&1");
  ASSERT_EQ(info.exit_code, 0) << info.out;
  // The spaces are pdfinfo's column padding and the newline closes the value: a count of 10 pages
  // would not match "1" followed by a line end.
  EXPECT_NE(info.out.find("Title:           Getting started\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
  const auto text = folivo::testing::RunCommand("pdftotext " + file + " - 2>&1");
  ASSERT_EQ(text.exit_code, 0) << text.out;
  for (const char* line : {"Getting started", "Your files", "The tools", "turns, removes and reorders pages."})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << " not in:\n" << text.out;
}

}  // namespace
}  // namespace app
