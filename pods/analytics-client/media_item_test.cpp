/*
 * Drives single media items by hand and checks the snapshots they keep after each event. The
 * fixture switches the monitor loop off, so a test sends its own ticks through monitorWithOffset,
 * with -1 where the position is to be extrapolated, and moves the clock itself. Most tests read
 * currentMediaState directly; one checks the altered copy made for the app's callback. The order
 * of events within a test matters, since each snapshot is worked out from the one before.
 */
#include "pods/analytics-client/media_item.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

class MediaItems : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // The switch is shared by the whole process, so TearDown has to turn it back on or later tests
    // would run without a loop.
    QNLMediaItem::setMonitorLoopEnabled(false);
  }
  void TearDown() override {
    QNLMediaItem::setMonitorLoopEnabled(true);
    AnalyticsTest::TearDown();
  }

  // Asks for both kinds of segment by default; the constructor drops the one whose list is empty.
  // The tick does nothing, as no loop calls it.
  static std::unique_ptr<QNLMediaItem> Make(double length, const std::string& milestones = "",
                                            const std::string& offsets = "", bool segment = true) {
    QNLMediaSettings settings = QNLMediaSettingsMake("clip", length, "player", "");
    settings.milestones = milestones;
    settings.offsetMilestones = offsets;
    settings.segmentByMilestones = segment;
    settings.segmentByOffsetMilestones = segment;
    return std::make_unique<QNLMediaItem>(settings, [](const std::string&) {});
  }
};

TEST_F(MediaItems, MilestoneListsKeepOnlyValuesInReach) {
  struct Case {
    double length;
    const char* milestones;
    const char* offsets;
    std::vector<std::int64_t> percent, seconds;
  } cases[] = {
      {100, "25,50,75", "", {0, 25, 50, 75}, {}},
      {100, "75,25,50,25", "", {0, 25, 50, 75}, {}},
      {100, "0,150,-5", "", {0}, {}},
      {100, " 30, x,", "", {0, 30}, {}},
      {300, "", "10,600", {}, {0, 10}},
      {0, "", "10,600,0,-3", {}, {0, 10, 600}},
  };
  // In " 30, x," the leading blank is skipped, while "x" and the empty last piece yield nothing
  // usable. The live case keeps 600, which the item of 300 seconds drops.
  for (const Case& c : cases) {
    auto item = Make(c.length, c.milestones, c.offsets);
    EXPECT_EQ(item->milestones, c.percent) << c.milestones;
    EXPECT_EQ(item->offsetMilestones, c.seconds) << c.offsets;
    // Segmenting was requested in each case, so only an empty text switches it off: "0,150,-5"
    // still leaves {0} and keeps it on.
    EXPECT_EQ(item->segmentByMilestones, !c.percent.empty());
    EXPECT_EQ(item->segmentByOffsetMilestones, !c.seconds.empty());
  }
}

TEST_F(MediaItems, AStateCarriesItsMilestoneAndSegment) {
  auto item = Make(100, "25,50,75");
  item->playWithOffset(60);
  // This refers to the item's own snapshot, not to a copy, so the checks of the play must come
  // before the next event.
  const QNLMediaState& state = *item->currentMediaState;
  EXPECT_EQ(state.mediaEvent, "PLAY");
  EXPECT_EQ(state.milestone, 50u);
  EXPECT_EQ(state.segment, "M:50-75");
  EXPECT_EQ(state.segmentNum, 3u);
  EXPECT_DOUBLE_EQ(state.percent, 60);
  EXPECT_FALSE(state.complete);
  // From 60 to 80 percent the milestone grows from 50 to 75, which renames the tick to MILESTONE.
  // No entry follows 75, so the segment ends at 100.
  item->monitorWithOffset(80);
  EXPECT_EQ(item->currentMediaState->segment, "M:75-100");
  EXPECT_EQ(item->currentMediaState->mediaEvent, "MILESTONE");
}

TEST_F(MediaItems, OffsetSegmentsEndAtTheLengthOrOpen) {
  auto finite = Make(95.7, "", "10,30");
  finite->playWithOffset(40);
  // The last offset segment ends at the length rounded down, 95.7 to 95.
  EXPECT_EQ(finite->currentMediaState->segment, "O:30-95");
  EXPECT_EQ(finite->currentMediaState->offsetMilestone, 30u);
  // A negative length means live. Such an item has no percent, so the milestone text "25" has no
  // effect, and past the last offset the segment stays open as "E".
  auto live = Make(-5, "25", "10,30");
  live->playWithOffset(12);
  EXPECT_EQ(live->currentMediaState->segment, "O:10-30");
  live->monitorWithOffset(500);
  EXPECT_EQ(live->currentMediaState->segment, "O:30-E");
  EXPECT_EQ(live->currentMediaState->milestone, 0u) << "no percent for live items";
  EXPECT_EQ(live->currentMediaState->offset, 500) << "live offsets are not capped";
  EXPECT_FALSE(live->currentMediaState->complete);
}

TEST_F(MediaItems, OffsetsAreClampedAndTheEndIsComplete) {
  auto item = Make(100);
  // 150 is held at the length of 100, which makes 100 percent and so completes the item on its
  // very first event.
  item->playWithOffset(150);
  EXPECT_EQ(item->currentMediaState->offset, 100);
  EXPECT_EQ(item->currentMediaState->percent, 100);
  EXPECT_TRUE(item->currentMediaState->complete);
  auto negative = Make(100);
  negative->playWithOffset(-4);
  EXPECT_EQ(negative->currentMediaState->offset, 0) << "nothing to extrapolate from";
}

TEST_F(MediaItems, ATickExtrapolatesFromTheLastPosition) {
  auto item = Make(100);
  item->playWithOffset(10);
  // Only the clock moves: the tick's -1 becomes 10 plus the 2 seconds since the play, and those 2
  // seconds count as watched.
  QNLAdvanceClockForTesting(2);
  item->monitorWithOffset(-1);
  EXPECT_EQ(item->currentMediaState->offset, 12);
  EXPECT_EQ(item->currentMediaState->timePlayed, 2);
}

TEST_F(MediaItems, OnlyWatchedTimeCounts) {
  auto item = Make(100);
  item->playWithOffset(10);
  item->stopWithOffset(10);
  // The position rises from 10 to 40, but a play never adds time. The tick from 40 to 45 then adds
  // 5, and the one back to 30 adds nothing.
  item->playWithOffset(40);
  EXPECT_EQ(item->currentMediaState->timePlayed, 0) << "a jump is not watching";
  item->monitorWithOffset(45);
  EXPECT_EQ(item->currentMediaState->timePlayed, 5);
  EXPECT_EQ(item->currentMediaState->timePlayedSinceTrack, 5);
  item->monitorWithOffset(30);
  EXPECT_EQ(item->currentMediaState->timePlayed, 5) << "seeking back adds nothing";
}

TEST_F(MediaItems, EventsActOnlyFromTheirStates) {
  auto item = Make(100);
  item->monitorWithOffset(5);
  item->stopWithOffset(5);
  item->clickWithOffset(5);
  item->close();
  EXPECT_FALSE(item->currentMediaState) << "nothing before the first play";
  item->playWithOffset(5);
  // Ignored as a whole, so it creates no snapshot either, which is why there is still no previous
  // one below.
  item->playWithOffset(9);
  EXPECT_EQ(item->currentMediaState->offset, 5) << "a second play while playing";
  EXPECT_FALSE(item->previousMediaState);
  item->stopWithOffset(20);
  item->monitorWithOffset(30);
  EXPECT_EQ(item->currentMediaState->eventType, QNLMediaEventTypeStop);
  // Had the item been playing, these 30 seconds would have carried the close from 20 to 50. The
  // time played stays at 15, from 5 to 20.
  QNLAdvanceClockForTesting(30);
  item->close();
  EXPECT_EQ(item->currentMediaState->eventType, QNLMediaEventTypeClose);
  EXPECT_EQ(item->currentMediaState->offset, 20) << "a stopped item closes where it stopped";
  EXPECT_EQ(item->currentMediaState->timePlayed, 15);
  EXPECT_FALSE(item->currentMediaState->complete);
  item->close();
  // A second close that was let through would have shifted the first one into the previous
  // snapshot.
  EXPECT_EQ(item->previousMediaState->eventType, QNLMediaEventTypeStop) << "closed once";
}

TEST_F(MediaItems, CloseNearTheEndAndLiveClosesAreComplete) {
  QNLMediaSettings settings = QNLMediaSettingsMake("clip", 100, "player", "");
  settings.completeCloseOffsetThreshold = 5;
  QNLMediaItem item(settings, [](const std::string&) {});
  // The close threshold of 5 starts at 95, so 96 is near enough although it is not 100 percent.
  item.playWithOffset(96);
  item.close();
  EXPECT_TRUE(item.currentMediaState->complete);
  // A live item has no end to fall short of, so any close completes it.
  auto live = Make(0);
  live->playWithOffset(3);
  live->close();
  EXPECT_TRUE(live->currentMediaState->complete);
  auto complete = Make(100);
  complete->playWithOffset(30);
  complete->completeWithOffset(50);
  EXPECT_TRUE(complete->currentMediaState->complete) << "the app says so";
  EXPECT_EQ(complete->currentMediaState->mediaEvent, "COMPLETE");
}

TEST_F(MediaItems, AMilestoneIsFirstTimeOnce) {
  auto item = Make(100, "25,50");
  item->playWithOffset(0);
  item->monitorWithOffset(30);
  EXPECT_EQ(item->currentMediaState->mediaEvent, "MILESTONE");
  EXPECT_TRUE(item->currentMediaState->eventFirstTime);
  // Seeking back lowers the milestone to 0, so the next tick at 30 passes 25 again. The name
  // returns, but its key is already on the list of first events.
  item->monitorWithOffset(10);
  item->monitorWithOffset(30);
  EXPECT_EQ(item->currentMediaState->mediaEvent, "MILESTONE");
  EXPECT_FALSE(item->currentMediaState->eventFirstTime);
  item->monitorWithOffset(60);
  EXPECT_TRUE(item->currentMediaState->eventFirstTime) << "another milestone";
}

TEST_F(MediaItems, TheReportNamesTheSegmentJustLeft) {
  auto item = Make(100, "25,50");
  EXPECT_EQ(item->getReportMediaState().name, "") << "an empty state before any play";
  item->playWithOffset(10);
  item->monitorWithOffset(30);
  QNLMediaState report = item->getReportMediaState();
  EXPECT_EQ(report.milestone, 25u);
  // The tick at 30 already lies in "M:25-50", but the report names the segment that was being
  // watched up to then. At 35 the snapshot before is the one at 30, hence "M:25-50".
  EXPECT_EQ(report.segment, "M:0-25");
  EXPECT_EQ(report.segmentNum, 1u);
  item->monitorWithOffset(35);
  report = item->getReportMediaState();
  EXPECT_EQ(report.milestone, 0u) << "no milestone passed by this tick";
  EXPECT_EQ(report.segment, "M:25-50");
}

TEST_F(MediaItems, WholeSecondsStayInRange) {
  EXPECT_EQ(QNLMediaWholeSeconds(95.7), "95");
  EXPECT_EQ(QNLMediaWholeSeconds(-0.5), "-1");
  EXPECT_EQ(QNLMediaWholeSeconds(1e300), "9000000000000000000");
  EXPECT_EQ(QNLMediaWholeSeconds(std::numeric_limits<double>::quiet_NaN()), "0");
  auto live = Make(0);
  // Live offsets are not capped, and a few seconds added to 1e300 change nothing in a double, so
  // the limit has to be applied when the text is made.
  live->playWithOffset(1e300);
  live->monitorWithOffset(-1);
  EXPECT_EQ(QNLMediaWholeSeconds(live->currentMediaState->offset), "9000000000000000000");
}

TEST_F(MediaItems, EventNames) {
  // 6 is not assigned between the complete and click types and falls to the default, as 99 does.
  const std::pair<std::uint64_t, const char*> names[] = {
      {0, "CLOSE"},    {1, "PLAY"},  {2, "STOP"},  {3, "MONITOR"}, {4, "TRACK"},
      {5, "COMPLETE"}, {6, "CLOSE"}, {7, "CLICK"}, {99, "CLOSE"}};
  for (const auto& [type, name] : names) EXPECT_EQ(QNLMediaEventName(type), name) << type;
}

}  // namespace
}  // namespace pods
