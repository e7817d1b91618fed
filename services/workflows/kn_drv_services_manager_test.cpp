/*
 * Runs the conversion manager against a scripted test server and checks what each run leaves
 * behind: the entry's status and intermediate state, the local copy, the cloud list and the
 * toasts. The fixture's environment holds the outbox, the cache, the servers and a clock moved by
 * hand. A test seeds the store, scripts the server's answers, hands a queued entry to the manager
 * and pumps the loop until the entry leaves its running status. Scripts go in before the request
 * they should affect, and nothing on the loop moves on unless Pump is called.
 */
#include "services/workflows/kn_drv_services_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_connector_labels.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/workflow_environment.h"

namespace folivo {
namespace drv_workflow_test {
namespace {

namespace fs = std::filesystem;
using app::KNString;

using testing::Shell;
using testing::WorkflowEnvironment;

// Shared by the tests below: builds source files and queued entries, waits for a run to end and
// reads the job requests the server saw. Queue() and RunUntilSettled() belong together, since the
// wait ends as soon as the status is anything but in progress.
class ConversionWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
    // rely on a working environment.
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    KNServicesOutboxQueueFileInfo::registerKind();
    // Cleared before env_.SetUp(), so that what is built there does not start from a list an
    // earlier test left.
    kLanthorOutboxList.set(std::nullopt);
    ASSERT_TRUE(env_.SetUp());
    folder_ = fs::path(testing::UsePrivateDocumentsFolder()) / "conversions";
    fs::create_directories(folder_);
  }

  std::string LocalFile(const std::string& name, const std::string& contents) const {
    const std::string path = (folder_ / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out. A file of the same name is overwritten, which lets table rows reuse
    // names.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // Fetches a document from the conversion server with a direct request; the call returns the body
  // itself, so no pumping is needed.
  std::string FixtureDocx() const {
    platform::net::HttpRequest request;
    request.url = env_.conversion_server.origin() + "/_fixture/docx";
    return platform::net::HttpClient::Send(request).body;
  }

  KNOutboxEntryPtr Queue(KNOutboxEntryPtr entry) {
    env_.outbox->queueFile(entry);
    // Set after queueing and before the manager is called: with another status RunUntilSettled()
    // would return at once, before the run had done anything.
    entry->setFileTransferStatus(KNFileTransferStatusInProgress);
    return entry;
  }
  // With an asset id the entry counts as a file already in the store, under the "native"
  // connector; without one it has neither, and the manager has to upload the local file first.
  KNOutboxEntryPtr Export(const std::string& path, const std::optional<std::string>& asset_id,
                          const std::string& format = "docx") {
    return Queue(KNServicesOutboxQueueFileInfo::makeExport(path, asset_id, KNFileTransferTypeExport, format, "en-us",
                                                          asset_id ? std::optional<std::string>("native") : std::nullopt));
  }
  // Makes a creation entry with no asset id, so its run starts with an upload.
  KNOutboxEntryPtr Create(const std::string& path) {
    return Queue(std::make_shared<KNServicesOutboxQueueFileInfo>(path, std::nullopt, KNFileTransferTypeCreate, -1,
                                                                 std::nullopt, false, std::nullopt));
  }

  // Runs until the entry left "in progress" (or its state is reached).
  bool RunUntilSettled(const KNOutboxEntryPtr& entry, std::int64_t state = -1) {
    // With the default state of -1 only the status counts. With a state given, both must hold: a
    // wait for Downloaded does not end on a failed entry and returns false once Pump gives up.
    return env_.Pump([&] {
      return entry->fileTransferStatus() != KNFileTransferStatusInProgress &&
             (state < 0 || entry->fileConversionIntermediateState == state);
    });
  }

  // The last job the server received (it may still be answering it).
  std::optional<folivo::testing::TestServer::Request> JobRequest() const {
    const auto requests = env_.conversion_server.Requests();
    // Searched from the end because the list still holds the jobs of earlier table rows.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->method == "POST" && (it->path == "/dravo/api/olvex" || it->path == "/dravo/api/dravo")) return *it;
    return std::nullopt;
  }

  WorkflowEnvironment env_;
  fs::path folder_;
};

TEST_F(ConversionWorkflow, ExportAndCreationEndWithTheFileInTheCache) {
  ASSERT_TRUE(env_.Seed({{{"id", "pdf-1"}, {"name", "My Report.pdf"}, {"parent_id", "root-id"},
                          {"content_type", "application/pdf"}, {"data", "%PDF-1.4 cloud"}}}));
  // Each row is a full run. For the second, "Local.pdf" has no id, so it is uploaded, converted
  // under a unique name and ends here as "Local.docx".
  const struct {
    const char* name;
    bool create;
    std::optional<std::string> asset_id;
    std::string local_name, result_name, check;
    std::int64_t started_state;
  } rows[] = {
      {"export of a cloud PDF", false, "pdf-1", "My Report.pdf", "My Report.docx", "ooxml", KNConversionStateInStore},
      {"export of a local PDF", false, std::nullopt, "Local.pdf", "Local.docx", "ooxml", KNConversionStateUploaded},
      {"creation from a local document", true, std::nullopt, "Letter.docx", "Letter.pdf", "pdf",
       KNConversionStateUploaded},
  };
  for (const auto& row : rows) {
    // Cleared for each row, as exactly one toast is expected per run further down.
    env_.toasts.clear();
    const std::string path = LocalFile(row.local_name, row.create ? FixtureDocx() : "%PDF-1.4 local");
    const KNOutboxEntryPtr entry = row.create ? Create(path) : Export(path, row.asset_id);
    env_.workflow->startConversionForFileInfo(entry);
    ASSERT_TRUE(RunUntilSettled(entry, KNConversionStateDownloaded)) << row.name;
    EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusCompleted) << row.name;
    ASSERT_TRUE(entry->metadata()) << row.name;
    EXPECT_EQ(entry->metadata()->name, row.result_name) << row.name;
    // The unique name carried the source's id as its tag.
    ASSERT_TRUE(entry->convertedFilename) << row.name;
    // Only the start of the tag is checked: ".pdf-1" for the cloud PDF, ".sc-" for the rows whose
    // id comes from the upload.
    EXPECT_NE(entry->convertedFilename->find("." + (row.asset_id ? *row.asset_id : std::string("sc-"))),
              std::string::npos)
        << *entry->convertedFilename;
    EXPECT_EQ(fs::path(entry->path()).filename().string(), row.result_name) << row.name;
    ASSERT_TRUE(fs::exists(entry->path())) << row.name;
    // The expected text is built in two steps: the plain result name goes in first, then the
    // connector's label, which depends on the entry.
    const std::string toast = app::replacingTokens(
        row.create ? KNString::IDS_CREATE_SERVICE_COMPLETED() : KNString::IDS_EXPORT_SERVICE_COMPLETED(),
        {{"$NEW_FILENAME$", row.result_name}});
    ASSERT_EQ(env_.toasts.size(), 1u) << row.name;
    EXPECT_EQ(env_.toasts[0], KNInstalledConnectorLabels().stringReplacingLabelForConnector(toast, entry->serviceConnector()));
    if (row.check == "ooxml") {
      // The content is checked as well as the name. The path is quoted because names such as "My
      // Report.docx" hold a space.
      EXPECT_EQ(Shell("file --brief --mime-type '" + entry->path() + "'"),
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document\n");
    } else {
      EXPECT_NE(Shell("qpdf --check '" + entry->path() + "' 2>&1; echo rc=$?").find("rc=0"), std::string::npos);
    }
    // Entered in the cloud file list with the server's metadata.
    env_.Pump([&] { return env_.cache->entryWithAssetID(entry->metadata()->assetID) != nullptr; });
    EXPECT_TRUE(env_.cache->entryWithAssetID(entry->metadata()->assetID)) << row.name;
    EXPECT_EQ(env_.last_page, 2) << row.name;
  }
}

TEST_F(ConversionWorkflow, AVanishedUploadStartsAgainOnceThenFails) {
  const KNOutboxEntryPtr entry = Create(LocalFile("Gone.docx", "x"));
  ASSERT_TRUE(env_.Script({{"dravo", {{"status", 404}, {"code", "ObjectNotFound"}}}}));
  // Starts at 1, so that the 0 expected below must come from the run itself.
  entry->setAutoRetryAttempts(1);
  env_.workflow->startConversionForFileInfo(entry);
  ASSERT_TRUE(RunUntilSettled(entry));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusPending);
  EXPECT_EQ(entry->fileConversionIntermediateState, KNConversionStateNone);
  EXPECT_EQ(entry->autoRetryAttempts(), 0u);
  // The old id has to go: with it the next run would take the vanished copy for one still in the
  // store.
  EXPECT_EQ(entry->assetID(), "");

  // The copy vanishes again: no endless round, the entry fails with its reason.
  entry->setFileTransferStatus(KNFileTransferStatusInProgress);
  // The same entry object goes to the same manager, which remembers by weak pointer that it was
  // reset once. The scripted 404 still stands, so the second job meets the same answer.
  env_.workflow->startConversionForFileInfo(entry);
  ASSERT_TRUE(RunUntilSettled(entry));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusFailed);
  EXPECT_EQ(entry->fileTransferErrorReason, KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND());
  EXPECT_TRUE(env_.toasts.empty());
}

TEST_F(ConversionWorkflow, AFailedProbeGivesUpTheJobFirst) {
  ASSERT_TRUE(env_.Seed({{{"id", "pdf-1"}, {"name", "Slow.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF"}}}));
  const KNOutboxEntryPtr entry = Export(LocalFile("Slow.pdf", "%PDF"), std::string("pdf-1"));
  // The delay keeps the job unanswered while the clock is moved and the probe fails.
  ASSERT_TRUE(env_.Script({{"olvex", {{"delay", 4}}}}));
  env_.workflow->startConversionForFileInfo(entry);
  // The job is on the wire; a minute later the probe finds the service gone.
  ASSERT_TRUE(env_.Pump([&] { return JobRequest().has_value(); }));
  // Scripted only once the job is posted, so that an earlier request to the same path cannot fail
  // the run before there is a job to cancel.
  ASSERT_TRUE(env_.Script({{"base_uris", {{"status", 503}}}}));
  env_.Advance(KNDRVServicesManagerConstants::timeoutTestInterval);
  ASSERT_TRUE(RunUntilSettled(entry));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusFailed);
  // The server saw the job's connection closed, and nothing completed the entry again.
  ASSERT_TRUE(env_.Pump([&] { return !env_.Log()["closed"].empty(); }, 1000));
  EXPECT_EQ(env_.Log()["closed"][0], "/dravo/api/olvex");
  // Runs the loop a little longer, so that a late answer wrongly accepted would show in the checks
  // that follow.
  env_.Pump([] { return false; }, 50);
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusFailed);
  EXPECT_TRUE(env_.toasts.empty());
}

TEST_F(ConversionWorkflow, TheWatchProbesEveryMinuteWhileTheJobRuns) {
  ASSERT_TRUE(env_.Seed({{{"id", "pdf-1"}, {"name", "Long.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF"}}}));
  const KNOutboxEntryPtr entry = Export(LocalFile("Long.pdf", "%PDF"), std::string("pdf-1"));
  ASSERT_TRUE(env_.Script({{"olvex", {{"delay", 6}}}}));
  // Counts the base_uris requests since the server started, including any made before the job, so
  // the checks compare with a count taken earlier.
  const auto probes = [&] {
    std::size_t count = 0;
    for (const auto& request : env_.conversion_server.Requests()) count += request.path == "/dravo/api/base_uris";
    return count;
  };
  env_.workflow->startConversionForFileInfo(entry);
  ASSERT_TRUE(env_.Pump([&] { return JobRequest().has_value(); }));
  const std::size_t before = probes();
  // 59 seconds must bring no probe and one more must bring it, which pins the first interval at
  // 60.
  env_.Advance(59);
  env_.Pump([] { return false; }, 5);
  EXPECT_EQ(probes(), before);
  env_.Advance(1);
  ASSERT_TRUE(env_.Pump([&] { return probes() == before + 1; }));
  // The next one a minute after the first was answered.
  int seconds = 0;
  // Moves one second at a time because the next interval starts only when the probe's answer has
  // been handled. That may take a step or two, hence 60 to 62; the limit of 70 ends the loop if no
  // probe comes.
  while (probes() < before + 2 && seconds < 70) {
    env_.Advance(1);
    ++seconds;
    env_.Pump([] { return false; }, 3);
  }
  EXPECT_EQ(probes(), before + 2);
  EXPECT_GE(seconds, 60);
  EXPECT_LE(seconds, 62);
  ASSERT_TRUE(RunUntilSettled(entry, KNConversionStateDownloaded));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusCompleted);
  // Done: no probe runs any more.
  const std::size_t after = probes();
  // Five intervals at once: a watch left running after the end would send a probe here.
  env_.Advance(300);
  env_.Pump([] { return false; }, 10);
  EXPECT_EQ(probes(), after);
}

TEST_F(ConversionWorkflow, AJobCutOffIsFoundAfterRelaunchOrGivenUp) {
  ASSERT_TRUE(env_.Seed({{{"id", "pdf-1"}, {"name", "Annual Plan.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF"}}}));
  // The rows sit on both sides of the time-outs: an export is still waited for at 1000 s and given
  // up at 1021 s, a creation at 899 s and 901 s. The first row is past the export limit and still
  // completes, so a result in the store counts before the elapsed time does.
  const struct {
    const char* name;
    bool create;
    bool finished_in_store;
    double later;  // seconds after the job was posted
    std::int64_t status;
  } rows[] = {
      {"export found after 1100 s", false, true, 1100, KNFileTransferStatusCompleted},
      {"export not found after 1000 s", false, false, 1000, KNFileTransferStatusInterrupted},
      {"export not found after 1021 s", false, false, 1021, KNFileTransferStatusFailed},
      {"creation not found after 899 s", true, false, 899, KNFileTransferStatusInterrupted},
      {"creation not found after 901 s", true, false, 901, KNFileTransferStatusFailed},
  };
  for (const auto& row : rows) {
    const std::string path = LocalFile(row.create ? "Annual Plan.docx" : "Annual Plan.pdf", "%PDF");
    const KNOutboxEntryPtr entry =
        row.create ? Queue(std::make_shared<KNServicesOutboxQueueFileInfo>(path, std::string("pdf-1"),
                                                                           KNFileTransferTypeCreate, -1, std::nullopt,
                                                                           false, std::string("native")))
                   : Export(path, std::string("pdf-1"));
    const char* kind = row.create ? "dravo" : "olvex";
    // With store_first set, the result is in the store although the app never gets the answer;
    // otherwise the later search has nothing to find.
    ASSERT_TRUE(env_.Script({{kind, {{"delay", 3}, {"store_first", row.finished_in_store}}}}));
    env_.workflow->startConversionForFileInfo(entry);
    const bool posted = env_.Pump([&] {
      // The last job on the server may be the previous row's, so its name is compared with this
      // entry's unique name before the run is cut off.
      const auto job = JobRequest();
      return job && nlohmann::json::parse(job->body)["name"] == entry->convertedFilename.value_or("");
    });
    ASSERT_TRUE(posted);
    // The app goes to the background: the job is cut off, the entry interrupted.
    platform::dispatch::NotificationCenter::Default().Post(kSVApplicationDidEnterBackground);
    ASSERT_TRUE(RunUntilSettled(entry)) << row.name;
    // (the outbox may have taken it up to finish at once: resuming)
    EXPECT_TRUE(entry->fileTransferStatus() == KNFileTransferStatusInterrupted ||
                entry->fileTransferStatus() == KNFileTransferStatusResuming)
        << row.name;
    ASSERT_TRUE(env_.Script({{kind, nullptr}}));

    // Relaunched later: a new manager looks for the result by its name.
    env_.MakeManager();
    env_.Advance(row.later);
    // Set by hand whichever of the two statuses was met above, as the wait below ends when the
    // entry leaves Resuming.
    entry->setFileTransferStatus(KNFileTransferStatusResuming);
    // Counts all requests so far, not just searches; the loop below starts at this index and so
    // skips those of earlier rows.
    const std::size_t searches_before = env_.conversion_server.Requests().size();
    env_.workflow->finishInterruptedConversionForFileInfo(entry);
    const bool answered = env_.Pump([&] { return entry->fileTransferStatus() != KNFileTransferStatusResuming; });
    ASSERT_TRUE(answered) << row.name;
    if (row.status == KNFileTransferStatusCompleted) {
      // Finding the result is not the end: it still has to be downloaded, so this row waits once
      // more.
      ASSERT_TRUE(RunUntilSettled(entry, KNConversionStateDownloaded)) << row.name;
    }
    EXPECT_EQ(entry->fileTransferStatus(), row.status) << row.name;
    // Spaces were sent as "*"; only the exact name counted.
    bool searched = false;
    const auto requests = env_.conversion_server.Requests();
    for (std::size_t i = searches_before; i < requests.size(); ++i)
      if (requests[i].path == "/api/search" && nlohmann::json::parse(requests[i].body)["q"].contains("name")) {
        const auto body = nlohmann::json::parse(requests[i].body);
        EXPECT_EQ(body["q"]["name"].get<std::string>().find(' '), std::string::npos) << row.name;
        EXPECT_NE(body["q"]["name"].get<std::string>().find("Annual*Plan."), std::string::npos) << row.name;
        searched = true;
      }
    EXPECT_TRUE(searched) << row.name;
    if (row.status == KNFileTransferStatusCompleted) {
      EXPECT_EQ(entry->metadata()->name, "Annual Plan.docx");
    }
    if (row.status == KNFileTransferStatusFailed) {
      EXPECT_EQ(entry->fileTransferErrorReason,
                row.create ? KNString::IDS_CREATE_FAILED_ERROR() : KNString::IDS_EXPORT_FAILED_ERROR());
    }
    // An interrupted entry left in the outbox could be taken up again while the next row runs.
    env_.outbox->dequeueFile(*entry);
  }
}

// The entry was never started, so it has no job whose result could be searched for; finishing it
// must end in failure and not leave it Resuming.
TEST_F(ConversionWorkflow, AnEntryWithoutAJobFailsWhenFinished) {
  const KNOutboxEntryPtr entry = Export(LocalFile("Never.pdf", "%PDF"), std::string("pdf-9"));
  entry->setFileTransferStatus(KNFileTransferStatusResuming);
  env_.workflow->finishInterruptedConversionForFileInfo(entry);
  ASSERT_TRUE(env_.Pump([&] { return entry->fileTransferStatus() != KNFileTransferStatusResuming; }));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusFailed);
  EXPECT_EQ(entry->fileTransferErrorReason, KNString::IDS_EXPORT_FAILED_ERROR());
}

TEST_F(ConversionWorkflow, AFailedDownloadFailsTheEntryWithItsError) {
  ASSERT_TRUE(env_.Seed({{{"id", "pdf-1"}, {"name", "Big.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF"}}}));
  const KNOutboxEntryPtr entry = Export(LocalFile("Big.pdf", "%PDF"), std::string("pdf-1"));
  // The job names a result the store does not hold: its download fails.
  ASSERT_TRUE(env_.Script(
      {{"olvex", {{"body", R"({"assets": [{"name": "Big.pdf-1.docx", "asset": {"source": "missing"}}]})"}}}}));
  env_.workflow->startConversionForFileInfo(entry);
  ASSERT_TRUE(RunUntilSettled(entry));
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusFailed);
  // Converted shows that the job's answer was accepted and the failure came after it, in the
  // download.
  EXPECT_EQ(entry->fileConversionIntermediateState, KNConversionStateConverted);
  EXPECT_EQ(entry->fileTransferErrorReason, KNString::IDS_EXPORT_FAILED_ERROR());
  EXPECT_TRUE(env_.toasts.empty());
}

}  // namespace
}  // namespace drv_workflow_test
}  // namespace folivo
