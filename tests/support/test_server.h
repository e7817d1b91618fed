// For network tests: tests/support/test_server.py started on 127.0.0.1 in a
// private folder (HTTPS with a throwaway authority, or plain HTTP), its
// request log read back and its answers steered through control.json. The
// server stops by itself after a bounded time and number of requests; the
// destructor stops it sooner. Every wait here is bounded.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testing.h"

extern char** environ;

namespace folivo::testing {

class TestServer {
 public:
  struct Options {
    std::string module;  // tests/support/MODULE.py answers; empty: "ok" to all
    bool https = true;
    int max_requests = 500;
    int max_seconds = 120;
    // The server's script, below the source folder unless absolute.
    std::string script = "tests/support/test_server.py";
  };
  struct Request {
    std::string method, path, raw_path, query, body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string raw_query;                       // as sent, still encoded
  };

  explicit TestServer(Options options) : options_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    Start(options);
  }

  // Stopped, then started again on its port with its authority, as a
  // service that went away and came back (false when it did not).
  bool Restart() {
    Stop();
    const int port = port_;
    std::filesystem::remove(folder_ + "/server.json");
    port_ = 0;
    restart_port_ = port;
    Start(options_);
    return port_ == port;
  }

 private:
  void Start(const Options& options) {
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import aiohttp' >/dev/null 2>&1") != 0) {
      skip_reason_ = "python3-aiohttp is not installed";
      return;
    }
    const std::filesystem::path script = SourceDir() / options.script;
    std::vector<std::string> args = {"/usr/bin/python3", script.string(), "--dir", folder_,
                                     "--max-requests", std::to_string(options.max_requests),
                                     "--max-seconds", std::to_string(options.max_seconds)};
    if (!options.module.empty()) args.insert(args.end(), {"--module", options.module});
    if (!options.https) args.push_back("--http");
    if (restart_port_ != 0) args.insert(args.end(), {"--port", std::to_string(restart_port_)});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      skip_reason_ = "cannot start the test server";
      return;
    }
    // Making the authority's keys takes a moment; 20 seconds at most, and
    // no longer once the server has ended (a missing script, a bad option).
    for (int i = 0; i < 2000 && port_ == 0; ++i) {
      std::ifstream in(folder_ + "/server.json");
      if (in) {
        const nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
        if (info.is_object()) {
          port_ = info.value("port", 0);
          ca_file_ = info.value("ca", "");
        }
      }
      if (port_ != 0) break;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) skip_reason_ = "the test server did not start";
  }

 public:

  ~TestServer() {
    Stop();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // Empty when the server runs; else why the test should skip.
  const std::string& skip_reason() const { return skip_reason_; }
  int port() const { return port_; }
  // The authority's certificate (PEM); empty for plain HTTP.
  const std::string& ca_file() const { return ca_file_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return (ca_file_.empty() ? "http://" : "https://") + host(); }

  // Steers the answers from the next request on (see test_server.py).
  void Control(const nlohmann::json& control) const {
    const std::string path = folder_ + "/control.json";
    std::ofstream(path + ".tmp") << control.dump();
    std::filesystem::rename(path + ".tmp", path);
  }

  std::vector<Request> Requests() const {
    std::vector<Request> requests;
    std::ifstream in(folder_ + "/requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
      if (!entry.is_object()) continue;  // a line being written
      Request request{entry.value("method", ""), entry.value("path", ""), entry.value("raw_path", ""),
                      entry.value("query", ""), entry.value("body", ""), {}, entry.value("raw_query", "")};
      if (entry.contains("headers") && entry["headers"].is_object())
        for (const auto& [name, value] : entry["headers"].items())
          if (value.is_string()) request.headers[name] = value.get<std::string>();
      requests.push_back(std::move(request));
    }
    return requests;
  }

  // Waits until at least count requests arrived, at most timeout seconds.
  bool WaitForRequests(std::size_t count, double timeout = 20) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (Requests().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  Options options_;
  int restart_port_ = 0;
  std::string folder_;
  std::string skip_reason_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace folivo::testing
