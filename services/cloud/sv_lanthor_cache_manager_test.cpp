/*
 * Runs the cache manager against real files under the cache root and the standard user defaults.
 * Each test starts with an empty root and no stored list, creates copies through the fixture's
 * helpers, and then checks the order of the asset IDs together with what is left on disk. Copies
 * are made before their entries, because a commit drops an entry that has none.
 */
#include "services/cloud/sv_lanthor_cache_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_services.h"

namespace folivo {
namespace cache_test {
namespace {

namespace fs = std::filesystem;
using platform::settings::Date;
// 1,048,576 bytes; the manager's limit is exactly 100 of these.
constexpr std::uint64_t kMiB = 1 << 20;

// Returns what the command prints, or an empty string when the pipe cannot be opened. The exit
// status is not looked at.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Every path under the folder with its size (folders as -1).
std::map<std::string, std::int64_t> Walk(const fs::path& folder) {
  // The error_code overloads keep a missing folder from throwing: it gives an empty map. Two
  // results are equal when paths, kinds and sizes match; contents are not compared.
  std::map<std::string, std::int64_t> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    tree[it->path().string()] = it->is_directory() ? -1 : static_cast<std::int64_t>(it->file_size());
  return tree;
}

// The manager is rebuilt for each test over the same standard defaults, so isolation depends on
// SetUp clearing both stores.
class LanthorCacheManager : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(SVServices::pathToLanthorRootFolder());
    // Has to come before the manager is built, since the constructor reads this preference.
    platform::settings::UserDefaults::Standard().RemoveObject(SVLanthorCacheManager::kCachedFileListKey);
    // The clock always says 5, which lets a test expect Date{5} on a folder entry.
    manager_ = std::make_unique<SVLanthorCacheManager>(platform::settings::UserDefaults::Standard(), [] { return 5.0; });
  }
  void TearDown() override { fs::remove_all(SVServices::pathToLanthorRootFolder()); }

  // The local copy of a file, of that size (sparse: quick to make).
  static fs::path Copy(const std::string& id, const std::string& name, std::uint64_t size) {
    const fs::path path = SVServices::lanthorFilePathForAssetID(id, name, true);
    // resize_file needs an existing file, so an empty one is created first; opening it also
    // truncates an earlier copy.
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
    return path;
  }
  void AddFile(const std::string& id, const std::string& name, std::uint64_t size) {
    Copy(id, name, size);
    manager_->addFileToCacheWithFilename(name, id, Date{1}, false, false, false, true, std::nullopt);
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : manager_->cachedFilesList()) ids.push_back(entry->assetID);
    return ids;
  }

  std::unique_ptr<SVLanthorCacheManager> manager_;
};

TEST_F(LanthorCacheManager, AddingPurgesTheOldestToTheLimit) {
  // The three files are added with one byte each and grown to 60 MiB afterwards. Adding them at
  // full size would already purge; this way 180 MiB build up unnoticed until the next add.
  AddFile("c", "c.pdf", 1);
  AddFile("b", "b.pdf", 1);
  AddFile("a", "a.pdf", 1);
  for (const char* id : {"a", "b", "c"})
    fs::resize_file(SVServices::lanthorFilePathForAssetID(id, std::string(id) + ".pdf", false), 60 * kMiB);
  // The total is now 190 MiB. Purging c leaves 130 and purging b leaves 70, which is under 100, so
  // a survives.
  AddFile("n", "n.pdf", 10 * kMiB);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"n", "a"}));
  EXPECT_EQ(manager_->size(), 70 * kMiB);
  // The asset's whole folder must be gone, not just the file in it.
  EXPECT_FALSE(fs::exists(SVServices::lanthorFolderPathForAssetID("b", false)));
  EXPECT_FALSE(fs::exists(SVServices::lanthorFolderPathForAssetID("c", false)));
  // The size is what the file system says the copies hold.
  const std::string du = Shell("du -cb --apparent-size '" + SVServices::lanthorFilePathForAssetID("n", "n.pdf", false) +
                               "' '" + SVServices::lanthorFilePathForAssetID("a", "a.pdf", false) + "' | tail -1 | cut -f1");
  // Both sides give 73,400,320 bytes, which is 70 * 1,048,576. The copies are sparse, so du has to
  // count apparent size instead of allocated blocks.
  EXPECT_EQ(std::stoull(du), manager_->size());

  // One copy larger than the limit stays; so does a folder entry's folder.
  fs::create_directories(SVServices::lanthorFolderPathForAssetID("folder", false));
  // The folder was created just above because the commit inside this call would drop an entry
  // without one.
  manager_->addFolderToCacheWithName("Work", "folder", std::string("dropbox"));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"folder", "n", "a"}));
  EXPECT_EQ(manager_->entryWithAssetID("folder")->modifiedDate, Date{5});
  EXPECT_TRUE(manager_->entryWithAssetID("folder")->isParent);
  EXPECT_EQ(manager_->entryWithAssetID("folder")->source, "dropbox");
  // 120 MiB exceeds the limit alone, so a, n and the folder are purged in that order, and the loop
  // ends before index 0.
  AddFile("huge", "huge.pdf", 120 * kMiB);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"huge"}));
}

TEST_F(LanthorCacheManager, OneEntryPerAssetNewestFirstAndKeptInThePreference) {
  AddFile("a", "a.pdf", 10);
  AddFile("b", "b.pdf", 10);
  AddFile("c", "c.pdf", 10);
  // Adding b a second time replaces its entry and brings it from the middle to the front.
  AddFile("b", "b.pdf", 10);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "c", "a"}));
  // A copy that does not exist is dropped by the add's own commit.
  manager_->addFileToCacheWithFilename("x.pdf", "x", Date{1}, false, false, false, true, std::nullopt);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "c", "a"}));
  // Marking an entry dirty adds it again, so a moves from last to first.
  manager_->setDirtyPageIndexForEntryWithAssetID("a", true);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b", "c"}));
  // These setters commit without reordering; the unknown asset is refused even though a commit was
  // asked for.
  EXPECT_TRUE(manager_->setModifiedDate(Date{9}, "c", true));
  EXPECT_FALSE(manager_->setModifiedDate(Date{9}, "nobody", true));
  EXPECT_TRUE(manager_->setIsRooted(false, "b", true));

  // A second manager over the same defaults sees only what the first one committed, which proves
  // that each change above reached the preference.
  SVLanthorCacheManager reread(platform::settings::UserDefaults::Standard());
  ASSERT_EQ(reread.cachedFilesList().size(), 3u);
  EXPECT_TRUE(reread.entryWithAssetID("a")->isPageIndexDirty);
  EXPECT_EQ(reread.dateForEntryWithAssetID("c"), Date{9});
  EXPECT_FALSE(reread.isRootedAssetWithAssetID("b"));
  EXPECT_FALSE(reread.isRootedAssetWithAssetID("nobody"));
  EXPECT_FALSE(reread.isSharedAssetWithAssetID("a"));

  // A stored value that is not an archive gives an empty list.
  for (const platform::settings::Value& junk :
       {platform::settings::Value("text"), platform::settings::Value(platform::settings::Bytes{'{', 'x'})}) {
    platform::settings::UserDefaults::Standard().SetObject(SVLanthorCacheManager::kCachedFileListKey, junk);
    // The constructor reads the preference, so a temporary manager is enough.
    EXPECT_TRUE(SVLanthorCacheManager(platform::settings::UserDefaults::Standard()).cachedFilesList().empty());
  }
}

TEST_F(LanthorCacheManager, PurgeRemoveAndClear) {
  AddFile("a", "a.pdf", 10);
  // One entry is listed, so index 1 is just past the end.
  EXPECT_FALSE(manager_->purgeFromCacheFileWithIndex(1));
  EXPECT_FALSE(manager_->purgeFromCacheFileWithIndex(-1));
  EXPECT_FALSE(manager_->removeFromCacheFileWithAssetID("nobody", true));
  // The force flag is false here and the copy is still removed.
  EXPECT_TRUE(manager_->removeFromCacheFileWithAssetID("a", false));
  EXPECT_TRUE(manager_->cachedFilesList().empty());
  EXPECT_FALSE(fs::exists(SVServices::lanthorFolderPathForAssetID("a", false)));
  // No entry lists this folder, so only the removal of the whole root can delete it.
  fs::create_directories(SVServices::pathToLanthorRootFolder() + "/left");
  manager_->clearCache();
  EXPECT_FALSE(fs::exists(SVServices::pathToLanthorRootFolder()));
}

TEST_F(LanthorCacheManager, RenamesAndDuplicates) {
  AddFile("a", "a.pdf", 10);
  AddFile("b", "b.pdf", 10);
  manager_->renameFileWithAssetID("a", "renamed.pdf");
  // a was the older of the two; the rename has made it the newest.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(manager_->entryWithAssetID("a")->name, "renamed.pdf");
  EXPECT_TRUE(fs::exists(SVServices::lanthorFilePathForAssetID("a", "renamed.pdf", false)));
  EXPECT_FALSE(fs::exists(SVServices::lanthorFilePathForAssetID("a", "a.pdf", false)));

  // A move that cannot happen changes nothing.
  fs::remove(SVServices::lanthorFilePathForAssetID("b", "b.pdf", false));
  fs::create_directories(SVServices::lanthorFolderPathForAssetID("b", false));
  Copy("b", "b.pdf", 10);
  // The target name is taken by a file of 3 bytes while b's own copy has 10, so the sizes show
  // below that neither replaced the other.
  Copy("b", "other.pdf", 3);
  manager_->renameFileWithAssetID("b", "other.pdf");
  EXPECT_EQ(manager_->entryWithAssetID("b")->name, "b.pdf");
  EXPECT_EQ(fs::file_size(SVServices::lanthorFilePathForAssetID("b", "other.pdf", false)), 3u);
  // A refused rename does not move the entry to the front either.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b"}));

  // The entry follows the new copy and becomes the newest, and the file under the old name stays.
  manager_->duplicateFileWithAssetID("b", "copy.pdf");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(manager_->entryWithAssetID("b")->name, "copy.pdf");
  EXPECT_EQ(fs::file_size(SVServices::lanthorFilePathForAssetID("b", "copy.pdf", false)), 10u);
  EXPECT_TRUE(fs::exists(SVServices::lanthorFilePathForAssetID("b", "b.pdf", false)));

  fs::create_directories(SVServices::lanthorFolderPathForAssetID("f", false));
  manager_->addFolderToCacheWithName("Old", "f", std::nullopt);
  AddFile("c", "c.pdf", 1);
  // Changes the name only: c, added after the folder, must still be first.
  manager_->renameFolderWithAssetID("f", "New");
  EXPECT_EQ(manager_->entryWithAssetID("f")->name, "New");
  EXPECT_EQ(Ids().front(), "c");
}

TEST_F(LanthorCacheManager, HostileNamesLeaveTheTreeAsItWas) {
  const fs::path data = fs::path(pods::BBApplicationSupportDirectoryPath());
  // These files lie outside the cache root, where a name with parent steps would lead if it were
  // joined to a path unchecked.
  fs::create_directories(data / "victim" / "inner");
  std::ofstream(data / "victim" / "x.pdf") << "keep";
  std::ofstream(data / "victim" / "inner" / "y.pdf") << "keep";
  AddFile("good", "good.pdf", 10);
  // Taken after the good copy is made, so any later file, folder or change of size shows up as a
  // difference.
  const auto before = Walk(data);
  // The explicit length 3 keeps the zero byte inside the string. The name of 300 characters is
  // longer than the 255 bytes that common file systems allow.
  const std::vector<std::string> hostile = {"../x", "a/b", "", ".", "..", std::string("a\0b", 3), std::string(300, 'n'),
                                            "../victim", "../../victim"};
  for (const std::string& name : hostile) {
    // Each name is tried as a file name, as a file's asset ID and as a folder's asset ID. This
    // first call uses the ID "good", so it displaces that entry and is then dropped itself for
    // want of a copy.
    manager_->addFileToCacheWithFilename(name, "good", Date{1}, false, false, false, true, std::nullopt);
    manager_->addFileToCacheWithFilename("x.pdf", name, Date{1}, false, false, false, true, std::nullopt);
    manager_->addFolderToCacheWithName("victim", name, std::nullopt);
  }
  // Lists the asset again with the same size as in the snapshot; without an entry the renames
  // below would return before they checked the name.
  AddFile("good", "good.pdf", 10);
  for (const std::string& name : hostile) {
    manager_->renameFileWithAssetID("good", name);
    manager_->duplicateFileWithAssetID("good", name);
    manager_->removeFromCacheFileWithAssetID(name, true);
  }
  EXPECT_EQ(Walk(data), before);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"good"}));
  manager_->clearCache();
  EXPECT_TRUE(fs::exists(data / "victim" / "inner" / "y.pdf"));
  EXPECT_TRUE(fs::exists(data / "victim" / "x.pdf"));
  // TearDown clears only the cache root, so these files are removed here.
  fs::remove_all(data / "victim");
}

}  // namespace
}  // namespace cache_test
}  // namespace folivo
