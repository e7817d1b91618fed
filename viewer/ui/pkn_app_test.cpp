// The application object's platform side: screen size and resolution from
// the toolkit's screen, view and night mode through the preferences, the
// device and the version, the keyboard watcher and the keyboard statics,
// the first launch after an update, errors handed to the presenter, and
// the statics refused when the registered object is no PKNApp.
#include "viewer/ui/pkn_app.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <typeinfo>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/pkn_file_mailer.h"
#include "viewer/ui/pv_analytics.h"

namespace folivo {
namespace {

// Supplies the attachments folder, which PKNApp leaves to its subclass, and passes no analytics
// object.
class ReaderApp final : public PKNApp {
 public:
  ReaderApp() : PKNApp(platform::files::ResourceBundle("/nonexistent"), nullptr, false) {}
  std::string getAttachmentsDownloadDirectory() override { return "/tmp/attachments"; }
};

// Each test gets its own registered application over test folders and a manually driven main loop.
// The members are built before SetUp and outlive TearDown, so the application's constructor, which
// reads the preferences, already finds the folders and the loop in place.
class PlatformApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::Main().Configure({1024, 768}, 2);
    // No pointer is kept here: the tests reach the object through KNApp::Get(), and TearDown ends
    // it with KNApp::Destroy().
    new ReaderApp;  // registers itself
  }
  void TearDown() override {
    KNApp::Destroy();
    // The key window and the main screen are shared by the whole process, so they are reset lest
    // the next test inherit this one's.
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::ui::Screen::Main().Configure({1920, 1080}, 1);
  }
  // The unchecked cast holds because SetUp has registered a ReaderApp.
  PKNApp& app() { return static_cast<PKNApp&>(KNApp::Get()); }

  pods::testing::TestFolders folders;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  // The driver takes the clock, so the clock has to be declared before the loop, and the loop
  // before the scope that makes it the main one.
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
};

TEST_F(PlatformApplication, TheScreenTheDeviceAndTheVersion) {
  EXPECT_EQ(app().getScreenSize(), (KNScreenSize{2048, 1536}));
  // Scale 2 times 160.
  EXPECT_EQ(app().getScreenDPI(), 320);
  EXPECT_FALSE(app().isTablet());
  // The preference key is a static made once, but its value is looked up on each call, so a change
  // after the first answer still shows.
  folders.defaults().SetObject("tabletIdiom", platform::settings::Value(true));
  EXPECT_TRUE(app().isTablet());
  // Compared with uname's own answer rather than a literal, so the test holds on any machine.
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  EXPECT_EQ(app().getDeviceModel(), name.machine);
  EXPECT_EQ(app().getOSVersion(), name.release);
  EXPECT_EQ(app().GetAppVersion(), platform::files::ShortVersion());
  EXPECT_FALSE(app().GetAppVersion().empty());
  EXPECT_EQ(app().getAttachmentsDownloadDirectory(), "/tmp/attachments");
}

TEST_F(PlatformApplication, ViewAndNightModeLiveInThePreferences) {
  const struct {
    std::int64_t stored;
    int mode;
  } rows[] = {{0, 1}, {-3, 1}, {2, 2}, {7, 7}};
  // Stored 0 and -3 both read back as mode 1, while 2 and 7 come through unchanged, 7 included
  // though it is set as a bare number. Modes are compared as integers for that reason.
  for (const auto& row : rows) {
    KNPrefs::shared().set_pdfViewMode(row.stored);
    EXPECT_EQ(static_cast<int>(app().getPDFViewMode()), row.mode) << row.stored;
  }
  app().setPDFViewMode(PDFViewMode::Reflow);
  // The setter writes the enumerator's number as it is; Reflow is 3.
  EXPECT_EQ(KNPrefs::shared().get_pdfViewMode(), 3);
  app().setNightMode(true);
  EXPECT_TRUE(app().isNightMode());
  EXPECT_TRUE(KNPrefs::shared().get_nightMode());
}

TEST_F(PlatformApplication, TheKeyboardWatcherFollowsFramesThatReachTheWindow) {
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Size{1024, 768});
  window->AddSubview(std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 1024, 768)));
  platform::ui::Application::Shared().set_key_window(window);
  EXPECT_FALSE(PKNApp::keyboardVisible());  // no keyboard on a desktop
  EXPECT_FALSE(PKNApp::onlyInputAccessoryViewVisible());
  // Posts a keyboard frame as the toolkit would. The expectations follow without running the loop,
  // so the watcher has to take the notice during the post.
  auto post = [](platform::ui::Rect frame) {
    platform::dispatch::NotificationCenter::Default().Post(kKeyboardWillChangeFrameNotification, nullptr,
                                                           {{kKeyboardFrameEndKey, frame}});
  };
  // The window is 768 high: a frame from 468 covers its lowest 300 points and counts as a
  // keyboard.
  post(platform::ui::Rect(0, 468, 1024, 300));
  EXPECT_TRUE(PKNApp::keyboardVisible());
  EXPECT_FALSE(PKNApp::onlyInputAccessoryViewVisible());
  // Only 40 points reach into the window, which the watcher takes for the accessory bar alone.
  post(platform::ui::Rect(0, 728, 1024, 40));  // only the accessory bar
  EXPECT_FALSE(PKNApp::keyboardVisible());
  EXPECT_TRUE(PKNApp::onlyInputAccessoryViewVisible());
  // Starts exactly at the window's bottom edge, so nothing overlaps despite the height of 300.
  post(platform::ui::Rect(0, 768, 1024, 300));  // below the window
  EXPECT_FALSE(PKNApp::keyboardVisible());
  EXPECT_FALSE(PKNApp::onlyInputAccessoryViewVisible());

  // The last frame lay outside the window, so a full keyboard is posted again before converting.
  post(platform::ui::Rect(0, 468, 1024, 300));
  // With the view at (100, 400), the keyboard's (0, 468) becomes (-100, 68). The 44 point toolbar
  // then lifts the top to 24 and makes the height 344.
  auto view = std::make_shared<platform::ui::View>(platform::ui::Rect(100, 400, 300, 300));
  window->subviews().front()->AddSubview(view);
  PKNApp::setHackedKeyboardToolbarHeight(44);
  const platform::ui::Rect frame = PKNApp::keyboardFrameInViewCoordinates(*view);
  EXPECT_EQ(frame.origin.x, -100);
  EXPECT_EQ(frame.origin.y, 68 - 44);
  EXPECT_EQ(frame.size.width, 1024);
  EXPECT_EQ(frame.size.height, 300 + 44);
}

TEST_F(PlatformApplication, TheFirstLaunchAfterAnUpdate) {
  EXPECT_TRUE(PKNApp::checkFirstLaunchAfterUpdate());  // first launch
  EXPECT_FALSE(PKNApp::checkFirstLaunchAfterUpdate());
  // Stands for an earlier version; it has to differ from the build's own for the next check to be
  // true.
  KNPrefs::shared().set_appVersionPref(std::string("0.0.1"));
  EXPECT_TRUE(PKNApp::checkFirstLaunchAfterUpdate());
  EXPECT_EQ(KNPrefs::shared().get_appVersionPref(), app().GetAppVersion());
  EXPECT_FALSE(PKNApp::checkFirstLaunchAfterUpdate());
}

TEST_F(PlatformApplication, ErrorsReachThePresenterOnTheMainLoop) {
  std::vector<std::string> shown;
  app().setErrorPresenter([&](KNDocument*, std::int32_t id, std::int32_t kind, const std::string& detail) {
    shown.push_back(std::to_string(id) + " " + std::to_string(kind) + " " + detail);
  });
  // The document outlives RunUntilIdle below, so the pointer carried by the posted error is still
  // valid when the presenter receives it.
  KNDocument document;
  KNApp::postDisplayErrorDialog(&document, 12, 0, nq::String("the file is damaged"));
  loop.RunUntilIdle();
  // Error id, display kind and detail, joined by the lambda above.
  EXPECT_EQ(shown, std::vector<std::string>{"12 0 the file is damaged"});
  // The application was made with a null analytics object, and that is what its constructor handed
  // on.
  EXPECT_EQ(PVAnalytics::shared().analytics(), nullptr);
}

// A registered object that is no PKNApp.
class PlainApp final : public KNApp {
 public:
  // Derives straight from KNApp, so the downcasts to PKNApp fail. The overrides are stubs that
  // make the class concrete.
  PlainApp() : KNApp(false) {}
  KNScreenSize getScreenSize() override { return {}; }
  double getScreenDPI() override { return 0; }
  bool isTablet() override { return false; }
  PDFViewMode getPDFViewMode() override { return PDFViewMode::Continuous; }
  bool isNightMode() override { return false; }
  nq::String getPlatformName() override { return {}; }
  std::string getDeviceModel() override { return {}; }
  std::string getOSVersion() override { return {}; }
  std::string GetAppVersion() override { return {}; }
  void setPDFViewMode(PDFViewMode) override {}
  void setNightMode(bool) override {}
  void displayErrorDialog(KNDocument*, std::int32_t, std::int32_t, const nq::String&) override {}
  void emailFile(KNDocument*, const nq::String&) override {}
  std::string getAttachmentsDownloadDirectory() override { return {}; }
  bool isDocumentModifiable(KNDocument*) override { return true; }
};

// A form's mail submit and the share menu reach the mailer the application
// installed; without one the recorder takes them and nothing is mailed.
TEST_F(PlatformApplication, FilesAreMailedThroughTheInstalledMailer) {
  auto& recorder = dynamic_cast<PKNFileMailerRecorder&>(PKNFileMailer::shared());
  // The shared recorder outlives single tests, so earlier requests are dropped before counting.
  recorder.requests.clear();
  // A made-up address: emailFile just passes the pointer on, and the test compares it without
  // following it.
  auto* document = reinterpret_cast<KNDocument*>(0x10);
  app().emailFile(document, nq::String("mailto:a@example.org?subject=Form"));
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].document, document);
  EXPECT_EQ(recorder.requests[0].mailto, "mailto:a@example.org?subject=Form");

  auto installed = std::make_shared<PKNFileMailerRecorder>();
  // install returns the mailer it replaces, which is put back at the end so that later tests find
  // the recorder again.
  const auto previous = PKNFileMailer::install(installed);
  // A null address arrives as an empty one. The first recorder's count staying at 1 shows that the
  // request went to the installed mailer alone.
  app().emailFile(document, nq::String());
  ASSERT_EQ(installed->requests.size(), 1u);
  EXPECT_EQ(installed->requests[0].mailto, "");
  EXPECT_EQ(recorder.requests.size(), 1u);
  PKNFileMailer::install(previous);
}

// A plain TEST, since the fixture would register a ReaderApp, for which the casts succeed.
TEST(PlatformApplicationStatics, AreRefusedWhenTheApplicationIsNoPKNApp) {
  pods::testing::TestFolders folders;
  KNApp::Register(new PlainApp);
  EXPECT_THROW(PKNApp::getBundle(), std::bad_cast);
  // A death test runs its statement in a child process, so the fatal assertion ends the child and
  // this process goes on to Destroy.
  EXPECT_DEATH(PKNApp::keyboardVisible(), "going to be dead soon!!");
  EXPECT_DEATH(PKNApp::setHackedKeyboardToolbarHeight(44), "going to be dead soon!!");
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
