#include "services/workflows/kn_outbox_vrc_conversion_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "services/cloud/testing/conversion_environment.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_outbox_drv_task.h"
#include "services/workflows/kn_outbox_olx_task.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_vrc_third_party_authenticating.h"

namespace folivo {
namespace vrc_task_test {
namespace {

using app::testing::TestFileInfo;

constexpr const char* kDropboxId = "dropbox_acc-1";
constexpr const char* kDropboxFile = "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/a%20b.docx";
constexpr const char* kDropboxFolder = "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/";

// A linked account of another storage service: it hands out its access
// token, or refuses.
class FakeDropbox final : public app::KNFileSystemManagerBase,
                          public app::KNFileSystemProtocol,
                          public KNVRCThirdPartyAuthenticating {
 public:
  FakeDropbox() : KNFileSystemManagerBase("dropbox") {}
  std::vector<std::shared_ptr<app::KNFileSystemProtocol>> sources() const override { return {self.lock()}; }
  std::shared_ptr<app::KNFileSystemProtocol> instanceForUniqueId(const std::string& id) const override {
    return id == kDropboxId ? self.lock() : nullptr;
  }
  std::string uniqueId() const override { return kDropboxId; }
  app::KNFileSystemManagerProtocol* manager() const override { return const_cast<FakeDropbox*>(this); }
  std::shared_ptr<app::KNRecentFilesHandlerProtocol> recentFilesHandler() override { return nullptr; }
  std::string displayName() const override { return "Dropbox"; }
  bool supportsUploading() const override { return false; }
  void uploadFileInfo(const app::PKNFileInfoPtr&, UploadCompletion completion, app::KNProgressBlock) override {
    completion(nullptr, false, app::errorForUnsupportedFeature());
  }
  void validateFiles(const std::vector<app::PKNFileInfoPtr>&,
                     std::function<void(const std::vector<app::PKNFileInfoPtr>&)> remove) override {
    remove({});
  }
  bool supportsService(app::KNFileServiceType, std::optional<std::string>*) const override { return true; }
  void fetchVRCThirdPartyAuthenticationWithCompletion(Completion completion) override {
    ++fetches;
    if (token)
      completion(std::nullopt, pods::ZFKVRCThirdPartyAuthentication{"Bearer", *token});
    else
      completion(app::errorForUnsupportedFeature(), std::nullopt);
  }

  std::weak_ptr<FakeDropbox> self;
  std::optional<std::string> token = "dbx-token";
  int fetches = 0;
};

// The service's answer that puts the result beside its source.
std::string BesideTheSource(const std::string& name) {
  return nlohmann::json{{"job", "job-beside"},
                        {"assets", {{{"name", name},
                                     {"asset", {{"source", std::string(kDropboxFolder) + "a%20b.pdf"}}},
                                     {"size", 600},
                                     {"mimetype", "application/pdf"}}}}}
      .dump();
}

pods::ZFKVRCAssetSpec DropboxAsset() {
  pods::ZFKVRCAssetSpec asset;
  asset.set_sourceType(pods::ZFKVRCAssetSpec::sourceTypeURI);
  asset.set_source(kDropboxFile);
  return asset;
}

// As the document screen makes them for a file read by reference.
pods::ZFKVRCDravoRequest Creation() {
  pods::ZFKVRCDravoRequest request;
  request.set_name("a b.pdf");
  request.set_output_mode(pods::ZFKVRCConversionRequest::outputModeAsset);
  request.set_sendEmailOnError(false);
  request.set_asset(DropboxAsset());
  request.set_destinationFolderId(kDropboxFolder);
  request.set_synchronous(true);
  request.set_outputType(pods::ZFKVRCConversionRequest::outputModeAsset);
  return request;
}

pods::ZFKVRCOlvexRequest Export() {
  pods::ZFKVRCOlvexRequest request;
  request.set_name("a b.xlsx");
  request.set_output_mode(pods::ZFKVRCConversionRequest::outputModeAsset);
  request.set_sendEmailOnError(false);
  request.set_format("xlsx");
  request.set_asset(DropboxAsset());
  request.set_destinationFolderId(kDropboxFolder);
  request.set_synchronous(true);
  request.set_ocrLang("fr-fr");
  request.set_doOCR(true);
  request.set_outputType(pods::ZFKVRCConversionRequest::outputModeAsset);
  return request;
}

class VRCConversionTask : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    ASSERT_TRUE(env_.SetUp());
    ims_ = std::make_unique<pods::ZFKIMS>(env_.identity.get(), &env_.loop);
    pods::ZFKVRCConfiguration configuration;
    configuration.masterURL = env_.conversion_server.origin() + "/dravo/api/";
    configuration.clientID = "client-7";
    client_ = std::make_unique<pods::ZFKVRC>(configuration, &env_.loop);
    client_->setIms(ims_.get());
    KNOutboxVRCConversionTask::setConversionClient(client_.get());
    dropbox_ = std::make_shared<FakeDropbox>();
    dropbox_->self = dropbox_;
    app::KNFileSystemRegistry::shared().resetForTesting();
    app::KNFileSystemRegistry::shared().registerFileSystemManager(dropbox_);
    KNOutboxVRCConversionTask::setAnnouncer([this](const std::string& text) { announced_.push_back(text); });
    landed_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNOutboxVRCConversionTaskConstants::notificationResultLanded(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) {
          const auto* id = note.Info<std::string>(KNOutboxVRCConversionTaskConstants::userInfoFileSystemID);
          const auto* folder = note.Info<std::string>(KNOutboxVRCConversionTaskConstants::userInfoFolderURI);
          landed_in_.push_back((id ? *id : "") + " " + (folder ? *folder : ""));
        });
    landed_in_store_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNDRVServicesManagerConstants::notificationConversionResultLanded(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) {
          std::string folders = "store";
          if (const auto* ids = note.Info<std::vector<std::string>>(KNDRVServicesManagerConstants::userInfoFolderIDs))
            for (const std::string& id : *ids) folders += " " + id;
          landed_in_.push_back(folders);
        });
  }
  void TearDown() override {
    env_.Pump([] { return false; }, 5);
    landed_.reset();
    landed_in_store_.reset();
    KNOutboxVRCConversionTask::setAnnouncer(nullptr);
    KNOutboxVRCConversionTask::setConversionClient(nullptr);
    app::KNFileSystemRegistry::shared().resetForTesting();
  }

  bool Script(const nlohmann::json& body) { return env_.Script(body); }
  bool Pump(const std::function<bool()>& done, int rounds = 2000) { return env_.Pump(done, rounds); }
  std::vector<folivo::testing::TestServer::Request> Jobs(const std::string& kind) const {
    std::vector<folivo::testing::TestServer::Request> out;
    for (const auto& request : env_.conversion_server.Requests())
      if (request.path == "/dravo/api/" + kind) out.push_back(request);
    return out;
  }
  app::PKNFileInfoPtr DropboxFile() { return std::make_shared<TestFileInfo>("/cache/dropbox/a b.docx", kDropboxId); }

  testing::ConversionEnvironment env_;
  std::unique_ptr<pods::ZFKIMS> ims_;
  std::unique_ptr<pods::ZFKVRC> client_;
  std::shared_ptr<FakeDropbox> dropbox_;
  std::vector<std::string> announced_, landed_in_;
  std::optional<platform::dispatch::Observation> landed_, landed_in_store_;
};

TEST_F(VRCConversionTask, JobsOfAFileReadByReferenceEndInTheirStatus) {
  enum class Kind { kCreate, kExport };
  const struct Row {
    const char* what;
    Kind kind;
    nlohmann::json script;  // the service's answers from then on
    bool credential;        // the account hands out its token
    bool cancel;            // the user cancels while the job runs
    std::int64_t status;
    const char* done;  // the done row's text and its one toast; none for a job that did not end so
    std::string landed = std::string(kDropboxId) + " " + kDropboxFolder;  // the lists told
  } rows[] = {
      {"created beside its source", Kind::kCreate, {{"dravo", {{"body", BesideTheSource("a b.pdf")}}}}, true, false,
       KNOutboxTaskStatusCompleted, "\u201ca b.pdf\u201d was created in Dropbox."},
      {"exported beside its source", Kind::kExport, {{"olvex", {{"body", BesideTheSource("a b.xlsx")}}}}, true, false,
       KNOutboxTaskStatusCompleted, "\u201ca b.xlsx\u201d was exported to Dropbox."},
      // The service put the result in the store's root, not beside the
      // source: said so, and the store's root lists it.
      {"created in the store", Kind::kCreate, nlohmann::json::object(), true, false, KNOutboxTaskStatusCompleted,
       "\u201ca b.pdf\u201d was created in Zefira.", "store root-id"},
      {"exported to the store", Kind::kExport, nlohmann::json::object(), true, false, KNOutboxTaskStatusCompleted,
       "\u201ca b.xlsx\u201d was exported to Zefira.", "store root-id"},
      {"connection dropped", Kind::kCreate, {{"dravo", {{"drop", true}}}}, true, false,
       KNOutboxTaskStatusNetworkFailed, nullptr},
      {"service refuses", Kind::kExport, {{"olvex", {{"status", 415}, {"code", "UnsupportedMimeType"}}}}, true, false,
       KNOutboxTaskStatusFailed, nullptr},
      {"no credential", Kind::kCreate, nlohmann::json::object(), false, false, KNOutboxTaskStatusFailed, nullptr},
      {"cancelled", Kind::kExport, {{"olvex", {{"delay", 3}}}}, true, true, KNOutboxTaskStatusCancelled, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(Script({{"olvex", nlohmann::json::object()}, {"dravo", nlohmann::json::object()}}));
    ASSERT_TRUE(Script(row.script));
    dropbox_->token = row.credential ? std::optional<std::string>("dbx-token") : std::nullopt;
    const std::string kind = row.kind == Kind::kCreate ? "dravo" : "olvex";
    const std::size_t jobs_before = Jobs(kind).size();
    std::shared_ptr<KNOutboxVRCConversionTask> task;
    if (row.kind == Kind::kCreate)
      task = std::make_shared<KNOutboxDRVTask>(DropboxFile(), Creation());
    else
      task = std::make_shared<KNOutboxOLXTask>(DropboxFile(), Export());
    EXPECT_EQ(task->taskStatus(), KNOutboxTaskStatusPending);
    EXPECT_TRUE(task->exclusive());
    EXPECT_EQ(task->taskCategory(), KNOutboxTaskConstants::taskCategoryConversion());

    std::shared_ptr<app::KNProgress> progress;
    task->executeTaskWithProgressMonitor([&progress](const std::shared_ptr<app::KNProgress>& p) { progress = p; });
    ASSERT_TRUE(progress);
    if (row.credential) {
      EXPECT_EQ(task->taskStatus(), KNOutboxTaskStatusInProgress);
    }
    if (row.cancel) {
      ASSERT_TRUE(Pump([&] { return Jobs(kind).size() > jobs_before; }));
      progress->cancel();
    }
    announced_.clear();
    landed_in_.clear();
    ASSERT_TRUE(Pump([&] { return task->taskStatus() != KNOutboxTaskStatusInProgress; }));
    EXPECT_EQ(task->taskStatus(), row.status);
    // A job done ends in one toast naming its result, which its row names
    // too, and the storage's lists of the folder hear of it.
    if (row.done) {
      EXPECT_EQ(announced_, std::vector<std::string>{row.done});
      EXPECT_EQ(task->statusText(), row.done);
      EXPECT_EQ(landed_in_, std::vector<std::string>{row.landed});
      // Read back (the next start's outbox), its row still says where.
      TestFileInfo::registerKind();
      const auto kept = KNOutboxQueue::tasksFromArchive(pods::BBKeyedArchiver::archivedDataWithRootObjects({task}));
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept.front()->statusText(), row.done);
    } else {
      EXPECT_TRUE(announced_.empty());
      EXPECT_TRUE(landed_in_.empty());
    }
    if (!row.credential) {
      EXPECT_EQ(Jobs(kind).size(), jobs_before) << "nothing is sent without the account's credential";
      continue;
    }
    const auto jobs = Jobs(kind);
    // A connection the server drops may be tried once more by the HTTP layer.
    ASSERT_GT(jobs.size(), jobs_before);
    const auto& job = jobs.back();
    EXPECT_EQ(job.headers.at("x-tp-authentication"), "Bearer dbx-token");
    EXPECT_EQ(job.headers.at("authorization"), "Bearer " + *env_.identity->accessToken());
    EXPECT_EQ(job.headers.at("content-type"), "application/vnd.quendal.dex+json;version=1;charset=utf-8");
    const nlohmann::json expected = nlohmann::json::parse(row.kind == Kind::kCreate ? R"({"name": "a b.pdf",
        "output_mode": "asset", "sendEmailOnError": false, "synchronous": true, "outputType": "asset",
        "asset": {"sourceType": "URI", "source": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/a%20b.docx"},
        "destinationFolderId": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/"})"
                                                                                   : R"({"name": "a b.xlsx",
        "output_mode": "asset", "sendEmailOnError": false, "synchronous": true, "outputType": "asset",
        "format": "xlsx", "ocrLang": "fr-fr", "doOCR": true,
        "asset": {"sourceType": "URI", "source": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/a%20b.docx"},
        "destinationFolderId": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/"})");
    EXPECT_EQ(nlohmann::json::parse(job.body), expected);
    if (row.cancel) {
      // The job's connection is closed, and its late answer changes nothing.
      ASSERT_TRUE(Pump([&] {
        const auto closed = env_.Log()["closed"];
        return std::find(closed.begin(), closed.end(), "/dravo/api/olvex") != closed.end();
      }, 1000));
      EXPECT_EQ(task->taskStatus(), KNOutboxTaskStatusCancelled);
    }
  }
}

TEST_F(VRCConversionTask, TheQueueRunsItAndTriesAgainAfterANetworkFailure) {
  ASSERT_TRUE(Script({{"dravo", {{"drop", true}}}}));
  kOutboxTaskList.set(std::nullopt);
  KNOutboxQueue::Options options;
  options.now = [this] { return env_.Now(); };
  options.in_background = [] { return false; };
  auto queue = KNOutboxQueue::make(options);
  auto task = std::make_shared<KNOutboxDRVTask>(DropboxFile(), Creation());
  queue->queueTask(task);
  // The HTTP layer may try a dropped connection once more itself: the
  // server answers again only once the task has counted a failure.
  ASSERT_TRUE(Pump([&] { return task->retryCount() >= 1; }));
  ASSERT_TRUE(Script({{"dravo", {{"body", BesideTheSource("a b.pdf")}}}}));
  // Failures past the throttle wait for a date on the test's clock, which
  // stands still: such a task is let go as a network's return would.
  ASSERT_TRUE(Pump([&] {
    if (task->taskStatus() == KNOutboxTaskStatusCompleted) return true;
    if (!task->statusInProgress() && task->nextRetryDate() && *task->nextRetryDate() > env_.Now())
      queue->releaseThrottledTasks();
    return false;
  }));
  EXPECT_GE(Jobs("dravo").size(), 2u);
  EXPECT_GE(task->retryCount(), 1);
  EXPECT_EQ(task->statusText(), "\u201ca b.pdf\u201d was created in Dropbox.");
  // Read back, the done row still names its result.
  TestFileInfo::registerKind();
  const auto kept = KNOutboxQueue::tasksFromArchive(pods::BBKeyedArchiver::archivedDataWithRootObjects({task}));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<KNOutboxDRVTask>(kept.front())->resultName(), "a b.pdf");
  kOutboxTaskList.set(std::nullopt);
}

TEST(VRCConversionTaskArchive, TheRequestIsKeptAndARunningTaskReadsBackInterrupted) {
  TestFileInfo::registerKind();
  auto creation = std::make_shared<KNOutboxDRVTask>(
      std::make_shared<TestFileInfo>("/cache/dropbox/a b.docx", kDropboxId), Creation());
  auto running = std::make_shared<KNOutboxOLXTask>(
      std::make_shared<TestFileInfo>("/cache/dropbox/c.pdf", kDropboxId), Export());
  running->setTaskStatus(KNOutboxTaskStatusInProgress);
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects({creation, running});
  std::size_t dropped = 9;
  const auto tasks = KNOutboxQueue::tasksFromArchive(archive, &dropped);
  EXPECT_EQ(dropped, 0u);
  ASSERT_EQ(tasks.size(), 2u);
  auto drv = std::dynamic_pointer_cast<KNOutboxDRVTask>(tasks[0]);
  auto olx = std::dynamic_pointer_cast<KNOutboxOLXTask>(tasks[1]);
  ASSERT_TRUE(drv && olx);
  EXPECT_EQ(drv->createOptions().dict(), Creation().dict());
  EXPECT_EQ(olx->exportOptions().dict(), Export().dict());
  EXPECT_EQ(drv->taskStatus(), KNOutboxTaskStatusPending);
  EXPECT_EQ(olx->taskStatus(), KNOutboxTaskStatusInterrupted);
  EXPECT_EQ(olx->path(), "/cache/dropbox/c.pdf");
  EXPECT_EQ(olx->taskCategory(), KNOutboxTaskConstants::taskCategoryConversion());
  // A copy keeps the request; status texts follow the kind of job.
  auto copy = std::dynamic_pointer_cast<KNOutboxOLXTask>(olx->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->exportOptions().format(), "xlsx");
  copy->setTaskStatus(KNOutboxTaskStatusFailed);
  EXPECT_EQ(copy->statusText(), app::KNString::IDS_EXPORT_FAILED_ERROR());
  drv->setTaskStatus(KNOutboxTaskStatusCancelled);
  EXPECT_EQ(drv->statusText(), app::KNString::IDS_CREATE_FAILED_ERROR());
}

}  // namespace
}  // namespace vrc_task_test
}  // namespace folivo
