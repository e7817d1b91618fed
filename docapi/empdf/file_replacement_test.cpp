/*
 * Runs replaceFile, removeAbandonedTemporaries (through replaceFile) and documentPathOfURL against
 * the real file system, with working files in a temporary folder per test. Contents, modes and the
 * number of directory entries are checked afterwards, the count being what reveals a leftover
 * temporary file. Forked children play the parts a single process cannot: the reader of a pipe, a
 * writer that is gone, and a save killed midway. They leave through _exit or a signal, so they
 * never run on into the rest of the test program.
 */
#include "docapi/empdf/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::ReadFile;
using folivo::testing::TemporaryDirectory;

// The assertion returns from this helper only; after a failed open the calling test still goes on.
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
  // The save is given the link's path, so the checks below tell apart replacing the file it names
  // and overwriting the link itself.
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
                             // Four bytes stay in the stream's 64 KiB buffer, so the throw comes
                             // before anything has reached the temporary file, which already
                             // exists by then.
                             out.Write("half");
                             throw mvk::corrupt_data();
                           }),
               mvk::corrupt_data);
  EXPECT_EQ(ReadFile(target), "old bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Counts direct entries only, without "." and ".."; hidden names count, and the temporary files
// start with a dot.
std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

void WriteX(morvane::data_io::OutputStream& out) { out.Write("x"); }

// The error number of the save's failure, or 0 when it succeeded; the
// failure is the target's.
int FailureOf(const std::string& target) {
  try {
    replaceFile(target, WriteX);
  } catch (const SaveFailure& failure) {
    EXPECT_EQ(failure.side(), SaveFailure::Side::kTarget);
    EXPECT_STREQ(failure.what(), std::strerror(failure.error()));
    return failure.error();
  }
  // Zero cannot stand for a failure here, because a target failure with error number 0 is turned
  // into EIO before it is thrown.
  return 0;
}

TEST(FileReplacement, AFailureCarriesTheSystemsReason) {
  TemporaryDirectory folder;
  const auto file = folder.path() / "file";
  PutBytes(file, "a file");
  // Listing the missing folder for old temporaries ends quietly; the error comes from creating the
  // new temporary file in it.
  EXPECT_EQ(FailureOf("/nonexistent-folivo-folder/doc.pdf"), ENOENT);
  EXPECT_EQ(FailureOf((file / "doc.pdf").string()), ENOTDIR);
  // A directory, or a link to one, is never replaced.
  std::filesystem::create_directory(folder.path() / "folder");
  std::filesystem::create_directory_symlink(folder.path() / "folder", folder.path() / "link");
  // The kind of target is read with stat, which follows links, so the folder and the link to it
  // are refused alike, before any temporary file is made.
  EXPECT_EQ(FailureOf((folder.path() / "folder").string()), EISDIR);
  EXPECT_EQ(FailureOf((folder.path() / "link").string()), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link"));
  if (::geteuid() != 0) {
    // Root writes anywhere: the refusal needs another user.
    const auto locked = folder.path() / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // Mode 0555 lets the folder be listed and entered but not added to, so creating the temporary
    // file is what fails.
    EXPECT_EQ(FailureOf((locked / "doc.pdf").string()), EACCES);
    ::chmod(locked.c_str(), 0755);
  }
  EXPECT_EQ(EntriesIn(folder.path()), 3u);
  EXPECT_EQ(ReadFile(file), "a file");
}

// A pipe or a device is written, never replaced by a file.
TEST(FileReplacement, TargetsThatAreNoRegularFilesAreWrittenDirectly) {
  TemporaryDirectory folder;
  const auto pipe = folder.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reader has to exist before the save starts: opening a pipe for writing blocks until some
  // process has it open for reading.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads the pipe into a file the parent checks.
    FILE* in = std::fopen(pipe.c_str(), "rb");
    FILE* out = std::fopen((folder.path() / "read").c_str(), "wb");
    if (!in || !out) ::_exit(1);
    // End of file arrives once the save closes its end of the pipe, the last one open for writing.
    for (int c; (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
    // _exit does not flush stdio buffers, so without this close the copied bytes could be lost.
    std::fclose(out);
    ::_exit(0);
  }
  replaceFile(pipe.string(), [](morvane::data_io::OutputStream& out) { out.Write("through the pipe"); });
  int status = 0;
  // Waiting first makes sure the copy is complete before it is read.
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(folder.path() / "read"), "through the pipe");
  struct stat info {};
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(EntriesIn(folder.path()), 2u);

  replaceFile("/dev/null", WriteX);
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  if (::access("/dev/full", W_OK) == 0) {
    // This device accepts the open and refuses the bytes. The single "x" is still buffered when
    // WriteX returns, so the error shows up in the flush done by Close.
    EXPECT_EQ(FailureOf("/dev/full"), ENOSPC);
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

// Temporaries left by writers that are gone go; a running writer's, and
// names of other forms, stay.
TEST(FileReplacement, AbandonedTemporariesOfTheTargetAreRemoved) {
  TemporaryDirectory folder;
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // The child must be reaped, not just finished: an unreaped process still answers kill with
  // signal 0 and would count as running.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".doc.pdf.folivo-" + std::to_string(gone) + "-123";
  // The parent's id serves as the running writer; this process's own id would be skipped by a
  // separate check, without asking whether it runs.
  const std::string running = ".doc.pdf.folivo-" + std::to_string(::getppid()) + "-456";
  // In turn: another file's temporary, one with no digits after the last dash, one whose process
  // id is no number, and the target itself.
  const std::string others[] = {".other.pdf.folivo-" + std::to_string(gone) + "-1",
                                ".doc.pdf.folivo-" + std::to_string(gone) + "-",
                                ".doc.pdf.folivo-x-1", "doc.pdf"};
  for (const std::string& name : {dead, running}) PutBytes(folder.path() / name, "left");
  for (const std::string& name : others) PutBytes(folder.path() / name, "other");
  replaceFile((folder.path() / "doc.pdf").string(), WriteX);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / dead));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / running));
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder.path() / name)) << name;
  EXPECT_EQ(ReadFile(folder.path() / "doc.pdf"), "x");
}

// Steps run from 0 to 4, so -1 matches none. The child sets it after the fork, leaving the
// parent's copy alone.
int killAtStep = -1;
// SIGKILL cannot be caught, so neither the catch block nor a destructor of the save gets to tidy
// up, much as in a crash.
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
  // 60000 letters and 88890 digits make 148890 bytes, a length and content unlike the old ones, so
  // a mixture of both would match neither.
  for (int i = 0; i < 20000; ++i) new_bytes += "new" + std::to_string(i);
  constexpr int kChunks = 8;
  int completed = 0;
  // Thirteen rounds: five steps and eight chunks. Each starts from the old bytes again, since the
  // round for step 4 leaves the new ones in place.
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
          // 148890 / 8 + 1 is 18612. Seven full chunks cover 130284 bytes and the last takes the
          // remaining 18606; the std::min calls keep it from running past the end.
          const std::size_t chunk = new_bytes.size() / kChunks + 1;
          for (int c = 0; c < kChunks; ++c) {
            const std::size_t from = std::min(new_bytes.size(), chunk * c);
            out.Write(new_bytes.data() + from, std::min(chunk, new_bytes.size() - from));
            // A chunk is smaller than the stream's buffer, so without this flush most kills would
            // find nothing new in the temporary file.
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
    // Step 4 comes after the rename, so the new bytes must be there. From point 5 on the child
    // dies while still writing the temporary file, so the target must hold the old ones.
    if (WIFSIGNALED(status) && point >= 4) {
      EXPECT_EQ(now, point == 4 ? new_bytes : old_bytes);
    }
  }
  // A child that exits with 0 got past its kill point, and its round would have tested nothing.
  EXPECT_EQ(completed, 0);
}

TEST(FileReplacement, DocumentPathsComeFromFileUrls) {
  // Seven characters are cut, not eight, so the slash that starts the absolute path remains.
  EXPECT_EQ(documentPathOfURL("file:///var/doc.pdf"), "/var/doc.pdf");
  EXPECT_EQ(documentPathOfURL("file:///home/a%20b/c%23.pdf"), "/home/a b/c#.pdf");
  EXPECT_EQ(documentPathOfURL("relative.pdf"), "relative.pdf");
  // Exactly eight characters long, it has no path after the prefix and is returned whole; the cut
  // needs more than eight.
  EXPECT_EQ(documentPathOfURL("file:///"), "file:///");
}

}  // namespace
}  // namespace empdf
