// The folder watcher beside inotifywait, its descriptors over many starts
// and stops; the password-protected record; temporary and attachment files
// and their back end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "app/files/kn_recent_files_manager.h"
#include "app/files/kn_search_index_rebuilder.h"
#include "app/files/kn_temp_file_system_manager.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_folder_watcher.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/keyed_archive.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::LocalFilesEnvironment;
using testing::Quoted;
using testing::Write;


// Gives the running test an empty folder of its own under Documents, named after suite and test,
// such as "PasswordProtectedFiles-RecordedByTrimmedPathAndPurgedWhenGone". What an earlier run
// left there is removed first, so a second call within one test would empty the folder again.
std::string TestFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string folder = LocalFilesEnvironment::shared().documents() + "/" + test->test_suite_name() + "-" + test->name();
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

class CountingDelegate final : public PKNFolderWatcherDelegate {
 public:
  void folderContentChanged() override { ++changes; }
  int changes = 0;
};

// Runs the main loop until the delegate has heard at least once more, or
// the bound is reached; then lets late events in too.
int RunUntilChanged(CountingDelegate& delegate, int before) {
  // The reader thread only posts; the delegate hears nothing unless the main loop is run here.
  // With a pause of 1 ms a round, 3000 rounds wait at least three seconds, and a step that should
  // change nothing uses them all.
  for (int i = 0; i < 3000 && delegate.changes == before; ++i) {
    platform::dispatch::MainLoop::Main().RunUntilIdle();
    usleep(1000);
  }
  for (int i = 0; i < 50; ++i) {
    platform::dispatch::MainLoop::Main().RunUntilIdle();
    usleep(1000);
  }
  return delegate.changes - before;
}

// The iterator's own descriptor is in the count, but equally in each call, so two counts can be
// compared.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(FolderWatcher, ChangesInsideTheFolderButNotInItsSubFolders) {
  const std::string folder = TestFolder();
  fs::create_directories(folder + "/sub");
  Write(folder + "/sub/inside.pdf", "x");
  // Takes the place of the process-wide rebuilder so that rebuild requests can be counted; the
  // previous one is put back at the end.
  auto recorder = std::make_shared<KNSearchIndexRebuildRecorder>();
  auto previous = KNSearchIndexRebuilder::install(recorder);
  auto delegate = std::make_shared<CountingDelegate>();
  PKNFolderWatcher watcher(delegate, folder);
  ASSERT_TRUE(watcher.running());
  EXPECT_TRUE(watcher.logLines().empty());

  // inotifywait beside us, on the same folder, where it is installed.
  const std::string events = LocalFilesEnvironment::shared().root() + "/inotifywait.txt";
  FILE* beside = nullptr;
  if (testing::HaveCommand("inotifywait")) {
    // The shell puts inotifywait in the background and prints its process id into the pipe, for
    // the kill at the end; exec makes that the id of inotifywait itself and not of a shell around
    // it.
    beside = popen(("exec inotifywait -m -q -e create,delete,moved_from,moved_to,close_write --format '%e %f' " + Quoted(folder) +
                    " > " + Quoted(events) + " 2>/dev/null & echo $!").c_str(), "r");
    usleep(300000);  // it sets up its watch
  }
  // One change to the folder's tree and whether the watcher should tell of it. The steps build on
  // one another: "new.pdf" is made, then renamed, written over and deleted, so their order
  // matters.
  struct Step {
    const char* what;
    std::function<void()> run;
    bool changes;
  };
  const Step steps[] = {
      {"write inside a sub-folder", [&] { Write(folder + "/sub/inside.pdf", "more bytes"); }, false},
      {"create", [&] { Write(folder + "/new.pdf", "x"); }, true},
      {"rename", [&] { fs::rename(folder + "/new.pdf", folder + "/renamed.pdf"); }, true},
      {"copy several at once",
       [&] {
         for (int i = 0; i < 5; ++i) Write(folder + "/many" + std::to_string(i) + ".pdf", "x");
       },
       true},
      {"write a file that is there", [&] { Write(folder + "/renamed.pdf", "written over"); }, true},
      {"fifty writes of a growing copy",
       [&] {
         // Each write ends in a close, which the watcher listens for, with sizes from 1000 to
         // 50000 bytes. The main loop does not run meanwhile, so the events join the notice
         // already pending.
         for (int i = 1; i <= 50; ++i) Write(folder + "/renamed.pdf", std::string(static_cast<std::size_t>(i) * 1000, 'x'));
       },
       true},
      {"delete", [&] { fs::remove(folder + "/renamed.pdf"); }, true},
      {"create inside a sub-folder", [&] { Write(folder + "/sub/deeper.pdf", "x"); }, false},
  };
  for (const Step& step : steps) {
    const int before = delegate->changes;
    const int rebuilds = recorder->requests();
    step.run();
    const int heard = RunUntilChanged(*delegate, before);
    if (step.changes) {
      EXPECT_GE(heard, 1) << step.what;
      // Events read after the loop has taken a notice make a further one, so the count is not
      // fixed at 1; six leaves room for that and is still far below fifty writes.
      EXPECT_LE(heard, 6) << step.what;
      EXPECT_EQ(recorder->requests() - rebuilds, heard) << step.what;
    } else {
      EXPECT_EQ(heard, 0) << step.what;
    }
  }
  // A watcher whose delegate has gone still has the index rebuilt.
  delegate.reset();
  // The watcher had only a weak pointer, so the delegate is gone now; its state is still live, and
  // the notice goes on to the rebuilder.
  const int rebuilds = recorder->requests();
  Write(folder + "/orphan.pdf", "x");
  for (int i = 0; i < 3000 && recorder->requests() == rebuilds; ++i) {
    platform::dispatch::MainLoop::Main().RunUntilIdle();
    usleep(1000);
  }
  EXPECT_GT(recorder->requests(), rebuilds);
  if (beside) {
    char pid[32] = {};
    if (fgets(pid, sizeof pid, beside)) ::kill(std::atoi(pid), SIGTERM);
    pclose(beside);
    const std::string seen = pods::testing::CommandOutput("cat " + Quoted(events));
    // inotifywait saw the folder's own changes, and nothing of the sub-folder's contents.
    for (const char* name : {"CREATE new.pdf", "MOVED_FROM new.pdf", "MOVED_TO renamed.pdf", "CLOSE_WRITE,CLOSE renamed.pdf",
                             "DELETE renamed.pdf"})
      EXPECT_NE(seen.find(name), std::string::npos) << name << "\n" << seen;
    EXPECT_EQ(seen.find("deeper.pdf"), std::string::npos) << seen;
  }
  KNSearchIndexRebuilder::install(previous);
}

// Each round starts twice, in the constructor and by startWatcher, and each start opens an inotify
// and an eventfd descriptor. One left open per start would make the second count 2000 higher.
TEST(FolderWatcher, AThousandStartsAndStopsLeaveTheDescriptorsAsTheyWere) {
  const std::string folder = TestFolder();
  auto delegate = std::make_shared<CountingDelegate>();
  const std::size_t before = OpenDescriptors();
  for (int i = 0; i < 1000; ++i) {
    PKNFolderWatcher watcher(delegate, folder);
    ASSERT_TRUE(watcher.running());
    watcher.stopWatcher();
    EXPECT_FALSE(watcher.running());
    watcher.stopWatcher();  // twice: nothing
    ASSERT_TRUE(watcher.startWatcher());
  }  // the destructor stops the last start
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(FolderWatcher, AMissingOrNonFolderPathIsLoggedAndDeliversNothing) {
  const std::string folder = TestFolder();
  auto delegate = std::make_shared<CountingDelegate>();
  PKNFolderWatcher missing(delegate, folder + "/missing");
  EXPECT_FALSE(missing.running());
  // The constructor logs what stat found and tries to start all the same; the second line is the
  // -1 of inotify_add_watch.
  ASSERT_EQ(missing.logLines().size(), 2u);
  EXPECT_EQ(missing.logLines()[0], "FOLDER_WATCHER: folderPath does not exist");
  EXPECT_EQ(missing.logLines()[1], "FOLDER_WATCHER: Bad dirFD:-1");
  Write(folder + "/file", "x");
  // stat succeeds here, and it is IN_ONLYDIR that makes the watch fail for a plain file.
  PKNFolderWatcher file(delegate, folder + "/file");
  EXPECT_FALSE(file.running());
  EXPECT_EQ(file.logLines()[0], "FOLDER_WATCHER: folderPath is not a directory");
}

TEST(PasswordProtectedFiles, RecordedByTrimmedPathAndPurgedWhenGone) {
  auto& record = KNPasswordProtectedFilesManager::shared();
  // The record is shared by the whole process, so it starts and ends this test empty.
  record.setPasswordProtectedFiles({});
  EXPECT_TRUE(record.passwordProtectedFiles().empty());
  record.purgeOrphanFileInfo();  // nothing stored: nothing happens
  const std::string folder = TestFolder();
  const std::string locked = folder + "/locked.pdf";
  Write(locked, "x");
  // Takes the full path but files it under the trimmed one, which is what isPasswordProtectedFile
  // has to be asked with.
  record.setPasswordProtectedFile(true, locked);
  const std::string trimmed = pods::trimmedPathFromFullPath(locked);
  EXPECT_EQ(trimmed.rfind("/", 0), 0u);
  EXPECT_TRUE(record.isPasswordProtectedFile(trimmed));
  EXPECT_FALSE(record.isPasswordProtectedFile(locked));  // a full path is not a key
  EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(locked, PKNFileIconTypeFileBrowser), "m_ftpdflock");
  // Renamed: the new name has the plain icon; the old entry goes at the next purge.
  fs::rename(locked, folder + "/open.pdf");
  EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(folder + "/open.pdf", PKNFileIconTypeFileBrowser), "m_ftpdf");
  record.purgeOrphanFileInfo();
  EXPECT_FALSE(record.isPasswordProtectedFile(trimmed));
  EXPECT_TRUE(record.passwordProtectedFiles().empty());
  // From a background thread the removals are made on the main loop.
  Write(locked, "x");
  record.setPasswordProtectedFile(true, locked);
  fs::remove(locked);
  std::thread purge([&] { record.purgeOrphanFileInfo(); });
  // The purge hands its removals to the main loop, so this thread must run the loop until the
  // record is empty; join alone would not carry them out.
  while (!record.passwordProtectedFiles().empty()) {
    platform::dispatch::MainLoop::Main().RunUntilIdle();
    usleep(1000);
  }
  purge.join();
  // A stored value of another kind reads as no record.
  passwordProtectedFilesDict.set(std::nullopt);
  // Written past the typed setting, under the same key, so that the record meets text where it
  // expects a dictionary.
  platform::settings::UserDefaults::Standard().SetObject("passwordProtectedFilesDict", platform::settings::Value("text"));
  EXPECT_TRUE(record.passwordProtectedFiles().empty());
  record.setPasswordProtectedFiles({});
}

TEST(TemporaryFiles, MembersCopiesArchivesAndADeletedFilesSize) {
  PKNTempFileInfo::registerKind();
  const std::string folder = TestFolder();
  const std::string path = folder + "/extracted.docx";
  Write(path, "twelve bytes");
  auto attachment = std::make_shared<PKNAttachmentFileInfo>(path);
  EXPECT_EQ(attachment->fileSystemUniqueId(), "temp-file");
  EXPECT_EQ(attachment->name(), "extracted.docx");
  EXPECT_EQ(attachment->size(), 12u);
  EXPECT_EQ(attachment->isAttachment(), true);
  EXPECT_EQ(attachment->analyticsFileSourceType(), "Attachment");
  // Icons are compared as pointers: an image is read once and shared.
  EXPECT_EQ(attachment->icon(), PKNFileInfoUtils::imageNamed("m_ftdoc"));
  // Pointers to members let one loop ask all ten questions, and a call through one still reaches
  // the override of the attachment.
  for (bool (PKNFileInfo::*member)() const :
       {&PKNFileInfo::canAddToRecents, &PKNFileInfo::canMail, &PKNFileInfo::canPrint, &PKNFileInfo::canDelete,
        &PKNFileInfo::canRename, &PKNFileInfo::canDuplicate, &PKNFileInfo::canMove, &PKNFileInfo::isDirectory,
        &PKNFileInfo::usesOutbox, &PKNFileInfo::isReadOnly})
    EXPECT_FALSE((*attachment.*member)());
  int refused = 0;
  // Adds one only for the unsupported-feature code, so the 4 below shows that each call failed and
  // with that very error.
  auto count = [&](const platform::Error& e) { refused += e.code() == kFeatureUnsupportedErrorCode; };
  attachment->deleteWithSuccess(nullptr, count);
  attachment->renameWithFilename("x", nullptr, count);
  attachment->duplicateWithSuccess(nullptr, count);
  attachment->storeWithSuccess(nullptr, count, nullptr, nullptr);
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(fs::exists(path));  // never deleted by it
  // A copy is a plain temporary file information.
  const auto copy = attachment->copy();
  EXPECT_EQ(copy->isAttachment(), std::nullopt);
  EXPECT_EQ(copy->analyticsFileSourceType(), std::nullopt);
  EXPECT_TRUE(copy->isSameFileAs(*attachment));
  // A file opened where it lies was saved there: its store succeeds and
  // leaves the file as it is.
  int stored = 0;
  copy->storeWithSuccess([&] { ++stored; }, count, nullptr, nullptr);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(fs::file_size(path), 12u);
  // Archived and read back: the same path and name, the icon made again.
  auto read = std::dynamic_pointer_cast<PKNTempFileInfo>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(*attachment)));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path(), path);
  // Read through a pointer to the base kind, so this shows the archive kept the attachment kind; a
  // plain temporary file would answer with nothing.
  EXPECT_EQ(read->isAttachment(), true);
  EXPECT_EQ(read->icon(), attachment->icon());
  // Deleted in the meantime: size 0.
  fs::remove(path);
  // Asked of the file as it is now; the 12 bytes seen earlier are not kept.
  EXPECT_EQ(read->size(), 0u);
}

TEST(TemporaryFiles, TheRegistryFindsTheBackEndByKindAndByInstance) {
  // Drops what other tests registered, so that the two back ends below are the only ones and their
  // order is known.
  KNFileSystemRegistry::shared().resetForTesting();
  auto local = std::make_shared<KNLocalFileSystemManager>();
  auto temp = std::make_shared<KNTempFileSystemManager>();
  KNFileSystemRegistry::shared().registerFileSystemManager(local);
  KNFileSystemRegistry::shared().registerFileSystemManager(temp);
  // An id and what the two lookups should find for it, null for nothing. The temporary back end
  // goes by "temp-file" as an instance and "temp-files" as a kind, and each id fails in the other
  // lookup, while "local" serves for both.
  struct Case {
    const char* id;
    KNFileSystemProtocol* by_instance;
    KNFileSystemManagerProtocol* by_kind;
  };
  const Case cases[] = {
      {"temp-file", temp.get(), nullptr},
      {"temp-files", nullptr, temp.get()},
      {"local", local.get(), local.get()},
      {"dropbox", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemByUniqueId(c.id).get(), c.by_instance) << c.id;
    EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemManagerById(c.id).get(), c.by_kind) << c.id;
  }
  const auto instances = KNFileSystemRegistry::shared().fileSystemInstances();
  ASSERT_EQ(instances.size(), 2u);
  // Instances come in the order of registration, so temp, the second, is at index 1.
  EXPECT_EQ(instances[1].get(), static_cast<KNFileSystemProtocol*>(temp.get()));
  // A file opened where it lies joins the recents (an attachment does not).
  ASSERT_NE(temp->recentFilesHandler(), nullptr);
  const std::string handed = TestFolder() + "/handed.pdf";
  Write(handed, "%PDF-1.4\n");
  const auto opened = std::make_shared<PKNTempFileInfo>(handed);
  EXPECT_TRUE(opened->canAddToRecents());
  KNRecentFilesManager::shared().addFileInfo(opened);
  const auto recents = KNRecentFilesManager::shared().recentFiles();
  ASSERT_FALSE(recents.empty());
  EXPECT_EQ(recents.front()->fileInfo()->path(), handed);
  EXPECT_FALSE(PKNAttachmentFileInfo(handed).canAddToRecents());
  // Gone from where it lay, it leaves them.
  fs::remove(handed);
  // Nothing asks for a clean-up: recentFiles itself leaves out an entry whose file is gone.
  const auto after = KNRecentFilesManager::shared().recentFiles();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& e) { return e->fileInfo()->path() == handed; }));
  KNRecentFilesManager::shared().clearRecentsWithCompletion(nullptr);
  // Set beforehand to show that supportsService clears the reason when it has none to give.
  std::optional<std::string> reason = "x";
  EXPECT_FALSE(temp->supportsService(KNFileServiceTypeOlvex, &reason));
  EXPECT_EQ(reason, std::nullopt);
  bool validated = false;
  temp->validateFiles({}, [&](const std::vector<PKNFileInfoPtr>&) { validated = true; });
  // Stays false: the callback has not run by the time validateFiles returns.
  EXPECT_FALSE(validated);
  EXPECT_EQ(PKNTempFileInfo(LocalFilesEnvironment::shared().root() + "/x").sourceDisplayName(), "");
  KNFileSystemRegistry::shared().resetForTesting();
}

}  // namespace
}  // namespace app
