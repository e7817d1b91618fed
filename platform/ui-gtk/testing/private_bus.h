// For tests of what the GTK back end asks of the desktop's portals: a
// private session bus with a fake portal on it. For tests that need the
// desktop's own services (the accessibility bus): the test program run
// again under a session bus of its own.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk::testing {

// A private session bus (dbus-daemon) with, when asked, a fake portal of
// platform/ui-gtk/testing on it; both stopped by their ids at the end.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!folivo::testing::HaveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // A bus of its own with no service folders: nothing installed on the
    // machine (a real portal) is started on it, so a test without a fake
    // portal has none.
    const std::filesystem::path config = folder_.path() / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (folder_.path() / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const auto started = folivo::testing::RunCommand("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                                                     folivo::testing::ShellQuote(config.string()));
    std::istringstream lines(started.out);
    std::getline(lines, address_);
    lines >> daemon_;
    ASSERT_FALSE(address_.empty());
    ASSERT_GT(daemon_, 0);
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(bus_, nullptr);
  }
  void TearDown() override {
    if (bus_) g_object_unref(bus_);
    if (portal_ > 0) ::kill(portal_, SIGTERM);
    if (daemon_ > 0) ::kill(daemon_, SIGTERM);
  }
  // Starts the fake portal (a script of platform/ui-gtk/testing, given the
  // record file and the arguments) and waits (a bounded number of polls)
  // until it owns its name.
  bool startPortal(const std::string& name, const std::string& arguments = "") {
    const auto python = folivo::testing::PythonWith("gi");
    if (!python) return false;
    const std::string script =
        (folivo::testing::SourceDir() / "platform/ui-gtk/testing" / name).string();
    const auto started = folivo::testing::RunCommand(
        "DBUS_SESSION_BUS_ADDRESS=" + folivo::testing::ShellQuote(address_) + " " + *python + " " +
        folivo::testing::ShellQuote(script) + " " + folivo::testing::ShellQuote(record().string()) + " " +
        arguments + " >/dev/null 2>&1 & echo $!");
    portal_ = std::atoi(started.out.c_str());
    const std::filesystem::path ready = record().string() + ".ready";
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) ::usleep(10000);
    return std::filesystem::exists(ready);
  }
  std::filesystem::path record() const { return folder_.path() / "portal.json"; }

  folivo::testing::TemporaryDirectory folder_;
  std::string address_;
  pid_t daemon_ = 0;
  pid_t portal_ = 0;
  GDBusConnection* bus_ = nullptr;
};

// Runs this test program again for the tests that filter names, with
// marker set, under a session bus of its own (dbus-run-session); its
// output in out and err. The run gets config and runtime folders of its
// own too: the accessibility bus's launcher keeps a screen reader a test
// turns on in the desktop's settings (dconf, in the config folder), where
// every later test of this program would find one running.
inline int RunOnABusOfItsOwn(const std::string& filter, const std::string& marker, std::string* out,
                             std::string* err) {
  const folivo::testing::TemporaryDirectory folder;
  std::filesystem::create_directories(folder.path() / "config");
  std::filesystem::create_directories(folder.path() / "run");
  std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return platform::ui::testing::RunProgram(
      {"dbus-run-session", "--", self, "--gtest_filter=" + filter}, out,
      {marker + "=1", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
       "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
       "XDG_RUNTIME_DIR=" + (folder.path() / "run").string()},
      err);
}

}  // namespace platform::ui::gtk::testing
