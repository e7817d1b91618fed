#include "docapi/empdf/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::ReadFile;
using folivo::testing::TemporaryDirectory;

void PutBytes(const std::filesystem::path& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(FileReplacement, ReplacesTheTargetKeepingItsModeAndFollowingLinks) {
  TemporaryDirectory folder;
  const auto target = folder.path() / "doc.pdf";
  const auto link = folder.path() / "link.pdf";
  PutBytes(target, "old bytes");
  ::chmod(target.c_str(), 0604);
  std::filesystem::create_symlink(target, link);
  replaceFile(link.string(), [](morvane::data_io::OutputStream& out) { out.Write("new"); });
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(FileReplacement, AFailingWriteLeavesTheTargetAndNoTemporaryFile) {
  TemporaryDirectory folder;
  const auto target = folder.path() / "doc.pdf";
  PutBytes(target, "old bytes");
  EXPECT_THROW(replaceFile(target.string(),
                           [](morvane::data_io::OutputStream& out) {
                             out.Write("half");
                             throw mvk::corrupt_data();
                           }),
               mvk::corrupt_data);
  EXPECT_EQ(ReadFile(target), "old bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FileReplacement, ATargetInAMissingFolderFails) {
  EXPECT_THROW(replaceFile("/nonexistent-folivo-folder/doc.pdf",
                           [](morvane::data_io::OutputStream& out) { out.Write("x"); }),
               mvk::unknown);
}

int killAtStep = -1;
void killHere(int step) {
  if (step == killAtStep) ::raise(SIGKILL);
}

// A child killed at each step of a save, and at each point of writing
// (after every chunk), leaves the target old or new, never torn.
TEST(FileReplacement, AKilledSaveLeavesTheTargetOldOrNew) {
  TemporaryDirectory folder;
  const auto target = folder.path() / "doc.pdf";
  const std::string old_bytes(100000, 'o');
  std::string new_bytes;
  for (int i = 0; i < 20000; ++i) new_bytes += "new" + std::to_string(i);
  constexpr int kChunks = 8;
  int completed = 0;
  for (int point = 0; point < 5 + kChunks; ++point) {
    PutBytes(target, old_bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Points 0-4 are the replacement's steps; from 5 on the child dies
      // after writing and flushing that many chunks.
      killAtStep = point < 5 ? point : -1;
      setReplacementStepHookForTesting(killHere);
      try {
        replaceFile(target.string(), [&](morvane::data_io::OutputStream& out) {
          const std::size_t chunk = new_bytes.size() / kChunks + 1;
          for (int c = 0; c < kChunks; ++c) {
            const std::size_t from = std::min(new_bytes.size(), chunk * c);
            out.Write(new_bytes.data() + from, std::min(chunk, new_bytes.size() - from));
            out.Flush();
            if (point >= 5 && c == point - 5) ::raise(SIGKILL);
          }
        });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string now = ReadFile(target);
    EXPECT_TRUE(now == old_bytes || now == new_bytes) << "point " << point;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++completed;
    if (WIFSIGNALED(status) && point >= 4) {
      EXPECT_EQ(now, point == 4 ? new_bytes : old_bytes);
    }
  }
  EXPECT_EQ(completed, 0);
}

TEST(FileReplacement, DocumentPathsComeFromFileUrls) {
  EXPECT_EQ(documentPathOfURL("file:///var/doc.pdf"), "/var/doc.pdf");
  EXPECT_EQ(documentPathOfURL("file:///home/a%20b/c%23.pdf"), "/home/a b/c#.pdf");
  EXPECT_EQ(documentPathOfURL("relative.pdf"), "relative.pdf");
  EXPECT_EQ(documentPathOfURL("file:///"), "file:///");
}

}  // namespace
}  // namespace empdf
