/*
 * Drives the shared Reachability through forced answers and records what one observer hears, so it
 * needs no real change of network. The expected record has one entry for each change made while
 * the observer was registered.
 */
#include "platform/net/reachability.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::net {
namespace {

TEST(Reachability, ATestAnswerHoldsAndIsHeardOnce) {
  Reachability& reachability = Reachability::Shared();
  std::vector<bool> heard;
  const int token = reachability.AddObserver([&](bool reachable) { heard.push_back(reachable); });
  reachability.SetForTesting(false);
  // The same answer again is no change, so heard gains no second false.
  reachability.SetForTesting(false);
  EXPECT_FALSE(reachability.IsReachable());
  EXPECT_FALSE(reachability.IsReachable("https://collector.example/b/ss"));
  // A test's answer holds for this machine too.
  EXPECT_FALSE(reachability.IsReachable("https://127.0.0.1:4443/b/ss"));
  reachability.SetForTesting(true);
  EXPECT_TRUE(reachability.IsReachable());
  reachability.RemoveObserver(token);
  // A real change, but the observer is gone; nullopt then hands the shared object back to the
  // monitor.
  reachability.SetForTesting(false);
  reachability.SetForTesting(std::nullopt);
  // The monitor's answer: this machine is always reachable.
  EXPECT_TRUE(reachability.IsReachable("https://127.0.0.1:4443/b/ss"));
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace platform::net
