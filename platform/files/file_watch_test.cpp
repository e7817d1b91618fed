#include "platform/files/file_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Runs the main context until done says so; false when it did not within
// a bound far past any machine's (events come from GIO's own thread).
bool RunUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "folivo-watch-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    file_ = root_ / "x.pdf";
    Write(file_, "%PDF-1.7 the first file\n");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, file_;
};

// Another program's change, by each route, is told once however many
// writes it took; the watch then holds the new file as seen.
TEST_F(FileWatchTest, AChangeByEachRouteIsToldOnceAfterItsBurst) {
  struct Row {
    const char* route;
    std::function<void(const fs::path&)> change;
  };
  const Row rows[] = {
      {"written in place, in pieces",
       [](const fs::path& file) {
         std::ofstream out(file, std::ios::binary | std::ios::trunc);
         for (int i = 0; i < 50; ++i) out << "%PDF-1.7 piece " << i << "\n" << std::flush;
       }},
      {"copied over", [](const fs::path& file) { fs::copy_file(file.string() + ".other", file, fs::copy_options::overwrite_existing); }},
      {"renamed over",
       [](const fs::path& file) {
         Write(file.string() + ".tmp", "%PDF-1.7 renamed over it, longer than before\n");
         fs::rename(file.string() + ".tmp", file);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.route);
    Write(file_.string() + ".other", "%PDF-1.7 another program's file, of its own size\n");
    int told = 0;
    FileWatch watch(file_.string(), [&] { ++told; });
    if (!watch.Watching()) GTEST_SKIP() << "GIO cannot watch files here";
    row.change(file_);
    ASSERT_TRUE(RunUntil([&] { return told > 0; }));
    // Nothing more once the events are weighed.
    ASSERT_TRUE(RunUntil([&] { return !watch.Pending(); }));
    EXPECT_EQ(told, 1);
  }
}

// The watcher's own save, taken as its own, is not told; another
// program's write after it is.
TEST_F(FileWatchTest, ASaveTakenAsTheWatchersOwnIsNotTold) {
  int told = 0;
  FileWatch watch(file_.string(), [&] { ++told; });
  if (!watch.Watching()) GTEST_SKIP() << "GIO cannot watch files here";
  // Saved as the app saves: a new file renamed over the old.
  Write(file_.string() + ".save", "%PDF-1.7 the watcher's own save\n");
  fs::rename(file_.string() + ".save", file_);
  watch.Accept();
  ASSERT_TRUE(RunUntil([&] { return watch.Pending(); }));
  ASSERT_TRUE(RunUntil([&] { return !watch.Pending(); }));
  EXPECT_EQ(told, 0);
  Write(file_, "%PDF-1.7 then another program's\n");
  ASSERT_TRUE(RunUntil([&] { return told > 0; }));
  ASSERT_TRUE(RunUntil([&] { return !watch.Pending(); }));
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace platform::files
