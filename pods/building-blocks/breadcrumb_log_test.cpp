/*
 * Drives the breadcrumb log through real files in a test folder: what gets written, where the ring
 * turns over, and how the previous run's trail is put back in order. Each start on the same folder
 * moves the current file aside, so building a second log plays the part of the app's next run. The
 * trail is compared with what getfattr and dd read, which bypasses the log's own reading code.
 */
#include "pods/building-blocks/breadcrumb_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

// A file that can't be opened also reads as "", so an empty result does not prove that the file
// exists.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A line of exactly n bytes, newline included.
std::string Line(char c, std::size_t n) { return std::string(n - 1, c); }

class BreadcrumbLog : public ::testing::Test {
 protected:
  std::unique_ptr<BBBreadcrumbLog> Start() {
    auto log = std::make_unique<BBBreadcrumbLog>(folders_.root() + "/support");
    // A new log starts disabled and would drop the lines.
    log->setEnabled(true);
    return log;
  }
  testing::TestFolders folders_;
};

TEST_F(BreadcrumbLog, NothingIsWrittenWhileDisabled) {
  auto log = Start();
  log->setEnabled(false);
  log->logAsync(false, true, "dropped");
  EXPECT_EQ(ReadWhole(log->currentLogPath()), "");
  EXPECT_EQ(log->nextWritePosition(), 0u);
}

TEST_F(BreadcrumbLog, TheRingAtItsSize) {
  struct Step {
    const char* what;
    std::vector<std::size_t> lines;  // lengths, newline included
    std::uint64_t position;          // after them
    std::uint64_t file_size;
  };
  const Step steps[] = {
      {"exactly the size: no wrap", {4000, 4000, 2240}, 10240, 10240},
      {"the crossing line is whole and cuts the file", {100}, 0, 10340},
      {"the next line lands at 0", {50}, 50, 10340},
      {"a shorter later cycle cuts the stale tail", {10200}, 0, 10250},
      {"a message longer than the log wraps at once", {20000}, 0, 20000},
  };
  auto log = Start();
  char c = 'a';
  // The steps share one log, so each begins where the last one ended: after 50 bytes at 0, a line
  // of 10200 ends at 10250, past 10240, and the file shrinks from 10340 to 10250.
  for (const Step& step : steps) {
    for (std::size_t n : step.lines) log->logAsync(true, false, Line(c++, n));
    // The lines are only queued, so the position and the size can be compared only after the
    // drain.
    log->drain();
    EXPECT_EQ(log->nextWritePosition(), step.position) << step.what;
    EXPECT_EQ(std::filesystem::file_size(log->currentLogPath()), step.file_size) << step.what;
  }
}

TEST_F(BreadcrumbLog, ThePreviousRunReadsInOrderAsGetfattrAndDdSeeIt) {
  std::string previous_path;
  {
    auto log = Start();
    for (int i = 0; i < 800; ++i) log->logAsync(i % 2 == 0, false, "line " + std::to_string(i) + " of the run");
    log->logAsync(false, true, "Application Launched");
    previous_path = log->previousLogPath();
  }
  auto log = Start();
  const std::string file = log->previousLogPath();
  ASSERT_EQ(file, previous_path);
  // The position as getfattr shows it: 4 little-endian bytes.
  const std::string hex = testing::CommandOutput("getfattr -e hex -n user.com.quendal.breadcrumbs.writepos " + file + " 2>/dev/null");
  const std::size_t at = hex.find("=0x");
  ASSERT_NE(at, std::string::npos) << hex;
  const std::string digits = hex.substr(at + 3, 8);
  std::uint32_t position = 0;
  // Goes from the last byte to the first: the digits 10270000 give 0x2710, position 10000.
  for (int i = 3; i >= 0; --i) position = position << 8 | std::stoul(digits.substr(i * 2, 2), nullptr, 16);
  EXPECT_GT(position, 0u);
  EXPECT_LT(position, 10240u);
  const std::string reassembled = testing::CommandOutput("dd if=" + file + " bs=1 skip=" + std::to_string(position) + " status=none; dd if=" + file +
            " bs=1 count=" + std::to_string(position) + " status=none",
                                                        true);
  const std::optional<std::string> data = log->getLogDataForPreviousRun();
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, reassembled);
  // Newest last; the oldest surviving bytes may start inside a line.
  EXPECT_THAT(*data, ::testing::EndsWith(": Application Launched\n"));
  EXPECT_THAT(*data, ::testing::HasSubstr("line 799 of the run\n"));
  EXPECT_THAT(*data, ::testing::Not(::testing::HasSubstr("line 0 of the run\n")));
}

TEST_F(BreadcrumbLog, AnEmptyRunLeavesAnEmptyPreviousFile) {
  { auto log = Start(); }
  auto log = Start();
  // This is a present but empty string; a missing file gives no value, as checked below.
  EXPECT_EQ(log->getLogDataForPreviousRun(), "");
  { auto third = Start(); }
  std::filesystem::remove(folders_.root() + "/support/breadcrumbs-previous.log");
  EXPECT_FALSE(log->getLogDataForPreviousRun());
}

TEST_F(BreadcrumbLog, APreviousFileWithoutTheAttributeReadsAsPlainText) {
  std::filesystem::create_directories(folders_.root() + "/support");
  std::ofstream(folders_.root() + "/support/breadcrumbs.log") << "old text\n";
  // The start moves the plain file aside; with no stored position its text is expected back from
  // the first byte.
  auto log = Start();
  EXPECT_EQ(log->getLogDataForPreviousRun(), "old text\n");
}

}  // namespace
}  // namespace pods
