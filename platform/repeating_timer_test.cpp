#include "platform/repeating_timer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RepeatingTimerTest, FiresEveryIntervalCoalescesMissedFiresAndStops) {
  auto clock = std::make_shared<ManualClock>();
  int fires = 0;
  RepeatingTimer timer(0.75, [&] { ++fires; }, clock);
  EXPECT_FALSE(timer.Poll());
  clock->Advance(0.74);
  EXPECT_FALSE(timer.Poll());
  clock->Advance(0.01);  // 0.75
  EXPECT_TRUE(timer.Poll());
  EXPECT_FALSE(timer.Poll());  // once per due fire
  clock->Advance(3.0);         // 3.75: fires at 1.5 to 3.75 coalesce
  EXPECT_TRUE(timer.Poll());
  EXPECT_EQ(fires, 2);
  clock->Advance(0.74);  // 4.49: the next fire is at 4.5, on the original grid
  EXPECT_FALSE(timer.Poll());
  clock->Advance(0.01);
  EXPECT_TRUE(timer.Poll());
  timer.Invalidate();
  clock->Advance(10);
  EXPECT_FALSE(timer.Poll());
  EXPECT_EQ(fires, 3);
}

}  // namespace
}  // namespace platform
