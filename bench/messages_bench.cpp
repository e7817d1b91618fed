// The remote messages' cost on every hit: one hit's variables and context
// data offered to 100 message definitions (each with two triggers and an
// audience; only the last one matches), the way the messages queue walks
// them. Reports hits a second. The profile is a private temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/reachability.h"
#include "pods/analytics-client/qnl_message.h"

namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// Measures the worst case of matching one hit against a list of message definitions: the scan
// stops at the first match, and the match sits at the very end. The fixture points the settings
// folders at a temporary root before it builds a message, then parses each definition from JSON.
// The benchmark makes the fixture once, outside the timed loop, and offers the same three
// dictionaries in every iteration.
struct Messages {
  Messages() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-messages-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      setenv(name, (root + "/" + name).c_str(), 1);
    platform::net::Reachability::Shared().SetForTesting(true);
    for (int i = 0; i < 100; ++i) {
      // Messages 0 to 98 wait for "page0" to "page98", which the hit never carries; only message
      // 99 waits for "home". All of them share the audience and the a.action trigger, so the page
      // name alone decides.
      const std::string page = i == 99 ? "home" : "page" + std::to_string(i);
      const std::string json = R"({"messageId":"m)" + std::to_string(i) +
                               R"(","template":"unknown","showRule":"always","payload":{},)"
                               R"("audiences":[{"key":"a.Launches","matches":"ge","values":[1]}],)"
                               R"("triggers":[{"key":"a.action","matches":"co","values":["open"]},)"
                               R"({"key":"pageName","matches":"eq","values":[")" + page + R"("]}]})";
      list.push_back(pods::QNLMessage::messageWithDictionary(*platform::settings::ParseJson(json)));
    }
  }
  ~Messages() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::vector<std::shared_ptr<pods::QNLMessage>> list;
};

void BM_OneHitAgainstHundredMessages(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count. The definitions are then parsed once, and the folder lasts until exit.
  static Messages messages;
  // These keys are lower case while the definitions say pageName and a.Launches, so the match at
  // the end relies on key case being ignored.
  const Dictionary variables = {{"pagename", Value("home")}, {"pe", Value("lnk_o")}, {"ce", Value("UTF-8")}};
  const Dictionary context = {{"a.action", Value("open document")}, {"a.appid", Value("folivo 1.0 (1)")},
                              {"a.devicename", Value("x86_64")}, {"a.osversion", Value("Linux 6.1")}};
  const Dictionary lifecycle = {{"a.launches", Value("12")}, {"a.dayssincefirstuse", Value("40")}};
  for (auto _ : state) {
    int shown = 0;
    for (const auto& message : messages.list) {
      if (message->shouldShowForVariables(variables, context, lifecycle, false)) {
        ++shown;
        break;
      }
    }
    benchmark::DoNotOptimize(shown);
  }
  // An item is one whole hit, that is 100 messages tested, not one message.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneHitAgainstHundredMessages);

}  // namespace
