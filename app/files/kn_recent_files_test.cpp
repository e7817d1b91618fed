/*
 * Exercises the standard recents handler, the manager that merges such handlers, and the archiving
 * of file metadata. The fixture gives each test its own folders, a clock moved by hand, an empty
 * back end registry and a count of recents-changed notices. Tests make real files, add them
 * through a handler, and check order, dates and notices. To prove that something reached the disk,
 * they make a second handler with the same id and folder and compare what it reads.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/current_date.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/kn_recent_files_manager.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "app/files/testing/test_file_info.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/keyed_archive.h"
#include "pods/building-blocks/test_folders.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::TestFileInfo;
using testing::TestFileSystem;

// A manual clock for the dates the recents keep.
class ManualDates {
 public:
  // The source reads now at each call, so moving the clock takes effect at once. It points into
  // this object, which is why the destructor must put the previous source back.
  ManualDates() : previous_(KNSetCurrentDateSource([this] { return platform::settings::Date{now}; })) {}
  ~ManualDates() { KNSetCurrentDateSource(previous_); }
  double now = 1.7e9;

 private:
  std::function<platform::settings::Date()> previous_;
};

// Members are destroyed in reverse order: the observation goes before the counter its callback
// writes to, and the clock before the folders.
class Recents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both kinds are needed to read an archived entry: the entry itself and the test file
    // information nested in it.
    TestFileInfo::registerKind();
    KNRecentFilesEntry::registerKind();
    // The registry is shared by the whole process, so back ends left by an earlier test would
    // otherwise join the merged list.
    KNFileSystemRegistry::shared().resetForTesting();
    folder_ = folders_.root() + "/RecentFiles";
    fs::create_directories(folder_);
    files_ = folders_.root() + "/files";
    fs::create_directories(files_);
    changes_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNRecentFilesEntryProtocolConstants::notificationRecentsChanged, nullptr, nullptr,
        [this](const platform::dispatch::Notification&) { ++notices_; });
  }
  void TearDown() override { KNFileSystemRegistry::shared().resetForTesting(); }

  // A file that exists, of the back end with that unique id.
  PKNFileInfoPtr File(const std::string& name, const std::string& unique_id = "local") {
    const std::string path = files_ + "/" + name;
    // The file has to exist, because reading the recents drops entries whose file is gone. A
    // second call with the same name gives a different object for the same path.
    std::ofstream(path) << "x";
    return std::make_shared<TestFileInfo>(path, unique_id);
  }
  // The archive is the file named by the id inside folder_, so two handlers with one id share it.
  std::shared_ptr<KNStandardRecentFilesHandler> Handler(const std::string& id = "local") {
    return KNStandardRecentFilesHandler::Make(id, folder_);
  }
  std::shared_ptr<TestFileSystem> Register(const std::string& file_system_id, const std::string& unique_id,
                                           std::shared_ptr<KNRecentFilesHandlerProtocol> handler) {
    // A null handler is allowed and stands for a back end without recents.
    auto back_end = std::make_shared<TestFileSystem>(file_system_id, unique_id, std::move(handler));
    KNFileSystemRegistry::shared().registerFileSystemManager(back_end);
    return back_end;
  }
  std::vector<std::string> Paths(const std::vector<KNRecentFilesEntryPtr>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(pods::lastPathComponent(e->fileInfo()->path()));
    return paths;
  }

  pods::testing::TestFolders folders_;
  ManualDates dates_;
  std::string folder_, files_;
  int notices_ = 0;
  platform::dispatch::Observation changes_;
};

TEST_F(Recents, AddingMovesToTheTopAndTheArchiveKeeps200) {
  auto handler = Handler();
  // Adds f0 to f200, one more than fits, so f0 falls out and f1 becomes the last. The clock moves
  // before each add to give each entry its own date.
  for (int i = 0; i < 201; ++i) {
    dates_.now += 1;
    handler->addFileInfo(File("f" + std::to_string(i) + ".pdf"));
  }
  // One notice for each add, including the one that pushed an entry out.
  EXPECT_EQ(notices_, 201);
  ASSERT_EQ(handler->recentEntries().size(), 200u);
  EXPECT_EQ(Paths(handler->recentEntries()).front(), "f200.pdf");
  EXPECT_EQ(Paths(handler->recentEntries()).back(), "f1.pdf");  // the oldest went
  // Again: to the top, a new date, the count unchanged.
  dates_.now += 10;
  // A new object for a path already listed: the entry is matched by file, not by pointer, and
  // moves up instead of appearing twice.
  handler->addFileInfo(File("f5.pdf"));
  EXPECT_EQ(handler->recentEntries().size(), 200u);
  EXPECT_EQ(Paths(handler->recentEntries()).front(), "f5.pdf");
  EXPECT_EQ(handler->recentEntries().front()->dateAdded().seconds, dates_.now);
  // A fresh handler reads the same 200 from the archive.
  auto again = Handler();
  EXPECT_EQ(Paths(again->recentEntries()), Paths(handler->recentEntries()));
}

TEST_F(Recents, RenameKeepsThePlaceAndRemoveAlwaysCompletes) {
  auto handler = Handler();
  auto a = File("a.pdf"), b = File("b.pdf");
  handler->addFileInfo(a);
  dates_.now += 5;
  handler->addFileInfo(b);
  // b was added last and leads, so a is at index 1.
  const double date_of_a = handler->recentEntries()[1]->dateAdded().seconds;
  auto renamed = File("renamed.pdf");
  handler->replaceFileInfo(a, renamed);
  // A replacement is no new opening: the renamed file stays second with the date of a, although
  // the clock has moved on by 5.
  EXPECT_EQ(Paths(handler->recentEntries()), (std::vector<std::string>{"b.pdf", "renamed.pdf"}));
  EXPECT_EQ(handler->recentEntries()[1]->dateAdded().seconds, date_of_a);
  // Removing: the completion is called, whether or not the file was listed.
  int completions = 0;
  const int before = notices_;
  // The sum grows only when no error is passed, so 2 means that both calls succeeded, also the one
  // for a file never listed.
  handler->removeFileInfo(File("never.pdf"), [&](const std::optional<platform::Error>& e) { completions += !e; });
  handler->removeFileInfo(b, [&](const std::optional<platform::Error>& e) { completions += !e; });
  EXPECT_EQ(completions, 2);
  // The removal of the unlisted file posts a notice as well.
  EXPECT_EQ(notices_, before + 2);
  EXPECT_EQ(Paths(handler->recentEntries()), (std::vector<std::string>{"renamed.pdf"}));
  // An equal but other object saves nothing; the very object does.
  handler->updateFileInfo(File("renamed.pdf"));
  handler->clearRecentsWithCompletion([&](const std::optional<platform::Error>& e) { completions += !e; });
  EXPECT_EQ(completions, 3);
  // A new handler has nothing in memory, so an empty list here shows that the clearing was saved.
  EXPECT_TRUE(Handler()->recentEntries().empty());
}

// Feeds the handler archives it can read wholly, partly or not at all. Whenever something could
// not be read, the original bytes must survive under another name.
TEST_F(Recents, UnreadableArchivesAreSetAsideNeverOverwritten) {
  struct Row {
    std::string name;
    std::string content;
    std::size_t kept;
    bool set_aside;
  };
  // Ends inside the path string; the next line adds the real folder and closes the entry.
  const std::string entry_of = R"({"$kind":"KNRecentFilesEntry","dateAdded":5,"fileInfo":{"$kind":"TestFileInfo","path":")";
  const std::string kept = entry_of + files_ + R"(/kept.pdf","fileSystemUniqueId":"local"}})";
  // Made for real, so that a missing file cannot be the reason an entry is lost.
  File("kept.pdf");
  // The truncated row holds one whole entry but its list never closes, so nothing is kept. The
  // dictionary row is well formed with the wrong kind of root. The foreign row has three items of
  // which one reads; the two lost ones are enough to set the file aside. The good row stays where
  // it is.
  const std::vector<Row> rows = {
      {"damaged", "\x89PNG\r\n not an archive", 0, true},
      {"truncated", R"({"archive":"keyed","version":1,"root":[)" + kept, 0, true},
      {"dictionary", R"({"archive":"keyed","version":1,"root":{}})", 0, true},
      {"foreign", R"({"archive":"keyed","version":1,"root":[)" + kept +
                      R"(,{"$kind":"KNRecentFilesEntry","fileInfo":{"$kind":"SomeoneElsesInfo","path":"/x"}},)"
                      R"({"$kind":"Evil","cmd":"rm -rf"}]})",
       1, true},
      {"good", R"({"archive":"keyed","version":1,"root":[)" + kept + "]}", 1, false},
  };
  for (const Row& row : rows) {
    std::ofstream(folder_ + "/" + row.name) << row.content;
    auto handler = Handler(row.name);
    EXPECT_EQ(handler->cachedEntries().size(), row.kept) << row.name;
    EXPECT_EQ(handler->setAsidePath().has_value(), row.set_aside) << row.name;
    if (row.set_aside) {
      std::ifstream aside(*handler->setAsidePath());
      const std::string bytes((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
      // Compared byte for byte: the file set aside is the original, not a new archive of what
      // could be read.
      EXPECT_EQ(bytes, row.content) << row.name;
      EXPECT_EQ(pods::lastPathComponent(*handler->setAsidePath()), row.name + ".unreadable");
    }
  }
  // Where it cannot be set aside, it is not written over either.
  if (geteuid() != 0) {
    const std::string locked = folders_.root() + "/locked";
    fs::create_directories(locked);
    std::ofstream(locked + "/local") << "damaged";
    // Read and search rights let the handler open the archive, but without the write right nothing
    // in the folder can be created or renamed.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    auto handler = KNStandardRecentFilesHandler::Make("local", locked);
    handler->addFileInfo(File("new.pdf"));
    // Write permission is given back because the folder's contents could not be deleted without
    // it.
    fs::permissions(locked, fs::perms::owner_all);
    std::ifstream in(locked + "/local");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "damaged");
    // The new entry is still kept in memory, though nothing was saved.
    EXPECT_EQ(handler->cachedEntries().size(), 1u);
  }
  // A second damaged archive of the same name is set aside beside the first.
  std::ofstream(folder_ + "/damaged") << "again";
  // The loop above left damaged.unreadable behind, so the new one gets a number instead of
  // replacing it.
  EXPECT_EQ(pods::lastPathComponent(*Handler("damaged")->setAsidePath()), "damaged(1).unreadable");
}

TEST_F(Recents, EntriesOfGoneFilesAreDroppedWhenRead) {
  auto handler = Handler();
  Register("local", "local", handler);
  auto gone = File("gone.pdf");
  handler->addFileInfo(File("stays.pdf"));
  handler->addFileInfo(gone);
  // Removed only after the add, so that the drop must happen on reading.
  fs::remove(gone->path());
  const int before = notices_;
  EXPECT_EQ(Paths(handler->recentEntries()), std::vector<std::string>{"stays.pdf"});
  // However the entry is dropped, observers hear of it once.
  EXPECT_EQ(notices_, before + 1);
  // Also when the app becomes active.
  auto other = File("other.pdf");
  handler->addFileInfo(other);
  fs::remove(other->path());
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  // Looks at cachedEntries, since recentEntries drops gone files itself and could not show that
  // the notification did it. Only stays.pdf is left.
  EXPECT_EQ(handler->cachedEntries().size(), 1u);
}

TEST_F(Recents, TheFacadeMergesNewestFirstUpTo200) {
  auto local = Handler("local");
  auto cloud = Handler("lanthor");
  Register("local", "local", local);
  // Has no handler, so the merge must pass over it.
  Register("temp-files", "temp-file", nullptr);
  Register("lanthor", "lanthor", cloud);
  // 150 local and 100 cloud entries, interleaved in time.
  for (int i = 0; i < 150; ++i) {
    dates_.now += 2;
    local->addFileInfo(File("l" + std::to_string(i) + ".pdf"));
    if (i < 100) {
      dates_.now += 1;
      cloud->addFileInfo(File("c" + std::to_string(i) + ".pdf", "lanthor"));
    }
  }
  const auto merged = KNRecentFilesManager::shared().recentFiles();
  ASSERT_EQ(merged.size(), 200u);
  for (std::size_t i = 1; i < merged.size(); ++i)
    EXPECT_GE(merged[i - 1]->dateAdded().seconds, merged[i]->dateAdded().seconds);
  EXPECT_EQ(pods::lastPathComponent(merged.front()->fileInfo()->path()), "l149.pdf");
  // The 200 newest of the 250: the last 50 local ones before any cloud one stop the list.
  std::size_t cloud_count = 0;
  for (const auto& e : merged) cloud_count += e->fileInfo()->fileSystemUniqueId() == "lanthor";
  // The 250 entries lose their 50 oldest, the pairs l0, c0 to l24, c24. That leaves c25 to c99,
  // which is 75 cloud entries beside 125 local ones.
  EXPECT_EQ(cloud_count, 100u - 25u);

  // The facade adds a copy, never the caller's object.
  auto mine = File("mine.pdf");
  KNRecentFilesManager::shared().addFileInfo(mine);
  // Compares pointers, so it fails if the same object was stored; the next check shows that it is
  // still the same file.
  EXPECT_NE(local->recentEntries().front()->fileInfo(), mine);
  EXPECT_TRUE(local->recentEntries().front()->fileInfo()->isSameFileAs(*mine));
  // No handler, or no back end: nothing, and no completion.
  const int before = notices_;
  // Two ways to end without a handler: this back end is registered but has none, and the id in the
  // removal below belongs to no back end.
  KNRecentFilesManager::shared().addFileInfo(File("temp.pdf", "temp-file"));
  int completions = 0;
  KNRecentFilesManager::shared().removeFileInfo(File("x.pdf", "dropbox_gone"), [&](const auto&) { ++completions; });
  EXPECT_EQ(notices_, before);
  EXPECT_EQ(completions, 0);
  // Clearing asks every handler once.
  KNRecentFilesManager::shared().clearRecentsWithCompletion([&](const auto&) { ++completions; });
  // Two, not three: the local and cloud handlers each answer, and the back end without a handler
  // adds no call.
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(KNRecentFilesManager::shared().recentFiles().empty());
}

// Takes the metadata through an archive and back, without bookmarks and then with them.
TEST(PersistentFileMetadata, BookmarksAreArchivedOnlyWhenThere) {
  KNPersistentFileMetadata::registerKind();
  KNPersistentFileMetadata metadata;
  metadata.lastViewedPageIndex = 12;
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObject(metadata);
  // The key itself must be absent, not present with an empty value, so that reading gives no
  // bookmarks.
  EXPECT_EQ(archive.find("userBookmarksJSONString"), std::string::npos);
  auto read = std::dynamic_pointer_cast<KNPersistentFileMetadata>(pods::BBKeyedUnarchiver::unarchiveRootObject(archive));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->lastViewedPageIndex, 12);
  EXPECT_FALSE(read->userBookmarksJSONString);
  metadata.userBookmarksJSONString = "[]";
  read = std::dynamic_pointer_cast<KNPersistentFileMetadata>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(metadata)));
  // An empty JSON list is still a value and comes back as one, unlike bookmarks that were never
  // set.
  EXPECT_EQ(read->userBookmarksJSONString, "[]");
}

}  // namespace
}  // namespace app
