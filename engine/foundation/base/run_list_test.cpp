/*
 * Checks run_list<int> through assign, at and runs. A run holds only its end and value, so it
 * starts where the run before it ends, and the last one ends at kEnd. One test traces exact run
 * lists by hand; the other compares random assignments with a plain array.
 */
#include "engine/foundation/base/run_list.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mvk {
namespace {

using List = run_list<int>;
using Runs = std::vector<List::run>;

TEST(RunList, AssignSplitsAndMergesRuns) {
  List list(0);
  list.assign(3, 5, 7);
  EXPECT_EQ(list.runs(), (Runs{{3, 0}, {5, 7}, {List::kEnd, 0}}));
  EXPECT_EQ(list.at(2), 0);
  EXPECT_EQ(list.at(3), 7);
  EXPECT_EQ(list.at(4), 7);
  EXPECT_EQ(list.at(5), 0);
  // Joining the neighbours' value merges the three runs back into one.
  list.assign(3, 5, 0);
  EXPECT_EQ(list.runs(), (Runs{{List::kEnd, 0}}));
  // A run that starts at 0 and one that reaches the end.
  list.assign(0, 2, 1);
  list.assign(10, List::kEnd, 2);
  EXPECT_EQ(list.runs(), (Runs{{2, 1}, {10, 0}, {List::kEnd, 2}}));
  list.assign(5, 5, 9);  // empty range: nothing
  // Cuts {2, 1} back to end at 1, swallows {10, 0} and joins the tail, which already holds 2.
  list.assign(1, 12, 2);
  EXPECT_EQ(list.runs(), (Runs{{1, 1}, {List::kEnd, 2}}));
}

TEST(RunList, AgreesWithAPlainArray) {
  std::mt19937 random(7);
  List list(0);
  std::vector<int> plain(64, 0);
  for (int step = 0; step < 2000; ++step) {
    const int a = static_cast<int>(random() % 64);
    // b may lie at or below a, and then neither side may change.
    const int b = static_cast<int>(random() % 65);
    const int v = static_cast<int>(random() % 3);
    list.assign(a, b, v);
    for (int i = a; i < b; ++i) plain[i] = v;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(list.at(i), plain[i]) << "step " << step;
    for (std::size_t k = 1; k < list.runs().size(); ++k) {
      ASSERT_LT(list.runs()[k - 1].end, list.runs()[k].end);
      ASSERT_NE(list.runs()[k - 1].value, list.runs()[k].value);
    }
    ASSERT_EQ(list.runs().back().end, List::kEnd);
  }
}

}  // namespace
}  // namespace mvk
