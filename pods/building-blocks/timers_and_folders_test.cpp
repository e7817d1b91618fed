#include "pods/building-blocks/timers_and_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

TEST(BBTimers, ElapsedTimeOnTheManualClock) {
  auto clock = std::make_shared<platform::ManualClock>();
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
  EXPECT_EQ(manager.timerWithName("bbtimers-test"), a);
  a->start();
  manager.removeTimerWithName("bbtimers-test");
  auto b = manager.timerWithName("bbtimers-test");
  EXPECT_NE(b, a);
  EXPECT_EQ(b->startTime(), 0u);
  manager.removeTimerWithName("bbtimers-test");
}

TEST(BBTempFiles, TheFolderIsEmptiedAtStart) {
  testing::TestFolders folders;
  const std::string parent = folders.root() + "/tmp";
  std::string left;
  {
    BBTempFileManager previous_run(parent);
    left = previous_run.url() + "/scan/page-1.jpg";
    std::filesystem::create_directories(previous_run.url() + "/scan");
    std::ofstream(left) << "jpeg";
  }
  BBTempFileManager next_run(parent);
  EXPECT_EQ(next_run.url(), parent + "/BBTempFileManager");
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::is_directory(next_run.url()));
  std::ofstream(next_run.url() + "/x") << "x";
  next_run.purge();
  EXPECT_TRUE(std::filesystem::is_empty(next_run.url()));
  BBTempFileManager nowhere("");
  EXPECT_EQ(nowhere.url(), "");
}

TEST(BBResourcesBundle, ThePodsBundle) {
  const auto& bundle = BBResources::bundle();
  ASSERT_TRUE(bundle);
  EXPECT_NE(bundle->folder().find("ZFKBuildingBlocks_Resources.bundle"), std::string::npos);
}

}  // namespace
}  // namespace pods
