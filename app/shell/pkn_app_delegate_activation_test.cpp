// The delegate once the launch is under way: the first-activation gate
// and the work that waits on it, the routing of URLs handed over, the
// requests refused while a screen holds the way, and the state record.
#include "app/shell/pkn_app_delegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/current_date.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/shell/testing/shell_doubles.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"
#include "platform/settings/user_defaults.h"
#include "pods/emm/emm_application.h"
#include "pods/ims/quendal_social_auth_manager.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {
namespace {

namespace ui = platform::ui;
using testing::HomePage;
using testing::NoReachability;

// The services of a test: the frame as the root screen, first-time cards
// when asked for.
class FrameServices final : public PKNLaunchServicesRecorder {
 public:
  // Set this before Start(): phases that don't wait run inside that call, so a later change would
  // come after the cards phase has gone by.
  bool cards_due = false;
  // The launch's own continuation, parked while the cards are up. It is empty until
  // presentFirstTimeExperience has run with cards_due set, so call it only after that; the call
  // resumes the launch from the phase that waited.
  std::function<void()> cards_dismissed;
  std::shared_ptr<ui::ViewController> createRootViewController() override {
    Note("createRootViewController");
    return std::make_shared<KNRootViewController>();
  }
  // With no cards due the completion runs inside this call, so the launch goes straight on to its
  // last phase before Start() returns. With cards due it is kept and the launch stands still.
  void presentFirstTimeExperience(std::function<void()> completion) override {
    Note("presentFirstTimeExperience");
    if (cards_due) cards_dismissed = std::move(completion);
    else completion();
  }
};

// The delegate works against process-wide registries, so the constructor installs doubles in them
// and the destructor takes them out again. A double added to one must be added to the other, or it
// leaks into the next test.
class Activation : public ::testing::Test {
 protected:
  // The body runs once every member below is built, so viewer_, home_ and the main loop can
  // already be used here, although they are declared further down.
  Activation() {
    KNFileSystemRegistry::shared().resetForTesting();
    KNDocumentViewer::install(viewer_);
    // The factory captures this and always hands out the same page, so a test can compare the
    // shown screen with home_ by address. The destructor must uninstall it before the fixture
    // goes.
    KNHomeToolScreen::install([this] { return home_; });
    // Each callback only notes a word in record_. The restore opens no document, so after it the
    // delegate still finds no screen showing and puts up the file browser.
    KNViewerToolScreen::install(nullptr, {[this] { record_.push_back("encode"); },
                                          [this] { record_.push_back("decode"); },
                                          [this] { record_.push_back("restore"); }});
    // The date comes from now_, not from clock_ which drives the loop: a test can move the session
    // date without making timers due.
    KNSetCurrentDateSource([this] { return platform::settings::Date{now_}; });
    std::filesystem::create_directories(platform::files::DocumentsFolder());
    std::filesystem::create_directories(folders_.root() + "/elsewhere");
  }
  // The order matters. Background work ends first, then the delegate goes, then the loop drains
  // what they left behind, and only then are the doubles removed, so that late work doesn't meet a
  // half-dismantled set-up.
  ~Activation() override {
    if (delegate_) delegate_->waitUntilIdle();
    delegate_.reset();
    loop_.RunUntilIdle();
    KNSetCurrentDateSource(nullptr);
    KNDocumentViewer::install(nullptr);
    KNHomeToolScreen::install(nullptr);
    KNViewerToolScreen::install(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
    pods::EMMApplication::shared().setFeature(nullptr);
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    // The shared application outlives screen_, which owns this test's window, so the key window is
    // cleared while that window still exists.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Runs the launch as far as it gets without waiting. Configure services_ before the call. The
  // reference stays good for as long as delegate_ holds the object, which is until the destructor.
  PKNAppDelegate& Start(platform::settings::Dictionary options = {}) {
    delegate_ = std::make_shared<PKNAppDelegate>(screen_.window(), services_, std::make_shared<NoReachability>());
    EXPECT_TRUE(delegate_->applicationDidFinishLaunchingWithOptions(std::move(options)));
    return *delegate_;
  }
  // Posts the toolkit's notification instead of calling the delegate, so the delegate's own
  // observation is tested too. The loop is drained afterwards, so work put off to the next turn
  // has run on return.
  void Activate() {
    platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
    loop_.RunUntilIdle();
  }
  // The folder must exist already, since a file stream makes no folders; an existing file of the
  // name is overwritten. The stream is a temporary, closed at the end of its statement, so the
  // text is on disk before the path is returned.
  std::string File(const std::string& folder, const std::string& name, const std::string& text = "%PDF-1.4\n") {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Valid only after Start(), once the launch has created the root screen.
  KNRootViewController& Root() { return *delegate_->rootViewController(); }
  // A copy of everything asked of the recorder since the test began. Tests that open in a loop
  // therefore compare the size before and after instead of expecting a fresh list.
  std::vector<std::string> Opened() { return viewer_->requests(); }
  // Counts exact matches over the whole run, launch included, so expected numbers add up from one
  // activation to the next.
  long Count(const std::string& request) {
    const auto all = services_->requests();
    return std::count(all.begin(), all.end(), request);
  }

  // Members are destroyed in reverse order, so the folders outlast everything that may still use
  // files in them. The clock likewise comes before the loop that runs on it, and the loop before
  // main_, which refers to it.
  pods::testing::TestFolders folders_;
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<FrameServices> services_ = std::make_shared<FrameServices>();
  std::shared_ptr<KNDocumentViewerRecorder> viewer_ = std::make_shared<KNDocumentViewerRecorder>();
  std::shared_ptr<HomePage> home_ = std::make_shared<HomePage>();
  std::vector<std::string> record_;
  double now_ = 1000;
  std::shared_ptr<PKNAppDelegate> delegate_;
};

// The gate needs two leaves, one by the finished launch and one by the first activation. Start()
// supplies the first and Activate() the second, so the state between them can be looked at.
TEST_F(Activation, TheGateOpensOnTheSecondLeaveThenTheWaitingWorkRunsInOrder) {
  PKNAppDelegate& delegate = Start();
  // The launch left the gate once: what waits, waits.
  EXPECT_FALSE(delegate.firstActivationGateOpen());
  std::vector<std::string> ran;
  delegate.dispatchPostLaunch([&] { ran.push_back("first"); });
  delegate.dispatchPostLaunch([&] { ran.push_back("second"); });
  loop_.RunUntilIdle();
  EXPECT_TRUE(ran.empty());
  // Phase 18 has already asked for the queues to resume, but through dispatchPostLaunch, so
  // nothing shows before the gate opens.
  EXPECT_EQ(Count("resumeServiceQueues"), 0);
  Activate();
  EXPECT_TRUE(delegate.firstActivationGateOpen());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Count("handleFirstAppDidBecomeActive"), 1);
  // Queued by phase 18 and by the activation: the queues resume twice.
  EXPECT_EQ(Count("resumeServiceQueues"), 2);
  // The last document is restored; with none, the file browser shows.
  EXPECT_EQ(record_, (std::vector<std::string>{"restore"}));
  EXPECT_EQ(Root().activePrimaryViewController(), home_.get());
  // Once open, a new block runs at the next turn of the loop.
  delegate.dispatchPostLaunch([&] { ran.push_back("later"); });
  // Still two: even with the gate open the block is not run inside dispatchPostLaunch, so a caller
  // may finish its own work first.
  EXPECT_EQ(ran.size(), 2u);
  loop_.RunUntilIdle();
  EXPECT_EQ(ran.back(), "later");
}

TEST_F(Activation, ASecondActivationLeavesNoGateAndRestoresNothing) {
  PKNAppDelegate& delegate = Start();
  Activate();
  EXPECT_DOUBLE_EQ(delegate.currentSessionDate().seconds, 1000);
  now_ = 2000;
  Activate();
  EXPECT_DOUBLE_EQ(delegate.currentSessionDate().seconds, 2000);
  // Two from the first activation, when the block of phase 18 and the activation's own both ran,
  // plus one for the second activation: 2 + 1 = 3.
  EXPECT_EQ(Count("resumeServiceQueues"), 3);
  EXPECT_EQ(Count("handleFirstAppDidBecomeActive"), 1);
  EXPECT_EQ(record_, (std::vector<std::string>{"restore"}));
  EXPECT_TRUE(delegate.protectedDataAvailableAtDidBecomeActivate());
}

// The handlers are replaced by four numbered ones that note when they are asked. This shows both
// the order and that asking stops at the first one to return true.
TEST_F(Activation, URLsGoThroughTheHandlersInOrderDownToTheOpenFileHandler) {
  PKNAppDelegate& delegate = Start();
  Activate();
  const std::string path = File(platform::files::DocumentsFolder(), "A.pdf");
  struct Case {
    const char* label;
    int taker;  // the handler that takes it, -1: none
    bool reaches_open;
  };
  const std::vector<Case> cases = {
      {"sign-in takes it", 0, false}, {"the app's schemes take it", 2, false}, {"nobody takes it", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<int> asked;
    // Must be done on each pass: the handlers of the pass before refer to its own asked vector,
    // which is gone by now.
    delegate.urlHandlers().clear();
    for (int i = 0; i < 4; ++i)
      delegate.urlHandlers().push_back([&asked, i, c](const std::string&, const std::optional<std::string>& source) {
        asked.push_back(i);
        EXPECT_EQ(source, std::optional<std::string>("org.example.Mail"));
        return i == c.taker;
      });
    int dismissals = 0;
    // The handle is local to the pass, like the counter its block writes to.
    auto note = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNAppDelegateConstants::notificationDismissTransientUI(), nullptr, nullptr,
        [&](const platform::dispatch::Notification&) { ++dismissals; });
    const auto before = Opened().size();
    EXPECT_TRUE(delegate.applicationOpenURL(
        platform::files::FileURLForPath(path),
        {{PKNAppDelegate::kOpenURLOptionsSourceApplicationKey, platform::settings::Value("org.example.Mail")}}));
    loop_.RunUntilIdle();
    // One notice for each URL whoever takes it: the count is the same when the first handler
    // accepts it and when none does.
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(delegate.didReceiveOpenURL());
    // A taker at index 2 means that 0, 1 and 2 were asked, so 2 + 1 = 3. With -1 all four were
    // asked and the file is opened.
    EXPECT_EQ(asked.size(), c.taker < 0 ? 4u : static_cast<std::size_t>(c.taker + 1));
    EXPECT_EQ(Opened().size() - before, c.reaches_open ? 1u : 0u);
  }
  // A URL nothing can use is still an attempt: true, nothing opened.
  delegate.urlHandlers().clear();
  // The true result says only that the URL was received. The list stays at the single open of the
  // third case above.
  EXPECT_TRUE(delegate.applicationOpenURL("https://example.org/x.pdf", {}));
  loop_.RunUntilIdle();
  EXPECT_EQ(Opened().size(), 1u);
}

// Here the delegate's own handlers stay in place, so the test covers the way from
// applicationOpenURL to the waiting sign-ins.
TEST_F(Activation, SignInRedirectsGoToTheSignInWaitingForThem) {
  PKNAppDelegate& delegate = Start();
  Activate();
  // A Google sign-in and a social network's sign-in wait, each for its own redirect.
  std::vector<std::string> taken;
  // Registers a waiter that takes one exact redirect and returns the key needed to remove it.
  // Returning false for any other URL leaves it to the next waiter or handler, which is how the
  // file URL gets through to the viewer.
  auto waiter = [&taken](const std::string& provider, const std::string& redirect) {
    return pods::QuendalSocialRedirects::Add(provider, [&taken, provider, redirect](const std::string& url) {
      if (url != redirect) return false;
      taken.push_back(provider);
      return true;
    });
  };
  const std::string google = "https://signin.folivo.invalid/social/google?code=c1&state=s1";
  const std::string facebook = "https://signin.folivo.invalid/social/facebook?code=c2&state=s2";
  const std::uint64_t keys[] = {waiter("google", google), waiter("facebook", facebook)};
  struct Case {
    const char* label;
    std::string url;
    std::vector<std::string> taken;
    bool reaches_open;
  };
  const std::string file = platform::files::FileURLForPath(File(platform::files::DocumentsFolder(), "A.pdf"));
  const std::vector<Case> cases = {
      {"the Google redirect", google, {"google"}, false},
      {"the social network's redirect", facebook, {"facebook"}, false},
      {"a file nobody waits for", file, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    taken.clear();
    const auto before = Opened().size();
    EXPECT_TRUE(delegate.applicationOpenURL(c.url, {}));
    loop_.RunUntilIdle();
    EXPECT_EQ(taken, c.taken);
    EXPECT_TRUE(delegate.didReceiveOpenURL());
    EXPECT_EQ(Opened().size() - before, c.reaches_open ? 1u : 0u);
  }
  // The register of waiters is process-wide and each waiter writes to the local taken vector, so
  // they must be removed before this function ends.
  for (const std::uint64_t key : keys) pods::QuendalSocialRedirects::Remove(key);
  // Nobody waits: the redirect is no sign-in's any more.
  taken.clear();
  delegate.applicationOpenURL(google, {});
  loop_.RunUntilIdle();
  EXPECT_TRUE(taken.empty());
}

TEST_F(Activation, AHandedOverFileStaysWhereItIs) {
  PKNAppDelegate& delegate = Start();
  Activate();
  const std::string inside = File(platform::files::DocumentsFolder(), "In Documents.pdf");
  // The space and the percent sign test the trip from path to URL and back: a name left encoded,
  // or decoded twice, would not equal the path compared below.
  const std::string outside = File(folders_.root() + "/elsewhere", "B 100%.pdf", "%PDF-1.4 outside\n");
  // A name that is taken in Documents is no reason to copy or rename.
  File(platform::files::DocumentsFolder(), "B 100%.pdf", "%PDF-1.4 another\n");
  std::vector<PKNFileInfoPtr> infos;
  // The recorder keeps only text. This viewer keeps the file infos themselves, because their type
  // tells whether the delegate treated a file as local or opened it in place.
  class Catching final : public KNDocumentViewer {
   public:
    explicit Catching(std::vector<PKNFileInfoPtr>* infos) : infos_(infos) {}
    void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t) override { infos_->push_back(info); }
    bool documentOpened() const override { return false; }
    bool documentOpenPending() const override { return false; }
    PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
    void closeDocument() override {}

   private:
    std::vector<PKNFileInfoPtr>* infos_;
  };
  // Takes the recorder's place after launch and activation, so the list holds only the two opens
  // below. The fixture's destructor uninstalls it.
  KNDocumentViewer::install(std::make_shared<Catching>(&infos));
  delegate.applicationOpenURL(platform::files::FileURLForPath(inside), {});
  delegate.applicationOpenURL(platform::files::FileURLForPath(outside), {});
  loop_.RunUntilIdle();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<PKNLocalFileInfo>(infos[0]), nullptr);
  EXPECT_EQ(infos[0]->path(), inside);
  // The path matters as much as the type: it is still the outside path, so the info points at the
  // original file and not at a copy.
  EXPECT_NE(std::dynamic_pointer_cast<PKNTempFileInfo>(infos[1]), nullptr);
  EXPECT_EQ(infos[1]->path(), outside);
  // Both files are where they were, with what they held.
  std::ifstream in(outside);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "%PDF-1.4 outside\n");
  // The two files made above, one of each name. A copy of the outside file under a new name would
  // make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(platform::files::DocumentsFolder()), {}), 2);
}

// Both leaves of the gate are taken in the opposite order here: the activation comes first, and
// the launch, held up by the cards, leaves last.
TEST_F(Activation, AFileHandedOverDuringTheCardsOpensAfterThemAndWinsOverTheRestore) {
  services_->cards_due = true;
  PKNAppDelegate& delegate = Start();
  // The cards phase is the one that waits, so the number stays at 14 until its completion is
  // called.
  EXPECT_EQ(delegate.launchPhase(), 14u);
  const std::string path = File(platform::files::DocumentsFolder(), "A.pdf");
  delegate.applicationOpenURL(platform::files::FileURLForPath(path), {});
  Activate();
  // The activation has left the gate once, which is not enough while the launch is unfinished, so
  // the file goes on waiting.
  EXPECT_TRUE(Opened().empty());
  // Runs the remaining phases up to 18. The launch then leaves the gate, which opens, and the
  // waiting file is opened.
  services_->cards_dismissed();
  loop_.RunUntilIdle();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"open " + path + " 0"}));
  // The URL received earlier rules out restoring the last document, which would otherwise compete
  // with the file handed over.
  EXPECT_TRUE(record_.empty());
}

// A file handed over at launch is the first screen: the browser is not put
// up while its open is under way (it stayed over the document).
TEST_F(Activation, AFileOpeningAtTheFirstActivationKeepsTheBrowserAway) {
  // Stands for the time between a request and a shown document: an open is pending but none is
  // opened yet. Since pending is never set back, the open stays under way for the whole test.
  class Opening final : public KNDocumentViewer {
   public:
    void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr&, std::uint32_t) override { pending = true; }
    bool documentOpened() const override { return false; }
    bool documentOpenPending() const override { return pending; }
    PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
    void closeDocument() override {}
    bool pending = false;
  };
  auto opening = std::make_shared<Opening>();
  KNDocumentViewer::install(opening);
  PKNAppDelegate& delegate = Start();
  delegate.applicationOpenURL(platform::files::FileURLForPath(File(platform::files::DocumentsFolder(), "A.pdf")), {});
  Activate();
  EXPECT_TRUE(opening->pending);
  // Null because this viewer puts up no screen and the delegate held back the file browser.
  // Looking only at documentOpened() would have shown the browser.
  EXPECT_EQ(Root().activePrimaryViewController(), nullptr);
}

TEST_F(Activation, AURLAtLaunchAlsoStopsTheRestore) {
  // Only the launch option is given and applicationOpenURL is never called, so the option by
  // itself must be enough to stop the restore.
  Start({{PKNAppDelegate::kLaunchOptionsURLKey, platform::settings::Value("file:///x.pdf")}});
  Activate();
  EXPECT_TRUE(record_.empty());
}

TEST_F(Activation, SuppressionDecidesFirstAndClosesOnlyWhenTheOpenGoesAhead) {
  PKNAppDelegate& delegate = Start();
  Activate();
  const std::string path = File(platform::files::DocumentsFolder(), "A.pdf");
  struct Case {
    const char* label;
    ui::PresentationStyle style;
    bool may_be_dismissed;
    bool with_dismissal_block;
    bool gate_held;
    bool opens;
    bool screen_stays;
  };
  // The first three flags describe the screen in the way, gate_held the hold on outside requests,
  // and the last two the outcome. A popover gives way even though it may not be dismissed; a sheet
  // needs permission. The last row shows the order: the hold refuses first, so even a popover is
  // left standing.
  const std::vector<Case> cases = {
      {"an undismissable sheet", ui::PresentationStyle::kFormSheet, false, false, false, false, true},
      {"a popover", ui::PresentationStyle::kPopover, false, false, false, true, false},
      {"a sheet that may go", ui::PresentationStyle::kFormSheet, true, false, false, true, false},
      {"a sheet with its own way out", ui::PresentationStyle::kFormSheet, true, true, false, true, false},
      {"the gate held over a popover", ui::PresentationStyle::kPopover, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->modal_presentation_style = c.style;
    sheet->set_may_be_dismissed(c.may_be_dismissed);
    bool own_way = false;
    if (c.with_dismissal_block)
      // Weakly: the sheet keeps its own block.
      sheet->set_may_be_dismissed_dismissal([&own_way, weak = std::weak_ptr<ui::ViewController>(sheet)] {
        own_way = true;
        if (auto shown = weak.lock()) shown->Dismiss(false);
      });
    if (c.style == ui::PresentationStyle::kPopover) {
      // A popover must have a view to point from before it is presented.
      sheet->popover_presentation_controller()->set_source_view(Root().shared_view());
    }
    Root().Present(sheet, false);
    loop_.RunUntilIdle();
    // The hold is tied to an object: it begins with the shared pointer and ends with the same
    // object's address, so holder must live through both.
    auto holder = std::make_shared<int>(0);
    if (c.gate_held) folivo::PKNPreventExternalOpen::beginFor(holder);
    const auto before = Opened().size();
    delegate.applicationOpenURL(platform::files::FileURLForPath(path), {});
    loop_.RunUntilIdle();
    EXPECT_EQ(Opened().size() - before, c.opens ? 1u : 0u);
    EXPECT_EQ(Root().presented_view_controller() == sheet.get(), c.screen_stays);
    // A sheet that brings its own dismissal block must be closed through that block, so that it
    // can do its own clearing up; a plain sheet must not set the flag.
    EXPECT_EQ(own_way, c.with_dismissal_block);
    EXPECT_EQ(delegate.keptOpenRequest().has_value(), !c.opens);
    // The kept request opens once the way is clear: the gate's end, or
    // the sheet gone.
    folivo::PKNPreventExternalOpen::endFor(holder.get());
    // Clears a sheet that is still up, which opens the way for its refused request and leaves the
    // root screen free for the next case.
    if (Root().presented_view_controller()) Root().Dismiss(false);
    // One second is longer than kKeptRequestRetryInterval, 0.5, so a retry falls within it. For
    // the cases opened at once, the count below stays at 1, which shows that nothing is opened
    // twice.
    screen_.Wait(1);
    EXPECT_EQ(Opened().size() - before, 1u);
    EXPECT_FALSE(delegate.keptOpenRequest().has_value());
  }
}

// There is room for one kept request, so a second refusal replaces the first. Here A is refused,
// then B, and only B opens when the hold ends.
TEST_F(Activation, OnlyTheLatestRefusedRequestIsKept) {
  PKNAppDelegate& delegate = Start();
  Activate();
  const std::string a = File(platform::files::DocumentsFolder(), "A.pdf");
  const std::string b = File(platform::files::DocumentsFolder(), "B.pdf");
  auto holder = std::make_shared<int>(0);
  folivo::PKNPreventExternalOpen::beginFor(holder);
  delegate.applicationOpenURL(platform::files::FileURLForPath(a), {});
  delegate.applicationOpenURL(platform::files::FileURLForPath(b), {});
  loop_.RunUntilIdle();
  EXPECT_TRUE(Opened().empty());
  folivo::PKNPreventExternalOpen::endFor(holder.get());
  // No wait as in the sheet test: the end of the hold lets the kept request through.
  loop_.RunUntilIdle();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"open " + b + " 0"}));
}

// There is no activation here, so saving and reading the record don't depend on the gate. It also
// explains why no "restore" appears in the list.
TEST_F(Activation, TheStateRecordIsWrittenAndReadThroughTheViewer) {
  PKNAppDelegate& delegate = Start();
  delegate.applicationDidDecodeRestorableState();
  delegate.applicationWillEncodeRestorableState();
  EXPECT_EQ(record_, (std::vector<std::string>{"decode", "encode"}));
}

TEST(OpenRouting, FilePathsOfURLs) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  // The scheme is matched without regard to case, and the host may be empty or localhost but no
  // other. Decoding happens once: "100%25" gives "100%". The fragment is dropped, so
  // "a.pdf#page=2" gives "a.pdf". An encoded nul is refused, as it would cut the path short in C
  // calls.
  const std::vector<Case> cases = {
      {"file:///home/ann/A.pdf", "/home/ann/A.pdf"},
      {"FILE:///home/ann/A%20B.pdf", "/home/ann/A B.pdf"},
      {"file://localhost/tmp/x.pdf", "/tmp/x.pdf"},
      {"file:/tmp/x.pdf", "/tmp/x.pdf"},
      {"file:///tmp/100%25.pdf", "/tmp/100%.pdf"},
      {"file:///tmp/a.pdf#page=2", "/tmp/a.pdf"},
      {"file://otherhost/tmp/x.pdf", std::nullopt},
      {"file:///tmp/nul%00.pdf", std::nullopt},
      {"file:relative.pdf", std::nullopt},
      {"https://example.org/a.pdf", std::nullopt},
      {"/tmp/a.pdf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PKNAppDelegate::filePathForURL(c.url), c.path) << c.url;
}

TEST_F(Activation, BetaFeaturesNeedAStaffSignInAndTheManagedSwitchAndTellOfSignInsOnceAsked) {
  PKNAppDelegate& delegate = Start();
  auto& defaults = platform::settings::UserDefaults::Standard();
  // An address can only count as staff once this setting names a domain; by default it is empty.
  defaults.SetObject("staffMailDomain", platform::settings::Value("maker.com"));
  int notices = 0;
  auto note = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNAppDelegateConstants::notificationBetaFeaturesEnabledStateChanged(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { ++notices; });
  const auto post = [](const std::string& name) {
    platform::dispatch::NotificationCenter::Default().Post(name, nullptr);
  };
  // Not asked yet: a sign-in tells nobody.
  post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn());
  // The delegate starts to observe sign-ins at the first call of betaFeaturesEnabled(), which has
  // not been made yet.
  EXPECT_EQ(notices, 0);
  struct Case {
    const char* label;
    std::optional<std::string> email;
    bool enabled;
  };
  // The managed beta switch is off by default: no sign-in turns it on.
  const Case cases[] = {{"signed out", std::nullopt, false},
                        {"another domain", "ann@evilmaker.com", false},
                        {"staff, the switch off", "ann@maker.com", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The block refers to the case instead of copying it. That holds because the array outlives
    // the loop and the source is replaced again further down.
    delegate.setSignedInEmailSource([&] { return c.email; });
    EXPECT_EQ(delegate.betaFeaturesEnabled(), c.enabled);
  }
  // The managed configuration turns the switch on: only a staff sign-in has the features.
  const std::string managed = defaults.location().managed_files.at(0);
  std::filesystem::create_directories(std::filesystem::path(managed).parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // defaults are told to look for changes.
  std::ofstream(managed) << R"({"com.quendal.configuration.beta": "YES"})";
  defaults.CheckForOutsideChanges();
  const std::shared_ptr<KNEMMFeatureTrevix> features = KNEMMFeatureTrevix::installAtStart();
  const Case switched_on[] = {{"switch on, signed out", std::nullopt, false},
                              {"switch on, another domain", "ann@evilmaker.com", false},
                              {"switch on, staff", "ann@maker.com", true},
                              {"switch on, staff in capitals", "Ann@MAKER.com", true}};
  for (const Case& c : switched_on) {
    SCOPED_TRACE(c.label);
    delegate.setSignedInEmailSource([&] { return c.email; });
    EXPECT_EQ(delegate.betaFeaturesEnabled(), c.enabled);
  }
  // Takes the switch away while the address stays a staff one. The answer turns false again, so it
  // follows the present configuration and not an earlier yes.
  std::ofstream(managed) << "{}";
  defaults.CheckForOutsideChanges();
  delegate.setSignedInEmailSource([] { return std::optional<std::string>("ann@maker.com"); });
  EXPECT_FALSE(delegate.betaFeaturesEnabled());
  pods::EMMApplication::shared().setFeature(nullptr);
  pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
  post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn());
  post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  // One for the sign-in and one for the sign-out. The question was asked eight times by now, 3 + 4
  // + 1, so a new observer at each question would have given far more; the sign-in before the
  // first question doesn't count.
  EXPECT_EQ(notices, 2);
  // The standard defaults are shared, so the domain is removed to keep later tests on the empty
  // default.
  defaults.RemoveObject("staffMailDomain");
}

TEST(OpenRouting, TheStaffDomainMatchesTheWholeDomainAfterTheAt) {
  struct Case {
    const char* email;
    bool staff;
  };
  // "@maker.com" must be the exact end of the address, whatever the case. "evilmaker.com" and
  // "sub.maker.com" both end in the domain's letters but have no "@" directly before them, and an
  // address with nothing before the "@" is refused too.
  const std::vector<Case> cases = {
      {"ann@maker.com", true},      {"Ann@MAKER.com", true},   {"ann@evilmaker.com", false},
      {"ann@maker.com.evil", false}, {"maker.com", false},      {"@maker.com", false},
      {"ann@sub.maker.com", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PKNAppDelegate::isStaffAddress(c.email, "maker.com"), c.staff) << c.email;
  // With the setting left at its empty default, an ordinary address is not taken for staff.
  EXPECT_FALSE(PKNAppDelegate::isStaffAddress("ann@maker.com", ""));
}

}  // namespace
}  // namespace app
