/*
 * Tests the tracker at two levels. MediaTracking swaps the hit sink for a recorder and drives
 * playback by hand: it moves the test clock, posts a tick, waits for the queue, then checks the
 * recorded hits and reports. MediaHitsSent leaves the sink out and reads the request bodies a
 * local collector receives, before and after opting in. Both switch off the items' monitor loop,
 * so ticks come only from the test itself and hit counts can be exact.
 */
#include "pods/analytics-client/media_tracker.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

std::string Text(const Dictionary& data, const std::string& key) {
  const auto it = data.find(key);
  if (it == data.end()) return "<none>";
  const std::string* text = it->second.string();
  return text ? *text : "<not text>";
}

class MediaTracking : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // Must come before a test opens an item, or real ticks could mix with those of Watch().
    QNLMediaItem::setMonitorLoopEnabled(false);
    QNLMedia::sharedInstance().setHitSinkForTesting([this](const Dictionary& data) {
      std::lock_guard lock(hits_mutex_);
      hits_.push_back(data);
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so the tracker is drained and deleted while the recorder's
    // members still exist. The next test then starts with an empty table and no sink.
    QNLMedia::resetForTesting();
    QNLMediaItem::setMonitorLoopEnabled(true);
    AnalyticsTest::TearDown();
  }

  // Waits before taking the lock: the sink needs the same mutex on the media queue, so waiting
  // with it held would deadlock. Returns a copy, which later hits don't change.
  std::vector<Dictionary> MediaHits() {
    media().waitUntilIdle();
    std::lock_guard lock(hits_mutex_);
    return hits_;
  }
  std::vector<QNLMediaState> Reports() {
    media().waitUntilIdle();
    std::lock_guard lock(hits_mutex_);
    return reports_;
  }
  // Runs on the media queue while the test thread may be reading, hence the lock shared with the
  // hits.
  QNLMediaItem::Callback Recorder() {
    return [this](const QNLMediaState& state) {
      std::lock_guard lock(hits_mutex_);
      reports_.push_back(state);
    };
  }
  // One tick a second of play, as the monitor loop would post them.
  void Watch(const std::string& name, int seconds) {
    // Each event takes its time when it runs: settle the play first.
    media().waitUntilIdle();
    // Waiting in each round lets the tick and its progress check finish before the clock moves on;
    // otherwise several ticks could run late and see the same time.
    for (int i = 0; i < seconds; ++i) {
      QNLAdvanceClockForTesting(1);
      media().monitor(name, -1);
      media().waitUntilIdle();
    }
  }
  // Looked up on each call, because resetForTesting() replaces the instance between tests.
  static QNLMedia& media() { return QNLMedia::sharedInstance(); }

  std::mutex hits_mutex_;
  std::vector<Dictionary> hits_;
  std::vector<QNLMediaState> reports_;
};

// The name loses its line breaks and "--**--" and becomes "Clip one"; closing by "Clip\r one"
// cleans to the same key. The clock is not moved, so the final hit leaves out timePlayed instead
// of sending 0. It is "m_i" because the close adds a second state to that of the play.
TEST_F(MediaTracking, OpenPlayCloseSendsAStartAndAFinalHit) {
  media().openMediaWith(QNLMediaSettingsMake("Clip\n one--**--\r", 100, "", ""), Recorder());
  EXPECT_TRUE(media().isOpen("Clip one"));
  EXPECT_TRUE(MediaHits().empty()) << "opening sends nothing";
  media().play("Clip one", 0);
  media().close("Clip\r one");
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(Text(hits[0], "&&pe"), "m_s");
  EXPECT_EQ(Text(hits[0], "&&pev3"), "video");
  EXPECT_EQ(Text(hits[0], "a.contentType"), "video");
  EXPECT_EQ(Text(hits[0], "a.media.view"), "true");
  EXPECT_EQ(Text(hits[0], "a.media.name"), "Clip one");
  EXPECT_EQ(Text(hits[0], "a.media.playerName"), "Not_Specified");
  EXPECT_EQ(Text(hits[0], "a.media.length"), "100");
  EXPECT_EQ(Text(hits[1], "&&pe"), "m_i");
  EXPECT_EQ(Text(hits[1], "a.media.view"), "<none>");
  EXPECT_EQ(Text(hits[1], "a.media.timePlayed"), "<none>") << "nothing was watched";
  EXPECT_FALSE(media().isOpen("Clip one"));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].mediaEvent, "PLAY");
  EXPECT_EQ(reports[1].mediaEvent, "CLOSE");
}

// One start hit, one at each of 25, 50 and 75 seconds, and one on completion make five. At 100
// percent the item leaves the table, so the last ten of the 110 ticks find nothing.
TEST_F(MediaTracking, MilestonesAndCompletionAreReportedAsPassed) {
  QNLMediaSettings settings = QNLMediaSettingsMake("clip", 100, "player", "");
  settings.milestones = "25,50,75";
  settings.segmentByMilestones = true;
  settings.channel = "news";
  media().openMediaWith(settings, nullptr);
  media().play("clip", 0);
  Watch("clip", 110);
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 5u);
  EXPECT_EQ(Text(hits[0], "a.media.segment"), "M:0-25");
  EXPECT_EQ(Text(hits[0], "a.media.segmentNum"), "1");
  EXPECT_EQ(Text(hits[0], "a.media.channel"), "news");
  const char* milestones[] = {"25", "50", "75"};
  for (int i = 0; i < 3; ++i) {
    const Dictionary& hit = hits[i + 1];
    EXPECT_EQ(Text(hit, "&&pe"), "m_i");
    EXPECT_EQ(Text(hit, "a.media.milestone"), milestones[i]);
    EXPECT_EQ(Text(hit, "a.media.timePlayed"), "25");
    EXPECT_EQ(Text(hit, "a.media.segmentView"), "true");
    // The hit at 25 seconds is sent from segment 2 but describes segment 1, whose 25 seconds it
    // carries.
    EXPECT_EQ(Text(hit, "a.media.segmentNum"), std::to_string(i + 1)) << "the segment just left";
    EXPECT_EQ(Text(hit, "a.media.complete"), "<none>");
  }
  EXPECT_EQ(Text(hits[4], "a.media.complete"), "true");
  EXPECT_EQ(Text(hits[4], "a.media.segment"), "M:75-100");
  EXPECT_FALSE(media().isOpen("clip")) << "a finished item is forgotten";
}

// Ticks at 10, 20 and 30 seconds reach the threshold, and each hit restarts the count. The stop at
// 35 has only 5 unsent seconds and no other news, so it sends nothing and the total stays at four
// with the start hit. Those 5 seconds wait for the close.
TEST_F(MediaTracking, ProgressHitsEveryTrackSeconds) {
  QNLMediaSettings settings = QNLMediaSettingsMake("clip", 600, "player", "");
  settings.trackSeconds = 10;
  media().openMediaWith(settings, nullptr);
  media().play("clip", 0);
  Watch("clip", 35);
  media().stop("clip", 35);
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Text(hits[i], "a.media.timePlayed"), "10") << i;
  EXPECT_EQ(Text(hits[1], "a.media.segment"), "<none>") << "no segmenting";
  media().close("clip");
  const auto last = MediaHits();
  ASSERT_EQ(last.size(), 5u);
  EXPECT_EQ(Text(last[4], "a.media.timePlayed"), "5") << "the rest since the last hit";
}

// The callback's track() marks the item before close() looks, so close() sends nothing and keeps
// the item in the table. The queued hit then finds it, adds the 5 played seconds to the app's data
// and removes it. Two hits in all, the start and the app's, show that no automatic one slipped in.
TEST_F(MediaTracking, TheAppsOwnHitFromACloseReplacesTheAutomaticOne) {
  media().openMediaWith(QNLMediaSettingsMake("clip", 100, "player", ""),
                        [](const QNLMediaState& state) {
                          if (state.mediaEvent == "CLOSE")
                            QNLMedia::sharedInstance().track("clip", {{"mine", Value("yes")}});
                        });
  media().play("clip", 0);
  Watch("clip", 5);
  media().close("clip");
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(Text(hits[1], "mine"), "yes");
  EXPECT_EQ(Text(hits[1], "a.media.timePlayed"), "5");
  EXPECT_FALSE(media().isOpen("clip")) << "the app's hit forgets the closed item";
}

// The names differ and only the player ID "p1" is shared, so this covers the search by player, not
// the one by name. The first item's 4 unsent seconds go out before the second is added, and
// opening the second sends no hit of its own.
TEST_F(MediaTracking, ASecondItemOnThePlayerFinishesTheFirst) {
  media().openMediaWith(QNLMediaSettingsMake("first", 100, "player", "p1"), nullptr);
  media().play("first", 0);
  Watch("first", 4);
  media().openMediaWith(QNLMediaSettingsMake("second", 100, "player", "p1"), nullptr);
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(Text(hits[1], "a.media.name"), "first");
  EXPECT_EQ(Text(hits[1], "a.media.timePlayed"), "4");
  EXPECT_FALSE(media().isOpen("first"));
  EXPECT_TRUE(media().isOpen("second"));
}

// The first item has neither play time nor completion, so finish() keeps quiet. The length of 50
// in the later start hit shows that the name now leads to the second item.
TEST_F(MediaTracking, ReplacingAnUnplayedItemSendsNothing) {
  media().openMediaWith(QNLMediaSettingsMake("clip", 100, "player", ""), nullptr);
  media().openMediaWith(QNLMediaSettingsMake("clip", 50, "player", ""), nullptr);
  EXPECT_TRUE(MediaHits().empty());
  media().play("clip", 0);
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(Text(hits[0], "a.media.length"), "50") << "the new item";
}

// With no play there are no two states to compare, so the close takes trackItem()'s first branch
// and sends the start hit, with a view. This differs from replacing an unplayed item, which sends
// nothing.
TEST_F(MediaTracking, ACloseWithoutPlayStillCountsAView) {
  media().openMediaWith(QNLMediaSettingsMake("clip", 100, "player", ""), Recorder());
  media().close("clip");
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(Text(hits[0], "&&pe"), "m_s");
  EXPECT_EQ(Text(hits[0], "a.media.view"), "true");
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].name, "") << "an empty state";
  EXPECT_FALSE(media().isOpen("clip"));
}

// Offsets that are NaN or infinite are turned away before a task is queued, so even the open item
// "clip" gives no report. Calls for "other" are queued but find no item.
TEST_F(MediaTracking, UnknownNamesAndBadOffsetsDoNothing) {
  media().openMediaWith(QNLMediaSettingsMake("clip", 100, "player", ""), Recorder());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  media().play("clip", nan);
  media().stop("clip", nan);
  media().complete("clip", nan);
  media().click("clip", nan);
  media().play("clip", std::numeric_limits<double>::infinity());
  media().play("other", 0);
  media().close("other");
  media().track("other", {});
  EXPECT_TRUE(MediaHits().empty());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MediaTracking, InvalidSettingsAreRefusedWithAWarning) {
  QNLSetDebugLogging(true);
  media().openMediaWith(QNLMediaSettingsMake("", 100, "player", ""), nullptr);
  // The empty fourth argument is the parent name, which an ad must have.
  media().openMediaWith(QNLMediaAdSettingsMake("ad", 15, "player", "", "pod", 1, "2.5"), nullptr);
  media().waitUntilIdle();
  // Opening runs on the media queue, so the log is complete only after the wait above.
  const auto log = Log();
  const auto has = [&](const std::string& text) {
    for (const auto& line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("QNLMediaSettings is required with a valid name. Media item not opened"));
  EXPECT_TRUE(
      has("Media ad requires parent name, please specify a parent name. Media item not opened"));
  EXPECT_FALSE(media().isOpen("ad"));
}

// The ad's own values go under "a.media.ad.", and its parent's cleaned name under "a.media.name".
// The position 2.7 is sent as "2". The clock stands still here: the 3 seconds played come from the
// click's offset of 3 against the play's 0.
TEST_F(MediaTracking, AdsUseTheirOwnKeys) {
  media().openMediaWith(QNLMediaAdSettingsMake("ad", 15, "player", "Main\nshow", "pre", 2.7, "2.5"),
                        nullptr);
  media().play("ad", 0);
  media().click("ad", 3);
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(Text(hits[0], "&&pev3"), "videoAd");
  EXPECT_EQ(Text(hits[0], "a.contentType"), "videoAd");
  EXPECT_EQ(Text(hits[0], "a.media.ad.name"), "ad");
  EXPECT_EQ(Text(hits[0], "a.media.name"), "Mainshow") << "the content it plays in";
  EXPECT_EQ(Text(hits[0], "a.media.ad.pod"), "pre");
  EXPECT_EQ(Text(hits[0], "a.media.ad.podPosition"), "2");
  EXPECT_EQ(Text(hits[0], "a.media.ad.length"), "15");
  EXPECT_EQ(Text(hits[0], "a.media.ad.view"), "true");
  EXPECT_EQ(Text(hits[0], "a.media.ad.CPM"), "2.5");
  EXPECT_EQ(Text(hits[1], "a.media.ad.CPM"), "<none>") << "the price goes with the first hit";
  EXPECT_EQ(Text(hits[1], "a.media.ad.clicked"), "true");
  EXPECT_EQ(Text(hits[1], "a.media.ad.timePlayed"), "3");
}

// The length of 0 becomes -1 on opening, which marks the item as live. Without a length the
// milestone at 50 percent has nothing to be measured against, so the 30 ticks send nothing and the
// close carries all 30 seconds.
TEST_F(MediaTracking, ALiveItemHasNoLengthAndItsCloseIsComplete) {
  QNLMediaSettings settings = QNLMediaSettingsMake("live", 0, "player", "");
  settings.milestones = "50";
  media().openMediaWith(settings, nullptr);
  media().play("live", 0);
  Watch("live", 30);
  media().close("live");
  const auto hits = MediaHits();
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& hit : hits) {
    EXPECT_EQ(Text(hit, "a.media.length"), "<none>");
    EXPECT_EQ(Text(hit, "a.media.milestone"), "<none>");
  }
  EXPECT_EQ(Text(hits[1], "a.media.complete"), "true");
  EXPECT_EQ(Text(hits[1], "a.media.timePlayed"), "30");
}

// The hits themselves, through the analytics queue to a collector on 127.0.0.1.
class MediaHitsSent : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    QNLMediaItem::setMonitorLoopEnabled(false);
  }
  void TearDown() override {
    QNLMediaItem::setMonitorLoopEnabled(true);
    AnalyticsTest::TearDown();
  }
  // Picks out media hits by the URL-encoded action name, in which %3A is the colon, so other hits
  // in the collector don't affect the counts.
  std::vector<std::string> MediaBodies() {
    std::vector<std::string> bodies;
    for (const auto& hit : Hits())
      if (hit.body.find("QNLINTERNAL%3AMedia") != std::string::npos) bodies.push_back(hit.body);
    return bodies;
  }
};

TEST_F(MediaHitsSent, OnlyWithConsent) {
  if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
  QNLMedia& media = QNLMedia::sharedInstance();
  QNLMobile::mediaOpenWithSettings(
      QNLMobile::mediaCreateSettingsWithName("before", 60, "player", ""), nullptr);
  QNLMobile::mediaPlay("before", 0);
  // The tracker itself works the same without consent: the item opens, plays, closes and is
  // forgotten. Only the sending is held back.
  QNLMobile::mediaClose("before");
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_TRUE(MediaBodies().empty()) << "opted out: nothing leaves";
  EXPECT_FALSE(media.isOpen("before"));

  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  QNLMobile::waitUntilIdle(10);
  QNLMobile::mediaOpenWithSettings(
      QNLMobile::mediaCreateSettingsWithName("after", 60, "player", ""), nullptr);
  QNLMobile::mediaPlay("after", 0);
  // Lets the play take its start time before the clock jumps; run later, it would start at the new
  // time and the 7 seconds would be lost.
  media.waitUntilIdle();
  QNLAdvanceClockForTesting(7);
  // No milestone, completion or time threshold is reached here, so the stop leaves its 7 seconds
  // unsent and the app's hit below carries them, along with its own "chapter".
  QNLMobile::mediaStop("after", 7);
  QNLMobile::mediaTrack("after", {{"chapter", Value("two")}});
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  const auto bodies = MediaBodies();
  // The two are the start hit of "after" and the app's hit. Nothing from "before" turns up once
  // consent is given.
  ASSERT_EQ(bodies.size(), 2u) << "a stop without news sends nothing; the app's hit does";
  EXPECT_NE(bodies[0].find("&pe=m_s"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[0].find("&pev3=video"), std::string::npos) << bodies[0];
  EXPECT_EQ(bodies[0].find("lnk_o"), std::string::npos) << "the media event replaces the action's";
  EXPECT_NE(bodies[0].find("name=after"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[1].find("&pe=m_i"), std::string::npos) << bodies[1];
  EXPECT_NE(bodies[1].find("chapter=two"), std::string::npos) << bodies[1];
  EXPECT_NE(bodies[1].find("timePlayed=7"), std::string::npos) << bodies[1];
}

}  // namespace
}  // namespace pods
