// The analytics client's two rates: actions tracked and stored as hits in
// its SQLite queue (the network away, so none leaves), and stored hits sent
// to a collector on 127.0.0.1 over HTTPS (tests/support's test server, its
// own throwaway authority) until the queue is empty. Both report items a
// second. The profile is a private temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kBatch = 200;

// A private profile with the collector configured and consent given.
struct Profile {
  Profile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-analytics-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, (root + "/" + name).c_str(), 1);
    defaults = std::make_unique<platform::settings::UserDefaults>(platform::settings::UserDefaults::DefaultLocation());
    scoped = std::make_unique<platform::settings::UserDefaults::ScopedStandard>(*defaults);
    folivo::testing::TestServer::Options options;
    options.module = "analytics_collector";
    options.max_requests = 1 << 20;
    options.max_seconds = 600;
    options.script = FOLIVO_SOURCE_DIR "/tests/support/test_server.py";
    server = std::make_unique<folivo::testing::TestServer>(options);
    const std::string config = root + "/QNLMobileConfig.json";
    std::ofstream(config) << R"({"analytics": {"rsids": "bench", "server": ")" << server->host()
                          << R"(", "privacyDefault": "optedin"}})";
    defaults->SetObject(pods::kAnalyticsConfigPathSetting, platform::settings::Value(config));
    defaults->SetObject(platform::net::kCAFileSetting, platform::settings::Value(server->ca_file()));
    pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLApplicationOnlyFunctionality>());
  }
  ~Profile() {
    pods::QNLMobile::waitUntilIdle(60);
    pods::QNLMobile::resetForTesting();
    server.reset();
    scoped.reset();
    defaults.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::unique_ptr<platform::settings::UserDefaults> defaults;
  std::unique_ptr<platform::settings::UserDefaults::ScopedStandard> scoped;
  std::unique_ptr<folivo::testing::TestServer> server;
};

void Queue(int count) {
  for (int i = 0; i < count; ++i)
    pods::QNLMobile::trackAction("Bench:Action", {{"index", platform::settings::Value(i)}, {"page.number", platform::settings::Value(3)}});
  pods::QNLMobile::waitUntilIdle(60);
}

void BM_ActionsQueued(benchmark::State& state) {
  Profile profile;
  if (!profile.server->skip_reason().empty()) {
    state.SkipWithError(profile.server->skip_reason().c_str());
    return;
  }
  platform::net::Reachability::Shared().SetForTesting(false);
  for (auto _ : state) Queue(kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
  pods::QNLMobile::trackingClearQueue();
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
}
BENCHMARK(BM_ActionsQueued)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HitsSent(benchmark::State& state) {
  Profile profile;
  if (!profile.server->skip_reason().empty()) {
    state.SkipWithError(profile.server->skip_reason().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    platform::net::Reachability::Shared().SetForTesting(false);
    Queue(kBatch);
    state.ResumeTiming();
    // Back online: the queue empties itself, one post a hit.
    platform::net::Reachability::Shared().SetForTesting(true);
    pods::QNLMobile::waitUntilIdle(120);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
}
BENCHMARK(BM_HitsSent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
