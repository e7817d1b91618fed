#include "engine/foundation/base/appendage_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/cycle_guard.h"

namespace mvk::appendage_detail {
namespace {

struct Counter {
  explicit Counter(std::vector<std::string>* log, std::string name)
      : log(log), name(std::move(name)) {}
  ~Counter() { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};
struct Other : Counter {
  using Counter::Counter;
};
struct Racer {
  explicit Racer(std::atomic<int>* gone) : gone(gone) {}
  ~Racer() { ++*gone; }
  std::atomic<int>* gone;
};

TEST(AppendageTable, OneAppendagePerTypeDestroyedLatestFirst) {
  std::vector<std::string> destroyed;
  {
    appendage_table table;
    EXPECT_EQ(table.find<Counter>(), nullptr);
    Counter& a = table.get_or_create<Counter>(
        [&] { return std::make_unique<node<Counter>>(&destroyed, "counter"); });
    Counter& b = table.get_or_create<Counter>([&]() -> std::unique_ptr<node<Counter>> {
      ADD_FAILURE() << "built twice";
      return nullptr;
    });
    EXPECT_EQ(&a, &b);
    table.get_or_create<Other>([&] { return std::make_unique<node<Other>>(&destroyed, "other"); });
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"other", "counter"}));
}

TEST(AppendageTable, AFailedBuildLeavesNothingAndRacersShareTheWinner) {
  std::atomic<int> gone{0};  // outlives the table and its winner
  appendage_table table;
  EXPECT_THROW(table.get_or_create<Counter>(
                   []() -> std::unique_ptr<node<Counter>> { throw std::runtime_error("build"); }),
               std::runtime_error);
  EXPECT_EQ(table.find<Counter>(), nullptr);

  std::atomic<int> built{0};
  std::vector<Racer*> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      seen[t] = &table.get_or_create<Racer>([&] {
        ++built;
        return std::make_unique<node<Racer>>(&gone);
      });
    });
  for (auto& thread : threads) thread.join();
  for (Racer* r : seen) EXPECT_EQ(r, seen[0]);
  // Every build but the winner's was destroyed.
  EXPECT_EQ(gone.load(), built.load() - 1);
}

TEST(CycleGuard, AllowsOneStepFewerThanItsStart) {
  std::int64_t guard = kCycleGuardSteps;
  for (int i = 0; i < 999; ++i) decrement_cycle_guard(guard);
  EXPECT_THROW(decrement_cycle_guard(guard), corrupt_data);
}

}  // namespace
}  // namespace mvk::appendage_detail
