/*
 * Runs the `folivo analytics` command against a temporary profile and checks its output, its exit
 * codes, the queue files it leaves and the requests a local collector receives. Most runs happen
 * inside the test process, where the client is reset before each one, so what carries over from
 * one run to the next is what lies in the settings and the queue files. Where a test needs hits to
 * wait, it reports the network as away, tracks, waits until the client is idle, and only then lets
 * the network return. The last two tests, built only with FOLIVO_EXECUTABLE, start the real
 * program as a child to cover a kill during a send and a change made by another process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/queue_files.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/building-blocks/test_folders.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "tests/support/test_server.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

// Declared at global scope, since inside the unnamed namespace it would name a different variable.
// The children are started with it, so they inherit this process's environment.
extern char** environ;

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using platform::settings::Value;

// The members are destroyed in reverse order, so the collector goes before the folders that hold
// its configuration. TearDown runs before both, while the client can still reach them.
class AnalyticsCommand : public ::testing::Test {
 protected:
  void SetUp() override { pods::QNLMobile::resetForTesting(); }
  void TearDown() override {
    // Work still running must end before the reset, or it could reach into the next test. The
    // network override and the bridge are shared by the whole process, so they are put back here
    // too; each run of the command installs a bridge and leaves it in place.
    pods::QNLMobile::waitUntilIdle(30);
    pods::QNLMobile::resetForTesting();
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    pods::QNLAppOnlyFuncBridge::install(nullptr);
  }

  // One run of the command in this process, as a new process would make it.
  cli_testing::Outcome Run(const std::vector<std::string>& args) {
    // The reset comes before the run and not after it, so the client a run used is still there
    // when Run returns. Tests that go on to track by themselves therefore reset once more.
    pods::QNLMobile::resetForTesting();
    std::vector<std::string> all = {"analytics"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
  }

  // False means the server could not be used. server_ is set even then, because the caller reads
  // its skip_reason() for the skip message.
  bool StartCollector() {
    server_ = std::make_unique<testing::TestServer>(testing::TestServer::Options{"analytics_collector", true, 200, 120, "tests/support/test_server.py"});
    if (!server_->skip_reason().empty()) return false;
    const std::string config = folders_.root() + "/QNLMobileConfig.json";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the setting names it. It defaults to opted out, so consent has to come from `on`.
    std::ofstream(config) << R"({"analytics": {"rsids": "folivo.test", "server": ")" << server_->host()
                          << R"(", "privacyDefault": "optedout"}})";
    folders_.defaults().SetObject(pods::kAnalyticsConfigPathSetting, Value(config));
    folders_.defaults().SetObject(platform::net::kCAFileSetting, Value(server_->ca_file()));
    return true;
  }

  // Bodies of the requests below /b/ss/, in the order the server lists them. They add up over the
  // server's whole life, so a test compares with an earlier count or knows the full total.
  std::vector<std::string> HitBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_->Requests())
      if (request.path.starts_with("/b/ss/")) bodies.push_back(request.body);
    return bodies;
  }

  pods::testing::TestFolders folders_;
  std::unique_ptr<testing::TestServer> server_;
};

TEST_F(AnalyticsCommand, AFreshProfileHasNeitherConsentNorCollector) {
  const auto status = Run({});
  EXPECT_EQ(status.code, kExitOk);
  EXPECT_EQ(status.out,
            "consent: off\nprivacy: opted-out\ncollector: none\nqueued: analytics 0 callbacks 0 pii 0 timed 0\n");
  EXPECT_EQ(Run({"status"}).out, status.out);
  // The command checks consent before the collector. With both absent it names the consent; only
  // after `on` does the same call get as far as the missing collector.
  const auto send = Run({"send"});
  EXPECT_EQ(send.code, kExitFailure);
  EXPECT_EQ(send.err,
            "folivo: analytics: nothing is sent without the user's consent ('folivo analytics on' gives it)\n");
  EXPECT_EQ(Run({"on"}).code, kExitOk);
  EXPECT_EQ(Run({}).out,
            "consent: on\nprivacy: opted-in\ncollector: none\nqueued: analytics 0 callbacks 0 pii 0 timed 0\n");
  const auto unconfigured = Run({"send"});
  EXPECT_EQ(unconfigured.code, kExitFailure);
  EXPECT_EQ(unconfigured.err,
            "folivo: analytics: no collector is configured (the setting analyticsConfigPath names one)\n");
  EXPECT_EQ(Run({"off"}).code, kExitOk);
  // 13 is the length of "consent: off" with its line break, so just the first line is compared.
  EXPECT_EQ(Run({}).out.substr(0, 13), "consent: off\n");
  EXPECT_EQ(Run({"bogus"}).code, kExitUsage);
  // --wait takes 0 to 3600, so -1 is refused while the arguments are parsed and `on` never runs.
  EXPECT_EQ(Run({"on", "--wait", "-1"}).code, kExitUsage);
}

// A configuration file that defaults to opted in does not make status say
// so without consent; and the queues, which name the documents opened, are
// the user's alone, mended so where an older run left them readable.
TEST_F(AnalyticsCommand, StatusSaysTheStatusInForceAndTheQueuesAreTheUsersAlone) {
  const std::string config = folders_.root() + "/QNLMobileConfig.json";
  std::ofstream(config) << R"({"analytics": {"rsids": "folivo.test", "server": "127.0.0.1:9", "privacyDefault": "optedin"}})";
  folders_.defaults().SetObject(pods::kAnalyticsConfigPathSetting, Value(config));
  EXPECT_NE(Run({}).out.find("consent: off\nprivacy: opted-out\n"), std::string::npos);
  // Set before `on`, so that what the switch queues is not tried against the configured address.
  platform::net::Reachability::Shared().SetForTesting(false);
  ASSERT_EQ(Run({"on"}).code, kExitOk);
  EXPECT_NE(Run({}).out.find("consent: on\nprivacy: opted-in\n"), std::string::npos);
  const std::string folder = pods::QNLCacheDirectory();
  const char* const files[] = {"QNLMobileDataCache.sqlite", "QNLMobile3rdPartyDataCache.sqlite",
                               "QNLMobilePIICache.sqlite", "QNLMobileTimedEventsCache.sqlite"};
  // The permission bits alone, or -1 when there is no such file: a regular file's 0100600 gives
  // 0600. A missing queue file thus fails the comparison with 0600.
  const auto mode = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  };
  const auto expect_private = [&] {
    EXPECT_EQ(mode(folder), 0700);
    for (const char* file : files) {
      EXPECT_EQ(mode(folder + "/" + file), 0600) << file;
      // SQLite's write-ahead log and its index hold queue data too, but come and go with the
      // connections, so they are checked only when present.
      for (const char* companion : {"-wal", "-shm"})
        if (mode(folder + "/" + file + companion) != -1) {
          EXPECT_EQ(mode(folder + "/" + file + companion), 0600) << file << companion;
        }
    }
  };
  expect_private();
  ::chmod(folder.c_str(), 0755);
  for (const char* file : files) ::chmod((folder + "/" + file).c_str(), 0644);
  // `clear` touches all four queues, and Run resets the client first, so each file is opened
  // afresh with the loosened modes set above.
  ASSERT_EQ(Run({"clear"}).code, kExitOk);
  expect_private();
  ASSERT_EQ(Run({"off"}).code, kExitOk);
  EXPECT_NE(Run({}).out.find("consent: off\nprivacy: opted-out\n"), std::string::npos);
}

TEST_F(AnalyticsCommand, OnSendsWhatFollowsAndOffEmptiesEveryFile) {
  if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
  EXPECT_EQ(Run({}).out.find("collector: " + server_->host() + "\n") != std::string::npos, true);
  ASSERT_EQ(Run({"on"}).code, kExitOk);
  // What the app tracks now waits while the network is away, then leaves.
  pods::QNLMobile::resetForTesting();
  pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLApplicationOnlyFunctionality>());
  // With the network away the three actions stay in the queue, so the count below is exact. The
  // wait lets them reach the files, which is where status counts them.
  platform::net::Reachability::Shared().SetForTesting(false);
  for (int i = 0; i < 3; ++i) pods::QNLMobile::trackAction("Tracked " + std::to_string(i), {});
  pods::QNLMobile::trackTimedActionStart("Running", {});
  ASSERT_TRUE(pods::QNLMobile::waitUntilIdle(30));
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
  EXPECT_NE(Run({}).out.find("queued: analytics 3 callbacks 0 pii 0 timed 1\n"), std::string::npos);
  // The timed action still running does not make this fail: send counts only analytics, callback
  // and PII rows as waiting.
  const auto send = Run({"send"});
  EXPECT_EQ(send.code, kExitOk) << send.err;
  const auto bodies = HitBodies();
  // The switch to on and the session it opened, then the three (the
  // session resumed: `on` paused it when it ended).
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_NE(bodies[0].find("Opt-out%20to%20Opt-in"), std::string::npos);
  EXPECT_NE(bodies[1].find("QNLINTERNAL%3ALifecycle"), std::string::npos);
  for (int i = 0; i < 3; ++i) EXPECT_NE(bodies[i + 2].find("Tracked%20" + std::to_string(i)), std::string::npos);

  EXPECT_EQ(Run({"off"}).code, kExitOk);
  const std::string folder = pods::QNLCacheDirectory();
  // Read with the sqlite3 program and not through the client, so the rows are shown to be gone
  // from the files themselves. Timed actions have a table of their own.
  for (const auto& [file, table] : {std::pair{"QNLMobileDataCache.sqlite", "HITS"},
                                    {"QNLMobile3rdPartyDataCache.sqlite", "HITS"},
                                    {"QNLMobilePIICache.sqlite", "HITS"},
                                    {"QNLMobileTimedEventsCache.sqlite", "TIMEDACTIONS"}})
    EXPECT_EQ(pods::testing::CommandOutput("sqlite3 " + folder + "/" + file + " 'SELECT COUNT(*) FROM " + table + "'"),
              "0")
        << file;
  EXPECT_EQ(Run({"send"}).code, kExitFailure);
  // Still the five from before: neither withdrawing the consent nor the refused send added a hit.
  EXPECT_EQ(HitBodies().size(), 5u);
}

#ifdef FOLIVO_EXECUTABLE
TEST_F(AnalyticsCommand, AChildKilledMidSendLosesNoHit) {
  if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
  ASSERT_EQ(Run({"on"}).code, kExitOk);
  pods::QNLMobile::resetForTesting();
  pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLApplicationOnlyFunctionality>());
  platform::net::Reachability::Shared().SetForTesting(false);
  for (int i = 0; i < 5; ++i) pods::QNLMobile::trackAction("Hit " + std::to_string(i), {});
  ASSERT_TRUE(pods::QNLMobile::waitUntilIdle(30));
  // The reset comes before the network returns, so the five hits are left for the child to send
  // and not for this process.
  pods::QNLMobile::resetForTesting();
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
  const std::size_t before = HitBodies().size();

  // The collector holds its answer; the sender is killed while it waits.
  server_->Control({{"delay", 30}});
  // The arguments are taken by value because argv needs writable strings that last until the call
  // returns; the list must end with a null pointer.
  const auto spawn = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // What the child writes stays out of the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
  };
  const pid_t child = spawn({FOLIVO_EXECUTABLE, "analytics", "send", "--wait", "60"});
  ASSERT_GT(child, 0);
  const bool arrived = server_->WaitForRequests(server_->Requests().size() + 1, 30);
  // Killed and reaped before the assertion on `arrived`, so that a failure there leaves no child
  // running.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(WIFSIGNALED(status));
  server_->Control(nlohmann::json::object());

  const pid_t again = spawn({FOLIVO_EXECUTABLE, "analytics", "send", "--wait", "60"});
  waitpid(again, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), kExitOk);
  const auto bodies = HitBodies();
  // Five hits and one repeat. A hit leaves the queue only once it is answered, so the one in
  // flight at the kill is sent again: sent[0] and sent[1] are both Hit 0, and Hit 4 is sent[5],
  // hence the i + 1 below.
  ASSERT_EQ(bodies.size(), before + 6);
  // The hit in flight came twice, the only repeat; every hit came, in order.
  const std::vector<std::string> sent(bodies.begin() + static_cast<std::ptrdiff_t>(before), bodies.end());
  EXPECT_EQ(sent[0], sent[1]);
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(sent[static_cast<std::size_t>(i) + 1].find("KXACTION%3AHit%20" + std::to_string(i)), std::string::npos)
        << sent[static_cast<std::size_t>(i) + 1];
  const std::string file = pods::QNLCacheDirectory() + "/QNLMobileDataCache.sqlite";
  EXPECT_EQ(pods::testing::CommandOutput("sqlite3 " + file + " 'SELECT COUNT(*) FROM HITS'"), "0");
  EXPECT_EQ(pods::testing::CommandOutput("sqlite3 " + file + " 'PRAGMA integrity_check'"), "ok");
}

// The window's side of a consent withdrawn by another process: the app's
// wrapper over the client, as the window makes it, hears `folivo analytics
// off` run as its own process, and the document's close that follows sends
// nothing; heard through the settings' watch or, before the watch has
// looked, at the event itself.
TEST_F(AnalyticsCommand, AConsentWithdrawnByAnotherProcessStopsARunningApp) {
  if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
  // Both passes share one collector and one profile. The second therefore starts by giving the
  // consent again, and `before` is counted anew in each.
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "the watch looks first" : "the event comes first");
    ASSERT_EQ(Run({"on"}).code, kExitOk);
    ASSERT_EQ(Run({"send"}).code, kExitOk);
    pods::QNLMobile::resetForTesting();
    pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLApplicationOnlyFunctionality>());
    auto analytics = pods::ZFKAnalytics::Create(std::make_shared<pods::QNLMobileClient>());
    analytics->trackEvent("Document Opened");
    ASSERT_TRUE(pods::QNLMobile::waitUntilIdle(30));
    const std::size_t before = HitBodies().size();
    ASSERT_GT(before, 0u);
    EXPECT_NE(HitBodies().back().find("Document%20Opened"), std::string::npos);

    std::string executable = FOLIVO_EXECUTABLE;
    std::string action = "analytics", off = "off";
    char* argv[] = {executable.data(), action.data(), off.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], &quiet, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), kExitOk);

    // Here the check is made by hand and must already turn the cached consent off. In the other
    // pass nothing looks at the settings before trackEvent, which has to notice the change itself.
    if (watched) {
      EXPECT_TRUE(platform::settings::UserDefaults::Standard().CheckForOutsideChanges());
      EXPECT_FALSE(analytics->userOptInStatusCache());
    }
    analytics->trackEvent("Document Closed");
    analytics->trackTimedEventEnd("Document Open", [](double, double, platform::settings::Dictionary&) { return true; });
    // This goes straight to the client, past the wrapper, so it stays unsent only if the client's
    // own status has followed the consent.
    pods::QNLMobile::trackAction("Tracked after", {});
    pods::QNLMobile::waitUntilIdle(30);
    EXPECT_FALSE(analytics->userOptInStatusCache());
    EXPECT_EQ(pods::QNLMobile::privacyStatus(), pods::QNLMobilePrivacyStatusOptOut);
    EXPECT_EQ(HitBodies().size(), before);
    // Empty queues show that the later events were dropped, not merely kept for another send.
    EXPECT_NE(Run({}).out.find("queued: analytics 0 callbacks 0 pii 0 timed 0\n"), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace folivo::cli
