/*
 * Drives one conversion from the request to the cached result. The request presents the options
 * sheet on a recording back end, simulated taps choose a format and a language, and the outbox
 * then runs the queued entry through the real workflow object of the test environment. The outbox
 * reaches that workflow through a small adapter that passes on conversions and ignores other
 * transfers. The presenter, the key window and the language preference are shared state, so the
 * fixture sets them up and puts them back around the test.
 */
#include "app/account/pkn_export_options_presenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/account/pkn_export_options_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "services/cloud/ui/kn_drv_conversion_requests.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/workflow_environment.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {
namespace export_end_to_end_test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using app::KNString;

// The services manager's part the outbox needs here: conversions go to the workflow.
class ConversionsOnly : public KNOutboxTransfers {
 public:
  // Keeps a plain reference, so the workflow has to outlive this object.
  explicit ConversionsOnly(KNDRVServicesManager& workflow) : workflow_(workflow) {}
  // Uploads and asset transfers are accepted and dropped; the test queues nothing but a
  // conversion.
  void uploadFileWithFileInfo(const KNOutboxEntryPtr&) override {}
  void putAssetWithFileInfo(const KNOutboxEntryPtr&, bool, Progress) override {}
  void startConversionForFileInfo(const KNOutboxEntryPtr& entry) override { workflow_.startConversionForFileInfo(entry); }
  void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) override {
    workflow_.finishInterruptedConversionForFileInfo(entry);
  }

 private:
  KNDRVServicesManager& workflow_;
};

class ExportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is. TearDown
    // therefore uses nothing that the lines below create.
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    KNServicesOutboxQueueFileInfo::registerKind();
    // The stored outbox list and the language are cleared before the environment starts, so
    // leftovers of an earlier run cannot add entries or preselect a row.
    kLanthorOutboxList.set(std::nullopt);
    KNPrefs::shared().set_exportLocale(std::nullopt);
    ASSERT_TRUE(env_.SetUp());
    screen_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(screen_.window());
    transfers_ = std::make_shared<ConversionsOnly>(*env_.workflow);
    env_.outbox->setTransfers(transfers_);
    PKNExportOptionsPresenter::install();
  }
  void TearDown() override {
    // Takes the presenter out again, so later tests in the same process do not open this sheet.
    KNExportOptionsPresenting::install(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
    KNPrefs::shared().set_exportLocale(std::nullopt);
  }

  // Taps by position, as a user would, so hit testing and selection are exercised too. The first
  // layout gives the rows their places, the scroll brings the row into view, and the second layout
  // settles it before its centre is converted to window coordinates.
  void TapRow(ui::TableView& table, int section, int item) {
    table.LayoutIfNeeded();
    table.ScrollToItem({section, item}, false);
    table.LayoutIfNeeded();
    const ui::Rect row = table.RectForItem({section, item});
    screen_.Tap(table.ConvertPointTo({row.MidX(), row.MidY()}, screen_.window().get()));
    screen_.Wait(1);
  }

  // Declared first and so destroyed last: transfers_ refers to the workflow that this environment
  // owns.
  testing::WorkflowEnvironment env_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ConversionsOnly> transfers_;
};

TEST_F(ExportEndToEnd, TheChosenFormatAndLanguageReachTheJobAndTheResultTheCache) {
  const fs::path folder = fs::path(testing::UsePrivateDocumentsFolder()) / "export";
  fs::create_directories(folder);
  const std::string path = (folder / "Quarterly.pdf").string();
  std::ofstream(path, std::ios::binary) << "%PDF-1.4 quarterly";
  std::vector<std::string> alerts;
  KNDRVConversionRequests::Options options;
  options.outbox = env_.outbox;
  options.present_alert = [&alerts](const std::string& title, const std::string& text) {
    alerts.push_back(title + text);
  };
  auto requests = KNDRVConversionRequests::make(*env_.workflow, *env_.auth, options);
  int completions = 0;
  // No format or language is passed in, and the rest of the test follows the route through the
  // sheet.
  requests->initiateOlvexWorkflowForFile(path, std::nullopt, std::nullopt, [&completions] { ++completions; });
  screen_.Wait(1);

  // The sheet is up and receives the service's lists.
  ASSERT_EQ(screen_.presented().size(), 1u);
  // What is presented is the navigation controller; the sheet is the controller on top of it.
  auto* navigation = dynamic_cast<ui::NavigationController*>(screen_.presented().back());
  ASSERT_TRUE(navigation);
  auto* sheet = dynamic_cast<PKNExportOptionsViewController*>(navigation->top_view_controller());
  ASSERT_TRUE(sheet);
  // The sheet and its language list each observe the notification by themselves, so the test waits
  // for both before it touches a row.
  ASSERT_TRUE(env_.Pump([&] { return !sheet->exportOptionsPending(); }));
  ASSERT_TRUE(env_.Pump([&] { return sheet->detailsViewController()->locales().size() == 6; }));
  const auto& formats = sheet->formats();
  // A format is a display text with the extension in parentheses at its end, so the row is found
  // by its extension and not by its wording or position.
  const auto xlsx = std::find_if(formats.begin(), formats.end(), [](const std::string& format) {
    return PKNExportOptionsViewController::extensionOfFormat(format) == "xlsx";
  });
  ASSERT_NE(xlsx, formats.end());

  // The user picks the spreadsheet and French, then converts.
  ui::TableView& table = sheet->optionsTableView();
  TapRow(table, PKNExportOptionsViewController::kFormatsSection, static_cast<int>(xlsx - formats.begin()));
  TapRow(table, PKNExportOptionsViewController::kLanguageSection, 0);
  // The list controller is created together with the sheet, so this reference stays valid before
  // and after the push.
  auto& list = *sheet->detailsViewController();
  ASSERT_EQ(navigation->top_view_controller(), &list);
  const auto& locales = list.locales();
  const auto french = std::find(locales.begin(), locales.end(), "fr-fr");
  ASSERT_NE(french, locales.end());
  TapRow(list.tableView(), 0, static_cast<int>(french - locales.begin()));
  // A tap on a language stores it but leaves the list open, so the test has to go back by itself
  // to reach the Convert row.
  navigation->Pop(false);
  screen_.Wait(1);
  TapRow(table, PKNExportOptionsViewController::kConvertSection, 0);
  EXPECT_TRUE(screen_.presented().empty()) << "the sheet closed";
  EXPECT_EQ(completions, 1);
  ASSERT_EQ(env_.outbox->filesInQueue().size(), 1u);
  // The queued entry must carry the bare extension and the language identifier, not the names that
  // the rows display.
  auto entry = std::dynamic_pointer_cast<KNServicesOutboxQueueFileInfo>(env_.outbox->filesInQueue()[0]);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->exportFormat, "xlsx");
  EXPECT_EQ(entry->exportLanguage, "fr-fr");

  // The outbox runs it: the job carries the choice, the result lands in the cache.
  ASSERT_TRUE(env_.Pump([&] {
    // Failure ends the wait too, so a broken job is reported at once, with its reason, by the
    // assertion below and not as a timeout.
    return entry->fileTransferStatus() == KNFileTransferStatusCompleted ||
           entry->fileTransferStatus() == KNFileTransferStatusFailed;
  }, 3000));
  ASSERT_EQ(entry->fileTransferStatus(), KNFileTransferStatusCompleted) << entry->fileTransferErrorReason;
  EXPECT_EQ(entry->taskStatus(), KNOutboxTaskStatusCompleted) << "the outbox list shows it done";
  // Checks what the service received, while the checks on the entry above cover what the outbox
  // stored.
  const auto jobs = env_.Log()["jobs"];
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back()["format"], "xlsx");
  EXPECT_EQ(jobs.back()["ocrLang"], "fr-fr");
  EXPECT_EQ(jobs.back()["doOCR"], "true");
  ASSERT_TRUE(fs::exists(entry->path()));
  EXPECT_EQ(fs::path(entry->path()).extension(), ".xlsx");
  // The file tool judges by content, so this shows that the result really is a spreadsheet and not
  // just a file named .xlsx.
  EXPECT_EQ(testing::Shell("file --brief --mime-type '" + entry->path() + "'"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\n");
  ASSERT_TRUE(entry->metadata());
  // The cache entry is waited for separately, since it need not be there at the moment the
  // transfer counts as completed.
  ASSERT_TRUE(env_.Pump([&] { return env_.cache->entryWithAssetID(entry->metadata()->assetID) != nullptr; }));
  // Two toasts appear over the whole run, the first of them announcing the start, and no alert.
  ASSERT_EQ(env_.toasts.size(), 2u);
  EXPECT_EQ(env_.toasts[0], KNString::IDS_CONVERT_SERVICE_STARTED());
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
}  // namespace export_end_to_end_test
}  // namespace folivo
