/*
 * Drives the analytics client against a test collector and checks both ends: the requests that
 * arrive and the rows left in the SQLite cache files. A typical test sets the privacy status,
 * switches reachability off to hold rows back or on to let them go, and calls waitUntilIdle before
 * it counts, because tracking calls hand their work to queues. Time comes from a clock the tests
 * move by hand, so ages and durations are exact. Bodies are decoded by Python's form reader,
 * independently of the client's encoder. Calling resetForTesting and then StartCollector plays a
 * new process over the same cache files.
 */
#include "pods/analytics-client/analytics_worker.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "pods/analytics-client/postback_queue.h"
#include "pods/analytics-client/queue_files.h"
#include "pods/analytics-client/testing/analytics_fixture.h"
#include "pods/analytics-client/timed_actions.h"
#include "pods/analytics-client/track_actions.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The body as Python's urllib reads a form.
Pairs ParseQsl(const std::string& body) {
  // The body travels through a file, so its "&" and "%" never meet the shell that runs Python.
  testing::TestFolders folders;
  const std::string path = folders.root() + "/body";
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before Python
  // opens the path.
  std::ofstream(path, std::ios::binary) << body;
  // keep_blank_values matters: the frame markers such as "c." and ".c" have no value, and
  // parse_qsl would drop them without it.
  const std::string json = testing::CommandOutput(
      "/usr/bin/python3 -c \"import sys, json, urllib.parse; "
      "print(json.dumps(urllib.parse.parse_qsl(open(sys.argv[1]).read(), keep_blank_values=True)))\" " + path);
  Pairs pairs;
  // With exceptions off, unreadable output gives a discarded value, which is no array; the caller
  // then gets no pairs and its comparisons fail instead of the parse throwing.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_array())
    for (const auto& pair : parsed) pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  return pairs;
}

// The last value of the key: the variables follow the context-data frame.
std::string ValueOf(const Pairs& pairs, const std::string& key) {
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
    if (it->first == key) return it->second;
  return "<none>";
}

// Sets the status and waits until it holds.
void SetPrivacy(unsigned status) {
  QNLMobile::setPrivacyStatus(status);
  // A failed ASSERT returns from this helper alone; the calling test goes on, with the failure
  // recorded.
  ASSERT_EQ(QNLMobile::privacyStatus(), status);
}

std::vector<std::string> ActionsOf(const std::vector<folivo::testing::TestServer::Request>& hits) {
  std::vector<std::string> actions;
  for (const auto& hit : hits) actions.push_back(ValueOf(ParseQsl(hit.body), "pev2"));
  return actions;
}

// Fixture with a running collector. Subclasses choose their configuration by setting extra_ in the
// constructor, which GoogleTest runs before SetUp reads it.
class Collecting : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // Skipping in SetUp keeps the test body from running, so a machine where the collector cannot
    // start reports a skip, not a failure.
    if (!StartCollector(extra_)) GTEST_SKIP() << server_->skip_reason();
  }
  // JSON members added to the configuration; a value starts with a comma because it continues an
  // object that already has members.
  std::string extra_;
};

// Consent goes from not given to given to withdrawn, and both the files and the server are checked
// at each stage.
TEST_F(Collecting, NothingLeavesWithoutConsentAndOffStopsAtOnce) {
  auto client = std::make_shared<QNLMobileClient>();
  auto analytics = ZFKAnalytics::Create(client);
  for (int i = 0; i < 20; ++i) analytics->trackEvent("Before " + std::to_string(i));
  // Past the wrapper too: the client's own gate holds.
  QNLMobile::trackAction("Direct", {});
  QNLMobile::trackTimedActionStart("Timed", {});
  // The zero counts below mean something only once the queues have run dry; checked earlier, they
  // could pass while a hit was still on its way.
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(QNLCountQueuedRows().analytics, 0);
  EXPECT_EQ(QNLCountQueuedRows().timed, 0);
  EXPECT_TRUE(server_->Requests().empty());

  // Opting in is itself tracked, so the hits are 1 for the change plus 5 events, 6 in all, and
  // nothing from the 20 earlier events turns up late.
  userOptInStatus.set(true);
  for (int i = 0; i < 5; ++i) analytics->trackEvent("After " + std::to_string(i));
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  ASSERT_TRUE(server_->WaitForRequests(6));
  EXPECT_EQ(ActionsOf(Hits()),
            (std::vector<std::string>{"KXACTION:Analytics Settings:Opt-out to Opt-in", "KXACTION:After 0",
                                      "KXACTION:After 1", "KXACTION:After 2", "KXACTION:After 3", "KXACTION:After 4"}));

  // Rows waiting when the user says no go at once, unsent.
  platform::net::Reachability::Shared().SetForTesting(false);
  // With the network down these stay as rows: one hit, one timed action and one postback, each in
  // its own file, ready for the opt-out to clear.
  analytics->trackEvent("Waiting");
  analytics->trackTimedEventStart("Timed", std::nullopt);
  QNLThirdPartyQueue::sharedInstance().queueURL(server_->origin() + "/postback", std::nullopt, std::nullopt,
                                                QNLUnixTimeNow(), 5);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(QNLCountQueuedRows().analytics, 1);
  EXPECT_EQ(QNLCountQueuedRows().timed, 1);
  userOptInStatus.set(false);
  // Calls made after the opt-out, through the wrapper and directly, must neither add rows nor
  // revive the timed action. The network comes back afterwards, so a surviving row would have its
  // chance to be sent.
  analytics->trackEvent("Gone");
  analytics->trackTimedEventUpdate("Timed", {{"k", Value("v")}});
  analytics->trackTimedEventEnd("Timed", nullptr);
  QNLMobile::trackAction("Gone too", {});
  platform::net::Reachability::Shared().SetForTesting(true);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  // Counted with SQL in the files themselves, which also covers the two postback files that the
  // counts above leave out.
  for (const auto& [file, table] : {std::pair{"QNLMobileDataCache.sqlite", "HITS"},
                                    {"QNLMobile3rdPartyDataCache.sqlite", "HITS"},
                                    {"QNLMobilePIICache.sqlite", "HITS"},
                                    {"QNLMobileTimedEventsCache.sqlite", "TIMEDACTIONS"}})
    EXPECT_EQ(Query(CachePath(file), std::string("SELECT COUNT(*) FROM ") + table), "0") << file;
  // Still the 6 from before: withdrawing consent sends no hit of its own.
  EXPECT_EQ(Hits().size(), 6u);
  EXPECT_EQ(server_->Requests().size(), 7u);  // and the tracking identifier's
}

// Adds offline mode to the collector's configuration and checks one action's request piece by
// piece.
class WireFormat : public Collecting {
 protected:
  WireFormat() { extra_ = R"(, "offlineEnabled": true)"; }
};

TEST_F(WireFormat, BodiesPathsAndHeaders) {
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  QNLMobile::setUserIdentifier("visitor 7");
  // Three kinds of key: "&&products" leaves the context data and becomes the plain variable
  // "products", "a.page" nests under "a.", and "ts" shares its name with the hit's own time
  // variable without replacing it.
  QNLMobile::trackAction("Open", {{"&&products", Value("x")}, {"a.page", Value(3)}, {"ts", Value("frame")}});
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  ASSERT_TRUE(server_->WaitForRequests(2));
  const auto requests = server_->Requests();
  // The tracking identifier comes first, from the collector.
  EXPECT_EQ(requests[0].path, "/id");
  const auto hits = Hits();
  // The action opened a session, whose lifecycle hit (made a second
  // before, queued after) follows with its time moved past the action's.
  ASSERT_EQ(hits.size(), 2u);
  const Pairs lifecycle = ParseQsl(hits[1].body);
  EXPECT_EQ(ValueOf(lifecycle, "pev2"), "QNLINTERNAL:Lifecycle");
  // The lifecycle hit was made at kTestNow - 1 but goes out after a hit stamped kTestNow, so it is
  // sent as kTestNow + 1 to keep the stamps rising.
  EXPECT_EQ(ValueOf(lifecycle, "ts"), std::to_string(static_cast<long>(testing::kTestNow) + 1));
  const auto& hit = hits[0];
  EXPECT_EQ(hit.method, "POST");
  // Matched on the raw path, where the comma between the two names must still be escaped as %2C.
  const std::regex path(R"(/b/ss/folivo\.test%2Cfolivo\.second/0/OIP-4\.13\.8/s(\d+))");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(hit.raw_path, match, path)) << hit.raw_path;
  const unsigned long n = std::stoul(match[1]);
  // Passes when n has no bit outside the mask, which is stricter than an upper bound: the mask's
  // low byte is zero, so 256 passes and 1 fails.
  EXPECT_EQ(n & 0x5F5E100ul, n);
  EXPECT_EQ(hit.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(hit.headers.at("content-length"), std::to_string(hit.body.size()));
  EXPECT_TRUE(hit.headers.at("user-agent").starts_with("Mozilla/5.0 (")) << hit.headers.at("user-agent");

  EXPECT_TRUE(hit.body.starts_with("ndh=1&")) << hit.body;
  const Pairs pairs = ParseQsl(hit.body);
  EXPECT_EQ(pairs.front(), (std::pair<std::string, std::string>{"ndh", "1"}));
  EXPECT_EQ(ValueOf(pairs, "aid"), "2B3C4D5E6F708192-0A1B2C3D4E5F6071");
  EXPECT_EQ(ValueOf(pairs, "vid"), "visitor 7");
  EXPECT_EQ(ValueOf(pairs, "ts"), std::to_string(static_cast<long>(testing::kTestNow)));
  EXPECT_EQ(ValueOf(pairs, "t"), QNLTimezoneOffsetString(testing::kTestNow));
  EXPECT_EQ(ValueOf(pairs, "ce"), "UTF-8");
  EXPECT_EQ(ValueOf(pairs, "cp"), "foreground");
  EXPECT_EQ(ValueOf(pairs, "pe"), "lnk_o");
  EXPECT_EQ(ValueOf(pairs, "pev2"), "KXACTION:Open");
  EXPECT_EQ(ValueOf(pairs, "products"), "x");
  // The context data between "c." and ".c", nested by its dots.
  std::vector<std::string> keys;
  for (const auto& [k, v] : pairs) keys.push_back(k);
  const auto open = std::find(keys.begin(), keys.end(), "c."), close = std::find(keys.begin(), keys.end(), ".c");
  // Guards the range built next: without an opening marker, or with the markers reversed, open + 1
  // to close would not be a valid range.
  ASSERT_TRUE(open < close);
  const std::vector<std::string> frame(open + 1, close);
  // "a." and ".a" are the group's own markers, and keys inside lose the prefix, so the caller's
  // "a.page" appears as "page" among the client's keys. The undotted "ts" follows after the group
  // closes.
  const std::vector<std::string> expected_frame = {"a.", "AppID", "CarrierName", "DeviceName", "OSVersion",
                                                   "Resolution", "RunMode", "action", "page", ".a", "ts"};
  EXPECT_EQ(frame, expected_frame);
  // Exactly once: "products" moved out of the frame and was not copied.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "products"), 1);
  // The frame's own "ts" is the caller's, the variable the hit's time.
  EXPECT_NE(hit.body.find("&ts=frame&.c"), std::string::npos) << hit.body;
}

// Decides which SQLite errors may cost the queued rows. The extended codes count too:
// SQLITE_CORRUPT_VTAB is 267, whose low byte 11 is SQLITE_CORRUPT.
TEST(HitQueueFiles, OnlyADamagedFileIsReset) {
  for (const int damaged : {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_CORRUPT_VTAB, SQLITE_CORRUPT_SEQUENCE})
    EXPECT_TRUE(QNLIsDamagedDatabase(damaged)) << damaged;
  // These say that the file is in use, full, unreachable or refusing a write, not that its content
  // is broken; a reset here would throw away good rows.
  for (const int kept : {SQLITE_BUSY, SQLITE_FULL, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_IOERR, SQLITE_IOERR_WRITE,
                         SQLITE_CANTOPEN, SQLITE_CONSTRAINT, SQLITE_BUSY_SNAPSHOT})
    EXPECT_FALSE(QNLIsDamagedDatabase(kept)) << kept;
}

TEST(HitTimestamps, OnlyTheVariableIsRewritten) {
  // Both stamps read 90, but the first stands between "c." and ".c" and belongs to the caller, so
  // just the later one becomes 101.
  EXPECT_EQ(QNLAnalyticsWorker::RewriteTimestamp("ndh=1&c.&ts=90&.c&t=x&ts=90", 90, 101),
            "ndh=1&c.&ts=90&.c&t=x&ts=101");
  // "ts=900" starts with "ts=90", so a match has to end at "&" or at the end of the body, or the
  // result would be "ts=1010".
  EXPECT_EQ(QNLAnalyticsWorker::RewriteTimestamp("ndh=1&ts=900&ts=90&vid=1", 90, 101), "ndh=1&ts=900&ts=101&vid=1");
  EXPECT_EQ(QNLAnalyticsWorker::RewriteTimestamp("ndh=1", 90, 101), "ndh=1");
}

// Starts with the privacy status unknown, so hits are written to the file and held there until the
// test opts in.
class OfflineHits : public Collecting {
 protected:
  OfflineHits() { extra_ = R"(, "offlineEnabled": true, "privacyDefault": "optunknown")"; }
};

TEST_F(OfflineHits, OutOfOrderStampsAreMovedAfterTheLastSent) {
  // Unknown: kept, marked, not sent.
  EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusUnknown);
  for (const std::int64_t ts : {100, 90}) {
    // Calls the hit builder directly, on its processing queue, to choose the stamp; Sync returns
    // after each, so 100 is queued before 90. "n" carries the original stamp as data.
    QNLAnalyticsProcessingQueue().Sync([ts] { QNLTrackAnalyticsHit({{"n", Value(ts)}}, {}, ts); });
  }
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(QNLCountQueuedRows().analytics, 2);
  EXPECT_TRUE(server_->Requests().empty());
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  ASSERT_TRUE(server_->WaitForRequests(2));
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 2u);
  const Pairs first = ParseQsl(hits[0].body), second = ParseQsl(hits[1].body);
  EXPECT_EQ(ValueOf(first, "ts"), "100");
  // 90 is not after the last sent 100, so it goes out as 100 + 1, while "n" still shows 90: the
  // stamp changes and the data does not.
  EXPECT_EQ(ValueOf(second, "ts"), "101");
  EXPECT_EQ(ValueOf(second, "n"), "90");
  // The mark was written while the status was unknown, and the later opt-in does not remove it.
  EXPECT_NE(hits[0].body.find("&privacy.&mode=unknown&.privacy"), std::string::npos) << hits[0].body;
}

// Runs without offline mode, so a hit that grew old while the network was down is dropped, unlike
// the old stamps of OfflineHits.
TEST_F(Collecting, ADroppedNetworkResumesAndOldHitsExpire) {
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  platform::net::Reachability::Shared().SetForTesting(false);
  QNLMobile::trackAction("Stale", {});
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  QNLAdvanceClockForTesting(61);
  QNLMobile::trackAction("Fresh 1", {});
  QNLMobile::trackAction("Fresh 2", {});
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  // Stale, its session's lifecycle hit and two fresh ones make 4: age is not judged while the
  // network is down.
  EXPECT_EQ(QNLCountQueuedRows().analytics, 4);  // with the session's lifecycle hit
  platform::net::Reachability::Shared().SetForTesting(true);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  ASSERT_TRUE(server_->WaitForRequests(3));
  // A request reaching the server does not prove that the client has finished with its row, so
  // wait again before counting.
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  // The hit made 61 seconds before was dropped unsent.
  EXPECT_EQ(ActionsOf(Hits()), (std::vector<std::string>{"KXACTION:Fresh 1", "KXACTION:Fresh 2"}));
  // Expired rows are deleted, not just passed over: 4 rows went in, 2 hits were sent and 0 rows
  // remain.
  EXPECT_EQ(QNLCountQueuedRows().analytics, 0);
}

TEST_F(Collecting, TheFilesHoldTheirTablesAndStayWhole) {
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  platform::net::Reachability::Shared().SetForTesting(false);
  // Tracked as from the background, the action brings no lifecycle hit along, which is why each
  // file is expected to hold exactly one row.
  QNLMobile::trackActionFromBackground("Kept", {});
  QNLMobile::trackTimedActionStart("Kept", {{"k", Value("v")}});
  QNLThirdPartyQueue::sharedInstance().queueURL(server_->origin() + "/p", std::nullopt, std::nullopt,
                                                QNLUnixTimeNow(), 1);
  QNLPIIQueue::sharedInstance().queueURL(server_->origin() + "/p", std::nullopt, std::nullopt, QNLUnixTimeNow(), 1);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  const auto strip = [](std::string create) {
    // SQLite keeps a CREATE statement without its IF NOT EXISTS, so those 14 characters, leading
    // space included, are cut before comparing. A statement without the phrase would make replace
    // throw.
    create.replace(create.find(" IF NOT EXISTS"), 14, "");
    return create + ";";
  };
  const std::string hits_schema = strip(QNLAnalyticsWorker::kCreateStatement) + "\nCREATE TABLE sqlite_sequence(name,seq);";
  const std::string postback_schema =
      strip(QNLPostbackQueue::kCreateStatement) + "\nCREATE TABLE sqlite_sequence(name,seq);";
  // SQLite adds sqlite_sequence along with the first AUTOINCREMENT table, hence its place between
  // the two timed tables. The timed schema is spelled out here and must change with the client's;
  // the other two follow its constants.
  const struct {
    const char* file;
    std::string schema;
  } rows[] = {
      {"QNLMobileDataCache.sqlite", hits_schema},
      {"QNLMobile3rdPartyDataCache.sqlite", postback_schema},
      {"QNLMobilePIICache.sqlite", postback_schema},
      {"QNLMobileTimedEventsCache.sqlite",
       "CREATE TABLE TIMEDACTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT, STARTTIME INTEGER, ADJSTARTTIME "
       "INTEGER);\nCREATE TABLE sqlite_sequence(name,seq);\nCREATE TABLE CONTEXTDATA (ID INTEGER PRIMARY KEY "
       "AUTOINCREMENT, ACTIONID INTEGER, KEY TEXT, VALUE TEXT, FOREIGN KEY(ACTIONID) REFERENCES TIMEDACTIONS(ID));"},
  };
  for (const auto& row : rows) {
    const std::string path = CachePath(row.file);
    // An exact text comparison: a change of spacing in a create statement shows up here as much as
    // a new column would.
    EXPECT_EQ(testing::CommandOutput("sqlite3 " + path + " .schema"), row.schema) << row.file;
    EXPECT_EQ(testing::CommandOutput("sqlite3 " + path + " 'PRAGMA integrity_check'"), "ok") << row.file;
    EXPECT_EQ(Query(path, row.file == std::string("QNLMobileTimedEventsCache.sqlite")
                              ? "SELECT COUNT(*) FROM TIMEDACTIONS" : "SELECT COUNT(*) FROM HITS"),
              "1")
        << row.file;
  }
}

TEST_F(Collecting, ADamagedFileIsMadeAgainAndAnUnopenableOneRefusesRows) {
  // The reset lets go of the files the fixture's client may have opened, so the damage is in place
  // before the next client opens them.
  QNLMobile::resetForTesting();
  StartCollector();
  std::filesystem::create_directories(QNLCacheDirectory());
  // A page of "x" lacks the header that SQLite expects, so the file counts as not a database, one
  // of the codes that allow a reset.
  std::ofstream(CachePath("QNLMobileDataCache.sqlite")) << std::string(4096, 'x');
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  platform::net::Reachability::Shared().SetForTesting(false);
  QNLMobile::trackActionFromBackground("After the repair", {});
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(QNLAnalyticsWorker::sharedInstance().databaseStatus(), QNLHitQueueBase::kDatabaseUsable);
  // The row was stored in the new file, so the repair took place before the insert and did not
  // cost the hit.
  EXPECT_EQ(QNLCountQueuedRows().analytics, 1);

  // A folder where the file should be: the queue cannot open it, says so
  // once, and refuses rows instead of resetting at each.
  QNLMobile::resetForTesting();
  StartCollector();
  // The file has to go first, because a directory cannot be created under a name that a file
  // holds.
  std::filesystem::remove(CachePath("QNLMobilePIICache.sqlite"));
  std::filesystem::create_directories(CachePath("QNLMobilePIICache.sqlite"));
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(QNLPIIQueue::sharedInstance().databaseStatus(), QNLHitQueueBase::kDatabaseUnusable);
  QNLPIIQueue::sharedInstance().queueURL(server_->origin() + "/p", std::nullopt, std::nullopt, 1, 1);
  EXPECT_EQ(QNLPIIQueue::sharedInstance().queueSize(), 0u);
  // Still a folder: the queue did not delete what it failed to open.
  EXPECT_TRUE(std::filesystem::is_directory(CachePath("QNLMobilePIICache.sqlite")));
}

TEST_F(Collecting, PostbacksGoAsGetOrPost) {
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  platform::net::Reachability::Shared().SetForTesting(false);
  QNLThirdPartyQueue& queue = QNLThirdPartyQueue::sharedInstance();
  const std::int64_t now = QNLUnixTimeNow();
  // Four shapes: no body gives a GET, a body without a type a form POST, a body with a type a POST
  // of that type, and the invalid URL is accepted here but never sent.
  queue.queueURL(server_->origin() + "/get?x=1", std::nullopt, std::nullopt, now, 0);
  queue.queueURL("not a url", std::string("b"), std::nullopt, now, 5);
  queue.queueURL(server_->origin() + "/form", std::string("a=1&b=2"), std::nullopt, now, 5);
  queue.queueURL(server_->origin() + "/json", std::string("{\"a\":1}"), std::string("application/json"), now, 5);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(queue.queueSize(), 4u);
  platform::net::Reachability::Shared().SetForTesting(true);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  ASSERT_TRUE(server_->WaitForRequests(3));
  const auto requests = server_->Requests();
  // Four rows gave three requests: the bad URL in second place neither reached the server nor held
  // up the two behind it, and the empty queue below shows that its row went too.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/get");
  EXPECT_EQ(requests[0].query, "x=1");
  EXPECT_EQ(requests[0].headers.count("content-type"), 0u);
  EXPECT_TRUE(requests[0].headers.at("user-agent").starts_with("Mozilla/5.0"));
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "a=1&b=2");
  EXPECT_EQ(requests[1].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[2].headers.at("content-type"), "application/json");
  EXPECT_EQ(queue.queueSize(), 0u);

  // Opted out: refused.
  SetPrivacy(QNLMobilePrivacyStatusOptOut);
  queue.queueURL(server_->origin() + "/late", std::nullopt, std::nullopt, now, 5);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_EQ(queue.queueSize(), 0u);
}

TEST_F(Collecting, TimedActionsOverARestart) {
  SetPrivacy(QNLMobilePrivacyStatusOptIn);
  QNLMobile::trackTimedActionStart("video", {{"first", Value("1")}});
  // Starting a name again replaces the running action, so "first" must be missing from the final
  // hit and "second" present.
  QNLMobile::trackTimedActionStart("video", {{"second", Value(2)}});
  QNLMobile::trackTimedActionStart("clip", {});
  // An array travels as one value joined by commas, "a,b", which the body carries as "a%2Cb". The
  // empty update after it must leave the action as it is.
  QNLMobile::trackTimedActionUpdate("video", {{"list", Value(platform::settings::Array{Value("a"), Value("b")})}});
  QNLMobile::trackTimedActionUpdate("video", {});
  ASSERT_TRUE(QNLMobile::trackingTimedActionExists("video"));
  QNLMobile::waitUntilIdle(30);
  // The process ends; the next one finds the actions.
  QNLMobile::resetForTesting();
  StartCollector();
  QNLAdvanceClockForTesting(30);
  // Clearing removes the in-app start of "video" and "clip", so an end can no longer give an
  // in-app time. "later" starts after the clear and keeps its own.
  QNLAnalyticsTrackTimedAction::sharedInstance().updateAllAdjustedStartTimes(10);
  QNLAnalyticsTrackTimedAction::sharedInstance().clearAllAdjustedStartTimes();
  QNLAnalyticsTrackTimedAction::sharedInstance().startAction("later", {});
  QNLAdvanceClockForTesting(12);
  // Shifts the in-app start of "later" by 5 of its 12 seconds; "video" has none left to shift, and
  // the shift must not bring one back.
  QNLAnalyticsTrackTimedAction::sharedInstance().updateAllAdjustedStartTimes(5);
  QNLMobile::trackTimedActionEnd("video", nullptr);
  // The callback gets in-app time 12 - 5 = 7 and total 12 and may edit the data before sending;
  // what it adds here is read back below as "7/12".
  QNLMobile::trackTimedActionEnd("later", [](double in_app, double total, Dictionary& data) {
    data["seen"] = Value(std::to_string(static_cast<int>(in_app)) + "/" + std::to_string(static_cast<int>(total)));
    return true;
  });
  // Returning false ends the action without a hit; it is gone all the same, as the check for
  // "clip" shows. Ending "never", which was not started, sends nothing.
  QNLMobile::trackTimedActionEnd("clip", [](double, double, Dictionary&) { return false; });
  QNLMobile::trackTimedActionEnd("never", nullptr);
  ASSERT_TRUE(QNLMobile::waitUntilIdle(30));
  EXPECT_FALSE(QNLMobile::trackingTimedActionExists("clip"));
  // The identifier, the new process's lifecycle hit, then the two actions.
  ASSERT_TRUE(server_->WaitForRequests(4));
  // The lifecycle hit is filtered out, so the indexes below depend only on the order in which the
  // actions ended.
  std::vector<folivo::testing::TestServer::Request> hits;
  for (const auto& request : Hits())
    if (ValueOf(ParseQsl(request.body), "pev2").starts_with("KXACTION:")) hits.push_back(request);
  ASSERT_EQ(hits.size(), 2u);
  const Pairs video = ParseQsl(hits[0].body), later = ParseQsl(hits[1].body);
  EXPECT_EQ(ValueOf(video, "pev2"), "KXACTION:video");
  // The total spans the restart: 30 + 12 = 42 seconds, measured from the start that the earlier
  // process stored.
  EXPECT_NE(hits[0].body.find("&time.&total=42&.time"), std::string::npos) << hits[0].body;
  EXPECT_EQ(hits[0].body.find("inapp"), std::string::npos) << hits[0].body;
  EXPECT_NE(hits[0].body.find("&list=a%2Cb"), std::string::npos) << hits[0].body;
  EXPECT_EQ(hits[0].body.find("first"), std::string::npos) << hits[0].body;
  EXPECT_NE(hits[0].body.find("&second=2"), std::string::npos) << hits[0].body;
  // Started after the crash-clear, shifted 5 seconds of time away.
  EXPECT_EQ(ValueOf(later, "seen"), "7/12");
  EXPECT_NE(hits[1].body.find("&inapp=7&total=12"), std::string::npos) << hits[1].body;
}

}  // namespace
}  // namespace pods
