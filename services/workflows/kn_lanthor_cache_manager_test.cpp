/*
 * Runs the cache manager against real files in a private Documents folder, the standard user
 * defaults and a real outbox, with no services manager. The fixture clears the stored list, the
 * migration flag and both cloud folders before each test, then offers helpers that create cached
 * copies, outbox entries and lists in the earlier format. Tests compare three things that must
 * agree after each operation: the cache entries, the files on disk and the paths held by the
 * outbox.
 */
#include "services/workflows/kn_lanthor_cache_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/file_open_utils.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/pkn_lanthor_cache_entry.h"
#include "services/cloud/sv_services.h"
#include "services/workflows/kn_workflows_log.h"
#include "services/workflows/testing/private_documents.h"

namespace folivo {
namespace cache_manager_test {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::MainLoop;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// Shared state for the tests. The settings and folders outlive a single test, so SetUp wipes them
// rather than relying on the previous TearDown.
class CloudCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first, because the paths removed below are derived from the Documents folder in
    // use.
    documents_ = testing::UsePrivateDocumentsFolder();
    KNSetWorkflowsLogSinkForTesting([](const std::string&) {});
    fs::remove_all(SVServices::pathToLanthorRootFolder());
    fs::remove_all(documents_ + "/TrevixCloud");
    defaults().RemoveObject(SVLanthorCacheManager::kCachedFileListKey);
    defaults().RemoveObject(SVLanthorCacheManager::kCacheMigratedKey);
    // The outbox list is stored too; it is cleared before make() so that the new queue starts
    // empty.
    kLanthorOutboxList.set(std::nullopt);
    KNServicesOutboxQueueManager::Options options;
    options.in_background = [] { return true; };
    outbox_ = KNServicesOutboxQueueManager::make(options);
  }
  void TearDown() override {
    KNSetWorkflowsLogSinkForTesting({});
    fs::remove_all(SVServices::pathToLanthorRootFolder());
  }
  static platform::settings::UserDefaults& defaults() { return platform::settings::UserDefaults::Standard(); }

  // Each call builds a new manager over the same stored defaults, so Names(*Cache()) shows what
  // was really saved. Services stay unset, hence no auto-upload folder is known in these tests.
  std::unique_ptr<KNLanthorCacheManager> Cache() {
    KNLanthorCacheManager::Options options;
    options.outbox = outbox_;
    return std::make_unique<KNLanthorCacheManager>(options);
  }
  // A cached copy of the asset, entered in the cache.
  std::string Cached(SVLanthorCacheManager& cache, const std::string& id, const std::string& name) {
    const std::string path = SVServices::lanthorFilePathForAssetID(id, name, true);
    Write(path, "copy of " + id);
    // New entries go to the front of the list: the asset cached last has index 0.
    cache.addFileToCacheWithFilename(name, id, std::nullopt, false, false, false, true, std::nullopt);
    return path;
  }
  std::shared_ptr<KNServicesOutboxQueueFileInfo> Queue(const std::string& path, const std::string& id,
                                                       std::int64_t status) {
    auto entry = std::make_shared<KNServicesOutboxQueueFileInfo>(path, id, KNFileTransferTypeUpdate, -1, std::nullopt,
                                                                  false, std::nullopt);
    outbox_->queueFile(entry);
    // Set after queueing, so the entry has exactly the status the test asked for. The queue holds
    // this same object, which lets a test watch its path change.
    entry->setFileTransferStatus(status);
    return entry;
  }
  void StoreOldList(const std::vector<std::shared_ptr<const pods::BBCoding>>& roots) {
    const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(roots);
    defaults().SetObject(SVLanthorCacheManager::kCachedFileListKey,
                         Value(platform::settings::Bytes(archive.begin(), archive.end())));
  }
  // Builds an entry in the earlier format and, unless with_file is false, its copy in today's
  // legacy folder. The stored path and the real one differ on purpose, so the migration has to
  // rebuild it.
  std::shared_ptr<PKNLanthorCacheEntry> Legacy(const std::string& id, const std::string& name, bool with_file = true) {
    auto entry = std::make_shared<PKNLanthorCacheEntry>();
    // As an earlier install stored it: under another home's Documents.
    entry->path = "/home/earlier/Documents/TrevixCloud/" + name;
    entry->assetID = id;
    entry->modifiedDate = platform::settings::Date{1.6e9};
    entry->isDirtyForPageIndexUpdate = true;
    if (with_file) Write(documents_ + "/TrevixCloud/" + name, "legacy " + id);
    return entry;
  }
  std::vector<std::string> Names(const SVLanthorCacheManager& cache) const {
    std::vector<std::string> names;
    for (const auto& entry : cache.cachedFilesList()) names.push_back(entry->assetID + "/" + entry->name);
    return names;
  }

  // Members are destroyed in reverse order: the outbox goes first, while the loop is still
  // installed as the main one, and the clock goes last.
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  MainLoop::ScopedMain main_{loop_};
  std::string documents_;
  std::shared_ptr<KNServicesOutboxQueueManager> outbox_;
};

// Covers a plain move (A), a move with a waiting upload (B) and an entry whose file is gone (M).
TEST_F(CloudCache, MigrationMovesLegacyCopiesIntoTheirAssetsFolders) {
  const std::string old_b = documents_ + "/TrevixCloud/b.pdf";
  // Queued under the current Documents path, which is the form the migration rebuilds from the
  // stored path before it tells the outbox.
  auto waiting = Queue(old_b, "B", KNFileTransferStatusPending);
  StoreOldList({Legacy("A", "a.pdf"), Legacy("B", "b.pdf"), Legacy("M", "missing.pdf", false)});
  KNLanthorCacheManager::migrateOldCacheToNewCache(defaults(), outbox_);
  auto cache = Cache();
  // M is dropped and the others keep their stored order.
  EXPECT_EQ(Names(*cache), std::vector<std::string>({"A/a.pdf", "B/b.pdf"}));
  EXPECT_EQ(Read(SVServices::lanthorFilePathForAssetID("A", "a.pdf", false)), "legacy A");
  EXPECT_TRUE(cache->cachedFilesList()[0]->isPageIndexDirty);
  EXPECT_EQ(cache->cachedFilesList()[0]->modifiedDate, platform::settings::Date{1.6e9});
  EXPECT_EQ(waiting->path(), SVServices::lanthorFilePathForAssetID("B", "b.pdf", false)) << "the outbox follows";
  // M's missing file does not count as a failed move, so the folder could go.
  EXPECT_FALSE(fs::exists(documents_ + "/TrevixCloud"));
  EXPECT_TRUE(cache->cacheMigrated());
  // A second run does nothing.
  StoreOldList({Legacy("C", "c.pdf")});
  KNLanthorCacheManager::migrateOldCacheToNewCache(defaults(), outbox_);
  // The name is empty because the migration returned early: the manager decodes the legacy entry
  // as a current one, which finds the asset ID but no name.
  EXPECT_EQ(Names(*Cache()), std::vector<std::string>({"C/"})) << "a second run leaves the stored list as it was";
  EXPECT_TRUE(fs::exists(documents_ + "/TrevixCloud/c.pdf"));
}

// One list mixes all the cases: a legacy entry that moves, a current entry taken over unchanged,
// an object of another type that is skipped, and a legacy entry that has no possible target.
TEST_F(CloudCache, MigrationKeepsCurrentEntriesSkipsOthersAndKeepsWhatCannotMove) {
  auto current = std::make_shared<SVLanthorCacheEntry>("c.pdf", "C", std::nullopt, false, false, false, false, true,
                                                       std::nullopt);
  Write(SVServices::lanthorFilePathForAssetID("C", "c.pdf", true), "current");
  auto record = std::make_shared<SVLanthorFileMetadata>();  // not a cache entry at all
  // An asset id that is no single component cannot have a folder: its file stays.
  StoreOldList({Legacy("A", "a.pdf"), current, record, Legacy("../x", "stuck.pdf")});
  const std::string stuck = documents_ + "/TrevixCloud/stuck.pdf";
  auto waiting = Queue(stuck, "../x", KNFileTransferStatusPending);
  KNLanthorCacheManager::migrateOldCacheToNewCache(defaults(), outbox_);
  // The stuck asset is missing from the list although its file is kept.
  EXPECT_EQ(Names(*Cache()), std::vector<std::string>({"A/a.pdf", "C/c.pdf"}));
  EXPECT_EQ(Read(stuck), "legacy ../x") << "kept, with its folder";
  EXPECT_EQ(outbox_->filesInQueue().size(), 1u);
  // Path and file stay together, so the waiting upload still finds its copy.
  EXPECT_EQ(waiting->path(), stuck);
}

// A pending upload blocks a purge and an unforced removal; only a forced removal takes the outbox
// entry and then the copy.
TEST_F(CloudCache, PurgeAndRemovalRespectTheOutbox) {
  auto cache = Cache();
  const std::string a = Cached(*cache, "A", "a.pdf");
  const std::string b = Cached(*cache, "B", "b.pdf");  // index 0
  Queue(b, "B", KNFileTransferStatusPending);
  EXPECT_FALSE(cache->purgeFromCacheFileWithIndex(0));
  EXPECT_TRUE(fs::exists(b));
  // Refused at the dequeue step, before the purge is reached, so both the copy and the queue entry
  // remain.
  EXPECT_FALSE(cache->removeFromCacheFileWithAssetID("B", false));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_EQ(outbox_->filesInQueue().size(), 1u);
  EXPECT_TRUE(cache->removeFromCacheFileWithAssetID("B", true)) << "forced: the entry goes first, then the copy";
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(outbox_->filesInQueue().empty());
  // With B gone, A has moved up to index 0, and it has no outbox entry to hold it.
  EXPECT_TRUE(cache->purgeFromCacheFileWithIndex(0));
  EXPECT_FALSE(fs::exists(a));
  // The list is empty by now, so any index is out of range.
  EXPECT_FALSE(cache->purgeFromCacheFileWithIndex(5));
  EXPECT_FALSE(cache->removeFromCacheFileWithAssetID("none", true));
}

// Applies one answer to five cached assets, each in a different state, then repeats it once the
// local reasons for keeping D and E are gone.
TEST_F(CloudCache, ServerMetadataIsApplied) {
  auto cache = Cache();
  const std::string a = Cached(*cache, "A", "a.pdf");
  const std::string b = Cached(*cache, "B", "b.pdf");
  const std::string c = Cached(*cache, "C", "c.pdf");
  const std::string d = Cached(*cache, "D", "d.pdf");
  Cached(*cache, "E", "e.pdf");
  // C gets a dirty page to test that the server's page is ignored, D dirty bookmarks to test that
  // it is not removed.
  cache->setDirtyPageIndexForEntryWithAssetID("C", true);
  cache->setDirtyBookmarksForEntryWithAssetID("D", true);
  const std::string thumbnail = app::FileOpenUtils::shared().thumbnailPathForDocumentPath(a, true);
  Write(thumbnail, "png");
  // A transfer that met a network failure does not hold back a rename; its path has to follow.
  auto waiting = Queue(a, "A", KNFileTransferStatusNetworkFailed);
  auto running = Queue(SVServices::lanthorFilePathForAssetID("E", "e.pdf", false), "E", KNFileTransferStatusInProgress);
  // D and E are left out of the answer although they are requested below, which makes them
  // candidates for removal. Z is the reverse: returned but never cached, so it must not be added.
  const Array metadata = {
      Value(Dictionary{{"id", "A"}, {"name", "renamed.pdf"}, {"last_pagenum", 4L}, {"parent_id", "root-id"},
                       {"modified", "2026-01-02T03:04:05"}}),
      Value(Dictionary{{"id", "B"}, {"name", "../evil.pdf"}, {"last_pagenum", "7"}}),  // no usable name or page
      Value(Dictionary{{"id", "C"}, {"last_pagenum", 9L}, {"parent_id", "root-id"}}),
      Value("not a record"),
      Value(Dictionary{{"id", "Z"}, {"name", "unknown.pdf"}}),
  };
  // Gives B a known local page, so that the server's page, sent as the string "7", can be seen to
  // have no effect.
  app::FileOpenUtils::shared().setLastViewedPageIndex(2, b);
  // F is requested without being cached or returned, and must simply be passed over.
  cache->updateCacheWithMetadata(metadata, std::vector<std::string>{"A", "B", "C", "D", "E", "F"});
  const std::string renamed = SVServices::lanthorFilePathForAssetID("A", "renamed.pdf", false);
  EXPECT_EQ(Read(renamed), "copy of A");
  EXPECT_EQ(cache->cachedFilesList()[0]->name, "renamed.pdf") << "moved to the front";
  EXPECT_EQ(waiting->path(), renamed) << "the outbox follows the rename";
  EXPECT_EQ(Read(app::FileOpenUtils::shared().thumbnailPathForDocumentPath(renamed, false)), "png");
  EXPECT_EQ(app::FileOpenUtils::shared().lastViewedPositionForFile(renamed).pageIndex, 4);
  // The server's time is read as UTC: 2026-01-02 begins at 1767312000, and 03:04:05 adds 11045
  // seconds.
  EXPECT_EQ(cache->dateForEntryWithAssetID("A"), platform::settings::Date{1767323045});
  EXPECT_TRUE(cache->isRootedAssetWithAssetID("A"));
  EXPECT_EQ(cache->entryWithAssetID("B")->name, "b.pdf") << "a name of more than one component is not taken";
  EXPECT_EQ(app::FileOpenUtils::shared().lastViewedPositionForFile(b).pageIndex, 2) << "no page: the local one stays";
  EXPECT_FALSE(cache->isRootedAssetWithAssetID("B")) << "no parent";
  EXPECT_NE(app::FileOpenUtils::shared().lastViewedPositionForFile(c).pageIndex, 9) << "a dirty page stays";
  // D (dirty bookmarks) and E (running) were not returned and stay; nothing else was cached.
  EXPECT_TRUE(cache->entryWithAssetID("D"));
  EXPECT_TRUE(fs::exists(d));
  // E has no dirty flags, so it reaches the unforced removal, where the outbox refuses because the
  // transfer is running.
  EXPECT_TRUE(cache->entryWithAssetID("E"));
  EXPECT_FALSE(cache->entryWithAssetID("Z"));
  // The same answer without D: with only pending changes gone, D's copy goes.
  cache->setDirtyBookmarksForEntryWithAssetID("D", false);
  // A completed transfer no longer stops the outbox from letting E go.
  running->setFileTransferStatus(KNFileTransferStatusCompleted);
  // A already has the name renamed.pdf, so applying its record again causes no second rename.
  cache->updateCacheWithMetadata(metadata, std::vector<std::string>{"A", "B", "C", "D", "E"});
  EXPECT_FALSE(cache->entryWithAssetID("D"));
  EXPECT_FALSE(fs::exists(d));
  EXPECT_FALSE(cache->entryWithAssetID("E"));
}

}  // namespace
}  // namespace cache_manager_test
}  // namespace folivo
