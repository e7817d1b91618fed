/*
 * Runs the staging cache, the shared container and the download actions against real files and,
 * for the actions, a test server. StagingCache gives each test a cache whose free space is a
 * number the test sets; Staging derives from it and adds the server, a message queue and a
 * recording delegate. Results come back through a callback that Act turns into a return value,
 * while messages travel on their own queue, which has to be drained before they are read. Staging
 * also puts the server's CA file into the standard defaults, which outlive a test, so TearDown
 * takes it out again.
 */
#include "pods/file-staging/zfk_file_staging_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "platform/files/files.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/file-staging/zfk_file_staging_file_cache.h"
#include "pods/file-staging/zfk_file_staging_shared_container.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the bytes are written
  // out before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

class StagingCache : public ::testing::Test {
 protected:
  StagingCache() {
    folder_ = fs::path(folders_.root()) / "staging";
    cache_ = MakeCache();
  }
  // Caches made here share one folder and one defaults store, so a second one starts from the list
  // the first has stored. The callback captures the fixture, which must therefore outlive the
  // cache.
  std::unique_ptr<ZFKFileStagingFileCache> MakeCache() {
    ZFKFileStagingFileCache::Options options;
    options.defaults = &folders_.defaults();
    options.folder = folder_.string();
    options.free_space = [this] { return free_.load(); };
    return std::make_unique<ZFKFileStagingFileCache>(std::move(options));
  }
  // The file's content is its own name, so reading a copy elsewhere tells which source it came
  // from.
  std::string File(const std::string& name) {
    const fs::path path = folder_ / name;
    Write(path, name);
    return path.string();
  }
  // Reads the list from the defaults and not from the cache's memory, so a test can tell a change
  // that was stored from one that was not. A missing key gives an empty list.
  std::vector<std::string> Stored() {
    std::vector<std::string> list;
    if (auto stored = folders_.defaults().ObjectForKey(ZFKFileStagingFileCache::fileCacheKey()); stored && stored->array())
      for (const auto& entry : **stored->array()) list.push_back(*entry.string());
    return list;
  }

  // Declared ahead of cache_ and so destroyed after it: the cache holds a pointer to these
  // defaults, and its callback reads free_.
  testing::TestFolders folders_;
  fs::path folder_;
  std::atomic<std::uint64_t> free_{1'000'000'000};
  std::unique_ptr<ZFKFileStagingFileCache> cache_;
};

TEST_F(StagingCache, LowSpaceEvictsAllButTheNewestAndStopsWhenSpaceReturns) {
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(File("f" + std::to_string(i)));
    cache_->addFileURL(files.back());
  }
  EXPECT_EQ(cache_->count(), 5u);  // ample space: nothing evicted
  free_ = 20'000'000;              // at the minimum, not above it
  const std::string sixth = File("f5");
  // free_ stays at 20 MB however many files go, so eviction runs through all five older entries
  // and spares only the one just added.
  cache_->addFileURL(sixth);
  EXPECT_EQ(cache_->cache(), std::vector<std::string>{sixth});
  for (const std::string& file : files) {
    EXPECT_FALSE(fs::exists(file)) << file;
  }
  EXPECT_TRUE(fs::exists(sixth));
  EXPECT_EQ(Stored(), std::vector<std::string>{sixth});

  // Each file removed frees 10 MB: from 5 MB, two evictions lift the space
  // above the minimum and the third entry stays.
  cache_->eraseAllFilesInFileCache();
  // Raised again before the next files are added; at 20 MB each add would evict the entries before
  // it.
  free_ = 1'000'000'000;
  std::vector<std::string> more;
  for (int i = 0; i < 5; ++i) {
    more.push_back(File("g" + std::to_string(i)));
    cache_->addFileURL(more.back());
  }
  ZFKFileStagingFileCache::Options counted;
  counted.defaults = &folders_.defaults();
  counted.folder = folder_.string();
  // Counts files gone from the disk and not entries dropped from the list, so forgetting an entry
  // without deleting its file would never raise the figure. It goes from 5 MB to 15 MB after one
  // removal and to 25 MB after two, which passes 20 MB.
  counted.free_space = [&] {
    std::uint64_t removed = 0;
    for (const std::string& file : more) removed += !fs::exists(file);
    return 5'000'000 + 10'000'000 * removed;
  };
  // Built after the five adds, because it learns of the files only from the list that cache_
  // stored.
  ZFKFileStagingFileCache tracked(std::move(counted));
  ASSERT_EQ(tracked.count(), 5u);
  tracked.eraseFilesUntilNecessaryFreeDiskSpaceMet(false);
  // The list runs from newest to oldest and eviction starts at its end, so g0 and g1 go, and g4,
  // g3 and g2 remain.
  EXPECT_EQ(tracked.cache(), (std::vector<std::string>{more[4], more[3], more[2]}));
  EXPECT_FALSE(fs::exists(more[0]) || fs::exists(more[1]));
}

TEST_F(StagingCache, LookupsRepairMoveAndAddKeepsPlace) {
  const std::string a = File("a"), b = File("b"), c = File("c");
  cache_->addFileURL(a);
  cache_->addFileURL(b);
  cache_->addFileURL(c);  // c b a
  // A lookup that succeeds also moves the entry to the front: c b a becomes a c b.
  EXPECT_TRUE(cache_->cacheContainsFileURL(a));
  EXPECT_EQ(cache_->cache(), (std::vector<std::string>{a, c, b}));
  // With the stored list gone, any write by the next add would show up as a non-empty Stored().
  folders_.defaults().RemoveObject(ZFKFileStagingFileCache::fileCacheKey());
  cache_->addFileURL(c);  // already listed: neither moved nor stored
  EXPECT_EQ(cache_->cache(), (std::vector<std::string>{a, c, b}));
  EXPECT_TRUE(Stored().empty());
  fs::remove(c);
  // A listed file that has vanished from the disk is dropped by the lookup, and the shortened list
  // is stored, which brings back the key removed above.
  EXPECT_FALSE(cache_->cacheContainsFileURL(c));
  EXPECT_EQ(cache_->cache(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{a, b}));
  EXPECT_FALSE(cache_->cacheContainsFileURL(folder_ / "never"));
  // A new cache object reads the stored list.
  EXPECT_EQ(MakeCache()->cache(), (std::vector<std::string>{a, b}));
  cache_->eraseAllFilesInFileCache();
  EXPECT_EQ(cache_->count(), 0u);
  EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

TEST_F(StagingCache, AStoredPathOutsideTheStagingFolderIsNeverRemoved) {
  const fs::path outside = fs::path(folders_.root()) / "precious.txt";
  Write(outside, "mine");
  // Both entries name the same outside file. The first begins with the staging folder and leaves
  // it through "..", so comparing the plain text of the prefix would let it pass; the second is
  // outside from the start.
  folders_.defaults().SetObject(ZFKFileStagingFileCache::fileCacheKey(),
                                platform::settings::Value(platform::settings::Array{
                                    platform::settings::Value((folder_ / "../precious.txt").string()),
                                    platform::settings::Value(outside.string())}));
  auto cache = MakeCache();
  cache->eraseAllFilesInFileCache();
  // The entries themselves must go although the file stays.
  EXPECT_EQ(cache->count(), 0u);
  EXPECT_EQ(Read(outside), "mine");
}

TEST_F(StagingCache, FreeSpaceAgreesWithDf) {
  // free_space is left unset here, so the cache measures the real disk instead of reading free_.
  ZFKFileStagingFileCache::Options options;
  options.defaults = &folders_.defaults();
  options.folder = folder_.string();
  ZFKFileStagingFileCache cache(std::move(options));
  // -B1 makes df count in bytes, as freeDiskSpace does, and tail drops the heading line so that
  // stod meets only the number.
  const std::string df = testing::CommandOutput("df -B1 --output=avail " + folder_.string() + " | tail -1");
  if (df.empty()) GTEST_SKIP() << "df is not available";
  const double ours = static_cast<double>(cache.freeDiskSpace());
  const double theirs = std::stod(df);
  // Other engineers write to the same disk meanwhile: within 64 MiB.
  EXPECT_NEAR(ours, theirs, 64.0 * 1024 * 1024);
  // On a disk with less than 64 MiB left, the comparison above would accept 0 as well.
  EXPECT_GT(ours, 0);
}

TEST_F(StagingCache, SharedContainerCopiesListsAndErases) {
  const std::string one = File("one.pdf"), two = File("two.pdf"), three = File("three.pdf");
  auto container = ZFKFileStagingSharedContainer::sharedContainerWithApplicationGroupIdentifier("org.folivo.group", "org.folivo.View");
  EXPECT_EQ(container->outboxContainerURL(),
            platform::files::ApplicationSupportFolder() + "/Containers/org.folivo.group/org.folivo.View/outbox");
  // An older two.pdf lies in the way, so the copy has to replace it; the new content is "two.pdf",
  // as File wrote it.
  Write(fs::path(container->outboxContainerURL()) / "two.pdf", "old");
  EXPECT_TRUE(container->copyToSharedContainerFromFilePaths({one, two, three}));
  EXPECT_EQ(Read(fs::path(container->outboxContainerURL()) / "two.pdf"), "two.pdf");
  // The answer is every copy's, not the last one's.
  EXPECT_FALSE(container->copyToSharedContainerFromFilePaths({(folder_ / "missing").string(), three}));
  EXPECT_FALSE(container->copyToSharedContainerFromFilePaths({}));

  int seen = 0;
  container->enumerateFilesInSharedContainerWithAutoErase(true, [&](const std::string&, bool& stop) {
    // The second call sets stop and still takes its file, so two of the three files are erased and
    // one is left. Which one depends on the directory's order, so only the number is checked.
    stop = ++seen == 2;
    return true;
  });
  EXPECT_EQ(seen, 2);
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(container->outboxContainerURL())) left += entry.is_regular_file();
  EXPECT_EQ(left, 1u);
  // Files the block does not take stay.
  container->enumerateFilesInSharedContainerWithAutoErase(true, [](const std::string&, bool&) { return false; });
  EXPECT_EQ(std::distance(fs::directory_iterator(container->outboxContainerURL()), fs::directory_iterator()), 1);
  container->eraseAllFilesOnSharedContainer();
  // The outbox folder itself is gone, not just its files, so the listing below meets a missing
  // folder and must not call its block.
  EXPECT_FALSE(fs::exists(container->outboxContainerURL()));
  int calls = 0;
  container->enumerateFilesInSharedContainerWithAutoErase(false, [&](const std::string&, bool&) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);

  EXPECT_EQ(ZFKFileStagingSharedContainer("", "org.folivo.View").outboxContainerURL(),
            platform::files::CachesFolder() + "/Dummy Shared Container/org.folivo.View/outbox");
  // Path separators, dots alone, nothing at all and a name without a dot are each refused. The
  // outbox path is then empty, and the copy answers false before it creates a folder.
  for (const char* bundle : {"../org.folivo.View", "..", "", "org.folivo/../../x", "single"}) {
    ZFKFileStagingSharedContainer bad("org.folivo.group", bundle);
    EXPECT_EQ(bad.outboxContainerURL(), "") << bundle;
    EXPECT_FALSE(bad.copyToSharedContainerFromFilePaths({one})) << bundle;
  }
}

// Collects the messages delivered on the queue while the test's thread reads them, hence the lock,
// and hence all() returning a copy.
class Messages : public ZFKFileStagingActionsDelegate {
 public:
  void setMessage(const std::string& message) override {
    const std::lock_guard lock(mutex);
    texts.push_back(message);
  }
  std::vector<std::string> all() {
    const std::lock_guard lock(mutex);
    return texts;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

class Staging : public StagingCache {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, so actions_ stays null; the test body does not run, but
    // TearDown does.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    actions_ = MakeActions({server_.host()});
    actions_->setActionsDelegate(messages_);
  }
  void TearDown() override { platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting); }
  // The actions borrow the fixture's cache and queue, so several of them made in one test share
  // cached files. With cap left at 0, big/huge.bin downloads; with 1000 it is refused.
  std::unique_ptr<ZFKFileStagingActions> MakeActions(std::vector<std::string> hosts, std::uint64_t cap = 0) {
    ZFKFileStagingOptions options;
    options.cache = cache_.get();
    options.allowed_hosts = std::move(hosts);
    options.max_download_bytes = cap;
    options.message_queue = &messages_queue_;
    return ZFKFileStagingActions::fileStagingActionsWithApplicationGroupIdentifier("org.folivo.group", options);
  }
  unsigned Act(const std::optional<std::string>& action, const std::optional<std::string>& path,
               const std::optional<std::string>& server, const std::optional<std::string>& caller = std::nullopt,
               ZFKFileStagingActions* actions = nullptr) {
    // Shared with the callback because a late answer can come after the wait below has given up
    // and this frame is gone; a promise on the stack would then be dangling.
    auto promise = std::make_shared<std::promise<unsigned>>();
    auto result = promise->get_future();
    (actions ? actions : actions_.get())
        ->handleAction(action, path, std::nullopt, server, std::string("org.folivo.View"), caller,
                       [promise](unsigned value) { promise->set_value(value); });
    // 99 marks a timeout, so a callback that never comes fails the caller's comparison instead of
    // hanging the test.
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return 99;
    return result.get();
  }
  std::vector<std::string> Messages() {
    // The empty job waits its turn behind the messages already queued, so those have reached the
    // delegate before the list is read.
    messages_queue_.Sync([] {});
    return messages_->all();
  }
  // Spelled out instead of asked of the container, so the tests also check where the files arrive.
  fs::path Outbox(const std::string& name) {
    return fs::path(platform::files::ApplicationSupportFolder()) / "Containers/org.folivo.group/org.folivo.View/outbox" / name;
  }
  // Compares whole paths, so "/download/dir" and "/download/dir/" are counted apart.
  std::size_t CountPath(const std::string& path) {
    const auto requests = server_.Requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }));
  }

  TestServer server_{{"staging_service", true, 200, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue messages_queue_{"staging messages"};
  // The fixture's method Messages() hides the class of that name here, so the type needs the word
  // class in front.
  std::shared_ptr<class Messages> messages_ = std::make_shared<class Messages>();
  // Declared last and so destroyed first, while the queue and the cache it points to still exist.
  std::unique_ptr<ZFKFileStagingActions> actions_;
};

TEST_F(Staging, ADownloadIsDeliveredCachedAndReported) {
  EXPECT_EQ(Act("download", "a/b.pdf", server_.host(), "caller-1"), kZFKFileStagingDownloaded);
  EXPECT_EQ(Read(Outbox("b.pdf")), "%PDF-1.4 first b\n");
  // With the delivered copy gone, a file found there after the second call must have been
  // delivered anew.
  fs::remove(Outbox("b.pdf"));
  // From the cache: no download, no "Downloading ".
  const std::size_t downloads = CountPath("/download/a/b.pdf");
  // The path is the same entry as "a/b.pdf" above once the prefix is added. The result tells the
  // cases apart: Downloaded for a transfer, Done for a file served from the cache.
  EXPECT_EQ(Act("download", "/download/a/b.pdf", server_.host(), "caller-2"), kZFKFileStagingDone);
  EXPECT_EQ(CountPath("/download/a/b.pdf"), downloads);
  EXPECT_EQ(Read(Outbox("b.pdf")), "%PDF-1.4 first b\n");
  const auto messages = Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Downloading b.pdf"), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Downloaded b.pdf"), 1);
  std::vector<std::string> reports;
  for (const auto& request : server_.Requests())
    if (request.path == "/completion.php") reports.push_back(request.query);
  // The reports are read with no further wait for the server, so each must have been sent by the
  // time its action answered. Delivery from the cache is reported just as a download is.
  EXPECT_EQ(reports, (std::vector<std::string>{"callerIdentifier=caller-1&result=success",
                                               "callerIdentifier=caller-2&result=success"}));
}

TEST_F(Staging, SameNamesInTwoFoldersAreTwoCacheEntries) {
  EXPECT_EQ(Act("download", "a/b.pdf", server_.host()), kZFKFileStagingDownloaded);
  EXPECT_EQ(Act("download", "c/b.pdf", server_.host()), kZFKFileStagingDownloaded);
  // Both files go to the outbox as b.pdf, so the later replaces the earlier there, while the cache
  // keeps the two apart by folder.
  EXPECT_EQ(Read(Outbox("b.pdf")), "%PDF-1.4 second b, another folder\n");
  EXPECT_EQ(cache_->count(), 2u);
  EXPECT_NE(actions_->localPathFor(server_.host(), "/download/a/b.pdf"),
            actions_->localPathFor(server_.host(), "/download/c/b.pdf"));
  // The host is part of the local path too, so equal paths on two servers do not share an entry.
  EXPECT_NE(actions_->localPathFor("other.example", "/download/a/b.pdf"),
            actions_->localPathFor(server_.host(), "/download/a/b.pdf"));
}

TEST_F(Staging, FailuresAndActionsTable) {
  EXPECT_EQ(Act("download", "a/missing.pdf", server_.host(), "c"), kZFKFileStagingFailed);
  const auto messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Unable to download missing.pdf (Status-code=404) ()"),
            messages.end())
      << ::testing::PrintToString(messages);
  // The failure is reported as well, and as the last request, after the download that drew the
  // 404.
  EXPECT_EQ(server_.Requests().back().query, "callerIdentifier=c&result=fail");
  const struct {
    std::optional<std::string> action, path, server;
    unsigned result;
  } rows[] = {
      {std::nullopt, "a/b.pdf", server_.host(), kZFKFileStagingFailed},
      {"switch", "a/b.pdf", server_.host(), kZFKFileStagingFailed},
      {"upload", "a/b.pdf", server_.host(), kZFKFileStagingFailed},
      {"ping", std::nullopt, server_.host(), kZFKFileStagingDone},
      {"ping", std::nullopt, std::nullopt, kZFKFileStagingFailed},
      {"download", "a/b.pdf", std::nullopt, kZFKFileStagingFailed},
      {"download", std::nullopt, server_.host(), kZFKFileStagingFailed},
      {"download", "a/..", server_.host(), kZFKFileStagingFailed},
      {"download", "a/", server_.host(), kZFKFileStagingFailed},
      {"download", "a/b.pdf", "evil.example", kZFKFileStagingFailed},  // not allowed: nothing sent
  };
  // Taken after the failed download and its report. Even the ping answered with Done must leave
  // this number unchanged.
  const std::size_t before = server_.Requests().size();
  for (const auto& row : rows)
    EXPECT_EQ(Act(row.action, row.path, row.server), row.result) << row.action.value_or("none") << " " << row.path.value_or("");
  EXPECT_EQ(server_.Requests().size(), before);  // no caller id: no report; the refused ones: no download
  // Reset without a server empties the outbox and the cache.
  ASSERT_EQ(Act("download", "a/b.pdf", server_.host()), kZFKFileStagingDownloaded);
  EXPECT_EQ(Act("reset", std::nullopt, std::nullopt), kZFKFileStagingDone);
  EXPECT_FALSE(fs::exists(Outbox("b.pdf")));
  EXPECT_EQ(cache_->count(), 0u);
}

TEST_F(Staging, DownloadsAreCappedAndAnUntrustedServerFails) {
  auto capped = MakeActions({server_.host()}, 1000);
  EXPECT_EQ(Act("download", "big/huge.bin", server_.host(), std::nullopt, capped.get()), kZFKFileStagingFailed);
  // A download cut off by the cap must leave no partial file at its cache path, where a later call
  // could take it for a complete one.
  EXPECT_FALSE(fs::exists(capped->localPathFor(server_.host(), "/download/big/huge.bin")));
  // The same file without the cap of 1000 succeeds, so the refusal above came from the cap and not
  // from the server.
  EXPECT_EQ(Act("download", "big/huge.bin", server_.host()), kZFKFileStagingDownloaded);
  platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  // dir/one.pdf has not been fetched in this test, so the cache cannot answer for it. The same
  // actions_ succeeded just before, so the CA setting takes effect at the download and not only
  // when the object is made.
  EXPECT_EQ(Act("download", "dir/one.pdf", server_.host()), kZFKFileStagingFailed);
}

TEST_F(Staging, ADirectoryIsListedAndEveryFileDownloaded) {
  const auto names = actions_->listFilesAtPath("dir", server_.host());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"one.pdf", "two words.pdf"}));
  const auto listing = server_.Requests().back();
  // The path is percent-encoded twice: "/" becomes %2F, whose "%" then becomes %25, giving %252F.
  // The directory also carries the /download prefix, as files do.
  EXPECT_EQ(listing.raw_query, "path=%252Fdownload%252Fdir");
  EXPECT_TRUE(actions_->downloadFiles("dir", server_.host()));
  // A name with a space has to survive both the listing and the request.
  EXPECT_EQ(Read(Outbox("two words.pdf")), "%PDF-1.4 two\n");
  // The trailing line feed no longer asks for the directory itself.
  EXPECT_EQ(CountPath("/download/dir"), 0u);
  EXPECT_EQ(CountPath("/download/dir/"), 0u);
  // A listed ".." is refused, and ends the loop.
  EXPECT_FALSE(actions_->downloadFiles("evil", server_.host()));
  EXPECT_FALSE(actions_->downloadFiles("nowhere", server_.host()));
  EXPECT_TRUE(actions_->downloadFile("a/b.pdf", server_.host()));
  actions_->resetFileCache();
  EXPECT_EQ(cache_->count(), 0u);
  // Splitting gives "a", "", "b" and ""; the empty names are dropped, since each would ask for the
  // directory itself.
  EXPECT_EQ(ZFKFileStagingActions::namesOfListing("a\n\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ZFKFileStagingActions::namesOfListing("\n\n").empty());
}

TEST(StagingPaths, DownloadPrefixAndDocumentsCopy) {
  EXPECT_EQ(ZFKFileStagingActions::assurePath("a/b.pdf"), "/download/a/b.pdf");
  EXPECT_EQ(ZFKFileStagingActions::assurePath("/a/b.pdf"), "/download/a/b.pdf");
  EXPECT_EQ(ZFKFileStagingActions::assurePath(std::nullopt), "/download");
  EXPECT_EQ(ZFKFileStagingActions::assurePath("/download/x"), "/download/x");
  // The prefix is compared as plain text, so "/downloads/x" counts as already having "/download"
  // and stays as it is, unlike "/a/b.pdf".
  EXPECT_EQ(ZFKFileStagingActions::assurePath("/downloads/x"), "/downloads/x");

  testing::TestFolders folders;
  const fs::path documents = platform::files::DocumentsFolder();
  Write(documents / "report.pdf", "the user's");
  const fs::path staged = fs::path(folders.root()) / "staged" / "report.pdf";
  Write(staged, "staged");
  EXPECT_TRUE(ZFKFileStagingActions::copyToDocumentsDirectoryWithFileURL(staged.string()));
  // The existing report.pdf is kept, and the staged file takes the next name, report(1).pdf.
  EXPECT_EQ(Read(documents / "report.pdf"), "the user's");
  EXPECT_EQ(Read(documents / "report(1).pdf"), "staged");
  EXPECT_FALSE(ZFKFileStagingActions::copyToDocumentsDirectoryWithFileURL(std::nullopt));
}

}  // namespace
}  // namespace pods
