// Test support only: what a desktop session gives WebKit and a test run
// (CI) may lack. WebKit's processes ask the session bus for the desktop's
// services, through a proxy in the runtime folder that its sandbox sees;
// a run without them gets a private runtime folder and a private bus for
// the process (the bus stopped by its id at exit). The desktop's recent
// files go to a data folder of the run's.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/testing.h"

namespace platform::ui::gtk::testing {

// Once a process, before GTK opens (the environment is also what the
// programs it starts get).
inline void EnsureWebSession() {
  static bool done = false;
  if (done) return;
  done = true;
  static folivo::testing::TemporaryDirectory folder;
  // Made here, owner-only: later tests of the process write below the data
  // folder the environment names (a file they cannot write there is a
  // failure far from its cause).
  std::error_code ignored;
  std::filesystem::create_directories(folder.path() / "data", ignored);
  std::filesystem::permissions(folder.path() / "data", std::filesystem::perms::owner_all, ignored);
  setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  if (!getenv("XDG_RUNTIME_DIR") || !*getenv("XDG_RUNTIME_DIR")) {
    std::filesystem::create_directories(folder.path() / "runtime");
    std::filesystem::permissions(folder.path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
  }
  if (getenv("DBUS_SESSION_BUS_ADDRESS") || !folivo::testing::HaveProgram("dbus-daemon")) return;
  const auto started = folivo::testing::RunCommand(
      "dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=" +
      folivo::testing::ShellQuote("unix:path=" + (folder.path() / "bus").string()));
  std::istringstream lines(started.out);
  std::string address;
  static pid_t daemon = 0;
  std::getline(lines, address);
  lines >> daemon;
  if (address.empty() || daemon <= 0) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  atexit([] { kill(daemon, SIGTERM); });
}

}  // namespace platform::ui::gtk::testing
