/*
 * Checks that listeners are called in connection order until their handles go, that a handle keeps
 * its broadcaster alive, and that an empty callable fails at broadcast, not at connect.
 */
#include "engine/foundation/base/broadcaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mvk::broadcast_detail {
namespace {

using Broadcaster = broadcaster_impl<void(int, const std::string&)>;

TEST(Broadcaster, CallsListenersInConnectionOrderUntilTheyGo) {
  auto broadcaster = Broadcaster::create();
  std::vector<std::string> heard;
  auto first = broadcaster->connect(
      [&](int i, const std::string& s) { heard.push_back("1:" + std::to_string(i) + s); });
  {
    // The inner scope ends this handle's life and its destructor erases the entry, so the
    // broadcast of 5 reaches only first.
    auto second = broadcaster->connect(
        [&](int i, const std::string& s) { heard.push_back("2:" + std::to_string(i) + s); });
    broadcaster->broadcast(4, "a");
  }
  broadcaster->broadcast(5, "b");
  EXPECT_EQ(heard, (std::vector<std::string>{"1:4a", "2:4a", "1:5b"}));
}

TEST(Broadcaster, AHandleOutlivesItsOwner) {
  Broadcaster::listener handle;
  {
    auto broadcaster = Broadcaster::create();
    // The handle now shares the broadcaster, so disconnect() can still lock its mutex after the
    // local pointer has gone.
    handle = broadcaster->connect([](int, const std::string&) {});
  }
  EXPECT_TRUE(handle.connected());
  handle.disconnect();
  EXPECT_FALSE(handle.connected());
}

TEST(Broadcaster, AnEmptyCallableThrowsBadFunctionCall) {
  auto broadcaster = Broadcaster::create();
  auto handle = broadcaster->connect(Broadcaster::callable());
  EXPECT_THROW(broadcaster->broadcast(1, "x"), std::bad_function_call);
}

}  // namespace
}  // namespace mvk::broadcast_detail
