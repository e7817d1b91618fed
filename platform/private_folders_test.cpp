#include "platform/private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testing.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Every level made is 0700 whatever the umask lets through; a level there
// already keeps its mode; a file in the way, or a relative path, is no
// folder made.
TEST(PrivateFolders, EveryLevelMadeIsTheOwnersAlone) {
  folivo::testing::TemporaryDirectory dir;
  fs::create_directory(dir.path() / "open");
  fs::permissions(dir.path() / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  const fs::path deep = dir.path() / "open" / "a" / "b" / "c";
  const mode_t old_mask = umask(022);
  EXPECT_TRUE(MakeFoldersPrivately(deep.string() + "/"));
  umask(old_mask);
  for (const fs::path& level : {dir.path() / "open" / "a", dir.path() / "open" / "a" / "b", deep}) {
    struct stat info {};
    ASSERT_EQ(stat(level.c_str(), &info), 0) << level;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << level;
  }
  struct stat kept {};
  ASSERT_EQ(stat((dir.path() / "open").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0755u);
  EXPECT_TRUE(MakeFoldersPrivately(deep.string()));
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(MakeFoldersPrivately((dir.path() / "file" / "below").string()));
  EXPECT_FALSE(MakeFoldersPrivately("relative/folder"));
}

}  // namespace
}  // namespace platform
