/*
 * Checks the visitor id service from the inside out: first its static text helpers, then its
 * reading of answers handed straight to handleResponse, then whole exchanges with a local test
 * server. The service is a process-wide singleton that loads from the shared defaults, so a test
 * that needs a fresh one resets it first and then asks for sharedInstance. Its work and the hits
 * run on queues, so the server tests settle after each step before they count requests. The later
 * counts in the long consent test build on the earlier ones.
 */
#include "pods/analytics-client/visitor_id_service.h"

#include <gtest/gtest.h>

#include <regex>

#include "pods/analytics-client/testing/analytics_fixture.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// Builds an id with the origin used throughout. A missing identifier is passed as an empty Value.
// EXPECT_TRUE does not stop the test, so the fallback id "x" avoids reading an empty optional
// after a failure.
QNLVisitorID Id(const std::string& type, std::optional<std::string> identifier, std::uint64_t state) {
  auto id = QNLVisitorID::initWithOrigin("d_cid_ic", Value(type), identifier ? Value(*identifier) : Value(), state);
  EXPECT_TRUE(id) << type;
  return id.value_or(*QNLVisitorID::initWithOrigin("d_cid_ic", Value("x"), Value(), 0));
}

TEST(VisitorID, TextFormsOfCustomerIds) {
  const QNLVisitorID email = Id("email", "a b@c.d", 1);
  EXPECT_EQ(email.serializeForVisitorIDServiceCall(), "&d_cid_ic=email%01a%20b%40c.d%011");
  EXPECT_EQ(email.serializeForVisitorIDStorage(), "&d_cid_ic=email%01a b@c.d%011");
  const QNLVisitorID bare = Id("push", std::nullopt, 2);
  // Without an identifier its separator goes too, so "%012" is one separator and state 2.
  EXPECT_EQ(bare.serializeForVisitorIDServiceCall(), "&d_cid_ic=push%012");
  // The hit form nests by name: "&cid." opens the group, "&userid." opens the type, and each is
  // closed by its name with the dot in front. No ids give no text at all rather than an empty
  // group.
  EXPECT_EQ(QNLVisitorIDService::generateAnalyticsCustomerIdStringFromIds({Id("userid", "u1", 1)}),
            "&cid.&userid.&as=1&id=u1&.userid&.cid");
  EXPECT_EQ(QNLVisitorIDService::generateAnalyticsCustomerIdStringFromIds({}), std::nullopt);
  // A type that cleans to nothing makes no id; equality is type and identifier.
  EXPECT_FALSE(QNLVisitorID::initWithOrigin("d_cid_ic", Value("!!"), Value("x"), 0));
  EXPECT_EQ(Id("t", "v", 1), Id("t", "v", 2));
  EXPECT_FALSE(Id("t", "v", 1) == Id("t", "w", 1));
}

TEST(VisitorID, StoredIdsParseBackAndBadEntriesAreDropped) {
  const std::vector<QNLVisitorID> ids = {Id("email", "a@b", 1), Id("AVID", "2B3C", 0)};
  const std::string stored = QNLVisitorIDService::generateCustomerVisitorIDString(ids, false);
  // The comparison covers types, identifiers and their order; equality leaves the state out.
  EXPECT_EQ(QNLVisitorIDService::parseCustomerIdString(stored), ids);
  EXPECT_EQ(QNLVisitorIDService::parseCustomerIdString(std::nullopt), std::nullopt);
  // The bad pieces in order: empty ones, one without "=", one without a name, one without a value,
  // one with only a type and a state, and one whose type "!!" cleans to nothing. Each is dropped
  // alone, so the two good entries appended at the end still come through.
  const auto parsed = QNLVisitorIDService::parseCustomerIdString(
      "&&noequals&=x%01y%011&d_cid_ic=&d_cid_ic=type%011&d_cid_ic=!!%01v%011" + stored);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, ids);
}

TEST(VisitorID, AMergeUpdatesAnIdInItsPlace) {
  const std::vector<QNLVisitorID> held = {Id("email", "first", 1), Id("phone", "9", 0)};
  // The held "email" keeps index 0 but takes the new identifier and state, "phone" stays at index
  // 1, and "new", which matches no held type, is appended at index 2.
  const auto merged = QNLVisitorIDService::mergeNewCustomerIDs({Id("email", "second", 2), Id("new", "n", 0)}, held);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].idType(), "email");
  EXPECT_EQ(merged[0].identifier(), "second");
  EXPECT_EQ(merged[0].authenticationState(), 2u);
  EXPECT_EQ(merged[2].idType(), "new");
  // No dictionary gives no list, while an empty dictionary gives an empty list; callers can tell
  // "none came" from "none in it".
  const auto none = QNLVisitorIDService::generateCustomerIds(std::nullopt, 0);
  EXPECT_FALSE(none);
  EXPECT_TRUE(QNLVisitorIDService::generateCustomerIds(Dictionary{}, 0)->empty());
}

TEST(VisitorID, AnIdentityMadeOnTheDeviceIs38Digits) {
  const std::string one = QNLVisitorIDService::generateLocalIdentity();
  // regex_match must cover the whole text, so this checks the length as well as the digits.
  EXPECT_TRUE(std::regex_match(one, std::regex("[0-9]{38}"))) << one;
  EXPECT_NE(one, QNLVisitorIDService::generateLocalIdentity());
}

TEST(VisitorID, PayloadPairsJoinWithBars) {
  EXPECT_EQ(QNLVisitorIDService::appendToVisitorIDURLBrightreachPayload("", "TS", "1"), "TS=1");
  EXPECT_EQ(QNLVisitorIDService::appendToVisitorIDURLBrightreachPayload("TS=1", "BRMID", "2"), "TS=1|BRMID=2");
  // An empty value adds neither its key nor a bar.
  EXPECT_EQ(QNLVisitorIDService::appendToVisitorIDURLBrightreachPayload("TS=1", "BRMID", ""), "TS=1");
}

// These tests start no server; the answers are passed in by hand.
class VisitorService : public testing::AnalyticsTest {
 protected:
  platform::settings::UserDefaults& Store() { return QNLSharedDefaults(); }
};

// Without identity, tracking id, organisation or user the payload is the
// time alone; it goes before a fragment, after "?" or "&" as the URL needs.
TEST_F(VisitorService, URLsGetThePayloadWhereTheirQueryIs) {
  auto& service = QNLVisitorIDService::sharedInstance();
  // The whole payload is encoded as one query value, so the "=" after TS is escaped too. The
  // expected text is built once, which needs the clock to give the same second for all the calls
  // below.
  const std::string payload = "quendal_mc=" + QNLURLEncode("TS=" + std::to_string(QNLUnixTimeNow()));
  EXPECT_EQ(service.buildVisitorIDURLPayload(), payload);
  // A query with content gets "&", a bare "?" gets nothing more, and a URL without a query gets
  // "?". An empty URL stays empty instead of becoming a lone payload.
  for (const auto& [url, expected] : std::vector<std::pair<std::string, std::string>>{
           {"https://h/p?a=1#top", "https://h/p?a=1&" + payload + "#top"},
           {"https://h/p?", "https://h/p?" + payload},
           {"https://h/p", "https://h/p?" + payload},
           {"", ""}})
    EXPECT_EQ(service.appendVisitorInformationForURL(url), expected) << url;
  EXPECT_EQ(service.appendVisitorInformationForURL(std::nullopt), std::nullopt);
}

// The answer's fields, each case from a fresh service and store.
TEST_F(VisitorService, AnswersAreTakenAsTheServiceGivesThem) {
  struct Case {
    const char* what;
    std::optional<std::string> body;
    std::string identity;  // "device": 38 digits made here
    std::string blob, hint;
    double ttl;
  };
  // An answer with an identity has its ttl taken as sent, 0 when absent. An error message, a
  // missing identity or an unreadable body all lead to a device identity and a ttl of 600. The
  // error wins even over a d_mid beside it, and a blob that comes without an identity is not kept.
  const std::vector<Case> cases = {
      {"a full answer", R"({"d_mid": "123", "d_blob": "b", "dcs_region": 9, "id_sync_ttl": 3600})", "123", "b", "9",
       3600},
      {"no ttl: 0", R"({"d_mid": "123"})", "123", "", "", 0},
      {"a region as text gives no hint", R"({"d_mid": "123", "dcs_region": "9", "id_sync_ttl": 5})", "123", "", "", 5},
      {"an error message", R"({"d_mid": "123", "error_msg": "bad org"})", "device", "", "", 600},
      {"no identity", R"({"d_blob": "b"})", "device", "", "", 600},
      {"not JSON", "<html>", "device", "", "", 600},
      {"no answer", std::nullopt, "device", "", "", 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The order matters: the reset waits for the old service's queue, then the keys are removed,
    // and only then does sharedInstance load, so nothing from the previous case is read back.
    QNLVisitorIDService::resetForTesting();
    for (const char* key : {"QNLMOBILE_PERSISTED_MID", "QNLMOBILE_PERSISTED_MID_HINT", "QNLMOBILE_PERSISTED_MID_BLOB",
                            "QNLMOBILE_VISITORID_TTL", "QNLMOBILE_VISITORID_SYNCTIME"})
      Store().RemoveObject(key);
    auto& service = QNLVisitorIDService::sharedInstance();
    // handleResponse is called here from the test's thread although the state belongs to the
    // queue, so anything queued at the start must have finished.
    service.waitUntilIdle();
    service.handleResponse(c.body, c.body ? "" : "the connection was refused");
    const std::string identity = service.brightreachID();
    if (c.identity == "device")
      EXPECT_TRUE(std::regex_match(identity, std::regex("[0-9]{38}"))) << identity;
    else
      EXPECT_EQ(identity, c.identity);
    EXPECT_EQ(Store().StringForKey("QNLMOBILE_PERSISTED_MID"), identity);
    // A key that is absent and one stored as empty text count as the same here.
    EXPECT_EQ(Store().StringForKey("QNLMOBILE_PERSISTED_MID_BLOB").value_or(""), c.blob);
    EXPECT_EQ(Store().StringForKey("QNLMOBILE_PERSISTED_MID_HINT").value_or(""), c.hint);
    EXPECT_EQ(Store().DoubleForKey("QNLMOBILE_VISITORID_TTL"), c.ttl);
    // The sync time is stamped for failed answers too, so a failure also starts a ttl.
    EXPECT_EQ(Store().DoubleForKey("QNLMOBILE_VISITORID_SYNCTIME"), static_cast<double>(QNLUnixTimeNow()));
    // A held identity stays when an answer brings none.
    service.handleResponse(R"({"d_mid": null})", "");
    EXPECT_EQ(service.brightreachID(), identity);
  }
}

TEST_F(VisitorService, AGlobalOptOutAnswerOptsTheUserOut) {
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  // Makes sure the opt-out checked below comes from the answer and was not there from the start.
  ASSERT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptIn);
  QNLVisitorIDService::sharedInstance().handleResponse(R"({"d_mid": "1", "d_optout": ["global"]})", "");
  EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptOut);
}

// The log never holds the identities, blobs or customer ids it handles.
TEST_F(VisitorService, TheLogHoldsNoIdentifiers) {
  QNLSetDebugLogging(true);
  auto& service = QNLVisitorIDService::sharedInstance();
  service.handleResponse(R"({"d_mid": "45023710258130264153", "d_blob": "secretblob", "id_sync_ttl": 5})", "");
  // Both entries are malformed, the first without a state and the second without a type, so this
  // exercises the dropping of entries that hold private text.
  QNLVisitorIDService::parseCustomerIdString("&d_cid_ic=mail%01private@x.y&d_cid_ic=%01private2");
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("45023710258130264153"), std::string::npos) << line;
    EXPECT_EQ(line.find("secretblob"), std::string::npos) << line;
    EXPECT_EQ(line.find("private"), std::string::npos) << line;
  }
}

class VisitorSync : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // A skip in SetUp also keeps the test body from running.
    if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
    // Both services point at the same test server, and the default is opted out, so a test must
    // opt in before anything is sent.
    WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                R"(", "privacyDefault": "optedout"}, "brightreach": {"org": "ORG@Here", "server": ")" +
                server_->host() + R"("}})");
  }
  // The request for the tracking identifier uses the path "/id" as well; "d_ver=2" picks out the
  // identity service's own.
  std::vector<folivo::testing::TestServer::Request> IdentityRequests() const {
    std::vector<folivo::testing::TestServer::Request> found;
    for (auto& request : server_->Requests())
      if (request.path == "/id" && request.query.find("d_ver=2") != std::string::npos) found.push_back(request);
    return found;
  }
  void Settle() { ASSERT_TRUE(QNLMobile::waitUntilIdle(30)); }
};

TEST_F(VisitorSync, IdentitiesAreAskedForOnlyWithConsentAndKeptForTheirTtl) {
  // Opted out: nothing leaves, the ids given are not kept.
  QNLMobile::visitorSyncIdentifiers({{"email", Value("a@b.c")}});
  Settle();
  EXPECT_TRUE(IdentityRequests().empty());
  EXPECT_TRUE(QNLMobile::visitorGetIDs().empty());

  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  Settle();
  QNLMobile::visitorSyncIdentifiers({{"email", Value("a@b.c")}}, 1);
  Settle();
  auto requests = IdentityRequests();
  // Opting in sent no request by itself: the single one already carries the customer id with state
  // 1.
  ASSERT_EQ(requests.size(), 1u);
  // No identity is held yet, so the customer id follows the organisation directly with no d_mid
  // between them.
  EXPECT_TRUE(requests[0].raw_query.starts_with("d_ver=2&d_orgid=ORG%40Here&d_cid_ic=email%01a%40b.c%011"))
      << requests[0].raw_query;
  EXPECT_EQ(QNLMobile::visitorBrightreachID(), "45023710258130264153017224618839105222");
  ASSERT_EQ(QNLMobile::visitorGetIDs().size(), 1u);

  // Within the ttl a plain sync stays home; a forced one (a new session)
  // goes, with the identity and the blob encoded.
  QNLVisitorIDService::sharedInstance().idSync(std::nullopt);
  Settle();
  EXPECT_EQ(IdentityRequests().size(), 1u);
  QNLVisitorIDService::sharedInstance().idSyncForce();
  Settle();
  requests = IdentityRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].raw_query.find("&d_mid=45023710258130264153017224618839105222&d_blob=blob%2B%2F%3D&dcs_region=9"),
            std::string::npos)
      << requests[1].raw_query;

  // Hits carry the identity and the customer ids; the tracking identifier
  // the hit fetched joins them, told to the service once.
  const std::string body = QNLBuildAnalyticsHitBody({}, {}, QNLUnixTimeNow());
  // Building the body is what fetches the tracking identifier. It appears as the type AVID with
  // state 0, ahead of the declared email with state 1.
  EXPECT_TRUE(body.starts_with("ndh=1&cid.&AVID.&as=0&id=2B3C4D5E6F708192-0A1B2C3D4E5F6071&.AVID&email.&as=1&id=a%40b.c&.email&.cid&")) << body;
  EXPECT_NE(body.find("&mid=45023710258130264153017224618839105222"), std::string::npos) << body;
  EXPECT_NE(body.find("&qcxb=blob%2B%2F%3D"), std::string::npos) << body;
  EXPECT_NE(body.find("&qcxlh=9"), std::string::npos) << body;

  // The newly learnt AVID goes out in a third request although the ttl is still running.
  Settle();
  requests = IdentityRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].raw_query.find("&d_cid_ic=AVID%012B3C4D5E6F708192-0A1B2C3D4E5F6071%010"), std::string::npos)
      << requests[2].raw_query;
  QNLBuildAnalyticsHitBody({}, {}, QNLUnixTimeNow());
  Settle();
  EXPECT_EQ(IdentityRequests().size(), 3u) << "the tracking identifier is told once";
  // The tracking identifier was asked for with the visitor's identity.
  bool asked = false;
  // This request has no d_ver, so the counts above leave it out.
  for (const auto& request : server_->Requests())
    asked |= request.path == "/id" && request.raw_query == "mid=45023710258130264153017224618839105222&brorgid=ORG%40Here";
  EXPECT_TRUE(asked);

  // A restart reads it all back from the store.
  QNLVisitorIDService::resetForTesting();
  EXPECT_EQ(QNLMobile::visitorBrightreachID(), "45023710258130264153017224618839105222");
  const std::vector<QNLVisitorID> ids = QNLMobile::visitorGetIDs();
  ASSERT_EQ(ids.size(), 2u);
  // Stored order is the order of arrival: email was declared first and AVID was added after it.
  EXPECT_EQ(ids[0].idType(), "email");
  EXPECT_EQ(ids[0].identifier(), "a@b.c");
  Settle();
  EXPECT_EQ(IdentityRequests().size(), 3u) << "the ttl has not run out";
  // With the clock moved past the ttl, the same plain sync that stayed home before makes the
  // fourth request.
  QNLAdvanceClockForTesting(3601);
  QNLVisitorIDService::sharedInstance().idSync(std::nullopt);
  Settle();
  EXPECT_EQ(IdentityRequests().size(), 4u);
}

// A refused exchange still leaves an identity, made here, fresh for ten
// minutes.
TEST_F(VisitorSync, AFailedExchangeMakesAnIdentityOnTheDevice) {
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  Settle();
  // Set after settling, so the refusal meets the forced sync below.
  server_->Control({{"status", 503}});
  QNLVisitorIDService::sharedInstance().idSyncForce();
  Settle();
  // Shows that an exchange was really tried, so the identity below comes from its failure.
  ASSERT_FALSE(IdentityRequests().empty());
  const std::string identity = QNLMobile::visitorBrightreachID();
  EXPECT_TRUE(std::regex_match(identity, std::regex("[0-9]{38}"))) << identity;
  EXPECT_EQ(QNLSharedDefaults().DoubleForKey("QNLMOBILE_VISITORID_TTL"), 600);
}

}  // namespace
}  // namespace pods
