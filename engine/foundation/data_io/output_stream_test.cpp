/*
 * Checks each file-opening mode and the reported position against the bytes that end up on disk,
 * then two in-memory streams. The file tests get a path from ScratchPath, seed it with Put where
 * old content matters, drive a stream, and read the file back after Close, because written bytes
 * may be held in memory until then.
 */
#include "engine/foundation/data_io/output_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

// The process id in the directory name keeps concurrent runs apart, but within a run two tests
// using the same name would share a file. A leftover file is removed, so the returned path names
// nothing yet; removing a missing file is not an error.
std::filesystem::path ScratchPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("folivo-output-stream-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path path = dir / name;
  std::filesystem::remove(path);
  return path;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it again.
void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileOutputStream, AppendTellStartsAtTheFileSizeAndCountsEveryByte) {
  const auto path = ScratchPath("append");
  Put(path, "0123456789");
  FileOutputStream out(path, FileOutputStream::Mode::kAppend);
  EXPECT_EQ(out.Tell(), 10);
  out.Write("abc");
  EXPECT_EQ(out.Tell(), 13);
  out.Flush();
  EXPECT_EQ(out.Tell(), 13);
  // A zero-length write must not move the position: the step from 13 to 14 belongs to "d" alone.
  out.Write("", 0);
  out.Write("d");
  EXPECT_EQ(out.Tell(), 14);
  out.Close();
  EXPECT_EQ(Contents(path), "0123456789abcd");
}

TEST(FileOutputStream, CreateFlushesPastTheThresholdAndTellStillCountsAll) {
  const auto path = ScratchPath("create");
  FileOutputStream out(path, FileOutputStream::Mode::kCreate);
  const std::string block(100000, 'x');
  for (int i = 0; i < 7; ++i) out.Write(block);
  // Written past the threshold already, before any explicit flush.
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(out.Tell(), 700000);
  out.Close();
  EXPECT_EQ(std::filesystem::file_size(path), 700000u);
}

TEST(FileOutputStream, CreatingOverALongerFileKeepsOnlyTheNewBytes) {
  const auto path = ScratchPath("shorter");
  Put(path, std::string(1000, 'o'));
  FileOutputStream out(path, FileOutputStream::Mode::kCreate);
  out.Write("new");
  out.Close();
  EXPECT_EQ(Contents(path), "new");
}

TEST(FileOutputStream, AppendingToAMissingFileFails) {
  EXPECT_THROW(FileOutputStream(ScratchPath("missing"), FileOutputStream::Mode::kAppend),
               mvk::unknown);
}

TEST(FileOutputStream, CreateNewRefusesAnExistingFileAndSetsTheGivenMode) {
  const auto path = ScratchPath("exclusive");
  Put(path, "old");
  // Checking the content afterwards shows that the refused open did not truncate the file.
  EXPECT_THROW(FileOutputStream(path, FileOutputStream::Mode::kCreateNew, 0640), mvk::unknown);
  EXPECT_EQ(Contents(path), "old");
  std::filesystem::remove(path);
  {
    FileOutputStream out(path, FileOutputStream::Mode::kCreateNew, 0640);
    out.Write("x");
    out.Sync();
    out.Close();
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits and keeps the permission bits. A umask of 022 takes nothing
  // away from 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(FileOutputStream, TruncateCutsBackBeforeAppending) {
  const auto path = ScratchPath("truncate");
  Put(path, "opened-bytes+old-update");
  FileOutputStream out(path, FileOutputStream::Mode::kAppend);
  // "opened-bytes" is 12 bytes long, so the cut falls just before "+old-update" and the next write
  // lands at offset 12.
  out.Truncate(12);
  EXPECT_EQ(out.Tell(), 12);
  out.Write("+new");
  out.Close();
  EXPECT_EQ(Contents(path), "opened-bytes+new");
}

TEST(FileOutputStream, CallsAfterCloseFail) {
  const auto path = ScratchPath("closed");
  FileOutputStream out(path, FileOutputStream::Mode::kCreate);
  out.Close();
  EXPECT_THROW(out.Write("x"), mvk::unknown);
  EXPECT_THROW(out.Tell(), mvk::unknown);
}

TEST(OutputStreamWriteObserver, SeesExactlyTheBytesWrittenThroughIt) {
  BufferedOutputStream target;
  std::string seen;
  // The callback holds a reference to seen, which is therefore declared before the observer and
  // outlives it.
  OutputStreamWriteObserver tee(target, [&](const std::uint8_t* bytes, std::uint64_t count) {
    seen.append(reinterpret_cast<const char*>(bytes), count);
  });
  target.Write("before ");
  tee.Write("one ");
  tee.Write("two");
  target.Write(" after");
  EXPECT_EQ(seen, "one two");
  EXPECT_EQ(target.view(), "before one two after");
  // The observer reports the target's position, 20 here, and not the 7 bytes that went through it.
  EXPECT_EQ(tee.Tell(), target.Tell());
}

TEST(CountingOutputStream, CountsFromItsStartAndRefusesToWrap) {
  // Starting two below the maximum, "ab" lands exactly on it and is still accepted; one more byte
  // would overflow the signed count.
  CountingOutputStream near_top(std::numeric_limits<std::int64_t>::max() - 2);
  near_top.Write("ab");
  EXPECT_EQ(near_top.Tell(), std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(near_top.Write("c"), std::overflow_error);
}

}  // namespace
}  // namespace morvane::data_io
