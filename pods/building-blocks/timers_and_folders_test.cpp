/*
 * Checks the timers on a hand-driven clock and the temporary folders with real process ids. An
 * ended child and the running parent process stand for the two kinds of owner that the clean-up
 * must tell apart.
 */
#include "pods/building-blocks/timers_and_folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

TEST(BBTimers, ElapsedTimeOnTheManualClock) {
  auto clock = std::make_shared<platform::ManualClock>();
  // Moves off zero, so that a start reads 10,000,000,000 ticks and differs from an unset stop.
  clock->Advance(10);
  BBTimer timer(clock);
  EXPECT_EQ(timer.nanoseconds(), 0u);
  timer.start();
  // Read before stop: the subtraction wraps.
  EXPECT_EQ(timer.nanoseconds(), 0u - 10'000'000'000u);
  clock->Advance(0.25);
  timer.stop();
  EXPECT_EQ(timer.nanoseconds(), 250'000'000u);
  EXPECT_DOUBLE_EQ(timer.milliseconds(), 250);
}

TEST(BBTimers, NamedTimers) {
  BBTimerManager& manager = BBTimerManager::shared();
  auto a = manager.timerWithName("bbtimers-test");
  // The manager is shared by the whole process, so the test removes its name at the end.
  EXPECT_EQ(manager.timerWithName("bbtimers-test"), a);
  a->start();
  manager.removeTimerWithName("bbtimers-test");
  auto b = manager.timerWithName("bbtimers-test");
  // a still holds the old timer, so its address cannot be reused and the comparison is sound.
  EXPECT_NE(b, a);
  EXPECT_EQ(b->startTime(), 0u);
  manager.removeTimerWithName("bbtimers-test");
}

// A process that has ended: a child that exited at once.
pid_t EndedProcess() {
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output the child copied from the test.
  if (child == 0) _exit(0);
  // Reaps the child: until then its id still exists, and kill(id, 0) would report it as running.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(BBTempFiles, TheFolderIsEmptiedAtStartButNotARunningProcesses) {
  testing::TestFolders folders;
  const std::string parent = folders.root() + "/tmp";
  std::string left, running;
  {
    // Owned by a process that is gone, so the folder lasts only until another manager is
    // constructed on the same parent.
    BBTempFileManager previous_run(parent, EndedProcess());
    left = previous_run.url() + "/scan/page-1.jpg";
    std::filesystem::create_directories(previous_run.url() + "/scan");
    // The temporary stream closes at the end of the statement, so the file is complete.
    std::ofstream(left) << "jpeg";
    // Another process of the user's, still running (this one's parent).
    BBTempFileManager other(parent, getppid());
    running = other.url() + "/scan.pdf";
    std::ofstream(running) << "pdf";
  }
  BBTempFileManager next_run(parent);
  EXPECT_EQ(next_run.url(), parent + "/BBTempFileManager/" + std::to_string(getpid()));
  // Two steps up from page-1.jpg, past scan, is the owner's whole folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(left).parent_path().parent_path()));
  EXPECT_TRUE(std::filesystem::exists(running)) << "a running process's file went";
  EXPECT_TRUE(std::filesystem::is_directory(next_run.url()));
  std::ofstream(next_run.url() + "/x") << "x";
  next_run.purge();
  EXPECT_TRUE(std::filesystem::is_empty(next_run.url()));
  // purge() must stay within its own folder, beside which this file lies.
  EXPECT_TRUE(std::filesystem::exists(running));
  // With no parent the constructor returns before any sweep or purge.
  BBTempFileManager nowhere("");
  EXPECT_EQ(nowhere.url(), "");
}

TEST(BBResourcesBundle, ThePodsBundle) {
  const auto& bundle = BBResources::bundle();
  // Asserted, not expected, because the next line dereferences the bundle.
  ASSERT_TRUE(bundle);
  EXPECT_NE(bundle->folder().find("ZFKBuildingBlocks_Resources.bundle"), std::string::npos);
}

}  // namespace
}  // namespace pods
