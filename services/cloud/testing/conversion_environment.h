// For tests of the conversion services: the conversion service (beside the
// file service, tests/support/conversion_service.py) and the identity
// service started on 127.0.0.1, both trusted through one authority file, a
// user signed in, the sign-in gate, the services facade and the conversion
// services manager over them, every callback on one main loop whose clock
// moves only when the test says so.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_drv_services_manager.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_manager.h"
#include "tests/support/test_server.h"

namespace folivo::testing {

class ConversionEnvironment {
 public:
  // Empty when both servers run; else why the test should skip.
  std::string skip_reason() const {
    if (!conversion_server.skip_reason().empty()) return conversion_server.skip_reason();
    return identity_server.skip_reason();
  }

  // Builds everything and signs the user in; false when a step failed.
  bool SetUp() {
    namespace fs = std::filesystem;
    const fs::path data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : fs::temp_directory_path();
    // A file of this process's own: test programs running side by side
    // under one temporary folder would otherwise write each other's.
    const std::string cas = (data / ("conversion-cas-" + std::to_string(::getpid()) + ".pem")).string();
    {
      std::ofstream out(cas);
      for (const std::string& file : {conversion_server.ca_file(), identity_server.ca_file()}) {
        std::ifstream in(file);
        out << in.rdbuf() << "\n";
      }
      // Unwritten, every request would fail as untrusted, far from here.
      if (!out.flush()) {
        ADD_FAILURE() << "the test servers' authorities could not be written to " << cas;
        return false;
      }
    }
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, cas);
    store = std::make_unique<platform::secrets::SecretStore>(
        platform::secrets::SecretStore::Options{false, (data / ("conversion-secrets-" + std::to_string(::getpid()))).string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store.get();
    options.queue = &loop;
    identity = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity->setAuthenticationEndpoint(identity_server.origin() + "/ims");
    identity->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    auth = std::make_unique<SVServicesAuthManager>(*identity, *store, [this] { return online; });
    fs::remove_all(SVServices::pathToLanthorRootFolder());
    platform::settings::UserDefaults::Standard().RemoveObject(SVLanthorCacheManager::kCachedFileListKey);
    cache = std::make_unique<SVLanthorCacheManager>();
    SVServicesManager::Options facade_options;
    facade_options.completion_queue = &loop;
    facade_options.now = [this] { return Now(); };
    facade = std::make_unique<SVServicesManager>(*auth, *cache, conversion_server.origin() + "/api/", facade_options);
    MakeManager();
    return SignIn();
  }

  // A new conversion manager (as after a relaunch), its discovery the gate's.
  virtual void MakeManager() {
    SVDRVServicesManager::Options manager_options;
    manager_options.rest.completion_queue = &loop;
    manager_options.rest.localization = "en_US.UTF-8";
    manager_options.now = [this] { return Now(); };
    manager = std::make_shared<SVDRVServicesManager>(*auth, std::make_shared<SVServicesManagerRenamer>(*facade),
                                                     conversion_server.origin() + "/dravo/api/", manager_options);
    auth->setBaseURLDiscovery(std::make_shared<SVDRVServicesManagerDiscovery>(*facade, *manager));
  }
  virtual ~ConversionEnvironment() {
    if (manager) Pump([] { return false; }, 5);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    std::filesystem::remove_all(SVServices::pathToLanthorRootFolder());
  }

  bool SignIn() {
    bool done = false;
    identity->setUsername("user@example.org");
    identity->setPassword("secret");
    identity->forceRefreshAccess([&done](const auto&) { done = true; }, [&done](const platform::Error&) { done = true; });
    if (!Pump([&done] { return done; }) || !auth->isSignedIn()) return false;
    return Seed(nlohmann::json::array());
  }

  // Replaces the store's assets; the access token is the signed-in user's.
  bool Seed(const nlohmann::json& assets) const {
    return Post("/_seed", {{"assets", assets}, {"access_token", auth->accessToken().value_or("")}});
  }
  bool Script(const nlohmann::json& script) const { return Post("/_conversion", script); }
  nlohmann::json Log() const {
    platform::net::HttpRequest request;
    request.url = conversion_server.origin() + "/_conversion";
    return nlohmann::json::parse(platform::net::HttpClient::Send(request).body, nullptr, false);
  }

  // Runs the loop until done answers true: at most rounds of 10 ms.
  bool Pump(const std::function<bool()>& done, int rounds = 2000) {
    for (int i = 0; i < rounds; ++i) {
      loop.RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The test's clock: seconds since 1970, moved with the loop's.
  double Now() const { return 1.8e9 + clock->Now(); }
  void Advance(double seconds) { loop.AdvanceBy(seconds); }

  TestServer conversion_server{{"conversion_service", true, 600, 120, "tests/support/test_server.py"}};
  TestServer identity_server{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  bool online = true;
  std::unique_ptr<platform::secrets::SecretStore> store;
  std::unique_ptr<pods::QuendalUXAuthManager> identity;
  std::unique_ptr<SVServicesAuthManager> auth;
  std::unique_ptr<SVLanthorCacheManager> cache;
  std::unique_ptr<SVServicesManager> facade;
  std::shared_ptr<SVDRVServicesManager> manager;

 private:
  bool Post(const std::string& path, const nlohmann::json& body) const {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = conversion_server.origin() + path;
    request.body = body.dump();
    return platform::net::HttpClient::Send(request).status == 200;
  }
};

}  // namespace folivo::testing
