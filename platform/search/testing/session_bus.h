// For tests of what the desktop asks over D-Bus: a session bus of its own
// (dbus-run-session around a shell that waits for the test to end), the
// test's connection to it owning a name, and gdbus calls made from a
// thread while the test's main context answers them.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/testing.h"

namespace platform::search::testing {

class SessionBus {
 public:
  // Starts the bus; ok() says whether it came up (a bounded number of polls).
  SessionBus() {
    if (!folivo::testing::HaveProgram("dbus-run-session") || !folivo::testing::HaveProgram("gdbus")) return;
    const auto address_file = folder_.path() / "address";
    stop_ = folder_.path() / "stop";
    // The session ends when the test says so, or after five minutes at most.
    const std::string script = "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " +
                               folivo::testing::ShellQuote(address_file.string()) +
                               "; i=0; while [ ! -e " + folivo::testing::ShellQuote(stop_.string()) +
                               " ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done";
    folivo::testing::RunCommand("dbus-run-session -- sh -c " + folivo::testing::ShellQuote(script) +
                                " >/dev/null 2>&1 &");
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(address_file);
      if (in && std::getline(in, address_) && !address_.empty()) break;
      ::usleep(10000);
    }
    if (address_.empty()) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~SessionBus() {
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (!stop_.empty()) std::ofstream(stop_) << "";
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool ok() const { return connection_ != nullptr; }
  GDBusConnection* connection() const { return connection_; }
  const std::string& address() const { return address_; }

  // Asks the bus for the name and waits for its answer.
  bool OwnName(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (!reply) return false;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == 1;  // the primary owner
  }

  // `gdbus call` on the session bus with the arguments; what it printed
  // (empty on failure). The test's main context runs meanwhile, so that
  // objects the test exported answer.
  std::string Call(const std::string& arguments) {
    std::atomic<bool> done{false};
    folivo::testing::CommandResult result;
    std::thread caller([&] {
      result = folivo::testing::RunCommand("DBUS_SESSION_BUS_ADDRESS=" + folivo::testing::ShellQuote(address_) +
                                           " gdbus call --session --timeout 20 " + arguments + " 2>/dev/null");
      done = true;
    });
    for (int i = 0; i < 30000 && !done; ++i)
      if (!g_main_context_iteration(nullptr, FALSE)) ::usleep(1000);
    caller.join();
    while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result.exit_code == 0 ? result.out : std::string();
  }

 private:
  folivo::testing::TemporaryDirectory folder_;
  std::filesystem::path stop_;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace platform::search::testing
