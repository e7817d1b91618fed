#include "app/docscreen/kn_async_block_serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(AsyncBlockSerializer, UnitsStartInQueueOrderEachAfterThePreviousFinished) {
  KNAsyncBlockSerializer serializer;
  std::vector<std::string> log;
  for (const char* name : {"a", "b", "c", "d"})
    serializer.queueBlock([&log, name](KNAsyncBlockSerializer&) { log.push_back(name); });
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(serializer.busy());
  EXPECT_EQ(serializer.waiting(), 3u);
  for (const char* expected : {"b", "c", "d"}) {
    serializer.blockFinished();
    EXPECT_EQ(log.back(), expected);
  }
  serializer.blockFinished();
  EXPECT_FALSE(serializer.busy());
  EXPECT_EQ(log.size(), 4u);
}

TEST(AsyncBlockSerializer, FlushDropsTheWaitingUnitsAndTheRunningOneStillFinishes) {
  KNAsyncBlockSerializer serializer;
  int started = 0;
  for (int i = 0; i < 3; ++i) serializer.queueBlock([&](KNAsyncBlockSerializer&) { ++started; });
  serializer.flushQueue();
  EXPECT_TRUE(serializer.busy());
  serializer.blockFinished();
  EXPECT_FALSE(serializer.busy());
  EXPECT_EQ(started, 1);
}

TEST(AsyncBlockSerializer, FinishingWhileIdleChangesNothing) {
  KNAsyncBlockSerializer serializer;
  serializer.blockFinished();
  EXPECT_FALSE(serializer.busy());
  int started = 0;
  serializer.queueBlock([&](KNAsyncBlockSerializer&) { ++started; });
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(serializer.busy());
}

// Units that finish inside their own call run one after another from a
// loop: the stack never holds more than one of them, however many there are.
TEST(AsyncBlockSerializer, UnitsFinishingInsideTheirCallRunFromALoopNotNested) {
  KNAsyncBlockSerializer serializer;
  int depth = 0, deepest = 0, ran = 0;
  auto unit = [&](KNAsyncBlockSerializer& s) {
    ++depth;
    deepest = std::max(deepest, depth);
    ++ran;
    s.blockFinished();
    --depth;
  };
  // The first unit queues 10,000 more while it runs, then finishes.
  serializer.queueBlock([&](KNAsyncBlockSerializer& s) {
    for (int i = 0; i < 10000; ++i) s.queueBlock(unit);
    EXPECT_EQ(ran, 0);  // none starts while this one runs
    s.blockFinished();
  });
  EXPECT_EQ(ran, 10000);
  EXPECT_EQ(deepest, 1);
  EXPECT_FALSE(serializer.busy());
}

TEST(AsyncBlockSerializer, AQuickUnitLetsTheNextStartBeforeQueueBlockReturns) {
  KNAsyncBlockSerializer serializer;
  std::vector<int> log;
  serializer.queueBlock([&](KNAsyncBlockSerializer&) { log.push_back(1); });
  serializer.queueBlock([&](KNAsyncBlockSerializer& s) {
    log.push_back(2);
    s.blockFinished();
  });
  serializer.queueBlock([&](KNAsyncBlockSerializer&) { log.push_back(3); });
  EXPECT_EQ(log, (std::vector<int>{1}));
  serializer.blockFinished();  // 2 starts, finishes at once, and 3 follows
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(serializer.busy());
}

}  // namespace
}  // namespace app
