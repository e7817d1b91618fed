/*
 * Takes remote messages from their JSON definitions to what a recording application and a local
 * test server observe. The simpler tests build a message directly, then ask it
 * shouldShowForVariables or call show and read the recorder. The end-to-end tests write a
 * configuration, track an action or hand over data, and read the server's requests. Work passes
 * through several queues on the way, so those tests must wait and settle before they check
 * anything. The displayed message and the clock are shared state, which is why order matters
 * inside a test and why the fixture resets between tests.
 */
#include "pods/analytics-client/qnl_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pods/analytics-client/qnl_message_alert.h"
#include "pods/analytics-client/qnl_message_full_screen.h"
#include "pods/analytics-client/qnl_message_notification.h"
#include "pods/analytics-client/qnl_template_callback_message.h"
#include "pods/analytics-client/remote_file_cache.h"
#include "pods/analytics-client/testing/analytics_fixture.h"
#include "pods/analytics-client/testing/recording_application.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::ParseJson;
using platform::settings::Value;

// One definition: the kind, its payload and extra keys over a valid base.
std::string Definition(const std::string& kind, const std::string& payload, const std::string& extra = "",
                       const std::string& id = "m1") {
  // The pieces are pasted in as raw JSON: payload must be a complete value, and extra must bring
  // its own leading comma. The one trigger wants "a.action" to equal "open".
  return R"({"messageId":")" + id + R"(","template":")" + kind + R"(","showRule":"always","payload":)" + payload +
         R"(,"triggers":[{"key":"a.action","matches":"eq","values":["open"]}])" + extra + "}";
}

// Gives null when the definition is dropped. The text itself must be valid JSON, as the parse
// result is dereferenced unchecked.
std::shared_ptr<QNLMessage> Make(const std::string& json) { return QNLMessage::messageWithDictionary(*ParseJson(json)); }

// The link carries a token, so a confirmed alert also shows that message links are expanded before
// they open.
constexpr char kAlertPayload[] = R"({"title":"T","content":"C","cancel":"No","confirm":"Yes","url":"https://x.test/{userId}"})";

class Messages : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // A new recorder for each test, so the counts of alerts, pages and notifications start from
    // zero.
    application_ = std::make_shared<testing::RecordingApplication>();
    QNLAppOnlyFuncBridge::install(application_);
    QNLMessage::resetForTesting();
  }
  void TearDown() override {
    // Work that the test left queued must run before the reset, or it could mark a message as
    // displayed after the state was cleared for the next test.
    Settle();
    QNLMessage::resetForTesting();
    AnalyticsTest::TearDown();
  }

  // Every queue a hit's messages pass through, emptied.
  static void Settle() {
    // The second round picks up what work on a later queue posted to one that the first round had
    // already drained.
    for (int round = 0; round < 2; ++round) {
      QNLAnalyticsProcessingQueue().Sync([] {});
      QNLMessagesProcessingQueue().Sync([] {});
      QNLCallbacksProcessingQueue().Sync([] {});
      QNLPiiProcessingQueue().Sync([] {});
    }
  }

  // The collector and a configuration with these messages, opted in.
  bool Configure(const std::string& messages, const std::string& privacy = "optedin") {
    server_ = std::make_unique<folivo::testing::TestServer>(
        folivo::testing::TestServer::Options{"analytics_collector", true, 500, 120, "tests/support/test_server.py"});
    // False means that the test should be skipped. server_ is already set by then, so the caller
    // can print its reason.
    if (!server_->skip_reason().empty()) return false;
    folders_.defaults().SetObject(platform::net::kCAFileSetting, Value(server_->ca_file()));
    WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                R"(", "privacyDefault": ")" + privacy + R"("}, "messages": [)" + messages + "]}");
    return true;
  }

  // Waits (bounded) for the global queue's work to reach the application.
  std::vector<std::string> OpenedAfterWaiting(std::size_t count) {
    // At most 500 rounds of 10 ms, about five seconds of sleeping. When time runs out the list is
    // returned as it is, and the caller's comparison shows what is missing.
    for (int i = 0; i < 500 && application_->opened().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return application_->opened();
  }

  // The bodies of hits that carry message data and have this event set to 1. A hit counts once,
  // however often the event appears in it.
  std::vector<std::string> Tracked(const std::string& event) {
    std::vector<std::string> found;
    for (const auto& hit : Hits())
      if (hit.body.find("&message.") != std::string::npos && hit.body.find("&" + event + "=1") != std::string::npos)
        found.push_back(hit.body);
    return found;
  }

  std::shared_ptr<testing::RecordingApplication> application_;
};

// Rows that drop a definition aim to break one thing. Several use the template "unknown", which
// does load with an empty payload, as the next test relies on; "banner" does not.
TEST_F(Messages, DefinitionsThatLoadAndThoseDropped) {
  struct Row {
    const char* name;
    std::string json;
    bool loads;
  };
  const Row rows[] = {
      {"an alert", Definition("alert", kAlertPayload), true},
      {"no triggers", R"({"messageId":"m","template":"alert","showRule":"always","payload":{}})", false},
      {"empty triggers", R"({"messageId":"m","template":"unknown","showRule":"always","payload":{},"triggers":[]})", false},
      {"empty audiences", Definition("alert", kAlertPayload, R"(,"audiences":[])"), true},
      {"audience not an object", Definition("alert", kAlertPayload, R"(,"audiences":[1])"), false},
      {"no show rule", R"({"messageId":"m","template":"unknown","payload":{},"triggers":[{"key":"k"}]})", false},
      {"show rule unknown", R"({"messageId":"m","template":"unknown","showRule":"unknown","payload":{},"triggers":[{"key":"k"}]})", false},
      {"unknown template", Definition("banner", kAlertPayload), false},
      {"no id", R"({"messageId":"","template":"unknown","showRule":"once","payload":{},"triggers":[{"key":"k"}]})", false},
      {"payload not an object", Definition("unknown", "[]"), false},
      {"alert without confirm", Definition("alert", R"({"title":"T","content":"C","cancel":"No"})"), true},
      {"alert without cancel", Definition("alert", R"({"title":"T","content":"C","confirm":"Yes"})"), false},
      {"page", Definition("fullscreen", R"({"html":"<p>x</p>","assets":[["a","b"]]})"), true},
      {"page with bad assets", Definition("fullscreen", R"({"html":"<p>x</p>","assets":[["a",1]]})"), false},
      {"page without html", Definition("fullscreen", R"({"html":""})"), false},
      {"notification", Definition("local", R"({"content":"Hi","wait":3})"), true},
      {"notification without a time", Definition("local", R"({"content":"Hi"})"), false},
      {"notification at a date", Definition("local", R"({"content":"Hi"})", R"(,"date":1800000000)"), true},
      {"callback", Definition("callback", R"({"templateurl":"https://cb.test/x"})"), true},
      {"callback in clear text", Definition("callback", R"({"templateurl":"http://cb.test/x"})"), false},
      {"personal data in clear text", Definition("pii", R"({"templateurl":"HTTP://cb.test/x"})"), false},
      {"personal data", Definition("pii", R"({"templateurl":"HTTPS://cb.test/x"})"), true},
      {"open link", Definition("openUrl", R"({"templateurl":"http://site.test/x"})"), true},
      {"open other scheme", Definition("openUrl", R"({"templateurl":"file:///etc/passwd"})"), false},
  };
  // The name and the JSON are printed on failure, since the loop gives the rows no line of their
  // own.
  for (const Row& row : rows) EXPECT_EQ(Make(row.json) != nullptr, row.loads) << row.name << ": " << row.json;
}

TEST_F(Messages, TheDecisionFollowsWindowConnectivityAudiencesAndTriggers) {
  // In capitals while the trigger says "open": the match ignores case.
  const Dictionary hit = {{"a.action", Value("OPEN")}};
  // Start and end are the same second, the time at which the test clock stands. The message shows
  // at exactly that second, so both ends belong to the window; one second later or earlier it does
  // not.
  const auto message = Make(Definition("unknown", "{}", R"(,"startDate":1799995200,"endDate":1799995200)"));
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->shouldShowForVariables({}, hit, {}));
  QNLAdvanceClockForTesting(1);
  EXPECT_FALSE(message->shouldShowForVariables({}, hit, {})) << "after the end";
  QNLSetClockForTesting(testing::kTestNow - 1);
  EXPECT_FALSE(message->shouldShowForVariables({}, hit, {})) << "before the start";
  QNLSetClockForTesting(testing::kTestNow);

  // Reachability is shared by the whole process. It has to be switched back on below, or the
  // audience checks would fail for being offline and prove nothing.
  platform::net::Reachability::Shared().SetForTesting(false);
  EXPECT_FALSE(message->shouldShowForVariables({}, hit, {})) << "offline";
  EXPECT_TRUE(Make(Definition("unknown", "{}", R"(,"showOffline":true)"))->shouldShowForVariables({}, hit, {}));
  platform::net::Reachability::Shared().SetForTesting(true);

  // Audiences are tested against the third argument. The key "a.Launches" finds "a.launches"
  // because it is lower-cased when the matcher is built.
  const auto numeric = Make(Definition("unknown", "{}", R"(,"audiences":[{"key":"a.Launches","matches":"gt","values":[5]}])"));
  const auto text = Make(Definition("unknown", "{}", R"(,"audiences":[{"key":"a.Launches","matches":"gt","values":["5"]}])"));
  // Whether the launches come as a number or as text makes no difference; the operand's type does.
  // 7 is greater than the number 5, while the text "5" is never compared.
  for (const Value& launches : {Value(7), Value("7")}) {
    EXPECT_TRUE(numeric->shouldShowForVariables({}, hit, {{"a.launches", launches}}));
    EXPECT_FALSE(text->shouldShowForVariables({}, hit, {{"a.launches", launches}}));
  }
  EXPECT_FALSE(numeric->shouldShowForVariables({}, hit, {{"a.launches", Value(3)}}));
  EXPECT_FALSE(message->shouldShowForVariables({}, {{"a.action", Value("close")}}, {}));
  // The variables' value is the one tested.
  EXPECT_FALSE(message->shouldShowForVariables({{"a.action", Value("close")}}, hit, {}));
}

TEST_F(Messages, OneAlertOnScreenAtATimeButNotificationsAndCallbacksStillGo) {
  const auto alert = Make(Definition("alert", kAlertPayload, "", "a1"));
  const auto second = Make(Definition("alert", kAlertPayload, "", "a2"));
  // Two traps in one definition: a wait with a fraction, and user data that tries to supply its
  // own message id.
  const auto local = Make(Definition("local", R"({"content":"Hi","wait":2.9,"userData":{"qnl_m_id":"forged","k":"v"}})", "", "n1"));
  const auto callback = Make(Definition("callback", R"({"templateurl":"https://cb.test/x"})", "", "c1"));
  const Dictionary hit = {{"a.action", Value("open")}};
  // show is called directly, without asking shouldShowForVariables, and puts up the mark that the
  // checks below depend on.
  alert->show();
  EXPECT_EQ(QNLMessage::displayedMessage(), alert);
  // Refused only because the first alert is up: the same question is answered with yes at the end
  // of the test, once that alert is gone.
  EXPECT_FALSE(second->shouldShowForVariables({}, hit, {}));
  EXPECT_TRUE(local->shouldShowForVariables({}, hit, {}));
  EXPECT_TRUE(callback->shouldShowForVariables({}, hit, {}));

  local->show();
  ASSERT_EQ(application_->notifications().size(), 1u);
  const auto notification = application_->notifications()[0];
  EXPECT_EQ(notification.text, "Hi");
  // The wait of 2.9 is cut to 2. The sum can be compared exactly because the test clock does not
  // run by itself.
  EXPECT_EQ(notification.fireDate, testing::kTestNow + 2);
  EXPECT_EQ(notification.userInfo.at("qnl_m_id"), "n1") << "the id is written last";
  EXPECT_EQ(notification.userInfo.at("k"), "v");

  ASSERT_EQ(application_->alerts().size(), 1u);
  const auto shown = application_->alerts()[0];
  EXPECT_EQ(shown.content.title, "T");
  EXPECT_EQ(shown.content.confirm, "Yes");
  // Confirming takes the mark down at once, while the link opens later on another queue. The first
  // can be checked directly; the second needs the wait.
  shown.answer(true);
  EXPECT_EQ(QNLMessage::displayedMessage(), nullptr);
  // No user identifier was set in this test, and the token in the link comes out as 0.
  EXPECT_EQ(OpenedAfterWaiting(1), std::vector<std::string>{"https://x.test/0"});
  EXPECT_TRUE(second->shouldShowForVariables({}, hit, {}));
}

TEST_F(Messages, AnAlertThatCannotShowLeavesTheScreenFree) {
  application_->can_present = false;
  const auto alert = Make(Definition("alert", kAlertPayload));
  const auto page = Make(Definition("fullscreen", R"({"html":"<p>x</p>"})", "", "p1"));
  // An alert that finds no screen must not keep the mark, or it would block later messages with
  // nothing on display to dismiss.
  alert->show();
  EXPECT_EQ(QNLMessage::displayedMessage(), nullptr);
  page->show();
  EXPECT_EQ(QNLMessage::displayedMessage(), nullptr);
  application_->can_present = true;
  // Presenting is possible again and nothing is on display, so the refusal comes from the screen
  // reader: a full-screen page is not shown while one is in use.
  application_->screen_reader = true;
  EXPECT_FALSE(page->shouldShowForVariables({}, {{"a.action", Value("open")}}, {}));
}

// The window finds no screen for the page only later, on its main loop:
// the page's mark is cleared then, and the next message may show.
TEST_F(Messages, APageTheWindowCouldNotShowLaterLeavesTheScreenFree) {
  const auto page = Make(Definition("fullscreen", R"({"html":"<p>x</p>"})", "", "p1"));
  page->show();
  ASSERT_EQ(application_->pages().size(), 1u);
  // The mark goes up as soon as the page is handed over, before the window knows whether it can
  // show it.
  EXPECT_EQ(QNLMessage::displayedMessage(), page);
  // Asserted because the next line calls it, and an empty callback must end the test here.
  ASSERT_TRUE(application_->pages()[0].notShown);
  application_->pages()[0].notShown();
  EXPECT_EQ(QNLMessage::displayedMessage(), nullptr);
  const auto other = Make(Definition("fullscreen", R"({"html":"<p>y</p>"})", "", "p2"));
  other->show();
  EXPECT_EQ(QNLMessage::displayedMessage(), other);
  // A late answer of the first page leaves the second's mark.
  application_->pages()[0].notShown();
  EXPECT_EQ(QNLMessage::displayedMessage(), other);
}

TEST_F(Messages, PageLinksOnlyActThroughTheirOwnScheme) {
  // In each asset list the first entry is the text to replace in the page; the entries after it
  // are where the asset may come from, and the last one is the fallback when nothing is cached.
  auto page = std::static_pointer_cast<QNLMessageFullScreen>(
      Make(Definition("fullscreen", R"({"html":"<img src='logo'><img src='banner'>","assets":[["logo","https://cdn.test/logo.png","logo.png"],["banner","https://cdn.test/banner.png"]]})")));
  ASSERT_TRUE(page);
  // Nothing cached: the local name stands in, the remote one leaves the page as it is.
  EXPECT_EQ(page->resolvedHTML(), "<img src='logo.png'><img src='banner'>");
  // The blank in the identifier makes the encoding visible in the opened link, as %20. The wait
  // lets the identifier take effect before the page asks for it.
  QNLMobile::setUserIdentifier("u 7");
  QNLMobile::waitUntilIdle(10);
  page->show();
  ASSERT_EQ(application_->pages().size(), 1u);
  const auto shown = application_->pages()[0];
  // The last address has the right scheme but an action that the page does not know. None of the
  // four may load, and none may close the page, as the two checks after the loop confirm.
  for (const char* url : {"https://example.test/", "javascript:alert(1)", "file:///etc/passwd", "qnlinapp://other"})
    EXPECT_FALSE(shown.shouldStartLoad(url)) << url;
  EXPECT_EQ(application_->dismissed(), 0);
  EXPECT_EQ(QNLMessage::displayedMessage(), page);
  // The inner link is encoded as a whole. Left plain, its "&a=b" would be read as a parameter of
  // the outer link and be lost from the address that opens. Loading is refused even here, because
  // the page handles the link itself.
  EXPECT_FALSE(shown.shouldStartLoad("qnlinapp://confirm?x=1&url=" + QNLURLEncode("https://app.test/p?u={userId}&a=b")));
  EXPECT_EQ(application_->dismissed(), 1);
  EXPECT_EQ(QNLMessage::displayedMessage(), nullptr);
  EXPECT_EQ(OpenedAfterWaiting(1), std::vector<std::string>{"https://app.test/p?u=u%207&a=b"});
}

TEST_F(Messages, ALinkToAnotherSchemeNeverOpens) {
  const auto alert = Make(Definition("alert", R"({"title":"T","content":"C","cancel":"No","confirm":"Yes","url":"ssh://host"})"));
  alert->show();
  application_->alerts()[0].answer(true);
  // Opened as a marker. Waiting for one address gives the earlier ssh link its chance to appear,
  // so a list with just this one shows that it was turned away.
  QNLOpenMessageURL("https://fine.test/");
  EXPECT_EQ(OpenedAfterWaiting(1), std::vector<std::string>{"https://fine.test/"});
}

TEST_F(Messages, TemplateTokensExpand) {
  // A blank inside the braces rules "{b c}" out, and "{y" is never closed; the empty "{}" still
  // counts as a token.
  EXPECT_EQ(QNLTemplateCallbackMessage::findTokensForExpansion("a{x}{b c}{}{%all_url%}{y"),
            (std::vector<std::string>{"{x}", "{}", "{%all_url%}"}));
  // A second opening brace starts the token afresh, so the outer "{a" is given up. Repeated tokens
  // are listed each time they occur.
  EXPECT_EQ(QNLTemplateCallbackMessage::findTokensForExpansion("{a{b}}{b}"), (std::vector<std::string>{"{b}", "{b}"}));

  // The body travels as Base64 inside the payload. "{quote}" stands between quotation marks and
  // must be escaped as JSON text, while {%all_json%} stands bare and must expand to a whole
  // object.
  const std::string body = QNLBase64String(R"({"action":"{a.action}","q":"{quote}","all":{%all_json%}})");
  auto json = std::static_pointer_cast<QNLTemplateCallbackMessage>(Make(Definition(
      "callback", R"({"templateurl":"https://cb.test/{a.action}?t={%timestampu%}&m={missing}&b={b c}","templatebody":")" + body +
                      R"(","contenttype":"application/json; charset=utf-8","timeout":5})")));
  ASSERT_TRUE(json);
  const Dictionary context = {{"a.action", Value("open & go")}, {"quote", Value("say \"hi\"\n")}};
  ASSERT_TRUE(json->shouldShowForVariables({}, {{"a.action", Value("open")}}, {}));
  // The answer is no, yet the call matters: the expansions below read "open & go" from these
  // dictionaries, not "open" from the call before.
  ASSERT_TRUE(json->shouldShowForVariables({}, context, {}) == false);  // "open & go" is no trigger match
  // Values are percent-encoded, a token without a value becomes empty, and "{b c}" stays as
  // written because it is no token.
  EXPECT_EQ(json->getExpandedUrl(), "https://cb.test/open%20%26%20go?t=1799995200&m=&b={b c}");
  const auto expanded = json->getExpandedBody();
  ASSERT_TRUE(expanded);
  // Parsing the result is the real check: an unescaped quotation mark or line break from the value
  // would make it invalid JSON.
  const auto parsed = ParseJson(*expanded);
  ASSERT_TRUE(parsed) << *expanded;
  EXPECT_EQ((**parsed->dictionary()).at("q"), Value("say \"hi\"\n"));
  EXPECT_EQ((**(**parsed->dictionary()).at("all").dictionary()).at("a.action"), Value("open & go"));
  EXPECT_EQ(json->timeout(), 5);

  auto form = std::static_pointer_cast<QNLTemplateCallbackMessage>(Make(Definition(
      "callback", R"({"templateurl":"https://cb.test/","templatebody":")" + QNLBase64String("q={quote}&{%all_url%}") +
                      R"(","contenttype":"application/x-www-form-urlencoded"})")));
  // Called only to hand over the values, so the answer is ignored.
  form->shouldShowForVariables({}, context, {});
  // With the form content type the same values are percent-encoded instead of escaped as JSON, and
  // {%all_url%} lists the pairs in key order.
  EXPECT_EQ(form->getExpandedBody(), "q=say%20%22hi%22%0A&a.action=open%20%26%20go&quote=say%20%22hi%22%0A");
  // The definition names no timeout, so this is the default.
  EXPECT_EQ(form->timeout(), 2);
}

// Swaps the first "always" for another rule; 6 is the length of that word. The text must contain
// it, otherwise replace throws, and it must not occur earlier, for instance in the id. The
// parameter is a copy, so the caller's text is untouched.
std::string Once(std::string definition, const std::string& rule = "once") {
  return definition.replace(definition.find("always"), 6, rule);
}

TEST_F(Messages, HitsShowTheFirstMatchingMessageAndFireEveryCallback) {
  // Run first with no messages because the callback addresses below need the server's origin,
  // which exists only once it has started. The configuration is then written again with the real
  // list.
  if (!Configure("")) GTEST_SKIP() << server_->skip_reason();
  const std::string callback = R"({"templateurl":")" + server_->origin() + R"(/cb?a={a.action}&id={%sdkver%}"})";
  WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
              R"(", "privacyDefault": "optedin"}, "messages": [)" + Definition("alert", kAlertPayload, "", "a1") + "," +
              Definition("alert", kAlertPayload, "", "a2") + "," +
              // Matches the message's own tracking hits only.
              R"({"messageId":"own","template":"alert","showRule":"always","payload":)" + kAlertPayload +
              R"(,"triggers":[{"key":"a.message.id","matches":"ex"}]},)" +
              Once(Definition("callback", callback, "", "c1")) + "," + Once(Definition("callback", callback, "", "c2")) +
              "]}");
  QNLMobile::trackAction("open", {});
  QNLMobile::waitUntilIdle(30);
  Settle();
  // Both alerts match the action, but the first in the list takes the screen, so there is one and
  // not two.
  ASSERT_EQ(application_->alerts().size(), 1u);
  // Dismissed before the second action; otherwise the alert still on display would keep the next
  // one from showing.
  application_->alerts()[0].answer(false);
  QNLMobile::trackAction("open", {});
  QNLMobile::waitUntilIdle(30);
  Settle();
  // One more wait, since showing the messages produced tracking hits of their own that must reach
  // the server before they are counted.
  QNLMobile::waitUntilIdle(30);
  // The second hit shows the first message again (always); the tracking
  // hits of both never showed "own".
  EXPECT_EQ(application_->alerts().size(), 2u);
  std::size_t postbacks = 0;
  for (const auto& request : server_->Requests())
    if (request.path == "/cb") {
      ++postbacks;
      EXPECT_EQ(request.query, std::string("a=open&id=") + QNLMobile::version());
    }
  EXPECT_EQ(postbacks, 4u) << "two templates, two hits, show rule once not applied";
  // Two alerts went up, but only the first was answered: two hits for "triggered", one for
  // "viewed".
  EXPECT_EQ(Tracked("triggered").size(), 2u);
  EXPECT_EQ(Tracked("viewed").size(), 1u);
}

TEST_F(Messages, RemoteMessagesReplaceTheListsAndTheBlacklistLastsAcrossRuns) {
  if (!Configure("")) GTEST_SKIP() << server_->skip_reason();
  const std::string config = R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                             R"(", "privacyDefault": "optedin"}, "remotes": {"messages": ")" + server_->origin() +
                             R"(/messages.json"}})";
  WriteConfig(config);
  QNLSetDebugLogging(true);
  // The stray text in the list is there to cause the warning checked below; the message after it
  // must load all the same. The ETag is made from the rule, so a changed rule looks like a changed
  // file, while the modification date stays the same.
  const auto serve = [&](const std::string& rule) {
    server_->Control({{"body", R"({"messages": ["stray", )" + Once(Definition("alert", kAlertPayload, "", "o1"), rule) + "]}"},
                      {"headers", {{"Last-Modified", "Tue, 14 Nov 2023 22:13:20 GMT"}, {"ETag", "\"" + rule + "\""}}}});
  };
  // Waiting and settling are done twice because a message shown in the first pass can queue
  // further work for the second.
  const auto open = [&] {
    QNLMobile::trackAction("open", {});
    QNLMobile::waitUntilIdle(30);
    Settle();
    QNLMobile::waitUntilIdle(30);
    Settle();
  };
  // Stands in for a new run of the application. Pending work finishes before the reset, the
  // configuration is written again, and the clock moves on by an hour.
  const auto restart = [&] {
    QNLMobile::waitUntilIdle(30);
    QNLMobile::resetForTesting();
    WriteConfig(config);
    QNLAdvanceClockForTesting(3600);
  };
  serve("once");
  open();
  ASSERT_EQ(application_->alerts().size(), 1u);
  application_->alerts()[0].answer(false);
  // The log is searched as a whole, because the warning may stand anywhere among the debug lines.
  bool warned = false;
  for (const std::string& line : Log()) warned |= line.find("Failed to load malformed message") != std::string::npos;
  EXPECT_TRUE(warned);
  open();
  EXPECT_EQ(application_->alerts().size(), 1u) << "once: blacklisted";

  restart();
  // The server now answers that nothing has changed and sends no list, so this run has to work
  // from what the earlier one kept.
  server_->Control({{"status", 304}});
  open();
  EXPECT_EQ(application_->alerts().size(), 1u) << "still blacklisted after a restart";
  std::size_t conditional = 0;
  // Counts the requests that sent an If-None-Match header, which shows that the ETag of the first
  // run outlived the restart.
  for (const auto& request : server_->Requests())
    conditional += request.path == "/messages.json" && request.headers.count("if-none-match");
  EXPECT_GE(conditional, 1u);

  // The server changed the show rule: the message shows again.
  restart();
  // The message keeps its id and gets a new rule, and that lifts the earlier blacklisting: the
  // alert count goes from one to two.
  serve("untilClick");
  open();
  ASSERT_EQ(application_->alerts().size(), 2u);
  // Answered with confirm this time: under this rule it is the click that blacklists the message,
  // so the next action adds no third alert.
  application_->alerts()[1].answer(true);
  open();
  EXPECT_EQ(application_->alerts().size(), 2u) << "until click: blacklisted by the click";
}

TEST_F(Messages, PersonalDataRequestsMatchTheDataTheAppHands) {
  if (!Configure("")) GTEST_SKIP() << server_->skip_reason();
  WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
              R"(", "privacyDefault": "optedin"}, "messages": [{"messageId": "p1", "template": "pii", "showRule": "always",
              "payload": {"templateurl": ")" + server_->origin() + R"(/pii?e={email}"},
              "triggers": [{"key": "Email", "matches": "ew", "values": ["@example.org"]}]}]})");
  // Fails the trigger: the address ends in "example.com", not "@example.org", so no request may go
  // out for it.
  QNLMobile::collectPII({{"email", Value("ann@example.com")}});
  // The data key is in capitals and the trigger says "Email"; both still meet, and the template's
  // "{email}" finds the value too.
  QNLMobile::collectPII({{"EMAIL", Value("bob+1@example.org")}});
  Settle();
  QNLMobile::waitUntilIdle(30);
  std::vector<std::string> sent;
  for (const auto& request : server_->Requests())
    if (request.path == "/pii") sent.push_back(request.raw_query);
  // Compared undecoded, so that the plus sign must arrive as %2B; a bare one would commonly be
  // read as a blank.
  EXPECT_EQ(sent, std::vector<std::string>{"e=bob%2B1%40example.org"});
}

TEST_F(Messages, NothingIsFetchedOrSentWithoutConsent) {
  // This first list is replaced by the configuration written next; the call serves to start the
  // server. The consent state stays undecided in both.
  if (!Configure(Definition("alert", kAlertPayload), "optunknown")) GTEST_SKIP() << server_->skip_reason();
  // A remote list, a callback and offline storage are all set up, so each would have something to
  // do if consent were ignored.
  WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
              R"(", "privacyDefault": "optunknown", "offlineEnabled": true}, "remotes": {"messages": ")" +
              server_->origin() + R"(/messages.json"}, "messages": [)" +
              Definition("callback", R"({"templateurl":")" + server_->origin() + R"(/cb"})") + "]}");
  QNLMobile::trackAction("open", {});
  QNLMobile::waitUntilIdle(10);
  Settle();
  QNLMobile::waitUntilIdle(10);
  EXPECT_TRUE(server_->Requests().empty());
  // No requests is not enough by itself: a callback stored for later would go out once consent
  // came, so the stored queue must be empty as well.
  EXPECT_EQ(Query(CachePath("QNLMobile3rdPartyDataCache.sqlite"), "SELECT COUNT(*) FROM HITS"), "0");
}

}  // namespace
}  // namespace pods
