// Picked files outside Documents through GIO's locations, on the local
// disk: a store lands whole (qpdf checks it, cmp compares it), waits for a
// writer's lock, and leaves the old or the new bytes when killed; moves and
// removals by other programs are followed; the reading position travels
// with the file across a restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/pkn_doc_loader_manager_reader_notifications.h"
#include "app/files/testing/local_files_environment.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/kn_gio_file_locations.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/storage/testing/picked_support.h"
#include "app/storage/testing/scripted_locations.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

using app::testing::FileURI;
using app::testing::Quoted;
using app::testing::RunUntil;
using app::testing::Sha256;

// Each test works in a folder of its own, with a manager registered over that folder's recents and
// a hand-run queue standing in for the presenter queue. Nothing handed to that queue happens until
// Drain, or a condition given to RunUntil, runs it on the test's own thread, so callbacks may
// write to locals as long as the test drains before they go out of scope. The usual path is
// Provider to make the user's file, Loaded to copy it in, a change to the copy at info->path(), a
// store, then a comparison of the two files. TearDown empties the queue around the manager's
// release and puts the default queue back.
class PickedLocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& environment = app::testing::LocalFilesEnvironment::shared();
    PKNCoordinatedFileInfo::registerKind();
    KNRecentFilesEntry::registerKind();
    KNFileLocations::install(nullptr);  // GIO's
    PKNCoordinatedFileInfo::setPresenterQueue(queue);
    outside = environment.root() + "/outside-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // An earlier run may have left files here. Old recents would change the entry counts, and a
    // stray file would fail the check that nothing lies beside the PDF.
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside + "/recents");
    KNFileSystemRegistry::shared().resetForTesting();
    manager = std::make_shared<KNCoordinatedFileSystemManager>(outside + "/recents");
    KNFileSystemRegistry::shared().registerFileSystemManager(manager);
  }
  void TearDown() override {
    // Drained twice: first so that pending work finishes while the manager is still registered,
    // then again for whatever its release has queued.
    Drain();
    KNFileSystemRegistry::shared().resetForTesting();
    manager.reset();
    Drain();
    PKNCoordinatedFileInfo::setPresenterQueue(nullptr);
  }
  void Drain() {
    // Queue and main loop can each give the other work, so they take turns. Round 0 turns the loop
    // even when the queue was empty: if the loop then queues one block, round 1 runs it, round 2
    // finds nothing and ends. The cap of 20 keeps work that requeues itself from hanging the test.
    for (int round = 0; round < 20 && (queue->RunAll() > 0 || round == 0); ++round) main.loop.RunUntilIdle();
    main.loop.RunUntilIdle();
  }
  // The corpus PDF as a file of the outside folder.
  std::string Provider(const std::string& name = "Report.pdf") {
    const std::string corpus = app::testing::CorpusPDF();
    // An empty path means there is no corpus; REQUIRE_CORPUS turns it into a skip, so call that
    // before using the path.
    if (corpus.empty()) return "";
    const std::string path = outside + "/" + name;
    std::filesystem::copy_file(corpus, path, std::filesystem::copy_options::overwrite_existing);
    // The copy takes over the corpus file's mode. Were that read-only, stores would be refused as
    // in the read-only test below.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
  }
  std::shared_ptr<PKNCoordinatedFileInfo> Loaded(const std::string& path) {
    auto info = PKNCoordinatedFileInfo::initWithURL(FileURI(path));
    // The callback writes to this local, which is sound only because Drain completes the load
    // before the function returns.
    bool loaded = false;
    info->loadWithSuccess([&] { loaded = true; }, nullptr, nullptr);
    Drain();
    EXPECT_TRUE(loaded);
    return info;
  }

  // Declared first and so destroyed last: the loop outlives the queue and the manager.
  platform::ui::testing::ManualMainLoop main;
  std::shared_ptr<app::testing::ManualQueue> queue = std::make_shared<app::testing::ManualQueue>();
  std::string outside;
  std::shared_ptr<KNCoordinatedFileSystemManager> manager;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define REQUIRE_CORPUS(path) \
  if ((path).empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent"

TEST_F(PickedLocalFiles, AnEditedCopyLandsWholeAndNothingIsLeftBeside) {
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  if (!app::testing::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto info = Loaded(provider);
  EXPECT_EQ(Sha256(info->path()), Sha256(provider));
  EXPECT_FALSE(info->isReadOnly());
  // The open document's edit: a comment, saved into the copy.
  ASSERT_TRUE(app::testing::AddNoteAsTheViewerDoes(info->path()));
  // Without a real difference here, the comparison after the store would pass even if nothing had
  // been written.
  ASSERT_NE(Sha256(info->path()), Sha256(provider));
  info->addReference();  // the open document's
  bool stored = false;
  info->storeWithSuccess([&] { stored = true; }, [](const platform::Error&) { FAIL(); }, nullptr, nullptr);
  Drain();
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::system(("qpdf --check " + Quoted(provider) + " >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("cmp -s " + Quoted(provider) + " " + Quoted(info->path())).c_str()), 0);
  // The listing is not recursive and takes regular files only, so the recents folder does not
  // count, while a temporary file left by the store would show up as a second name.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(outside))
    if (entry.is_regular_file()) beside.push_back(entry.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"Report.pdf"});
  // The copy lives in the cache's private folder, never beside the user's file.
  EXPECT_EQ(info->path().rfind(FileOpenUtils::shared().tempDirectoryForCoordinatedFileCache(), 0), 0u);
  // Masked with 0777, the mode must be exactly 0700: no access for group or others.
  EXPECT_EQ(std::filesystem::status(FileOpenUtils::shared().tempDirectoryForCoordinatedFileCache()).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(PickedLocalFiles, AWriterHoldingALockMakesTheStoreWait) {
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  auto info = Loaded(provider);
  const std::string before = Sha256(provider);
  std::ofstream(info->path(), std::ios::app) << "\n% appended by the viewer\n";
  // A flock belongs to the open file, not to the process, so this one also holds off a store made
  // by this same program. O_CLOEXEC matters: a program started meanwhile would otherwise inherit
  // the descriptor and keep the lock after the close below.
  const int writer = ::open(provider.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  // The hand-run queue would run the store on this thread, which would then wait for a lock that
  // only this thread can release.
  PKNCoordinatedFileInfo::setPresenterQueue(nullptr);  // the shared queue's own thread
  info->addReference();
  bool stored = false;
  info->storeWithSuccess([&] { stored = true; }, nullptr, nullptr, nullptr);
  // The store waits for the lock: rounds of the loop meanwhile change nothing.
  for (int round = 0; round < 20; ++round) {
    // Twenty rounds of 5 ms give the store at least 100 ms in which it could wrongly go ahead.
    main.loop.RunUntilIdle();
    usleep(5000);
  }
  EXPECT_FALSE(stored);
  EXPECT_EQ(Sha256(provider), before);
  ::close(writer);
  // The close released the lock. The store ends on another thread, so the test waits for it
  // instead of draining.
  EXPECT_TRUE(RunUntil([&] { return stored; }));
  EXPECT_EQ(Sha256(provider), Sha256(info->path()));
}

TEST_F(PickedLocalFiles, AStoreKilledMidwayLeavesTheOldOrTheNewBytes) {
  const std::string provider = outside + "/Big.pdf";
  const std::string a = outside + "/a.bin", b = outside + "/b.bin";
  {
    // 6 MiB is 24 steps of kChunk, which leaves room for the kill to land inside a replacement.
    std::string bytes(6 << 20, 'a');
    std::ofstream(provider, std::ios::binary) << bytes;
    std::ofstream(a, std::ios::binary) << bytes;
    std::ofstream(b, std::ios::binary) << std::string(6 << 20, 'b');
  }
  const std::string sha_a = Sha256(a), sha_b = Sha256(b);
  for (int kill_after : {1, 2, 3, 5}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never leave this block, or a second copy of the test program would run on. It
    // ends by _exit or by the kill.
    if (child == 0) {
      ::close(ready[0]);
      KNGioFileLocations locations;
      for (int i = 0;; ++i) {
        // One byte goes out before each replacement, so the nth byte says that n-1 are complete
        // and the nth is about to start. The file begins with a's bytes and i = 0 writes b's, so
        // the first replacement already changes the content.
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        locations.replace(FileURI(provider), i % 2 ? a : b);
      }
    }
    ::close(ready[1]);
    char byte;
    // The parent has closed its own writing end, so if the child dies early the read returns 0 and
    // fails the test instead of blocking. The child does not wait for the reader, so the kill may
    // also hit a later replacement.
    for (int i = 0; i < kill_after; ++i) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    // Hashed only after waitpid, when no writer is left. Bytes of both kinds mixed, or a short
    // file, would match neither hash.
    const std::string now = Sha256(provider);
    EXPECT_TRUE(now == sha_a || now == sha_b) << "killed after " << kill_after;
  }
}

TEST_F(PickedLocalFiles, MovesAndRemovalsByOthersAreFollowed) {
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  auto info = Loaded(provider);
  info->setOpened(true);
  manager->recentFilesHandler()->addFileInfo(info);
  const std::string moved = outside + "/Report (final).pdf";
  ASSERT_EQ(std::system(("mv " + Quoted(provider) + " " + Quoted(moved)).c_str()), 0);
  // The monitor reports in its own time, so one Drain could come too early. The condition runs the
  // queue itself, since nothing else does.
  ASSERT_TRUE(RunUntil([&] {
    queue->RunAll();
    return KNURIPath(info->securityScopedURL()) == moved;
  }));
  Drain();
  EXPECT_EQ(info->name(), "Report (final).pdf");
  // A second handler reads the archive from disk, which shows that the new location was saved and
  // not just changed in memory.
  auto reread = KNStandardRecentFilesHandler::Make("coordinated", outside + "/recents");
  ASSERT_EQ(reread->cachedEntries().size(), 1u);
  EXPECT_EQ(KNURIPath(std::static_pointer_cast<PKNCoordinatedFileInfo>(reread->cachedEntries()[0]->fileInfo())->securityScopedURL()),
            moved);
  reread.reset();
  Drain();

  bool told = false;
  // Bound to this info as the sender, so a notification about another document does not count.
  auto deleted = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyDeleted, info.get(), nullptr,
      [&](const platform::dispatch::Notification&) { told = true; });
  ASSERT_EQ(std::system(("rm " + Quoted(moved)).c_str()), 0);
  ASSERT_TRUE(RunUntil([&] {
    queue->RunAll();
    return told;
  }));
  Drain();
  EXPECT_TRUE(manager->recentFilesHandler()->recentEntries().empty());
}

TEST_F(PickedLocalFiles, ThePositionIsBackAfterARestart) {
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  auto info = Loaded(provider);
  folivo::KNLastViewedPosition position{};
  position.pageIndex = 3;
  FileOpenUtils::shared().setLastViewedPosition(position, info->path());
  // The outer optional tells whether the callback ran at all, the inner one carries its error.
  // Success is therefore a set outer value holding an empty inner one.
  std::optional<std::optional<platform::Error>> done;
  info->updateMetaData(nullptr, [&](std::optional<platform::Error> e) { done = e; });
  Drain();
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
  // Read from the user's own file, not from the copy: the position was set on the copy, and
  // updateMetaData has to carry it over.
  const std::string stored = app::testing::Getfattr(provider, FileOpenUtils::kLastViewedPositionAttribute);
  EXPECT_FALSE(stored.empty());
  manager->recentFilesHandler()->addFileInfo(info);
  info.reset();

  // The next run: the recents archive read again, the file loaded again.
  KNFileSystemRegistry::shared().resetForTesting();
  manager = std::make_shared<KNCoordinatedFileSystemManager>(outside + "/recents");
  KNFileSystemRegistry::shared().registerFileSystemManager(manager);
  const auto entries = manager->recentFilesHandler()->recentEntries();
  ASSERT_EQ(entries.size(), 1u);
  auto again = std::static_pointer_cast<PKNCoordinatedFileInfo>(entries[0]->fileInfo());
  again->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  EXPECT_EQ(FileOpenUtils::shared().lastViewedPositionForFile(again->path()).pageIndex, 3);
}

TEST_F(PickedLocalFiles, AFileMadeReadOnlyByItsOwnerIsNeverReplaced) {
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  // Made read-only before the load, so the info already knows it when the store is asked for.
  std::filesystem::permissions(provider, std::filesystem::perms::owner_read);
  const std::string before = Sha256(provider);
  auto info = Loaded(provider);
  EXPECT_TRUE(info->isReadOnly());
  info->addReference();
  std::optional<platform::Error> failed;
  info->storeWithSuccess([] { FAIL(); }, [&](const platform::Error& e) { failed = e; }, nullptr, nullptr);
  Drain();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), EACCES);
  EXPECT_EQ(Sha256(provider), before);
}

TEST_F(PickedLocalFiles, AFIFOOrAFolderPickedFailsAtOnceAndALinkStaysALink) {
  const std::string fifo = outside + "/pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here; a
  // load that simply opened it would hang in Drain.
  for (const std::string& path : {fifo, outside}) {
    auto info = PKNCoordinatedFileInfo::initWithURL(FileURI(path));
    std::optional<platform::Error> failed;
    info->loadWithSuccess([] { FAIL(); }, [&](const platform::Error& e) { failed = e; }, nullptr);
    Drain();
    EXPECT_TRUE(failed) << path;
  }
  const std::string provider = Provider();
  REQUIRE_CORPUS(provider);
  const std::string link = outside + "/Link.pdf";
  std::filesystem::create_symlink(provider, link);
  auto info = Loaded(link);
  info->addReference();
  std::ofstream(info->path(), std::ios::app) << "\n% edited\n";
  bool stored = false;
  info->storeWithSuccess([&] { stored = true; }, nullptr, nullptr, nullptr);
  Drain();
  ASSERT_TRUE(stored);
  // Renaming a new file over the link's path would turn the link into a regular file and leave the
  // target with its old bytes. This check and the next rule out both.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Sha256(provider), Sha256(info->path()));
}

TEST_F(PickedLocalFiles, ValidationKeepsWhatCannotBeAskedAndDropsWhatIsGone) {
  KNGioFileLocations locations;
  EXPECT_EQ(locations.presence(FileURI(outside + "/none.pdf")), KNFileLocations::Presence::kGone);
  // A folder counts as present although loading one fails: presence asks only whether something is
  // there.
  EXPECT_EQ(locations.presence(FileURI(outside)), KNFileLocations::Presence::kPresent);
  // A share that is not mounted answers nothing about its files.
  EXPECT_EQ(locations.presence("dav://127.0.0.1:9/none.pdf"), KNFileLocations::Presence::kUnknown);
}

}  // namespace
}  // namespace app
