// Alerts the viewer fills in (KNAlert) and the error display: a toast for
// toasts, an alert whose OK closes only a document that failed to open
// and still exists, its title the message's format with the detail as an
// argument.
#include "viewer/ui/kn_alert.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;

// Counts the load failures reported to it, which is how the tests see that OK reached the loader
// manager. The other callbacks do nothing, and a password request is answered with null at once so
// that an open cannot wait for a user.
class FailureCountingLoader : public KNDocLoaderManager {
 public:
  FailureCountingLoader() : KNDocLoaderManager(nullptr, 0) {}
  void documentLoaded(KNDocument*) override {}
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override { ++failures; }
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  int failures = 0;
};

// The least a document needs to be opened from a path: neither an attachment nor writable.
class AlertFile : public PVFile {
 public:
  explicit AlertFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

// A window with an empty root controller, made the application's key window so that alerts have
// something to present from. The main loop is run by hand: nothing posted to it runs until a test
// advances it.
struct AlertScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  AlertScene() {
    KNApp::Register(new folivo::testing::TestApp);
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  // Undoes the process-wide state the scene set up. A toast left active would be counted by the
  // next test, and the key window must not outlast the screen that owns it.
  ~AlertScene() {
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
  }
  // Advances the loop before looking, so work posted by the call under test has run. Null means
  // that nothing is presented or that what is presented is not an alert.
  AlertController* shown() {
    m.loop.AdvanceBy(1);
    return dynamic_cast<AlertController*>(root->presented_view_controller());
  }
  // Frees the root for another alert: while it presents one, the next is refused.
  void close() {
    root->Dismiss(false);
    m.loop.AdvanceBy(1);
  }
};

// Runs the four combinations of the two optional buttons, checks titles, styles and order, then
// taps the last button.
TEST(ViewerAlerts, ButtonsAreTheCancelFirstThenTheActionOrOneOK) {
  AlertScene s;
  struct Row {
    const char* what;
    bool cancel, action;
    std::vector<std::pair<std::string, AlertAction::Style>> buttons;
  };
  const std::vector<Row> rows = {
      {"none", false, false, {{viewerString("IDS_OK_STR"), AlertAction::Style::kDefault}}},
      {"cancel only", true, false, {{"Keep", AlertAction::Style::kCancel}}},
      {"action only", false, true, {{"Reset", AlertAction::Style::kDefault}}},
      {"both", true, true, {{"Keep", AlertAction::Style::kCancel}, {"Reset", AlertAction::Style::kDefault}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> ran;
    {
      KNAlert alert("IDS_RESET_FIELD_ALERT_TITLE", "Reset the field?");
      if (row.cancel) alert.setCancelButton("Keep", [&ran] { ran.push_back("keep"); });
      if (row.action) alert.setButton("Reset", [&ran] { ran.push_back("reset"); });
      alert.show();
    }  // the record goes; the alert keeps its callbacks
    AlertController* shown = s.shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "IDS_RESET_FIELD_ALERT_TITLE");
    ASSERT_EQ(shown->actions().size(), row.buttons.size());
    for (std::size_t i = 0; i < row.buttons.size(); ++i) {
      EXPECT_EQ(shown->actions()[i].title, row.buttons[i].first);
      EXPECT_EQ(shown->actions()[i].style, row.buttons[i].second);
    }
    // With both buttons the last is the action, so only "reset" may be recorded; that is why the
    // action is tested before the cancel below. With neither, OK runs no callback.
    EXPECT_TRUE(shown->TriggerAction(row.buttons.back().first));
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(s.root->presented_view_controller(), nullptr);
    if (row.action)
      EXPECT_EQ(ran, std::vector<std::string>{"reset"});
    else if (row.cancel)
      EXPECT_EQ(ran, std::vector<std::string>{"keep"});
    else
      EXPECT_TRUE(ran.empty());
  }
  // A button with a title and no callback only dismisses.
  KNAlert silent("T", "M");
  // The callback is an empty function, which the handler has to test before calling.
  silent.setButton("Go", nullptr);
  silent.show();
  ASSERT_NE(s.shown(), nullptr);
  EXPECT_TRUE(s.shown()->TriggerAction("Go"));
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
}

TEST(ViewerAlerts, OneCallAlertsHaveOneButton) {
  AlertScene s;
  EXPECT_NE(presentAlertWithTitle("Title", "Message"), nullptr);
  AlertController* shown = s.shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->message(), "Message");
  ASSERT_EQ(shown->actions().size(), 1u);
  EXPECT_EQ(shown->actions()[0].title, viewerString("IDS_OK_STR"));
  EXPECT_TRUE(shown->may_be_dismissed());
  // Something presented already: the next one is not stacked on it.
  EXPECT_EQ(presentAlertWithTitle("Second", ""), nullptr);
  // Without this the alert with the Retry action would be refused like the second one above.
  s.close();
  int taps = 0;
  presentAlertWithTitle("Title", "", {"Retry", AlertAction::Style::kDefault, [&taps](const AlertAction&) { ++taps; }});
  shown = s.shown();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->actions().size(), 1u);
  EXPECT_FALSE(shown->may_be_dismissed());  // the caller's action decides
  EXPECT_TRUE(shown->TriggerAction("Retry"));
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(taps, 1);
}

// The detail may be a file name with percent signs in it, so it must be copied as it stands and
// never read as a format.
TEST(ViewerAlerts, TheDetailIsAnArgumentOfTheFormatNeverAFormat) {
  struct Row {
    const char* format;
    const char* detail;
    const char* expected;
  };
  // In "100%% of %@, %@" the doubled sign gives one "%", the first placeholder takes "x" and the
  // second, with no argument left, gives nothing: "100% of x, ". A lone "%" at the end stays.
  const std::vector<Row> rows = {
      {"Cannot open %@.", "a.pdf", "Cannot open a.pdf."},
      {"Cannot open %1$@.", "a.pdf", "Cannot open a.pdf."},
      {"Cannot open %@.", "%@ %s %n %%", "Cannot open %@ %s %n %%."},
      {"No placeholder.", "a.pdf", "No placeholder."},
      {"100%% of %@, %@", "x", "100% of x, "},
      {"Trailing %", "x", "Trailing %"},
  };
  for (const Row& row : rows) EXPECT_EQ(formatWithArgument(row.format, row.detail), row.expected) << row.format;
}

TEST(ViewerAlerts, AToastErrorShowsAToastAndNoAlert) {
  AlertScene s;
  KNDocument document;
  // The document was never opened, which does not matter here: the toast branch does not use it.
  displayErrorDialogIOS(&document, error_id::kCannotSave, kDisplayToast, "ignored");
  ASSERT_EQ(PKNToast::activeToasts().size(), 1u);
  EXPECT_EQ(PKNToast::activeToasts().front()->text(), viewerString("IDS_ERR_CANT_SAVE"));
  EXPECT_EQ(s.shown(), nullptr);
}

// Each row opens a document, shows the error alert for it and taps OK. Only a failed document that
// still exists may raise the loader's count.
TEST(ViewerAlerts, OKClosesOnlyADocumentThatFailedToOpenAndStillExists) {
  AlertScene s;
  struct Row {
    const char* what;
    bool fail_the_open;
    bool close_first;
    int failures;
  };
  const std::vector<Row> rows = {
      {"failed to open", true, false, 1},
      {"opened (an error of a page)", false, false, 0},
      {"failed, and closed before OK", true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FailureCountingLoader loader;
    // The missing path makes the open fail; the sample file opens.
    const std::string path = row.fail_the_open ? "/nonexistent/x.pdf" : folivo::testing::SourceDir().string() + "/samples/sample.pdf";
    // The loader is a local of this pass, so the document has to be deleted before the pass ends.
    auto* document = new KNDocument(std::make_shared<AlertFile>(path), &loader);
    // Waits for the open to finish, so the load status is settled before the alert's OK reads it.
    KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNOpenDocumentRunnable>(document));
    s.m.loop.RunUntilIdle();  // the open's own alert, if any, goes to the test app
    displayErrorDialogIOS(document, error_id::kCorruptData, kDisplayAlert, "");
    ASSERT_NE(s.shown(), nullptr);
    // Holds the controller itself: it is tapped again after its dismissal, when the root no longer
    // keeps it.
    auto shown = std::static_pointer_cast<AlertController>(s.shown()->shared_from_this());
    EXPECT_EQ(shown->title(), viewerString("IDS_ERR_CORRUPT_DATA"));
    EXPECT_EQ(shown->message(), "");
    ASSERT_EQ(shown->actions().size(), 1u);
    // The alert's handler still has the old pointer here, so its check of the id must stop it. The
    // local pointer is cleared to keep the cleanup below from deleting the document twice.
    if (row.close_first) {
      document->setState(DocumentState::Closed);
      KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
      document = nullptr;
    }
    EXPECT_TRUE(shown->TriggerAction(viewerString("IDS_OK_STR")));
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(loader.failures, row.failures);
    // A second tap must leave the count as it was: 1 stays 1 for the failed open.
    shown->TriggerAction(viewerString("IDS_OK_STR"));  // chosen once only
    s.m.loop.AdvanceBy(1);
    EXPECT_EQ(loader.failures, row.failures);
    if (document) {
      document->setState(DocumentState::Closed);
      KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
    }
  }
}

}  // namespace
}  // namespace folivo
