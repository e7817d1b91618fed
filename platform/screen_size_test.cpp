/*
 * Checks that width and height are written and read as one pair while four threads set and read
 * them.
 */
#include "platform/screen_size.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(ScreenSize, SetAndReadFromManyThreads) {
  const ScreenSize before = mainScreenSize();
  EXPECT_GT(before.width, 0);
  EXPECT_GT(before.height, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) {
        // Each thread writes its own pair exactly 100 apart, (100, 200) to (103, 203), so a mix of
        // two threads' values would give another difference.
        setMainScreenSize(100 + t, 200 + t);
        const ScreenSize s = mainScreenSize();
        // Never a torn pair.
        EXPECT_EQ(s.height - s.width, 100);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  setMainScreenSize(768, 1024);
  EXPECT_EQ(mainScreenSize().width, 768);
  EXPECT_EQ(mainScreenSize().height, 1024);
  // The size is process-wide, so the one found at the start is put back.
  setMainScreenSize(before.width, before.height);
}

}  // namespace
}  // namespace platform
