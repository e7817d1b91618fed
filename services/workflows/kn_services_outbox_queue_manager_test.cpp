/*
 * Checks the outbox against recorded transfers, a hand-moved clock and a switchable background
 * flag, so no network or waiting is involved. The fixture clears the stored list and builds an
 * outbox from it; Relaunch builds another from whatever was stored since, which stands for a new
 * start of the app. Tests usually queue entries, force a status or an attempt count, trigger a run
 * and compare the recorded calls. Statuses appear as plain numbers in the tables: 0 pending, 1 in
 * progress, 2 network failed, 5 interrupted, 6 resuming and 7 resume failed on the network.
 */
#include "services/workflows/kn_services_outbox_queue_manager.h"

#include <gtest/gtest.h>

#include <csignal>

#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_workflows_log.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/recording_transfers.h"

namespace folivo {
namespace outbox_test {
namespace {

using platform::dispatch::MainLoop;
using platform::ManualClock;
using Entry = KNServicesOutboxQueueFileInfo;
using EntryPtr = std::shared_ptr<Entry>;

// The name decides the path, so two entries made with the same name and no asset id count as the
// same document. Tests rely on this to provoke replacement.
EntryPtr MakeEntry(const std::string& name, std::optional<std::string> asset = std::nullopt,
                   std::int64_t type = KNFileTransferTypeUpload) {
  return std::make_shared<Entry>("/nowhere/" + name, asset, type, -1, std::string("[]"), false, std::nullopt);
}

platform::Error Domain(const std::string& domain, long code) { return platform::Error(domain, code); }

class Outbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Relaunch at the end of SetUp, which would otherwise load entries left by
    // an earlier test.
    kLanthorOutboxList.set(std::nullopt);
    KNSetWorkflowsLogSinkForTesting([this](const std::string& line) { log_.push_back(line); });
    observers_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
        KNServicesOutboxQueueManagerConstants::notificationOutboxQueueModified(), nullptr, nullptr,
        [this](const auto&) { ++modified_; }));
    observers_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
        KNServicesOutboxQueueManagerConstants::notificationOutboxFileTransferStatusChanged(), nullptr, nullptr,
        [this](const auto&) { ++status_changed_; }));
    outbox_ = Relaunch();
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be gone before the fixture is destroyed.
    KNSetWorkflowsLogSinkForTesting({});
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
  }

  std::shared_ptr<KNServicesOutboxQueueManager> Relaunch() {
    KNServicesOutboxQueueManager::Options options;
    // Reads the flag at each call, so a test can switch between background and foreground on a
    // living outbox.
    options.in_background = [this] { return background_; };
    auto outbox = KNServicesOutboxQueueManager::make(options);
    // The outbox holds the transfers weakly; transfers_ in the fixture keeps them alive across
    // relaunches, and calls from before and after land in one record.
    outbox->setTransfers(transfers_);
    return outbox;
  }

  // The entries' names and statuses, newest first.
  std::vector<std::pair<std::string, std::int64_t>> Statuses() const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& entry : outbox_->filesInQueue()) out.emplace_back(entry->name(), entry->fileTransferStatus());
    return out;
  }

  // The order of these members counts: the loop is built on the clock and made the main one before
  // SetUp creates an outbox, and outbox_, declared last, is destroyed first, while the loop still
  // exists.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  MainLoop::ScopedMain main_{loop_};
  std::shared_ptr<testing::RecordingTransfers> transfers_ = std::make_shared<testing::RecordingTransfers>();
  bool background_ = false;
  std::vector<std::string> log_;
  int modified_ = 0, status_changed_ = 0;
  std::vector<platform::dispatch::Observation> observers_;
  std::shared_ptr<KNServicesOutboxQueueManager> outbox_;
};

TEST(OutboxTaskStatus, OneMappingFromTransferStates) {
  // Interrupted (5) and resuming (6) both appear as task status 1, the same as a running transfer,
  // and 7 maps to 5, so the two numberings part there. Numbers outside the known range, such as 8
  // and -7, give -1.
  const std::pair<std::int64_t, std::int64_t> rows[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                        {5, 1},   {6, 1}, {7, 5}, {8, -1}, {-7, -1}};
  for (const auto& [transfer, task] : rows) EXPECT_EQ(KNOutboxTaskStatusForTransferStatus(transfer), task) << transfer;
}

TEST(QueueEntry, EqualityIsTheAssetElseTheLocalCopy) {
  const struct {
    std::optional<std::string> asset_a, asset_b;
    std::string path_a, path_b;
    std::int64_t status_a, status_b;
    bool equal;
  } rows[] = {
      {"x", "x", "a", "b", 2, 3, true},    // the same asset, whatever the states
      {"x", "x", "a", "a", 0, 1, true},
      {"x", "y", "a", "a", 0, 0, false},   // another asset, even at the same path
      {std::nullopt, "y", "a", "a", 0, 0, false},  // only one has an asset id
      {"x", std::nullopt, "a", "a", 0, 0, false},
      {std::nullopt, std::nullopt, "a", "a", 3, 0, true},  // neither: the local copy
      {std::nullopt, std::nullopt, "a", "b", 0, 0, false},
  };
  for (const auto& row : rows) {
    auto a = MakeEntry(row.path_a, row.asset_a), b = MakeEntry(row.path_b, row.asset_b);
    // Statuses are set differently on purpose in some rows, to show that equality ignores them.
    a->setFileTransferStatus(row.status_a);
    b->setFileTransferStatus(row.status_b);
    EXPECT_EQ(a->isEqual(*b), row.equal) << row.path_a << " " << row.path_b;
    EXPECT_EQ(b->isEqual(*a), row.equal) << "symmetric";
  }
}

TEST_F(Outbox, RemovalByAssetAndTheStatusGroups) {
  const struct {
    // In the tables below, left includes the entry of asset "y", which has to survive each
    // removal: two entries of "x" plus that one make 3 when nothing goes.
    std::vector<std::int64_t> statuses;  // of entries of asset "x"
    bool force, answer;
    std::size_t left;
  } rows[] = {
      {{}, false, true, 1},        // no entry of the asset: YES, the other one stays
      {{0, 3}, false, false, 3},   // one pending: nothing goes
      {{0, 3}, true, true, 1},
      {{5}, false, false, 2},      // interrupted counts as running
      {{2, 3, 4, 7}, false, true, 1},
  };
  for (const auto& row : rows) {
    outbox_->clearQueue();
    // With the background flag set, queueing leaves the statuses alone, so the rows control them.
    background_ = true;  // nothing starts
    outbox_->queueFile(MakeEntry("other.pdf", std::string("y")));
    int n = 0;
    for (std::int64_t status : row.statuses) {
      auto entry = MakeEntry("x" + std::to_string(n++) + ".pdf", std::string("x"));
      // Inserted directly, because queueFile would replace the waiting entry of the same asset and
      // the row could not hold several.
      outbox_->insertObjectInFileInfoArray(entry, 0);
      entry->setFileTransferStatus(status);
    }
    EXPECT_EQ(outbox_->dequeueFileWithAssetID("x", row.force), row.answer);
    EXPECT_EQ(outbox_->filesInQueue().size(), row.left);
  }
  outbox_->clearQueue();
  const std::int64_t statuses[] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (std::int64_t status : statuses) {
    auto entry = MakeEntry(std::to_string(status) + ".pdf", std::string("a") + std::to_string(status));
    outbox_->insertObjectInFileInfoArray(entry, 0);
    entry->setFileTransferStatus(status);
  }
  // Eight entries, one for each status from 0 to 7, are in the list here.
  EXPECT_EQ(outbox_->numberOfPendingAndInProgressFiles(), 6u);
  // Status 7 was inserted last, at the front, so it is found at index 0.
  EXPECT_EQ(outbox_->indexOfFileWithTransferStatus(7), std::optional<std::size_t>(0));
  // An interrupted transfer (5) still counts as under way for its asset, while one parked by the
  // network (2 or 7) does not.
  EXPECT_TRUE(outbox_->isTransferInProgressOrPendingForFileWithAssetID("a5"));
  EXPECT_FALSE(outbox_->isTransferInProgressOrPendingForFileWithAssetID("a2"));
  EXPECT_FALSE(outbox_->isTransferInProgressOrPendingForFileWithAssetID("a7"));
  EXPECT_TRUE(outbox_->hasCompletedFiles());
  EXPECT_TRUE(outbox_->hasPermanentlyFailedFiles());
  outbox_->clearCompletedFilesFromQueue();
  EXPECT_EQ(outbox_->filesInQueue().size(), 6u);
  EXPECT_FALSE(outbox_->hasCompletedFiles());
}

TEST_F(Outbox, RunsOldestFirstOneAtATimeAndFailuresAreClassified) {
  auto a = MakeEntry("a.pdf"), b = MakeEntry("b.pdf");
  outbox_->queueFile(a);
  outbox_->queueFile(b);
  // The later entry b sits in front of a in the list, yet a starts, since the search runs from the
  // back.
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"upload:a.pdf"}));
  EXPECT_EQ(a->autoRetryAttempts(), 1u);
  outbox_->executePendingQueue();
  EXPECT_EQ(transfers_->calls.size(), 1u) << "nothing else starts while A runs";

  const struct {
    const char* domain;
    long code;
    // The two columns show how each class of error treats the attempts: an interruption keeps the
    // 1 that was counted at the start, a permanent failure goes to the limit of 2, and a network
    // failure goes back to 0.
    std::int64_t status;
    std::uint64_t attempts;
  } rows[] = {
      // Cancelled: interrupted, and the run that follows takes it up again.
      {platform::net::kNetErrorDomain, platform::net::kNetCancelled, KNFileTransferStatusResuming, 1},
      {SVServicesConstants::servicesErrorDomain, 500, KNFileTransferStatusFailed, 2},
      {platform::kCocoaErrorDomain, 4, KNFileTransferStatusFailed, 2},
      {"org.example.unknown", 7, KNFileTransferStatusFailed, 2},  // an unknown domain no longer stalls the outbox
      {platform::net::kNetErrorDomain, platform::net::kNetTimedOut, KNFileTransferStatusNetworkFailed, 0},
      {SVServicesConstants::servicesNetworkErrorDomain, 1, KNFileTransferStatusNetworkFailed, 0},
  };
  for (const auto& row : rows) {
    auto entry = MakeEntry("c.pdf");
    // Entry a is still running during this loop and is older, so the runs that follow these
    // failures start neither b nor the new entry.
    outbox_->insertObjectInFileInfoArray(entry, 0);
    outbox_->setFileInfoInProgress(entry);
    // Reported on the entry, which passes it on to the queue it was inserted in, the way a real
    // transfer would.
    entry->uploadFailedWithError(Domain(row.domain, row.code));
    EXPECT_EQ(entry->fileTransferStatus(), row.status) << row.domain;
    EXPECT_EQ(entry->autoRetryAttempts(), row.attempts) << row.domain;
    // Taken out again so that the next row's entry of the same name starts from a clean list.
    outbox_->dequeueFile(*entry);
  }

  // A's failure of an unknown domain fails it; the run that follows starts B.
  transfers_->calls.clear();
  a->uploadFailedWithError(Domain("org.example.unknown", 1));
  EXPECT_EQ(a->fileTransferStatus(), KNFileTransferStatusFailed);
  EXPECT_EQ(a->fileTransferErrorReason, app::KNString::IDS_CLOUD_UPLOAD_ERROR());
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"upload:b.pdf"}));

  // A success starts nothing by itself.
  transfers_->calls.clear();
  // The run after this success finds nothing to start, as a has failed and b is now completed.
  outbox_->successfulTransferForFile(b);
  EXPECT_TRUE(transfers_->calls.empty());
  EXPECT_EQ(b->fileTransferStatus(), KNFileTransferStatusCompleted);
}

TEST_F(Outbox, AttemptsAreCountedAndResetByNetworkFailures) {
  const struct {
    std::int64_t status;
    std::uint64_t attempts;
    bool starts;
  } rows[] = {{2, 1, true}, {2, 2, false}, {0, 0, true}, {0, 2, false}, {1, 1, false}, {5, 0, false}, {-1, 0, false}};
  for (const auto& row : rows) {
    // Queued in the background so that queueFile does not start the entry before the row's status
    // and count are in place.
    background_ = true;
    outbox_->clearQueue();
    auto entry = MakeEntry("a.pdf");
    outbox_->queueFile(entry);
    entry->setFileTransferStatus(row.status);
    entry->setAutoRetryAttempts(row.attempts);
    background_ = false;
    transfers_->calls.clear();
    outbox_->executePendingQueue();
    // Looking at the kind of call matters for status 5: that row does produce a call, but one to
    // finish a conversion, not an upload.
    const bool started = !transfers_->calls.empty() && transfers_->calls[0].what == "upload";
    EXPECT_EQ(started, row.starts) << row.status << " " << row.attempts;
  }
  // Reset by the screen's refresh: the entry with no attempts left runs again.
  outbox_->filesInQueue()[0]->setFileTransferStatus(2);
  // At the limit, the entry would be passed over; the reset on the next line is what lets the run
  // start it.
  outbox_->filesInQueue()[0]->setAutoRetryAttempts(2);
  outbox_->resetAutoRetryAttemptCount();
  transfers_->calls.clear();
  outbox_->executePendingQueue();
  EXPECT_EQ(transfers_->calls.size(), 1u);
}

TEST_F(Outbox, NetworkFailuresParkWithTheirReason) {
  const struct {
    std::int64_t type;
    long code;
    std::int64_t status_before, status_after;
    std::string reason;
  } rows[] = {
      {KNFileTransferTypeUpload, platform::net::kNetTimedOut, 1, 2, app::KNString::IDS_CLOUD_UPLOAD_TIMEOUT()},
      {KNFileTransferTypeUpdate, -1009, 1, 2,
       app::replacingTokens(app::KNString::IDS_CLOUD_OFFLINE(), {{"$CONNECTOR_NAME$", app::KNString::IDS_ZEFIRA_SHORT_LABEL()}})},
      {KNFileTransferTypeExport, platform::net::kNetTimedOut, 1, 2, app::KNString::IDS_EXPORT_SERVICE_OFFLINE()},
      {KNFileTransferTypeCreate, -1009, 6, 7, app::KNString::IDS_CREATE_SERVICE_OFFLINE()},
  };
  background_ = true;
  for (const auto& row : rows) {
    auto entry = MakeEntry("a.pdf", std::string("x"), row.type);
    entry->convertedFilename = "a.docx";
    // Each row's entry has asset "x" and replaces the parked one of the row before, which is why a
    // single stored entry is expected below.
    outbox_->queueFile(entry);
    entry->setFileTransferStatus(row.status_before);
    // Set to the limit so that the reset to 0 can be seen.
    entry->setAutoRetryAttempts(2);
    const int before = status_changed_;
    outbox_->transferFailedForFile(entry, Domain(platform::net::kNetErrorDomain, row.code));
    EXPECT_EQ(entry->fileTransferStatus(), row.status_after);
    EXPECT_EQ(entry->fileTransferErrorReason, row.reason);
    EXPECT_EQ(entry->autoRetryAttempts(), 0u);
    EXPECT_EQ(entry->convertedFilename.has_value(), row.status_before == 6) << "cleared unless finishing";
    EXPECT_EQ(status_changed_, before + 1);
    // Stored with its reason.
    auto stored = KNServicesOutboxQueueManager::entriesFromArchive(outbox_->archivedList());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->fileTransferErrorReason, row.reason);
  }
}

TEST_F(Outbox, QueueingReplacesAWaitingEntryAndKeepsARunningOne) {
  auto running = MakeEntry("a.pdf", std::string("x"));
  outbox_->queueFile(running);
  ASSERT_EQ(running->fileTransferStatus(), KNFileTransferStatusInProgress);
  // Same asset as the running entry, so it would replace that one if it were waiting.
  auto second = MakeEntry("a.pdf", std::string("x"));
  outbox_->queueFile(second);
  EXPECT_EQ(outbox_->filesInQueue().size(), 2u) << "both stay";
  EXPECT_EQ(outbox_->filesInQueue()[0], second);
  EXPECT_EQ(transfers_->calls.size(), 1u);
  outbox_->successfulTransferForFile(running);
  // The success has already started the second entry; this extra run finds it in progress and must
  // add no further call.
  outbox_->executePendingQueue();
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"upload:a.pdf", "upload:a.pdf"}));
  EXPECT_EQ(transfers_->calls[1].entry, second);

  // A waiting entry of the same file, whatever its state, is replaced.
  background_ = true;
  outbox_->clearQueue();
  auto failed = MakeEntry("b.pdf", std::string("y"));
  outbox_->queueFile(failed);
  failed->setFileTransferStatus(KNFileTransferStatusNetworkFailed);
  auto again = MakeEntry("b.pdf", std::string("y"));
  outbox_->queueFile(again);
  ASSERT_EQ(outbox_->filesInQueue().size(), 1u);
  EXPECT_EQ(outbox_->filesInQueue()[0], again);
  // A new upload of a file without an asset id replaces only its own waiting entry.
  outbox_->queueFile(MakeEntry("c.pdf"));
  outbox_->queueFile(MakeEntry("d.pdf"));
  outbox_->queueFile(MakeEntry("c.pdf"));
  // The second c.pdf took the place of the first, leaving it, d.pdf and the entry of asset "y".
  EXPECT_EQ(outbox_->filesInQueue().size(), 3u);
}

// An upload of a local file, then a save-back of the copy it became (an
// edit of the opened copy): one document, so one row, in its latest state,
// also when the app was started again between the two.
TEST_F(Outbox, ASaveBackOfAnUploadedCopyIsTheUploadsRow) {
  for (const bool relaunch : {false, true}) {
    SCOPED_TRACE(relaunch ? "relaunched between" : "one run");
    outbox_->clearQueue();
    transfers_->calls.clear();
    auto upload = std::make_shared<Entry>("/home/someone/Четыре pages.pdf", std::nullopt, KNFileTransferTypeUpload, -1,
                                          std::nullopt, false, std::string("native"));
    outbox_->queueFile(upload);
    ASSERT_EQ(upload->fileTransferStatus(), KNFileTransferStatusInProgress);
    // Both fields are set before the success is reported, because the commit there is what stores
    // them for the relaunch.
    upload->uploadedAssetID = "urn:asset:7";
    upload->uploadedPath = "/cache/urn:asset:7/Четыре pages.pdf";
    outbox_->successfulTransferForFile(upload);
    // After this, the outbox holds an entry read from the archive and not the object upload points
    // to, so the match with the save-back rests on stored values alone.
    if (relaunch) outbox_ = Relaunch();

    // Carries the uploaded asset's id, while the upload had none of its own. By isEqual the two
    // would differ, so queueFile has to use isSameDocument to find the earlier row.
    auto save_back = std::make_shared<Entry>(*upload->uploadedPath, std::string("urn:asset:7"),
                                             KNFileTransferTypeUpdate, 2, std::string("[]"), false,
                                             std::string("native"));
    outbox_->queueFile(save_back);
    ASSERT_EQ(outbox_->filesInQueue().size(), 1u) << "queued: one row";
    EXPECT_EQ(outbox_->filesInQueue()[0], save_back);
    EXPECT_EQ(save_back->fileTransferStatus(), KNFileTransferStatusInProgress) << "the row says it is going up";
    outbox_->successfulTransferForFile(save_back);
    ASSERT_EQ(outbox_->filesInQueue().size(), 1u) << "finished: one row";
    EXPECT_EQ(outbox_->filesInQueue()[0]->fileTransferType(), KNFileTransferTypeUpdate);
    EXPECT_EQ(outbox_->filesInQueue()[0]->fileTransferStatus(), KNFileTransferStatusCompleted);

    // The same local file sent up again is still its own upload's row.
    outbox_->clearQueue();
    outbox_->queueFile(upload);
    upload->uploadedAssetID = "urn:asset:8";
    outbox_->successfulTransferForFile(upload);
    // Here the match is on the original local path, since the new upload has no asset id; the new
    // uploadedAssetID must not get in its way.
    auto again = std::make_shared<Entry>(upload->path(), std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt,
                                         false, std::string("native"));
    outbox_->queueFile(again);
    ASSERT_EQ(outbox_->filesInQueue().size(), 1u);
    EXPECT_EQ(outbox_->filesInQueue()[0], again);
  }
}

TEST_F(Outbox, InterruptedConversionsResumeWithOneFollowUpAtATime) {
  background_ = true;
  auto conversion = MakeEntry("a.pdf", std::string("x"), KNFileTransferTypeExport);
  outbox_->queueFile(conversion);
  // Set after queueing, so the entry reaches the run as a conversion left open and is finished
  // instead of started.
  conversion->setFileTransferStatus(KNFileTransferStatusInterrupted);
  // In the background nothing starts, resumes or waits.
  outbox_->executePendingQueue();
  EXPECT_TRUE(transfers_->calls.empty());
  EXPECT_FALSE(outbox_->followUpPending());

  background_ = false;
  outbox_->executePendingQueue();
  // The call is a finish and not a new conversion, even though the type is export.
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"finish:a.pdf"}));
  EXPECT_EQ(conversion->fileTransferStatus(), KNFileTransferStatusResuming);
  EXPECT_TRUE(outbox_->followUpPending());
  // The resumption meets the network: 7, resumed again by the next run, which
  // adds no second follow-up.
  outbox_->transferFailedForFile(conversion, Domain(platform::net::kNetErrorDomain, -1009));
  EXPECT_EQ(conversion->fileTransferStatus(), KNFileTransferStatusResumeNetworkFailed);
  // Picks up status 7 the same way as 5 and makes the second call. The clock has not moved, so the
  // follow-up set by the first run is still the one waiting.
  outbox_->executePendingQueue();
  EXPECT_EQ(transfers_->calls.size(), 2u);
  EXPECT_EQ(loop_.PendingCount(), 1u) << "one follow-up waits";
  outbox_->transferFailedForFile(conversion, Domain(platform::net::kNetErrorDomain, -1009));
  // The 60 seconds count from the first run; the failures and the second run in between did not
  // push them back.
  loop_.AdvanceBy(59);
  EXPECT_EQ(transfers_->calls.size(), 2u);
  loop_.AdvanceBy(1);
  EXPECT_EQ(transfers_->calls.size(), 3u) << "the follow-up ran at 60 s";
  EXPECT_TRUE(outbox_->followUpPending()) << "and, having resumed, waits again";
  outbox_->successfulTransferForFile(conversion);
  // The waiting follow-up still fires after the success, finds nothing interrupted and so sets no
  // new one, which ends the chain.
  loop_.AdvanceBy(60);
  EXPECT_FALSE(outbox_->followUpPending());
  EXPECT_EQ(transfers_->calls.size(), 3u);
}

TEST_F(Outbox, TheNetworkRestartsItAndOtherSendersAreIgnored) {
  background_ = true;
  outbox_->queueFile(MakeEntry("a.pdf"));
  background_ = false;
  int other = 0;
  // Reports the network as up but comes from an unrelated sender, so it must start nothing; the
  // next call has the right sender but says the network is down.
  outbox_->reachabilityChanged(&other, true);
  EXPECT_TRUE(transfers_->calls.empty());
  outbox_->reachabilityChanged(&platform::net::Reachability::Shared(), false);
  EXPECT_TRUE(transfers_->calls.empty());
  platform::net::Reachability::Shared().SetForTesting(true);
  // The change reaches the outbox through the loop, so the loop has to run before the upload
  // shows.
  loop_.RunUntilIdle();
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"upload:a.pdf"}));
}

TEST_F(Outbox, ProgressOfANewVersionAndTheNotifications) {
  auto entry = MakeEntry("a.pdf", std::string("x"), KNFileTransferTypeUpdate);
  std::vector<double> seen;
  auto observation = entry->Observe(KNServicesQueueFileInfo::fileTransferProgressFractionCompletedPropertyName(),
                                    [&](std::string_view, platform::dispatch::Change change) {
                                      // Taking the did-change alone records one value for each
                                      // update.
                                      if (change == platform::dispatch::Change::kDid)
                                        seen.push_back(entry->fileTransferProgressFractionCompleted());
                                    });
  const int modified = modified_;
  outbox_->queueFile(entry);
  // Queueing and starting together announce one change of the list; going in progress posts the
  // status notification instead.
  EXPECT_EQ(modified_, modified + 1);
  ASSERT_EQ(transfers_->calls.size(), 1u);
  // The first number is ignored: 25 of 100 gives 0.25, not 10 of 100.
  transfers_->calls[0].progress(10, 25, 100);
  transfers_->calls[0].progress(75, 100, 100);
  transfers_->calls[0].progress(0, 5, 0);  // no total: nothing
  EXPECT_EQ(seen, std::vector<double>({0.25, 1.0}));
}

TEST_F(Outbox, ARelaunchNormalisesWhatWasStoredAndKeepsItWithoutAUser) {
  background_ = true;
  const struct {
    std::int64_t status;
    bool converted;
    std::int64_t loaded;
    std::uint64_t attempts;
  } rows[] = {{0, false, 0, 0}, {1, false, 0, 0}, {1, true, 5, 2}, {2, false, 0, 0}, {3, false, 3, 2},
              {4, false, 4, 2}, {5, false, 5, 2}, {6, false, 5, 2}, {7, true, 5, 2},  {-1, false, 0, 0},
              {42, false, 0, 0}};
  for (const auto& row : rows) {
    auto entry = MakeEntry("e" + std::to_string(row.status) + (row.converted ? "c" : "") + ".pdf");
    if (row.converted) entry->convertedFilename = "x.docx";
    outbox_->insertObjectInFileInfoArray(entry, 0);
    entry->setFileTransferStatus(row.status);
    entry->setAutoRetryAttempts(2);
  }
  // The statuses were changed after the insertions, so this commit is what puts them in the stored
  // list.
  outbox_->commit();
  // Nobody is signed in at this launch (the keyring has not answered yet):
  // the list stays.
  outbox_ = Relaunch();
  ASSERT_EQ(outbox_->filesInQueue().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each insertion went to the front, so the first row is at the end: with 11 rows, row 0 is at
    // index 10.
    const auto& entry = outbox_->filesInQueue()[std::size(rows) - 1 - i];
    EXPECT_EQ(entry->fileTransferStatus(), rows[i].loaded) << entry->name();
    EXPECT_EQ(entry->autoRetryAttempts(), rows[i].attempts) << entry->name();
  }
}

TEST_F(Outbox, AChildKilledMidUploadLosesNothing) {
  // In this style the child process runs the test afresh, including SetUp. SIGKILL lets no
  // destructor or exit handler run, so what the parent then loads must have been stored while the
  // child was still queueing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        outbox_->queueFile(MakeEntry("a.pdf", std::string("x")));
        outbox_->queueFile(MakeEntry("b.pdf"));  // stores A while it runs
        outbox_->queueFile(MakeEntry("c.pdf"));
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  outbox_ = Relaunch();
  ASSERT_EQ(Statuses().size(), 3u);
  // Entry a was stored as running when b was queued, and comes back as pending with its attempts
  // at 0, so it is first in turn again.
  EXPECT_EQ(Statuses(), (std::vector<std::pair<std::string, std::int64_t>>{{"c.pdf", 0}, {"b.pdf", 0}, {"a.pdf", 0}}));
  EXPECT_EQ(outbox_->filesInQueue()[2]->autoRetryAttempts(), 0u);
  outbox_->executePendingQueue();
  EXPECT_EQ(transfers_->names(), std::vector<std::string>({"upload:a.pdf"}));
}

TEST_F(Outbox, HostileStoredBytesGiveAnEmptyOutboxAndSayWhy) {
  const std::string inputs[] = {"", "garbage", "{\"archive\": \"keyed\", \"version\": 1, \"root\": 5}", "\xff\xfe"};
  for (const std::string& bytes : inputs) {
    kLanthorOutboxList.set(platform::settings::Bytes(bytes.begin(), bytes.end()));
    // Cleared before the relaunch so that the first line checked comes from loading these bytes.
    log_.clear();
    outbox_ = Relaunch();
    EXPECT_TRUE(outbox_->filesInQueue().empty());
    if (!bytes.empty()) {
      ASSERT_FALSE(log_.empty()) << bytes;
      EXPECT_NE(log_[0].find("could not be read"), std::string::npos) << log_[0];
    }
  }
  // A value that is not data reads as nothing.
  platform::settings::UserDefaults::Standard().SetObject("lanthorOutboxList", platform::settings::Value(7L));
  // With a stored number in place of data, the preference gives no value and loading stops before
  // the archive is looked at.
  outbox_ = Relaunch();
  EXPECT_TRUE(outbox_->filesInQueue().empty());
  // Sign-out's clearing is the one way the stored list goes.
  outbox_->queueFile(MakeEntry("a.pdf"));
  outbox_->clearQueue();
  // A second outbox is built while outbox_ still exists, so this reads what clearQueue stored and
  // not the list in memory.
  EXPECT_TRUE(Relaunch()->filesInQueue().empty());
}

}  // namespace
}  // namespace outbox_test
}  // namespace folivo
