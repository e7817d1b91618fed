#include "engine/foundation/base/log.h"

#include <gtest/gtest.h>

namespace mvk {
namespace {

TEST(ConsoleLog, WritesTextAsItIs) {
  ::testing::internal::CaptureStdout();
  console_log().write("one");
  console_log().write(" two\n");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one two\n");
}

}  // namespace
}  // namespace mvk
