// folivo analytics [status|on|off|clear|send] [--wait SECONDS]: the usage
// analytics of this profile, which send nothing unless the user consented
// and a collector is configured (the setting analyticsConfigPath names the
// configuration file; the installed one names none).
//   status  (the default) four lines: "consent: on|off", "privacy:
//           opted-in|opted-out" (the status in force, which follows the
//           consent), "collector: HOST|none", "queued:
//           analytics N callbacks N pii N timed N"; it changes nothing and
//           sends nothing;
//   on/off  give or withdraw the consent (off empties every queue at once);
//   clear   empties the queues, consent unchanged;
//   send    sends what waits and waits for it, at most --wait seconds.
// Exit codes: 0 done; 1 usage; 2 `send` without consent, without a
// collector (it says which) or with hits it could not send.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/postback_queue.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/queue_files.h"
#include "pods/analytics-client/timed_actions.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "tools/cli.h"
#include "tools/command.h"

namespace folivo::cli {
namespace {

struct AnalyticsOptions {
  std::string action = "status";
  double wait = 60;
};

int Status(std::ostream& out) {
  const pods::QNLMobileConfig& config = pods::QNLMobileConfig::sharedInstance();
  // Read from the files: opening the queues would start sending.
  const pods::QNLQueuedCounts queued = pods::QNLCountQueuedRows();
  // The status in force: the app makes the client follow the consent both
  // ways as it starts, whatever the configuration file or a status left
  // from before says.
  const bool consent = pods::userOptInStatus.get();
  out << "consent: " << (consent ? "on" : "off") << "\n"
      << "privacy: " << (consent ? "opted-in" : "opted-out") << "\n"
      << "collector: " << (pods::QNLAnalyticsConfigured() ? config.trackingServer() : "none") << "\n"
      << "queued: analytics " << queued.analytics << " callbacks " << queued.callbacks << " pii " << queued.pii
      << " timed " << queued.timed << "\n";
  return kExitOk;
}

int RunAnalytics(const AnalyticsOptions& options, std::ostream& out, std::ostream& err) {
  // The command line is the application here, without windows.
  pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLApplicationOnlyFunctionality>());
  if (options.action == "status") return Status(out);

  // The app's wrapper over the client, as the window makes it: the consent
  // preference and the client's status move together through it.
  auto client = std::make_shared<pods::QNLMobileClient>();
  auto analytics = pods::ZFKAnalytics::Create(client);
  if (options.action == "send") {
    const char* refusal = nullptr;
    if (!pods::userOptInStatus.get() || pods::QNLMobile::privacyStatus() != pods::QNLMobilePrivacyStatusOptIn)
      refusal = "nothing is sent without the user's consent ('folivo analytics on' gives it)";
    else if (!pods::QNLAnalyticsConfigured())
      refusal = "no collector is configured (the setting analyticsConfigPath names one)";
    if (refusal) {
      // What the wrapper set in motion (a withdrawn consent's clearing) ends first.
      pods::QNLMobile::waitUntilIdle(options.wait);
      err << "folivo: analytics: " << refusal << "\n";
      return kExitFailure;
    }
  }
  if (options.action == "on") {
    pods::userOptInStatus.set(true);
  } else if (options.action == "off") {
    pods::userOptInStatus.set(false);
  } else if (options.action == "clear") {
    pods::QNLAnalyticsWorker::sharedInstance().clearAllHits();
    pods::QNLThirdPartyQueue::sharedInstance().clearAllHits();
    pods::QNLPIIQueue::sharedInstance().clearAllHits();
    pods::QNLAnalyticsTrackTimedAction::sharedInstance().deleteAllActions();
  } else if (options.action == "send") {
    pods::QNLAnalyticsWorker::sharedInstance().forceKick();
    pods::QNLThirdPartyQueue::sharedInstance().forceKick();
    pods::QNLPIIQueue::sharedInstance().forceKick();
  }
  // The command ends as the app goes to the background: a session it
  // opened is paused, not left to look like a crash at the next start.
  pods::QNLLifecyclePause();
  const bool settled = pods::QNLMobile::waitUntilIdle(options.wait);
  if (options.action != "send") return kExitOk;
  const pods::QNLQueuedCounts left = pods::QNLCountQueuedRows();
  const std::int64_t waiting = left.analytics + left.callbacks + left.pii;
  if (!settled || waiting > 0) {
    err << "folivo: analytics: the collector could not be reached; " << waiting << " requests wait for the next send\n";
    return kExitFailure;
  }
  out << "sent: nothing waits\n";
  return kExitOk;
}

}  // namespace

CommandRun SetUpAnalyticsCommand(CLI::App& command) {
  auto options = std::make_shared<AnalyticsOptions>();
  command.add_option("ACTION", options->action, "status (the default), on, off, clear or send")
      ->check(CLI::IsMember({"status", "on", "off", "clear", "send"}));
  command.add_option("--wait", options->wait, "how long send (and on, off, clear) wait at most, in seconds")
      ->check(CLI::Range(0.0, 3600.0));
  return [options](std::ostream& out, std::ostream& err) { return RunAnalytics(*options, out, err); };
}

}  // namespace folivo::cli
