// The document's own copy of its file: the bytes as they were when taken,
// whatever another program then does to the file, leaving no name behind;
// none for what is no file to copy.
#include "viewer/core/kn_file_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/testing.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

TEST(FileSnapshot, HoldsTheBytesTakenWhateverBecomesOfTheFile) {
  folivo::testing::TemporaryDirectory dir;
  const fs::path folder = dir.path() / "snapshots";
  fs::create_directories(folder);
  const fs::path file = dir.path() / "x.pdf";
  const std::string bytes = "%PDF-1.4\n" + std::string(100000, 'b') + "\n%%EOF\n";
  const struct {
    const char* change;
    std::function<void()> run;
  } changes[] = {
      {"written in place", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "other"; }},
      {"emptied", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc); }},
      {"removed", [&] { fs::remove(file); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const int snapshot = openFileSnapshot(file.string(), folder.string());
    ASSERT_GE(snapshot, 0);
    change.run();
    EXPECT_TRUE(ReadAll(snapshot) == bytes);
    ::close(snapshot);
    EXPECT_TRUE(fs::is_empty(folder)) << "the copy has a name";
  }
  // Nothing to copy, or nowhere to copy it: none.
  std::ofstream(file) << bytes;
  EXPECT_EQ(openFileSnapshot((dir.path() / "missing.pdf").string(), folder.string()), -1);
  EXPECT_EQ(openFileSnapshot(dir.path().string(), folder.string()), -1);
  EXPECT_EQ(openFileSnapshot(file.string(), (dir.path() / "no folder").string()), -1);
  EXPECT_EQ(openFileSnapshot(file.string(), ""), -1);
}

}  // namespace
}  // namespace folivo
