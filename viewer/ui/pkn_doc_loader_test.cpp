// The plain loader screen on the recording back end: a file opened when
// the screen first appears, the load notifications, the start page, the
// password alert (secure entry, Open enabled by typing, the typed text
// wiped, cancel leaving the screen), and the screen going away while the
// prompt is up.
#include "viewer/ui/pkn_doc_loader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/file_open_utils.h"
#include "viewer/ui/testing/memory_position_store.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
using platform::ui::AlertController;

class ScreenFile : public PVFile {
 public:
  explicit ScreenFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

// The stage for the tests: a loop driven by hand, a browser as the navigation root, and the load
// notifications gathered as text in notices. Members go in reverse order, so the position store,
// declared first, outlives the screens that write to it.
struct LoaderScene {
  folivo::testing::ScopedMemoryPositionStore positions;
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> browser = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::NavigationController> navigation =
      std::make_shared<platform::ui::NavigationController>(browser);
  fs::path dir;
  std::vector<std::string> notices;
  // Declared after notices, and so destroyed before it, as their callbacks append to it.
  platform::dispatch::Observation success, failure;

  LoaderScene() {
    KNApp::Register(new folivo::testing::TestApp);
    screen.window()->set_root_view_controller(navigation);
    platform::ui::Application::Shared().set_key_window(screen.window());
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/folivo-loader-screen-XXXXXX";
    dir = ::mkdtemp(name);
    auto& center = platform::dispatch::NotificationCenter::Default();
    success = center.AddObserver(PKNDocLoaderManagerNotifications::notificationDocumentLoadSuccess(), nullptr,
                                 nullptr, [this](const platform::dispatch::Notification&) { notices.push_back("success"); });
    failure = center.AddObserver(PKNDocLoaderManagerNotifications::notificationDocumentLoadFailure(), nullptr,
                                 nullptr, [this](const platform::dispatch::Notification& note) {
                                   const std::string* path = note.Info<std::string>(PKNDocLoaderManagerNotifications::kObjectKey);
                                   // The path is part of the text, so a test can check which file
                                   // failed; a ? marks a notification without one.
                                   notices.push_back("failure " + (path ? *path : std::string("?")));
                                 });
  }
  ~LoaderScene() {
    // The loader screen goes first, and a turn of the loop runs the release posted for a failed
    // document, so that managers are deleted before KNApp::Destroy.
    navigation->PopToRoot(false);
    m.loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string pdf(const std::string& name) {
    const std::string path = (dir / name).string();
    // The strings are objects 1 to 3, so 2 0 R names the second: a catalog, a page tree and one
    // blank page. The stream is a temporary, closed at the end of the statement, so the file is
    // complete when its path is returned.
    std::ofstream(path, std::ios::binary) << folivo::testing::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
    return path;
  }
  // Runs the main loop (its clock included) until done holds.
  template <class Predicate>
  void until(Predicate done) {
    // Each round moves the loop's clock by 0.01 and sleeps 200 microseconds of real time, so work
    // on other threads can finish. The 100000 rounds bound the wait: 1000 units of loop time and
    // at least 20 seconds of real time.
    for (int i = 0; i < 100000 && !done(); ++i) {
      m.loop.AdvanceBy(0.01);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A failure here leaves only this function; the calling test runs on.
    ASSERT_TRUE(done());
  }
  std::shared_ptr<PKNPlainDocLoaderController> push(const std::string& path, std::uint32_t options = 0,
                                                    std::int32_t page = -1) {
    auto controller = std::make_shared<PKNPlainDocLoaderController>(std::make_shared<ScreenFile>(path), options, page);
    navigation->Push(controller, false);
    // By the end of this turn the screen has appeared, so the manager exists and the overlay is
    // up.
    m.loop.AdvanceBy(1);
    return controller;
  }
  // Null when nothing is presented and also when something other than an alert is.
  AlertController* prompt() { return dynamic_cast<AlertController*>(navigation->presented_view_controller()); }
};

TEST(LoaderNotifications, NamesAreTheClassNameAndTheSuffix) {
  EXPECT_EQ(PKNDocLoaderManagerNotifications::notificationDocumentLoadSuccess(),
            "PKNDocLoaderManagerNotifications.notificationDocumentLoadSuccess");
  EXPECT_EQ(PKNDocLoaderManagerNotifications::notificationDocumentLoadFailure("ReaderNotifications"),
            "ReaderNotifications.notificationDocumentLoadFailure");
}

TEST(LoaderScreen, TheFirstAppearanceOpensTheFileOnceAndTheScreenOwnsTheManager) {
  LoaderScene s;
  const std::string path = s.pdf("plain.pdf");
  // Held until the screen is up, the open cannot end before the overlay
  // is seen.
  KNThreadManager::pauseBackgroundThread();
  auto controller = s.push(path);
  EXPECT_EQ(controller->title(), "plain.pdf");
  EXPECT_EQ(controller->openOptions, 0u);
  EXPECT_EQ(controller->pageIndexOverride, -1);
  PKNDocLoaderManager* manager = controller->docLoaderManager();
  EXPECT_NE(controller->progressView(), nullptr);
  KNThreadManager::resumeBackgroundThread();
  ASSERT_NE(manager, nullptr);
  s.until([&] { return !s.notices.empty(); });
  EXPECT_EQ(s.notices, std::vector<std::string>{"success"});
  EXPECT_EQ(controller->progressView(), nullptr);
  EXPECT_TRUE(controller->shouldDestroyDocLoaderManager);
  // The plain controller returns itself from standardDocLoaded, so it is its own document screen.
  EXPECT_EQ(manager->documentViewController(), controller);
  EXPECT_EQ(manager->getDocument()->getLoadStatus(), KNDocument::kOpened);
  // A second appearance makes no second manager.
  controller->ViewDidAppear(false);
  EXPECT_EQ(controller->docLoaderManager(), manager);
  // Leaving closes the document (the position is stored) and deletes it.
  s.navigation->Pop(false);
  s.m.loop.AdvanceBy(1);
  // The navigation controller has let go by now, so dropping this reference runs the destructor
  // that closes and deletes the manager; the raw manager pointer is dead from here on.
  controller.reset();
  EXPECT_EQ(FileOpenUtils::shared().lastViewedPositionForFile(path), KNLastViewedPosition{});
}

// Each row stores a position, opens the file with a start page and checks what is stored
// afterwards: page 5 over 5 keeps the offset {7, 8}, page 5 over 2 replaces the whole entry.
TEST(LoaderScreen, AStartPageReplacesADifferentStoredPosition) {
  LoaderScene s;
  struct Row {
    std::int32_t stored;
    std::int32_t override_page;
    KNLastViewedPosition expected;
  };
  const std::vector<Row> rows = {
      {5, 5, {5, {7, 8}, 2.0, 0, 1}},  // equal: nothing written
      {2, 5, {5, {0, 0}, 0.0, 0, 4}},
  };
  int n = 0;
  for (const Row& row : rows) {
    // A fresh name for each row, start0.pdf then start1.pdf, keeps the stored positions apart,
    // since they are kept by path.
    const std::string path = s.pdf("start" + std::to_string(n++) + ".pdf");
    FileOpenUtils::shared().setLastViewedPosition({row.stored, {7, 8}, 2.0, 0, 1}, path);
    auto controller = s.push(path, 0, row.override_page);
    // Checked before the load is waited for: the position is written as the screen appears, not
    // when the document opens.
    EXPECT_EQ(FileOpenUtils::shared().lastViewedPositionForFile(path), row.expected) << row.stored;
    // Notices add up over the rows, and n has already been raised, so row one waits for 1 and row
    // two for 2.
    s.until([&] { return s.notices.size() == static_cast<std::size_t>(n); });
    s.navigation->Pop(false);
    s.m.loop.AdvanceBy(1);
  }
}

TEST(LoaderScreen, TheFileSizeChangesOnlyWithAnotherLength) {
  LoaderScene s;
  const std::string path = s.pdf("size.pdf");
  // Made with no controller, so the manager works without a screen; the constructor has already
  // recorded the size.
  PKNPlainDocLoaderManager manager(std::make_shared<ScreenFile>(path), {}, 0);
  EXPECT_FALSE(manager.hasFileSizeChanged());
  std::string bytes = folivo::testing::ReadFile(path);
  bytes[0] = '%';
  // Changes the content but not the length, which is all that is compared.
  bytes[bytes.size() - 2] = 'X';
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_FALSE(manager.hasFileSizeChanged());  // the same length
  std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  EXPECT_TRUE(manager.hasFileSizeChanged());
  manager.recordFileSize();
  EXPECT_FALSE(manager.hasFileSizeChanged());
  fs::remove(path);
  EXPECT_FALSE(manager.hasFileSizeChanged());  // gone: size 0
}

class PasswordScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the tool reports a
    // skip and not a failure.
    if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const std::string plain = s.pdf("plain.pdf");
    locked = (s.dir / "locked.pdf").string();
    // The arguments are the user password (secret), the owner password (owner) and the key length
    // in bits.
    ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt secret owner 256 -- " + plain + " " + locked).exit_code, 0);
  }
  LoaderScene s;
  std::string locked;
};

TEST_F(PasswordScreen, TheTypedPasswordOpensAndIsWiped) {
  auto controller = s.push(locked);
  s.until([&] { return s.prompt() != nullptr; });
  AlertController* alert = s.prompt();
  EXPECT_EQ(alert->title(), viewerString("IDS_PASSWORD_DIALOG_TITLE"));
  ASSERT_EQ(alert->text_fields().size(), 1u);
  platform::ui::TextField& field = *alert->text_fields().front();
  EXPECT_TRUE(field.secure_text_entry);
  EXPECT_EQ(field.placeholder, "Password");
  EXPECT_EQ(field.accessibility_identifier(), "PasswordField");
  EXPECT_EQ(alert->view()->accessibility_identifier(), "PasswordAlert");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, viewerString("IDS_CANCEL_STR"));
  EXPECT_FALSE(alert->actions()[1].enabled);
  // A disabled action refuses to run, so no empty password is sent.
  EXPECT_FALSE(alert->TriggerAction(viewerString("IDS_OPEN_STR")));
  field.BecomeFirstResponder();
  ASSERT_TRUE(field.InsertText("secret"));
  EXPECT_EQ(field.DisplayText().find("secret"), std::string::npos);
  EXPECT_TRUE(alert->actions()[1].enabled);
  // Keeps the field alive after the alert is gone, so that its wiped text can still be read.
  std::shared_ptr<platform::ui::TextField> held = alert->text_fields().front();
  EXPECT_TRUE(alert->TriggerAction(viewerString("IDS_OPEN_STR")));
  s.until([&] { return !s.notices.empty(); });
  EXPECT_EQ(s.notices, std::vector<std::string>{"success"});
  EXPECT_EQ(held->text(), "");
  EXPECT_TRUE(controller->docLoaderManager()->wasPasswordRequested());
  EXPECT_EQ(controller->docLoaderManager()->getDocument()->getLoadStatus(), KNDocument::kOpened);
}

TEST_F(PasswordScreen, AWrongPasswordBringsThePromptBackSayingSo) {
  auto controller = s.push(locked);
  s.until([&] { return s.prompt() != nullptr; });
  EXPECT_EQ(s.prompt()->message(), viewerString("IDS_PASSWORD_DIALOG_MESSAGE"));
  for (const char* typed : {"nope", "secret"}) {
    // Fetched anew each time, as a wrong password brings up a new alert; a pointer from the round
    // before may be dead.
    AlertController* alert = s.prompt();
    ASSERT_NE(alert, nullptr);
    platform::ui::TextField& field = *alert->text_fields().front();
    field.BecomeFirstResponder();
    ASSERT_TRUE(field.InsertText(typed));
    EXPECT_TRUE(alert->TriggerAction(viewerString("IDS_OPEN_STR")));
    if (std::string(typed) == "nope") {
      // The alert just answered may still be up, so waiting for a prompt alone could match the old
      // one; the message tells them apart.
      s.until([&] {
        return s.prompt() != nullptr && s.prompt()->message() == viewerString("IDS_PASSWORD_DIALOG_WRONG_MESSAGE");
      });
      // A failed until does not end the test, so the pointer is checked before the next line uses
      // it.
      ASSERT_NE(s.prompt(), nullptr);
      EXPECT_EQ(s.prompt()->message(), viewerString("IDS_PASSWORD_DIALOG_WRONG_MESSAGE"));
    }
  }
  s.until([&] { return !s.notices.empty(); });
  EXPECT_EQ(s.notices, std::vector<std::string>{"success"});
}

TEST_F(PasswordScreen, CancellingLeavesTheScreenWithOneFailureReport) {
  auto controller = s.push(locked);
  s.until([&] { return s.prompt() != nullptr; });
  EXPECT_TRUE(s.prompt()->TriggerAction(viewerString("IDS_CANCEL_STR")));
  s.until([&] { return !s.notices.empty(); });
  // One more turn of the loop gives a second report the chance to show, and the exact comparison
  // below would catch it.
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.notices, std::vector<std::string>{"failure " + locked});
  EXPECT_EQ(s.navigation->view_controllers().size(), 1u);
  EXPECT_TRUE(controller->shouldDestroyDocLoaderManager);
  controller.reset();  // closes and deletes the manager
}

TEST_F(PasswordScreen, TheOptionThatForbidsAskingFailsWithoutAPrompt) {
  // With this option the request is still recorded, as wasPasswordRequested shows, but the open
  // ends as a failure.
  auto controller = s.push(locked, KNDocLoaderManager::kOpenOptionNoPasswordPrompt);
  s.until([&] { return !s.notices.empty(); });
  EXPECT_EQ(s.prompt(), nullptr);
  EXPECT_TRUE(controller->docLoaderManager()->wasPasswordRequested());
  EXPECT_EQ(s.notices, std::vector<std::string>{"failure " + locked});
}

// The screen goes while the engine thread sleeps in the request: the
// prompt is taken away and the engine woken before the close waits on it.
TEST_F(PasswordScreen, TheScreenGoingAwayDuringThePromptDoesNotHang) {
  auto controller = s.push(locked);
  s.until([&] { return s.prompt() != nullptr; });
  // The local reference keeps the controller alive through the pop, so the manager is closed and
  // deleted only at the reset below.
  s.navigation->Pop(false);
  s.m.loop.AdvanceBy(1);
  controller.reset();
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.prompt(), nullptr);
  // Going away is neither a success nor a failure: no notification is posted.
  EXPECT_TRUE(s.notices.empty());
}

}  // namespace
}  // namespace folivo
