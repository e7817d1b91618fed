/*
 * Drives the conversion requests through their public calls against a scripted conversion server
 * and a recording screen, and checks what they leave behind: entries, tasks, alerts, toasts,
 * events and notifications. The fixture gives the object an outbox, a presenter and hooks that
 * record instead of showing anything. Answers of the service arrive later, so the tests pump the
 * loop until a condition holds, while the sheet's choice and its retry are called by hand. A test
 * that needs another manager calls MakeManager and then MakeRequests, because the requests keep a
 * reference to the manager they were made with.
 */
#include "services/cloud/ui/kn_drv_conversion_requests.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/ui/pkn_export_options_view_controller_constants.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_outbox_drv_task.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/workflow_environment.h"

namespace folivo {
namespace conversion_requests_test {
namespace {

namespace fs = std::filesystem;
using app::KNString;
using Keys = PKNExportOptionsViewControllerConstants;

// What the conversion requests hand the options sheet, and what reaches it.
class RecordingSheet : public KNExportOptionsSheet {
 public:
  // Keeps the retry instead of watching the network, so the test decides when the network counts
  // as back.
  void pushErrorPage(const std::string& title, std::function<void()> network_available) override {
    error_pages.push_back(title);
    retry = std::move(network_available);
  }
  std::vector<std::string> error_pages;
  std::function<void()> retry;
};

class RecordingPresenter : public KNExportOptionsPresenting {
 public:
  // Takes the user's place: the completion is kept, and the test calls it later with a format and
  // a language. Each call makes a new sheet, so the member holds the one presented last.
  std::shared_ptr<KNExportOptionsSheet> presentWithLocales(const std::vector<std::string>& locales,
                                                           const std::vector<std::string>& filenames,
                                                           Completion completion) override {
    presented.push_back({locales, filenames});
    this->completion = std::move(completion);
    sheet = std::make_shared<RecordingSheet>();
    return sheet;
  }
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> presented;
  Completion completion;
  // Keeps the sheet alive. The conversion requests hold it only weakly once the call is over, and
  // without an owner a later failure would find no sheet for its error page.
  std::shared_ptr<RecordingSheet> sheet;
};

// The full-screen parent: it notes each display put on it and taken off.
class ParentView : public platform::ui::View {
 public:
  using View::View;
  // The cast lets other subviews pass without a note. "shown" is logged when the display is added,
  // which is before its grace time ends, so it does not mean that the user has seen it.
  void DidAddSubview(View* subview) override {
    if (dynamic_cast<PKNModalProgressHUD*>(subview)) log.push_back("shown");
  }
  void WillRemoveSubview(View* subview) override {
    if (dynamic_cast<PKNModalProgressHUD*>(subview)) log.push_back("removed");
  }
  std::vector<std::string> log;
};

class ConversionRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    KNServicesOutboxQueueFileInfo::registerKind();
    // Empties the stored outbox list before the environment starts, so that entries of an earlier
    // test do not enter the counts.
    kLanthorOutboxList.set(std::nullopt);
    ASSERT_TRUE(env_.SetUp());
    folder_ = fs::path(testing::UsePrivateDocumentsFolder()) / "requests";
    fs::create_directories(folder_);
    parent_ = std::make_shared<ParentView>(screen_.window()->bounds());
    screen_.window()->AddSubview(parent_);
    // ShowHUD asks for this parent. Without one a creation would run with no display, and the log
    // would stay empty.
    PKNModalProgressHUD::setFullScreenParentView(parent_);
    MakeRequests();
    // The notification is the one way PostOptions hands on its result, so the user info of each is
    // kept in the order of arrival.
    options_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNDRVServicesManagerConstants::notificationExportOptionsReceived(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) { notes_.push_back(note.user_info); });
  }
  // The parent is set for the whole class, not for one test, so it is taken back or the next test
  // would start with this one's view.
  void TearDown() override { PKNModalProgressHUD::setFullScreenParentView(nullptr); }

  // Builds the object under test from the environment's present manager. It has to follow each
  // MakeManager, or the requests would go on using the manager made before.
  void MakeRequests() {
    KNDRVConversionRequests::Options options;
    options.outbox = env_.outbox;
    options.present_alert = [this](const std::string& title, const std::string& message) {
      // Title and message are joined by a bar, so an alert with an empty title reads "|message" in
      // the expectations.
      alerts_.push_back(title + "|" + message);
    };
    options.track_event = [this](const std::string& event, const platform::settings::Dictionary& context) {
      // An event without a source type is noted with a dash, which keeps it apart from one whose
      // type is an empty string.
      const auto* type = context.count(app::KNZFKAnalytics::PROP_DOCUMENT_SOURCE_TYPE())
                             ? context.at(app::KNZFKAnalytics::PROP_DOCUMENT_SOURCE_TYPE()).string()
                             : nullptr;
      events_.push_back(event + "|" + (type ? *type : "-"));
    };
    options.presenter = presenter_;
    requests_ = KNDRVConversionRequests::make(*env_.workflow, *env_.auth, options);
  }
  // Writes a real file, since the workflows for a path stop when it is not on disk. The text is no
  // document of the named type: up to the queueing only the file's existence and, for a creation,
  // its extension are looked at.
  std::string LocalFile(const std::string& name) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << "contents of " << name;
    return path;
  }
  // A missing key comes back as "(absent)", so it cannot be mistaken for an empty list. The
  // any_cast throws if the value has another type than the vector PostOptions stores.
  static std::vector<std::string> Strings(const platform::dispatch::Notification::UserInfo& info, const char* key) {
    const auto found = info.find(key);
    if (found == info.end()) return {"(absent)"};
    return std::any_cast<std::vector<std::string>>(found->second);
  }
  std::size_t Queued() const { return env_.outbox->filesInQueue().size(); }
  // The outbox puts each new entry first: the i-th queued, oldest first.
  std::shared_ptr<KNServicesOutboxQueueFileInfo> Entry(std::size_t i) const {
    // With three entries, Entry(0) reads index 2 and Entry(2) reads index 0. The argument must be
    // below Queued(), or the unsigned subtraction wraps around.
    const auto& queue = env_.outbox->filesInQueue();
    return std::dynamic_pointer_cast<KNServicesOutboxQueueFileInfo>(queue[queue.size() - 1 - i]);
  }

  // Declared first and so destroyed last, after requests_, which keeps references to the manager
  // and the auth manager in it.
  testing::WorkflowEnvironment env_;
  platform::ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ParentView> parent_;
  std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
  std::shared_ptr<KNDRVConversionRequests> requests_;
  fs::path folder_;
  std::vector<std::string> alerts_, events_;
  std::vector<platform::dispatch::Notification::UserInfo> notes_;
  // Declared last and so destroyed first, before notes_, which the observer's callback fills.
  std::optional<platform::dispatch::Observation> options_;
};

// Follows three files through one sheet and one choice into the outbox, then opens a second export
// to see what changes once the languages are known.
TEST_F(ConversionRequests, ThreeFilesAreQueuedWithThreeToastsAndOneCompletion) {
  // The middle one is a copy of a cloud-store file: its entry names the asset.
  fs::create_directories(SVServices::pathToLanthorRootFolder());
  // The path has to lie under this root: the export takes an asset id only when the path counts as
  // a Lanthor file, whatever the type of the file object.
  const std::string cloud_path = (fs::path(SVServices::pathToLanthorRootFolder()) / "b c.pdf").string();
  std::ofstream(cloud_path) << "%PDF-1.4 cloud";
  auto metadata = std::make_shared<SVLanthorFileMetadata>();
  metadata->assetID = "pdf-9";
  metadata->source = "native";
  const std::vector<app::PKNFileInfoPtr> files = {
      std::make_shared<app::testing::TestFileInfo>(LocalFile("a.pdf"), "local"),
      std::make_shared<app::PKNLanthorFileInfo>(metadata, std::nullopt, cloud_path),
      std::make_shared<app::testing::TestFileInfo>(LocalFile("d.pdf"), "local")};
  int completions = 0;
  requests_->initiateOlvexWorkflowForFiles(files, [&completions] { ++completions; });
  // One sheet serves all three files, and it is presented within the call, so nothing is pumped
  // before this check.
  ASSERT_EQ(presenter_->presented.size(), 1u);
  EXPECT_EQ(presenter_->presented[0].second, (std::vector<std::string>{"a.pdf", "b c.pdf", "d.pdf"}));
  // One event for each file, tracked before the user has chosen anything.
  EXPECT_EQ(events_.size(), 3u);
  // The gate, the languages and the formats must all have answered before the first notification
  // is posted.
  ASSERT_TRUE(env_.Pump([&] { return !notes_.empty(); }));
  // A first fetch brings the service's languages with the formats.
  EXPECT_EQ(Strings(notes_[0], Keys::exportOptionsLocalesKey),
            (std::vector<std::string>{"da-dk", "de-de", "en-gb", "en-us", "fr-fr", "pt-br"}));
  const auto formats = Strings(notes_[0], Keys::exportOptionsFormatsKey);
  ASSERT_GE(formats.size(), 4u);
  EXPECT_EQ(formats[0], "Word Document (docx)");
  EXPECT_EQ(Queued(), 0u) << "nothing before the user converts";

  // The user's choice. It queues within the call, so the entries, toasts and the completion can be
  // checked at once.
  presenter_->completion("xlsx", "fr-fr");
  EXPECT_EQ(completions, 1);
  ASSERT_EQ(Queued(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto entry = Entry(i);
    ASSERT_TRUE(entry);
    // Entry counts from the oldest, so the order of the files given must be the order of the
    // queueing.
    EXPECT_EQ(entry->path(), files[i]->path());
    EXPECT_EQ(entry->fileTransferType(), KNFileTransferTypeExport);
    EXPECT_EQ(entry->exportFormat, "xlsx");
    EXPECT_EQ(entry->exportLanguage, "fr-fr");
    EXPECT_EQ(entry->assetID(), i == 1 ? "pdf-9" : "") << "local files have no asset";
  }
  EXPECT_EQ(env_.toasts, std::vector<std::string>(3, KNString::IDS_CONVERT_SERVICE_STARTED()));

  // Opened again once the languages are known: only the formats arrive.
  requests_->initiateOlvexWorkflowForFile(files[0]->path(), std::nullopt, std::nullopt, nullptr);
  ASSERT_TRUE(env_.Pump([&] { return notes_.size() == 2; }));
  EXPECT_EQ(presenter_->presented[1].first.size(), 6u) << "the sheet opens with the languages known";
  // Nothing was fetched this time, so FetchOptions leaves the key out; the six languages came with
  // the opening of the sheet.
  EXPECT_EQ(Strings(notes_[1], Keys::exportOptionsLocalesKey), std::vector<std::string>{"(absent)"});
  EXPECT_EQ(Strings(notes_[1], Keys::exportOptionsFormatsKey), formats);
}

// Three exports that meet trouble in turn: no format list, no network, no file. The notes and
// presentations are not cleared in between, so their counts run on through the test.
TEST_F(ConversionRequests, WithoutFormatsTheSheetGetsTheFourDefaultsAndOfflineItsErrorPage) {
  // Only the request for the formats fails, which sends FetchOptions down its error branch to
  // DefaultFormats.
  ASSERT_TRUE(env_.Script({{"target_formats", {{"status", 500}}}}));
  const std::string path = LocalFile("a.pdf");
  requests_->initiateOlvexWorkflowForFile(path, std::nullopt, std::nullopt, nullptr);
  ASSERT_TRUE(env_.Pump([&] { return !notes_.empty(); }));
  const auto named = [](const std::string& text, const char* extension) {
    return app::replacingTokens(text, {{"$EXTENSION$", extension}});
  };
  EXPECT_EQ(Strings(notes_[0], Keys::exportOptionsFormatsKey),
            (std::vector<std::string>{named(KNString::IDS_MICROSOFT_WORD_DOCX_STR(), "docx"),
                                      named(KNString::IDS_MICROSOFT_WORD_DOC_STR(), "doc"),
                                      named(KNString::IDS_RICH_TEXT_FORMAT_DOC_STR(), "rtf"),
                                      named(KNString::IDS_MICROSOFT_EXCEL_DOC_STR(), "xlsx")}));

  // Offline: the sheet shows the offline page and fetches when the network is back.
  ASSERT_TRUE(env_.Script({{"target_formats", nlohmann::json::object()}}));
  env_.online = false;
  requests_->initiateOlvexWorkflowForFile(path, std::nullopt, std::nullopt, nullptr);
  // Checked without a pump, because offline the gate fails within the call itself.
  ASSERT_EQ(presenter_->sheet->error_pages, std::vector<std::string>{KNString::IDS_OLVEX_COMMAND_LABEL()});
  // Still the one note from the first export: the failed gate must not lead to a fetch.
  EXPECT_EQ(notes_.size(), 1u);
  env_.online = true;
  // Calls the fetch that was given to the error page. It posts to the same open sheet, with no new
  // presentation, and now gets the service's own list, as the script no longer answers with 500.
  presenter_->sheet->retry();
  ASSERT_TRUE(env_.Pump([&] { return notes_.size() == 2; }));
  EXPECT_EQ(Strings(notes_[1], Keys::exportOptionsFormatsKey)[0], "Word Document (docx)");

  // A missing file: the message, nothing presented.
  requests_->initiateOlvexWorkflowForFile((folder_ / "gone.pdf").string(), std::nullopt, std::nullopt, nullptr);
  EXPECT_EQ(alerts_, std::vector<std::string>{"|" + KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND()});
  // One presentation each for the first export and the offline one; the missing file is refused
  // before the presenter is asked.
  EXPECT_EQ(presenter_->presented.size(), 2u);
}

// A PDF creation on a computer whose services.json names no conversion
// host says so in its words, not as offline, and sends nothing to convert.
TEST_F(ConversionRequests, ACreationNotSetUpSaysSo) {
  env_.conversion_master = "";
  // The changed host takes effect through a new manager, and the requests must then be made again
  // to refer to it.
  env_.MakeManager();
  MakeRequests();
  alerts_.clear();
  int completions = 0;
  requests_->initiateDravoWorkflowForFile(LocalFile("a.docx"), std::nullopt, std::nullopt,
                                          [&completions] { ++completions; });
  ASSERT_TRUE(env_.Pump([&] { return !alerts_.empty(); }));
  EXPECT_EQ(alerts_, std::vector<std::string>{
                         "|Conversions are not set up on this computer: services.json names no \"conversion\" host"});
  // The alert ends the creation: neither an entry nor a completion may follow from it.
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(completions, 0);
  // Searching backwards from position 0 can match only at the very start, so npos means that the
  // path does not begin with /dravo/. Other requests to the server are allowed.
  for (const auto& request : env_.conversion_server.Requests())
    EXPECT_EQ(request.raw_path.rfind("/dravo/", 0), std::string::npos) << request.raw_path;
}

// A file of another storage the service reads where it is stored (not on
// this computer: no copy of it is sent): its creation is one task of the
// outbox naming the file and its folder, for its PDF to land beside it;
// a type the service does not take is said, and queues nothing.
class StoredFile final : public app::testing::TestFileInfo {
 public:
  using TestFileInfo::TestFileInfo;
  // For a file named e.xyz the source is shelf:/e.xyz. The request has to carry it unchanged, as
  // the service reads the file by it.
  std::optional<platform::settings::Dictionary> vrcAssetSpec() const override {
    return platform::settings::Dictionary{{"sourceType", platform::settings::Value("URI")},
                                          {"source", platform::settings::Value("shelf:/" + name())}};
  }
  // Expected again as the destination folder of the request, which is what puts the PDF beside its
  // source.
  std::optional<std::string> vrcParentFolderURI() const override { return "shelf:/"; }
};

TEST_F(ConversionRequests, AStoredFilesCreationIsOneTaskForItsFolder) {
  const auto tasks = KNOutboxQueue::make({.now = {}, .in_background = [] { return true; }});
  // queueCreationOfStoredFile is static and asks for the shared queue, so the test's own queue has
  // to be installed there to see the task.
  KNOutboxQueue::setShared(tasks);
  // A row with an alert expects no task and no completion; a row without one expects exactly one
  // of each.
  const struct Row {
    const char* name;
    std::optional<std::string> alert;
  } rows[] = {
      {"Entwurf M\u00e4rz.docx", std::nullopt},
      {"e.xyz", KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE() + "|" + KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The queue and the recorders live on from row to row, so what the last row left is cleared
    // before the counts.
    tasks->clearQueue();
    alerts_.clear();
    env_.toasts.clear();
    int completions = 0;
    // The path does not exist on disk. A creation from a path would stop there, while this one
    // needs only the name and the asset spec.
    requests_->initiateDravoWorkflowForStoredFile(std::make_shared<StoredFile>(std::string("/nowhere/") + row.name, "shelf"),
                                                  [&completions] { ++completions; });
    // HideHUD is the last step of the callback, so once the display is gone the task has been
    // queued or the alert given.
    ASSERT_TRUE(env_.Pump([&] { return !requests_->hud(); }));
    // The condition never holds, so the pump runs to its limit and anything that comes late is
    // still counted.
    env_.Pump([] { return false; }, 2);
    EXPECT_EQ(alerts_, row.alert ? std::vector<std::string>{*row.alert} : std::vector<std::string>{});
    EXPECT_EQ(Queued(), 0u) << "a copy went to the store";
    ASSERT_EQ(tasks->tasks().size(), row.alert ? 0u : 1u);
    EXPECT_EQ(completions, row.alert ? 0 : 1);
    if (row.alert) continue;
    const auto* task = dynamic_cast<const KNOutboxDRVTask*>(tasks->tasks().front().get());
    ASSERT_TRUE(task);
    const pods::ZFKVRCDravoRequest request = task->createOptions();
    // The extension is replaced and the rest of the name, with its umlaut, is kept.
    EXPECT_EQ(request.name(), "Entwurf M\u00e4rz.pdf");
    EXPECT_EQ(request.destinationFolderId(), "shelf:/");
    ASSERT_TRUE(request.asset());
    EXPECT_EQ(request.asset()->source(), std::string("shelf:/") + row.name);
    EXPECT_EQ(env_.toasts, std::vector<std::string>{KNString::IDS_CONVERT_SERVICE_STARTED()});
  }
  // The queue is shared by the whole process, so it is taken back for the tests that follow.
  KNOutboxQueue::setShared(nullptr);
}

// Runs one creation for each row under another mix of host, network, cached file types and tap,
// and checks the display's log, the alert, the queue and the completion together, because each
// outcome must leave the other traces alone.
TEST_F(ConversionRequests, TheCreationDisplayAndItsTaps) {
  enum class Tap { kNone, kPanel, kDimmed };
  const std::string unsupported = KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE() + "|" +
                                  KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE();
  const std::string offline = KNString::IDS_NETWORK_UNAVAILABLE_ERROR() + "|" + KNString::IDS_CREATE_SERVICE_OFFLINE();
  // Online, a conversion host that refuses is that host's failure, not the network's.
  const std::string unreachable =
      KNString::IDS_CREATE_FAILED_STR() + "|The conversion service 127.0.0.1:9 cannot be reached. Try again later.";
  const struct Row {
    const char* what;
    const char* name;
    bool online, formats_cached;
    Tap tap;  // during the format fetch, once the display is up
    // The whole log expected of the parent. It is empty only for the row that is offline with the
    // file types cached, where BeginCreation puts up no display.
    std::vector<std::string> display;
    // Also absent for the cancelled row: the user ended it, so nothing is said.
    std::optional<std::string> alert;
    // Serves as the expected number of completions too, since a completion goes with a queued
    // creation.
    std::size_t queued;
    const char* master = nullptr;  // the conversion host, when not the test server
  } rows[] = {
      {"conversion host down", "h.docx", true, false, Tap::kNone, {"shown", "removed"}, unreachable, 0,
       "https://127.0.0.1:9/dravo/api/"},
      {"offline with the conversion host down", "i.docx", false, false, Tap::kNone, {"shown", "removed"}, offline, 0,
       "https://127.0.0.1:9/dravo/api/"},
      {"created", "a.docx", true, false, Tap::kNone, {"shown", "removed"}, std::nullopt, 1},
      {"upper-case extension", "B.DOCX", true, true, Tap::kNone, {"shown", "removed"}, std::nullopt, 1},
      {"tap on the panel cancels silently", "c.docx", true, false, Tap::kPanel, {"shown", "removed"}, std::nullopt, 0},
      {"tap on the dimmed rest does nothing", "d.docx", true, false, Tap::kDimmed, {"shown", "removed"},
       std::nullopt, 1},
      {"unsupported type", "e.xyz", true, false, Tap::kNone, {"shown", "removed"}, unsupported, 0},
      {"offline with the formats known", "f.docx", false, true, Tap::kNone, {}, offline, 0},
      {"offline without them", "g.docx", false, false, Tap::kNone, {"shown", "removed"}, offline, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set in each row, even to nothing, because a row before may have named another host.
    env_.conversion_master = row.master ? std::optional<std::string>(row.master) : std::nullopt;
    env_.MakeManager();  // a manager that knows no formats yet
    MakeRequests();
    // This fetch comes before env_.online is set for the row, so it runs under the network state
    // of the row before. Both rows with cached types therefore follow an online one; keep that
    // order when rows are added.
    if (row.formats_cached) {
      bool fetched = false;
      env_.workflow->drvRestClient().getDravoFileFormatsWithCompletion([&fetched] { fetched = true; });
      ASSERT_TRUE(env_.Pump([&] { return fetched; }));
      ASSERT_TRUE(env_.workflow->drvRestClient().dravoFileFormatsCached());
    }
    // A tap needs the display to be visible, which takes a second, so for those rows the list of
    // types is held back for two. The others get it at once.
    ASSERT_TRUE(env_.Script({{"file_formats", {{"delay", row.tap == Tap::kNone ? 0.0 : 2.0}}}}));
    env_.outbox->clearQueue();
    parent_->log.clear();
    alerts_.clear();
    env_.online = row.online;
    int completions = 0;
    requests_->initiateDravoWorkflowForFile(LocalFile(row.name), std::nullopt, std::nullopt,
                                            [&completions] { ++completions; });
    if (row.tap != Tap::kNone) {
      // The display appears after its grace second; then the tap.
      ASSERT_TRUE(requests_->hud());
      // The display is already on its parent, but its grace second has not passed.
      EXPECT_TRUE(requests_->hud()->hidden());
      // Ends the grace time and leaves about one of the two seconds for the tap before the types
      // arrive.
      screen_.Wait(1.0);
      ASSERT_TRUE(requests_->hud());
      EXPECT_FALSE(requests_->hud()->hidden());
      const platform::ui::Rect panel = requests_->hud()->panelFrame();
      // Either the middle of the panel or a point 30 above and to the left of its corner: with the
      // corner at (400, 300) that is (370, 270), on the dimmed rest.
      screen_.Tap(row.tap == Tap::kPanel ? platform::ui::Point{panel.MidX(), panel.MidY()}
                                         : platform::ui::Point{panel.MinX() - 30, panel.MinY() - 30});
      EXPECT_EQ(requests_->dravoCanceled(), row.tap == Tap::kPanel);
    }
    // After a cancel the display goes with the tap, while the fetch is still running; in the other
    // rows HideHUD takes it down at the end.
    ASSERT_TRUE(env_.Pump([&] { return !requests_->hud(); }));
    // A tapped row is pumped longer, since a cancelled creation must also queue nothing when the
    // delayed types do arrive.
    env_.Pump([] { return false; }, row.tap == Tap::kNone ? 2 : 300);  // past the fetch's end
    // After a cancel both the tap and the later HideHUD ask for the display to go, yet only one
    // removal may be logged.
    EXPECT_EQ(parent_->log, row.display);
    EXPECT_EQ(alerts_, row.alert ? std::vector<std::string>{*row.alert} : std::vector<std::string>{});
    ASSERT_EQ(Queued(), row.queued);
    EXPECT_EQ(completions, static_cast<int>(row.queued));
    if (row.queued) {
      const auto entry = Entry(0);
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->fileTransferType(), KNFileTransferTypeCreate);
      EXPECT_EQ(entry->fileTransferErrorReason, KNString::IDS_CREATE_FAILED_ERROR());
    }
    // The export and the stored file call showToast themselves; the branch that queues a local
    // creation does not.
    EXPECT_TRUE(env_.toasts.empty()) << "a creation shows no toast of its own";
  }
  // The last row leaves the environment offline, so the network and the host are put back to their
  // defaults.
  env_.online = true;
  env_.conversion_master.reset();
}

}  // namespace
}  // namespace conversion_requests_test
}  // namespace folivo
