// Tests of cloud files against the test file service: a user signed in
// through the test identity service, a facade over a private cache
// installed as the shared one, and the service's store seeded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_manager.h"
#include "tests/support/test_server.h"

namespace app::testing {

class SignedInCloud : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    if (!files_.skip_reason().empty()) GTEST_SKIP() << files_.skip_reason();
    if (!identity_server_.skip_reason().empty()) GTEST_SKIP() << identity_server_.skip_reason();
    // The data folder may not exist yet (a test's fresh home): without it
    // the authorities' file is never written and every TLS call fails.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr) << "XDG_DATA_HOME is not set";
    fs::create_directories(data_home);
    const std::string cas = (fs::path(data_home) / "cloud-cas.pem").string();
    {
      std::ofstream out(cas);
      for (const std::string& file : {files_.ca_file(), identity_server_.ca_file()}) out << std::ifstream(file).rdbuf();
      ASSERT_TRUE(out.flush()) << "cannot write " << cas;
    }
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, cas);
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
        false, (fs::path(std::getenv("XDG_DATA_HOME")) / "cloud-secrets").string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &queue_;
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(identity_server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    auth_ = std::make_unique<folivo::SVServicesAuthManager>(*identity_, *store_, [] { return true; });
    fs::remove_all(folivo::SVServices::pathToLanthorRootFolder());
    platform::settings::UserDefaults::Standard().RemoveObject(folivo::SVLanthorCacheManager::kCachedFileListKey);
    cache_ = std::make_unique<folivo::SVLanthorCacheManager>();
    folivo::SVServicesManager::Options manager_options;
    manager_options.completion_queue = completionQueue();
    manager_options.now = [] { return 7.0; };
    manager_ = std::make_shared<folivo::SVServicesManager>(*auth_, *cache_, files_.origin() + "/api/", manager_options);
    auth_->setBaseURLDiscovery(std::make_shared<folivo::SVServicesManagerDiscovery>(*manager_, "https://convert.test/"));
    folivo::SVServicesManager::installSharedFactory([manager = manager_] { return manager; });
    std::promise<void> done;
    std::string failed;
    identity_->setUsername("user@example.org");
    identity_->setPassword("secret");
    identity_->forceRefreshAccess([&done](const auto&) { done.set_value(); },
                                  [&done, &failed](const platform::Error& error) {
                                    failed = error.domain() + " " + std::to_string(error.code());
                                    done.set_value();
                                  });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(auth_->isSignedIn()) << "signing in failed: " << failed;
  }
  void TearDown() override {
    folivo::SVServicesManager::installSharedFactory({});
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    // Answers still under way hold the manager; it must go (ending its
    // transfers) before the queues their completions go to.
    for (int round = 0; round < 500; ++round) {
      std::promise<void> drained;
      queue_.Async([&drained] { drained.set_value(); });
      drained.get_future().wait();
      if (!manager_ || manager_.use_count() == 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    manager_.reset();
    std::promise<void> drained;
    queue_.Async([&drained] { drained.set_value(); });
    drained.get_future().wait();
    std::filesystem::remove_all(folivo::SVServices::pathToLanthorRootFolder());
  }

  // Where the facade's callbacks run: a worker queue, or the main loop for
  // screens.
  virtual platform::dispatch::Executor* completionQueue() { return &queue_; }

  void Seed(const platform::settings::Array& assets) {
    using platform::settings::Dictionary;
    using platform::settings::Value;
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = files_.origin() + "/_seed";
    request.body = platform::settings::ToJson(
        Value(Dictionary{{"assets", Value(assets)}, {"access_token", *auth_->accessToken()}}));
    ASSERT_EQ(platform::net::HttpClient::Send(request).status, 200);
  }
  // Runs a task on the facade's completion queue and waits for it.
  template <class F>
  void OnQueue(F task) {
    std::promise<void> done;
    queue_.Async([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  folivo::testing::TestServer files_{{"file_service", true, 400, 120, "tests/support/test_server.py"}};
  folivo::testing::TestServer identity_server_{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"cloud files test"};
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<folivo::SVServicesAuthManager> auth_;
  std::unique_ptr<folivo::SVLanthorCacheManager> cache_;
  std::shared_ptr<folivo::SVServicesManager> manager_;
};

}  // namespace app::testing
