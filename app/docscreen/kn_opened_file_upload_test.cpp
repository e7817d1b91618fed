// The open file sent to another storage, against a scripted back end in a
// recording window: the destinations kept in the registry's order, the
// refusals that show nothing, the busy display's text with every
// connector token filled, the alert of each failure (silent for a
// cancel), and the renamed upload's toast, whose names go in as text.
#include "app/docscreen/kn_opened_file_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/reachability.h"
#include "services/workflows/kn_services_manager.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/pkn_temp_file_info.h"
#include "platform/net/net_error.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "tests/support/testing.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {
namespace {

namespace ui = platform::ui;
using app::PKNFileInfoPtr;

// Every label's text under the view.
void Texts(const ui::View& view, std::vector<std::string>& out) {
  // A label's own subviews are walked too, parents before children. Hidden views are not left out,
  // so a text counts as soon as it is in the tree.
  if (const auto* label = dynamic_cast<const ui::Label*>(&view)) out.push_back(label->text());
  for (const auto& child : view.subviews()) Texts(*child, out);
}

// A back end that answers each upload as scripted, noting what was on
// screen while it ran.
class ScriptedStorage final : public app::KNFileSystemManagerBase,
                              public app::KNFileSystemProtocol,
                              public std::enable_shared_from_this<ScriptedStorage> {
 public:
  // The base is built before the members, so id is still whole when it is joined to "scripted-";
  // only afterwards is it moved into id_.
  ScriptedStorage(std::string id, std::string name, bool uploading)
      : KNFileSystemManagerBase("scripted-" + id),
        id_(std::move(id)),
        name_(std::move(name)),
        uploading_(uploading) {}
  // Calls shared_from_this, so the storage must already be owned by a shared_ptr, as it is when
  // Register makes it. In a const method that gives a pointer to const, hence the cast.
  std::vector<std::shared_ptr<app::KNFileSystemProtocol>> sources() const override {
    return {std::const_pointer_cast<ScriptedStorage>(shared_from_this())};
  }
  std::shared_ptr<app::KNFileSystemProtocol> instanceForUniqueId(
      const std::string& id) const override {
    // The manager is its own single file system, so its own id is answered with itself and another
    // id with null.
    return id == id_ ? sources().front() : nullptr;
  }
  std::string uniqueId() const override { return id_; }
  app::KNFileSystemManagerProtocol* manager() const override {
    return const_cast<ScriptedStorage*>(this);
  }
  std::shared_ptr<app::KNRecentFilesHandlerProtocol> recentFilesHandler() override {
    return nullptr;
  }
  std::string displayName() const override { return name_; }
  bool supportsUploading() const override { return uploading_; }
  // Answers before it returns, by the script the test has set: a set error wins over the name,
  // path and renamed flag.
  void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion,
                      app::KNProgressBlock) override {
    ++uploads;
    // The labels have to be read during the upload, because the busy display is taken down once
    // the completion has been handled. The list grows with each upload until the test clears it.
    if (ui::Window* window = ui::Application::Shared().key_window()) Texts(*window, on_screen);
    // Leaving here keeps the answer to one per upload; a failure carries no file and never counts
    // as renamed.
    if (error) return completion(nullptr, false, error);
    completion(app::PKNLocalFileInfo::Make(uploaded_name, uploaded_path, std::nullopt, 10), renamed,
               std::nullopt);
  }
  void validateFiles(const std::vector<PKNFileInfoPtr>&,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove) override {
    remove({});
  }
  bool supportsService(app::KNFileServiceType, std::optional<std::string>* reason) const override {
    // The caller may pass null when it does not want a reason.
    if (reason) *reason = std::nullopt;
    return false;
  }

  // The script and the record of one storage. Tests change these between uploads, and error stays
  // set until it is replaced.
  std::optional<platform::Error> error;
  bool renamed = false;
  std::string uploaded_name, uploaded_path;
  int uploads = 0;
  std::vector<std::string> on_screen;

 private:
  std::string id_, name_;
  bool uploading_;
};

// Uploads without an open document: Upload passes a null loader, so what is tested is the
// refusals, the display, the alerts and the toasts. The root controller is where an alert is
// looked for, and the key window is where the storage reads labels.
class OpenedFileUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // Back ends left by an earlier test would otherwise turn up among the destinations.
    app::KNFileSystemRegistry::shared().resetForTesting();
    screen_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(screen_.window());
    m_.loop.AdvanceBy(0.1);
    path_ = (folder_.path() / "report.pdf").string();
    // The stream is a temporary that closes at the end of the statement, so the 9 bytes
    // ("%PDF-1.4" and a newline) are on disk before the file information is made with size 9.
    std::ofstream(path_) << "%PDF-1.4\n";
    file_ = app::KNFile::create(app::PKNLocalFileInfo::Make("report.pdf", path_, std::nullopt, 9));
  }
  // An alert still up is dismissed and the loop run on while the window is alive; the key window
  // is cleared last, because screen_ goes with the fixture.
  void TearDown() override {
    if (ui::ViewController* shown = root_->presented_view_controller()) shown->Dismiss(false);
    m_.loop.AdvanceBy(5);
    ui::Application::Shared().set_key_window(nullptr);
    app::KNFileSystemRegistry::shared().resetForTesting();
  }
  std::shared_ptr<ScriptedStorage> Register(const std::string& id, const std::string& name,
                                            bool uploading) {
    auto storage = std::make_shared<ScriptedStorage>(id, name, uploading);
    app::KNFileSystemRegistry::shared().registerFileSystemManager(storage);
    return storage;
  }
  struct Outcome {
    int calls = 0;
    bool success = false;
    std::shared_ptr<PVFile> file;
  };
  // The completion writes through references into this frame, so it has to come within the one
  // second the loop is run. Counting the calls shows both a missing answer and a second one.
  Outcome Upload(const std::shared_ptr<ScriptedStorage>& to, const std::shared_ptr<PVFile>& file) {
    Outcome out;
    uploadOpenedFileToFileSystem(file, to, nullptr,
                                 [&](bool success, const std::shared_ptr<PVFile>* uploaded) {
                                   ++out.calls;
                                   out.success = success;
                                   // The pointer is null when there is no uploaded file, and
                                   // out.file then stays empty.
                                   if (uploaded) out.file = *uploaded;
                                 });
    m_.loop.AdvanceBy(1);
    return out;
  }
  // Null when nothing is presented and also when what is presented is no alert.
  ui::AlertController* Alert() {
    return dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  }

  // Members are destroyed in reverse order, so the loop, declared first, outlives the folder, the
  // window, the controller and the file.
  ui::testing::ManualMainLoop m_;
  folivo::testing::TemporaryDirectory folder_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::string path_;
  std::shared_ptr<PVFile> file_;
};

// Of the three registered, "b" takes no uploads and drops out, which leaves "a" and "c" in the
// order they were registered.
TEST_F(OpenedFileUpload, DestinationsTakeUploadsAndTheFileInTheirOrder) {
  const auto first = Register("a", "Alpha", true);
  Register("b", "Beta", false);
  const auto third = Register("c", "Gamma", true);
  const auto destinations = uploadDestinationsForPVFile(file_);
  ASSERT_EQ(destinations.size(), 2u);
  EXPECT_EQ(destinations[0]->uniqueId(), "a");
  EXPECT_EQ(destinations[1]->uniqueId(), "c");
  // A temporary file goes nowhere, and nothing is shown for it.
  const auto temporary = app::KNFile::create(std::make_shared<app::PKNTempFileInfo>(path_));
  EXPECT_TRUE(uploadDestinationsForPVFile(temporary).empty());
  // The storage is passed directly, without asking for destinations, so the upload has to refuse
  // the temporary file by itself. It still answers once, but the back end is not reached.
  const Outcome refused = Upload(first, temporary);
  EXPECT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(first->uploads, 0);
  EXPECT_EQ(Alert(), nullptr);
  // A null file gives an empty list, so a caller need not check first.
  EXPECT_TRUE(uploadDestinationsForPVFile(nullptr).empty());
  (void)third;
}

TEST_F(OpenedFileUpload, FailuresAreToldInAnAlertExceptACancel) {
  // The name holds a text token and two format specifiers. Had the name been searched for tokens
  // again or used as a format, the texts expected below would come out changed.
  const auto storage = Register("a", "Box $CONNECTOR_NAME$ %@ %s", true);
  struct Row {
    const char* name;
    platform::Error error;
    // Empty means that no alert may appear.
    std::optional<std::string> message;
  };
  // The first two errors share a domain and differ by code alone, and each has a text of its own.
  // An error of an unknown domain falls to the general text, and a user's cancel to none.
  const Row rows[] = {
      {"time-out", platform::Error(platform::net::kNetErrorDomain, platform::net::kNetTimedOut),
       app::KNString::IDS_CLOUD_UPLOAD_TIMEOUT()},
      {"offline",
       platform::Error(platform::net::kNetErrorDomain, platform::net::kNetNotConnectedToInternet),
       "You are offline. Box $CONNECTOR_NAME$ %@ %s cannot be reached."},
      {"other", platform::Error("SomeStorage", 7), app::KNString::IDS_CLOUD_UPLOAD_ERROR()},
      {"cancelled", app::errorForUserCancelled(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    storage->error = row.error;
    // The texts of the row before would otherwise satisfy the search below even if this upload had
    // shown no display.
    storage->on_screen.clear();
    const Outcome out = Upload(storage, file_);
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.success);
    // The busy display said where the file goes, the name as it is.
    EXPECT_NE(std::find(storage->on_screen.begin(), storage->on_screen.end(),
                        "Uploading to Box $CONNECTOR_NAME$ %@ %s…"),
              storage->on_screen.end())
        << ::testing::PrintToString(storage->on_screen);
    ui::AlertController* alert = Alert();
    if (!row.message) {
      EXPECT_EQ(alert, nullptr);
      continue;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE());
    EXPECT_EQ(alert->message(), *row.message);
    // Each row needs a free root controller: an alert left up would be found again by Alert(), and
    // the cancelled row, which expects none, would fail.
    alert->Dismiss(false);
    m_.loop.AdvanceBy(1);
  }
  // The display is gone.
  std::vector<std::string> after;
  // The window is read afresh after the last row, so a display left behind by one of the four
  // failures would be counted.
  Texts(*screen_.window(), after);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Uploading to Box $CONNECTOR_NAME$ %@ %s…"), 0);
}

// Both rounds hand back the same file on disk; just the name and the renamed flag change, and they
// alone decide which toast is expected.
TEST_F(OpenedFileUpload, AnUploadGoesOnWithTheCopyAndARenamedOneSaysSo) {
  const auto storage = Register("a", "Cloud %@", true);
  storage->uploaded_path = (folder_.path() / "uploaded.pdf").string();
  std::ofstream(storage->uploaded_path) << "%PDF-1.4\n";
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed" : "as it was");
    storage->renamed = renamed;
    storage->uploaded_name = renamed ? "report %@ $CONNECTOR_NAME$ 2.pdf" : "report.pdf";
    // Toasts from earlier work, the first round's among them, may still be up, so the check is for
    // one more than before and not for a fixed number.
    const std::size_t toasts = PKNToast::activeToasts().size();
    const Outcome out = Upload(storage, file_);
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.success);
    ASSERT_TRUE(out.file);
    ASSERT_TRUE(app::KNFile::fileInfoFromPVFile(out.file.get()));
    // The file handed on must be the copy: file_ lies at report.pdf in the same folder, so the
    // path tells the two apart.
    EXPECT_EQ(app::KNFile::fileInfoFromPVFile(out.file.get())->path(), storage->uploaded_path);
    EXPECT_EQ(Alert(), nullptr);
    // One toast: where the file went, or the name it went under.
    const auto shown = PKNToast::activeToasts();
    ASSERT_EQ(shown.size(), toasts + 1);
    EXPECT_EQ(shown.back()->text(), renamed ? "A file named “report %@ $CONNECTOR_NAME$ 2.pdf” already exists in Cloud %@."
                                            : "“report.pdf” was uploaded to Cloud %@.");
  }
  // TearDown dismisses a presented controller but no toasts, so they are cleared here.
  for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
}

// With the document open, the upload swaps it to the uploaded copy; the
// public link follows the open file's storage.
TEST(OpenedFileUploadOfADocument, TheOpenDocumentGoesOnWithTheUploadedCopy) {
  app::testing::ReaderScene s;
  // Done after the scene is built, so a back end registered while it started is gone as well.
  app::KNFileSystemRegistry::shared().resetForTesting();
  const std::string path = s.pdf("open.pdf");
  s.open(app::PKNLocalFileInfo::Make("open.pdf", path, std::nullopt,
                                     std::filesystem::file_size(path)));
  ASSERT_NE(s.shown(), nullptr);
  PKNDocLoaderManagerReader* loader = s.manager();
  ASSERT_NE(loader, nullptr);
  // A plain local file offers a public link; the next test has the opposite case.
  EXPECT_TRUE(loader->canSharePublicLink());
  auto storage = std::make_shared<ScriptedStorage>("up", "Up", true);
  app::KNFileSystemRegistry::shared().registerFileSystemManager(storage);
  storage->uploaded_name = "copy.pdf";
  storage->uploaded_path = s.pdf("copy.pdf");
  bool success = false;
  // The loader is given this time, so the upload has a document to save and to swap.
  uploadOpenedFileToFileSystem(loader->getFile(), storage, loader,
                               [&](bool ok, const std::shared_ptr<PVFile>*) { success = ok; });
  s.settle();
  EXPECT_TRUE(success);
  ASSERT_EQ(storage->uploads, 1);
  // The file is asked of the loader again after the upload, since the swap shows in what getFile
  // answers now and not in the pointer passed before.
  const app::PKNFileInfoPtr now = app::KNFile::fileInfoFromPVFile(loader->getFile().get());
  ASSERT_TRUE(now);
  EXPECT_EQ(now->path(), storage->uploaded_path);
  app::KNFileSystemRegistry::shared().resetForTesting();
}

TEST(OpenedFileUploadOfADocument, AFileWithoutALinkOffersNone) {
  app::testing::ReaderScene s;
  s.open(std::make_shared<app::testing::CountedFileInfo>(s.pdf("counted.pdf")));
  ASSERT_NE(s.manager(), nullptr);
  EXPECT_FALSE(s.manager()->canSharePublicLink());
}

// Binary mode keeps the bytes as they are, without newline translation. A file that cannot be
// opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cloud store as a destination, against the test file service: the
// store's back end as the registry holds it (its manager's id is the
// store's), the app's services manager over an outbox of its own.
class StoreBackEnd final : public app::KNFileSystemManagerBase,
                           public app::KNFileSystemProtocol,
                           public std::enable_shared_from_this<StoreBackEnd> {
 public:
  StoreBackEnd() : KNFileSystemManagerBase(app::KNZFKAnalytics::kLanthorFileSystemId) {}
  std::vector<std::shared_ptr<app::KNFileSystemProtocol>> sources() const override {
    return {std::const_pointer_cast<StoreBackEnd>(shared_from_this())};
  }
  std::shared_ptr<app::KNFileSystemProtocol> instanceForUniqueId(const std::string& id) const override {
    return id == uniqueId() ? sources().front() : nullptr;
  }
  std::string uniqueId() const override { return "lanthor_connector_native"; }
  app::KNFileSystemManagerProtocol* manager() const override { return const_cast<StoreBackEnd*>(this); }
  std::shared_ptr<app::KNRecentFilesHandlerProtocol> recentFilesHandler() override { return nullptr; }
  std::string displayName() const override { return "Cloud \"Store\""; }
  bool supportsUploading() const override { return true; }
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, app::KNProgressBlock) override {
    // ADD_FAILURE marks the test as failed but goes on, so the completion is still called and the
    // waiting test ends at once, not after its 30 seconds.
    ADD_FAILURE() << "the store's uploads go through the services workflow";
    completion(nullptr, false, app::errorForUnsupportedFeature());
  }
  void validateFiles(const std::vector<PKNFileInfoPtr>&,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove) override {
    remove({});
  }
  bool supportsService(app::KNFileServiceType, std::optional<std::string>* reason) const override {
    if (reason) *reason = std::nullopt;
    return false;
  }
};

// Each test builds its scene, then calls RegisterStore, waits with Until for answers that come
// from other threads, and calls ReleaseServices while the scene is still alive.
class CloudStoreUpload : public app::testing::SignedInCloud {
 protected:
  void SetUp() override {
    SignedInCloud::SetUp();
    // A fatal failure or a skip in the base's SetUp only returns from that method, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // Kept before a scene exists, since RegisterStore has to put the value back after the scene
    // has started.
    ca_file_ = platform::settings::UserDefaults::Standard().ObjectForKey(platform::net::kCAFileSetting);
  }
  // After the scene has started the file model: the store is the one back end.
  void RegisterStore() {
    // The scene's file model starts with settings of its own: the test
    // servers' authorities again.
    if (ca_file_) platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, *ca_file_);
    app::KNFileSystemRegistry::shared().resetForTesting();
    app::KNFileSystemRegistry::shared().registerFileSystemManager(store_);
    // Answers go to the scene's main loop, so the manager is made once it runs.
    KNServicesOutboxQueueManager::Options outbox_options;
    outbox_options.in_background = [] { return false; };
    // The stored list is cleared before the queue manager is made, so uploads left by an earlier
    // test are not picked up.
    kLanthorOutboxList.set(std::nullopt);
    outbox_ = KNServicesOutboxQueueManager::make(outbox_options);
    KNServicesManager::Options options;
    options.facade.completion_queue = &platform::dispatch::MainQueue();
    options.facade.now = [] { return 7.0; };
    options.outbox = outbox_;
    options.conversions = std::make_shared<KNRecordingConversionServices>();
    auto services = KNServicesManager::make(*auth_, *cache_, files_.origin() + "/api/", options);
    // Needs the finished manager, so it cannot be part of the options above.
    auth_->setBaseURLDiscovery(std::make_shared<SVServicesManagerDiscovery>(*services, "https://convert.test/"));
    manager_ = services;
    // The lambda holds a reference of its own to the manager, which is why ReleaseServices has to
    // remove the factory before it can wait for the last other holder to go.
    SVServicesManager::installSharedFactory([services] { return services; });
    // Forced online, so the result does not hang on the network of the machine running the test.
    platform::net::Reachability::Shared().SetForTesting(true);
  }
  // Undoes the process-wide settings even when a test stopped early at an ASSERT. The outbox is
  // null if RegisterStore never ran.
  void TearDown() override {
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    app::KNFileSystemRegistry::shared().resetForTesting();
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
    if (outbox_) outbox_->setTransfers({});
    SignedInCloud::TearDown();
  }
  // The services answer on the scene's main loop: they go before it does.
  void ReleaseServices(app::testing::ReaderScene& s) {
    SVServicesManager::installSharedFactory({});
    // Work under way may still hold the manager. At a count of 1 manager_ is the sole owner, so
    // the reset below destroys it here, with the loop still running.
    Until(s, [&] { return manager_.use_count() == 1; });
    manager_.reset();
    s.m.loop.RunUntilIdle();
  }
  // Runs the scene until done answers true (at most about 30 s).
  template <class Predicate>
  bool Until(app::testing::ReaderScene& s, Predicate done) {
    // 3000 passes of 10 ms make the 30 s. The loop's clock moves only through AdvanceBy, while the
    // file service needs real time to answer, so each pass gives both.
    for (int i = 0; i < 3000 && !done(); ++i) {
      s.m.loop.RunUntilIdle();
      s.m.loop.AdvanceBy(0.01);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, so that a result from the last pass still counts; done must therefore bear
    // being called repeatedly.
    return done();
  }
  std::shared_ptr<KNServicesOutboxQueueManager> outbox_;
  std::optional<platform::settings::Value> ca_file_;
  std::shared_ptr<StoreBackEnd> store_ = std::make_shared<StoreBackEnd>();
};

TEST_F(CloudStoreUpload, TheOpenDocumentGoesOnWithTheStoresCopyAndANameTakenSaysSo) {
  app::testing::ReaderScene s;
  RegisterStore();
  // Takes the name minutes.pdf in the store beforehand, so the second row collides and is stored
  // as "minutes (1).pdf", while agenda.pdf keeps its name.
  Seed({platform::settings::Value(platform::settings::Dictionary{
      {"id", "taken"}, {"name", "minutes.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF-1.4"}})});
  const struct {
    const char* name;
    const char* stored_as;
  } rows[] = {{"agenda.pdf", "agenda.pdf"}, {"minutes.pdf", "minutes (1).pdf"}};
  // The rows below expect exactly one toast, so leftovers of other tests have to go first.
  for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = s.pdf(row.name, 2);
    // Read before the upload, as the measure for the copy: its name may change but its content may
    // not.
    const std::string bytes = Bytes(path);
    s.open(app::PKNLocalFileInfo::Make(row.name, path, std::nullopt, std::filesystem::file_size(path)));
    PKNDocLoaderManagerReader* loader = s.manager();
    ASSERT_NE(loader, nullptr);
    const auto destinations = uploadDestinationsForPVFile(loader->getFile());
    ASSERT_EQ(destinations.size(), 1u);
    int calls = 0;
    bool success = false;
    std::shared_ptr<PVFile> uploaded;
    uploadOpenedFileToFileSystem(loader->getFile(), destinations.front(), loader,
                                 [&](bool ok, const std::shared_ptr<PVFile>* file) {
                                   ++calls;
                                   success = ok;
                                   if (file) uploaded = *file;
                                 });
    const bool ended = Until(s, [&] { return calls > 0; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(success);
    ASSERT_TRUE(uploaded);
    const auto* copy = dynamic_cast<const app::PKNLanthorFileInfo*>(app::KNFile::fileInfoFromPVFile(uploaded.get()).get());
    ASSERT_NE(copy, nullptr) << "the document goes on as a file of the store";
    EXPECT_FALSE(copy->assetID().empty());
    EXPECT_EQ(copy->name(), row.stored_as);
    EXPECT_EQ(Bytes(copy->path()), bytes) << "the store's copy is the document as saved";
    // The loader and the completion must agree on the copy: the same path shows that the open
    // document was swapped to the file handed out.
    EXPECT_EQ(app::KNFile::fileInfoFromPVFile(loader->getFile().get())->path(), copy->path());
    const auto toasts = PKNToast::activeToasts();
    if (std::string(row.name) == row.stored_as) {
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts.front()->text(), "“agenda.pdf” was uploaded to Cloud \"Store\".");
    } else {
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts.front()->text(), "A file named “minutes (1).pdf” already exists in Cloud \"Store\".");
    }
    // Without this the second row would find two toasts.
    for (const auto& toast : toasts) toast->dismiss();
  }
  // The server holds what was sent.
  bool seen = false;
  // One matching request is enough: a POST to the upload path whose body holds the first row's
  // name.
  for (const auto& request : files_.Requests())
    seen = seen || (request.method == "POST" && request.raw_path.ends_with("/upload/assets") &&
                    request.body.find("agenda.pdf") != std::string::npos);
  EXPECT_TRUE(seen);
  ReleaseServices(s);
}

// The offline row has status 0, which leaves the file service unscripted; the second row is online
// and gets a 500. Both must end in an alert, with the document still on its old file.
TEST_F(CloudStoreUpload, OfflineOrRefusedTheUserIsToldAndTheDocumentStays) {
  app::testing::ReaderScene s;
  RegisterStore();
  const std::string path = s.pdf("agenda.pdf");
  s.open(app::PKNLocalFileInfo::Make("agenda.pdf", path, std::nullopt, std::filesystem::file_size(path)));
  PKNDocLoaderManagerReader* loader = s.manager();
  ASSERT_NE(loader, nullptr);
  const struct {
    bool online;
    int status;
    std::string message;
  } rows[] = {{false, 0, "You are offline. Cloud \"Store\" cannot be reached."},
              {true, 500, app::KNString::IDS_CLOUD_UPLOAD_ERROR()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    platform::net::Reachability::Shared().SetForTesting(row.online);
    if (row.status) files_.Control({{"status", row.status}});
    int calls = 0;
    // Starts as true, so the check below passes only if the completion really reported a failure.
    bool success = true;
    uploadOpenedFileToFileSystem(loader->getFile(), store_, loader,
                                 [&](bool ok, const std::shared_ptr<PVFile>*) {
                                   ++calls;
                                   success = ok;
                                 });
    // Waits for both the answer and the alert, whichever comes first.
    ASSERT_TRUE(Until(s, [&] { return calls > 0 && s.alert(); }));
    EXPECT_FALSE(success);
    EXPECT_EQ(s.alert()->title(), app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE());
    EXPECT_EQ(s.alert()->message(), row.message);
    s.alert()->Dismiss(false);
    s.settle();
    EXPECT_EQ(app::KNFile::fileInfoFromPVFile(loader->getFile().get())->path(), path);
    // A failed upload must not stay in the queue, where it could be sent later.
    EXPECT_TRUE(outbox_->filesInQueue().empty());
    files_.Control({});
  }
  ReleaseServices(s);
}

}  // namespace
}  // namespace folivo
