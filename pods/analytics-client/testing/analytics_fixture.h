// Test support of the analytics client: a private profile (XDG folders and
// settings store), the wall clock set, the network reachable, the client's
// singletons made afresh for each test, a configuration file written on
// demand and, when asked, the collector on 127.0.0.1 the hits go to.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/test_server.h"

namespace pods::testing {

// 2027-01-15 06:40:00 UTC, a Friday.
inline constexpr double kTestNow = 1799995200;

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QNLMobile::resetForTesting();
    QNLSetClockForTesting(kTestNow);
    QNLAppOnlyFuncBridge::install(std::make_shared<QNLApplicationOnlyFunctionality>());
    platform::net::Reachability::Shared().SetForTesting(true);
    QNLSetLogSinkForTesting([this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    });
  }

  void TearDown() override {
    QNLMobile::waitUntilIdle(30);
    QNLMobile::resetForTesting();
    QNLSetLogSinkForTesting(nullptr);
    QNLSetDebugLogging(false);
    QNLSetClockForTesting(std::nullopt);
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    QNLAppOnlyFuncBridge::install(nullptr);
  }

  // Writes the configuration and names it in the settings.
  void WriteConfig(const std::string& json) {
    const std::string path = folders_.root() + "/QNLMobileConfig.json";
    std::ofstream(path) << json;
    folders_.defaults().SetObject(kAnalyticsConfigPathSetting, platform::settings::Value(path));
  }

  // Starts the collector and writes a configuration sending to it; false
  // (the test should skip) when it cannot run.
  bool StartCollector(const std::string& analytics_extra = "") {
    server_ = std::make_unique<folivo::testing::TestServer>(
        folivo::testing::TestServer::Options{"analytics_collector", true, 500, 120, "tests/support/test_server.py"});
    if (!server_->skip_reason().empty()) return false;
    folders_.defaults().SetObject(platform::net::kCAFileSetting, platform::settings::Value(server_->ca_file()));
    WriteConfig(R"({"analytics": {"rsids": "folivo.test,folivo.second", "server": ")" + server_->host() +
                R"(", "privacyDefault": "optedout")" + analytics_extra + "}}");
    return true;
  }

  std::vector<folivo::testing::TestServer::Request> Hits() const {
    std::vector<folivo::testing::TestServer::Request> hits;
    for (auto& request : server_->Requests())
      if (request.path.starts_with("/b/ss/")) hits.push_back(request);
    return hits;
  }

  std::vector<std::string> Log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  std::string CachePath(const std::string& name) const { return QNLCacheDirectory() + "/" + name; }

  // A one-value query on a database file, through SQLite itself.
  static std::string Query(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return result;
  }

  TestFolders folders_;
  std::unique_ptr<folivo::testing::TestServer> server_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

}  // namespace pods::testing
