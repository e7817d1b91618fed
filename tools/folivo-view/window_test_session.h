// The session of the test's own that a window test runs the app in: a
// home with its XDG folders (a returning user's settings in it, from a
// first start made once a program) and a runtime folder, a session bus
// (dbus-daemon --session), the environment that points the app at them,
// the end of the processes a test started, and the digest files are
// compared by.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::window_test_session {

// An accessibility bus an earlier test's session named on the root window
// (that session may have ended) would be asked before this session's: the
// app and the reader find this one through the session bus.
inline void RemoveRootAccessibilityBus() {
  if (!platform::ui::testing::FindProgram("xprop").empty())
    platform::ui::testing::RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
}

// The home's folders (each relative to home) and the runtime folder, which
// only its owner may enter, as the desktop's is.
inline void MakeHome(const std::filesystem::path& home, std::initializer_list<const char*> folders,
                     const std::filesystem::path& run) {
  for (const char* folder : folders) std::filesystem::create_directories(home / folder);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
}

// changes with the display removed: a program that sees no display names
// nothing on the X server's root window, where it would outlive the test
// for the next ones.
inline std::vector<std::string> WithoutDisplay(std::vector<std::string> changes) {
  std::erase_if(changes, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; });
  changes.push_back("DISPLAY");
  return changes;
}

// A session bus of the test's own, in this process's environment changed
// by changes: its pid in bus, its address in address once it has printed
// it (into folder/bus; its complaints into folder/bus.err). Fails the test
// when it does not start or name its address.
//
// The bus sees no display and, unless changes name one, has a runtime
// folder of its own (folder/bus-run): the accessibility bus it starts
// names its socket by the runtime folder and the display, and names itself
// on the display's root window. Shared, a bus ending would take the socket
// and the root window's name from the web session's accessibility bus and
// every later test's app would find it gone.
inline void StartSessionBus(const std::filesystem::path& folder, std::vector<std::string> changes, pid_t& bus,
                            std::string& address) {
  using platform::ui::testing::FindProgram;
  changes = WithoutDisplay(std::move(changes));
  if (std::none_of(changes.begin(), changes.end(),
                   [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR=", 0) == 0; })) {
    MakeHome(folder, {}, folder / "bus-run");
    changes.push_back("XDG_RUNTIME_DIR=" + (folder / "bus-run").string());
  }
  const std::string address_file = (folder / "bus").string();
  bus = platform::ui::testing::StartProgram({FindProgram("dbus-daemon"), "--session", "--nofork", "--print-address=1"},
                                            platform::ui::testing::ChangedEnvironment(changes), address_file,
                                            (folder / "bus.err").string());
  ASSERT_GT(bus, 0);
  ASSERT_TRUE(platform::ui::testing::XServer::Shared().WaitFor([&] {
    std::ifstream in(address_file);
    std::getline(in, address);
    return !address.empty();
  }));
}

// The session of a fixture whose app speaks AT-SPI: the accessibility bus
// the root window names forgotten, home (with folders in it) and run
// made, and the session bus started in the app's environment (into
// folder, as StartSessionBus).
inline void StartAccessibleSession(const std::filesystem::path& folder, const std::filesystem::path& home,
                                   std::initializer_list<const char*> folders, const std::filesystem::path& run,
                                   const std::vector<std::string>& app_environment, pid_t& bus,
                                   std::string& address) {
  RemoveRootAccessibilityBus();
  MakeHome(home, folders, run);
  StartSessionBus(folder, app_environment, bus, address);
}

// The file whose making lets a "held" fake keyring answer (the user
// unlocking it), in the folder StartFakeKeyring was given.
inline std::filesystem::path KeyringRelease(const std::filesystem::path& folder) { return folder / "keyring.release"; }

// The fake Secret Service (tests/support/fake_secret_service.py) in mode on
// the session bus at address, its pid in keyring once it owns the name
// (its complaints into folder/keyring.err); "held" is a locked keyring
// holding items (a JSON list, see the fake) until KeyringRelease(folder)
// is made. Fails the test when it does not start.
inline void StartFakeKeyring(const std::filesystem::path& folder, const std::string& address,
                             const std::string& mode, pid_t& keyring, const std::string& items = "[]") {
  const std::filesystem::path ready = folder / "keyring.ready", listed = folder / "keyring-items.json";
  std::filesystem::remove(ready);
  std::ofstream(listed) << items;
  keyring = platform::ui::testing::StartProgram(
      {"/usr/bin/python3", (folivo::testing::SourceDir() / "tests/support/fake_secret_service.py").string(), mode,
       ready.string(), listed.string(), KeyringRelease(folder).string()},
      platform::ui::testing::ChangedEnvironment({"DBUS_SESSION_BUS_ADDRESS=" + address}), "",
      (folder / "keyring.err").string());
  ASSERT_GT(keyring, 0);
  ASSERT_TRUE(platform::ui::testing::XServer::Shared().WaitFor([&] { return std::filesystem::exists(ready); }))
      << "the fake keyring did not start";
}

// The keyring's item (for StartFakeKeyring's items) of a user signed in to
// the identity service as email, as the app keeps the session; the test
// tokens are good for decades.
inline std::string SignedInIdentityItem(const std::string& email) {
  return std::string(R"({"attributes": {"xdg:schema": ")") + platform::secrets::kSchemaName +
         R"(", "service": ")" + pods::QuendalUXAuthManager::kSecretService +
         R"(", "account": "session"}, "secret": "{\"access_token\": \"held-access\", )"
         R"(\"device_token\": \"held-device\", \"expires_at\": 4102444800, \"profile\": )"
         R"({\"userId\": \"held-user\", \"email\": \")" + email +
         R"(\", \"displayName\": \"Held User\"}}"})";
}

// Ends a process the test started (SIGTERM, then its exit waited for);
// nothing when pid is 0 or less. pid is 0 after.
inline void EndProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = 0;
}
// Each of them, in the order given.
inline void EndProcesses(std::initializer_list<pid_t*> pids) {
  for (pid_t* pid : pids) EndProcess(*pid);
}

// How the app is run in the session.
struct AppSettings {
  // GTK speaks AT-SPI (on the session bus's accessibility bus), so that
  // the test finds the controls by their names as a screen reader does.
  bool accessible = true;
  // The window prints what it shows (the reader screens' "shown page"
  // lines), the tests' hook.
  bool reports = false;
  // The home is a new user's: the first start's welcome cards (and the
  // source switcher's one opening by itself as they close) come as a new user
  // meets them. Else it is a returning user's (ReturningUserSettings).
  bool first_run_cards = false;
};

inline std::vector<std::string> AppEnvironment(const std::filesystem::path& home, const std::filesystem::path& run,
                                               const std::string& bus_address, const AppSettings& settings = {});

namespace returning_user {

// Where a click on the file browser's empty list falls (the window at the
// screen's origin), and the source switcher's rows, dark text on white
// where the empty list is white.
constexpr int kBesideX = 900, kBesideY = 700;
constexpr int kRowsLeft = 20, kRowsTop = 60, kRowsRight = 380, kRowsBottom = 280;

inline bool SourceSwitcherShown() {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(kRowsRight, kRowsBottom);
  if (screen.width() == 0) return false;
  for (int y = kRowsTop; y < kRowsBottom; ++y)
    for (int x = kRowsLeft; x < kRowsRight; ++x)
      if (platform::ui::testing::PixelAt(screen, x, y).r < 100) return true;
  return false;
}

// The visible window of process app whose name matches pattern, once one
// shows (polled); empty when none did. A window an earlier test's app is
// still closing is not it.
inline std::string WindowOf(pid_t app, const std::string& pattern, int rounds = 1200) {
  using platform::ui::testing::RunProgram;
  std::string window;
  platform::ui::testing::XServer::Shared().WaitFor(
      [&] {
        std::string ids;
        RunProgram({"xdotool", "search", "--onlyvisible", "--name", pattern}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
          std::string pid;
          if (id.empty() || RunProgram({"xdotool", "getwindowpid", id}, &pid) != 0) continue;
          if (std::atoi(pid.c_str()) != app) continue;
          window = id;
          return true;
        }
        return false;
      },
      rounds);
  return window;
}

// One start of `folivo-view` in home (its runtime folder run, its bus at
// address) as a user starts it: meet's answer to what the start shows,
// then the window (at the screen's origin) closed by Ctrl+W and the app's
// exit waited for.
inline void Start(const std::filesystem::path& folder, const std::filesystem::path& home,
                  const std::filesystem::path& run, const std::string& address,
                  const std::function<void(pid_t app)>& meet) {
  using platform::ui::testing::RunProgram;
  using platform::ui::testing::XServer;
  pid_t app = platform::ui::testing::StartProgram(
      {FOLIVO_VIEW_EXECUTABLE},
      platform::ui::testing::ChangedEnvironment(
          AppEnvironment(home, run, address, {.accessible = false, .first_run_cards = true})),
      (folder / "out").string(), (folder / "err").string());
  ASSERT_GT(app, 0);
  ASSERT_NO_FATAL_FAILURE(meet(app));
  const std::string window = WindowOf(app, walk::AnyAppTitle());
  ASSERT_FALSE(window.empty()) << folivo::testing::ReadIfPresent(folder / "err");
  RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
  RunProgram({"xdotool", "mousemove", "--sync", "600", "400", "click", "1"});
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  const bool ended = XServer::Shared().WaitFor([&] { return waitpid(app, &status, WNOHANG) == app; }, 600);
  if (!ended) EndProcess(app);
  ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the app did not quit on Ctrl+W: " << folivo::testing::ReadIfPresent(folder / "err");
}

// A new user's first start, in a home of folder's own: the welcome cards
// closed by Return (Get Started), the source switcher that then opens by
// itself closed by a click beside it, the window closed. The app's settings folder they leave into settings (left
// empty when a step failed).
inline void FirstStart(const std::filesystem::path& folder, std::filesystem::path& settings) {
  using platform::ui::testing::RunProgram;
  using platform::ui::testing::XServer;
  const std::filesystem::path home = folder / "home", run = folder / "run";
  MakeHome(home, {"Documents"}, run);
  pid_t bus = 0;
  std::string address;
  ASSERT_NO_FATAL_FAILURE(StartSessionBus(folder, {}, bus, address));
  struct BusEnd {
    pid_t& bus;
    ~BusEnd() { EndProcess(bus); }
  } bus_end{bus};
  ASSERT_NO_FATAL_FAILURE(Start(folder, home, run, address, [&](pid_t app) {
    const std::string deck = WindowOf(app, walk::TitleOf("Welcome"));
    ASSERT_FALSE(deck.empty()) << "no welcome cards at a first start: "
                               << folivo::testing::ReadIfPresent(folder / "err");
    RunProgram({"xdotool", "windowfocus", "--sync", deck});
    RunProgram({"xdotool", "key", "Return"});
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] { return WindowOf(app, walk::TitleOf("Welcome"), 1).empty(); }, 600))
        << "Return did not close the welcome cards";
    // Where the switcher's rows are looked for: the window at the origin.
    const std::string window = WindowOf(app, walk::AnyAppTitle());
    ASSERT_FALSE(window.empty()) << folivo::testing::ReadIfPresent(folder / "err");
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    ASSERT_TRUE(XServer::Shared().WaitFor(SourceSwitcherShown, 600))
        << "the source switcher did not open by itself as the welcome cards closed";
    // A click that came before the popover took input is clicked again.
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kBesideX), std::to_string(kBesideY), "click",
                      "1"});
          return XServer::Shared().WaitFor([] { return !SourceSwitcherShown(); }, 40);
        },
        5))
        << "a click beside the source switcher did not close it";
  }));
  ASSERT_TRUE(std::filesystem::exists(home / ".config/folivo/settings.sqlite"));
  settings = home / ".config/folivo";
}

}  // namespace returning_user

// The app's settings folder (.config/folivo) as a returning user's home
// holds it: written by the app itself in a first start made through real
// input, once a test program, under the shared X server (see
// returning_user::FirstStart). Empty when that start failed (the test
// that asked first fails).
inline const std::filesystem::path& ReturningUserSettings() {
  static folivo::testing::TemporaryDirectory folder;
  static const std::filesystem::path settings = [] {
    std::filesystem::path made;
    returning_user::FirstStart(folder.path(), made);
    return made;
  }();
  return settings;
}

// home as a returning user's, the first time the program asks for it: the
// settings a first start wrote (ReturningUserSettings) put into it, each
// beside what the test has put there already (a setting or a services
// file of its own is kept). Asked again (a later start in that home), the
// home is left as the app left it.
inline void SeedReturningUser(const std::filesystem::path& home) {
  static std::set<std::filesystem::path> seeded;
  if (!seeded.insert(std::filesystem::absolute(home).lexically_normal()).second) return;
  const std::filesystem::path& settings = ReturningUserSettings();
  if (settings.empty()) return;
  const std::filesystem::path mine = home / ".config/folivo";
  std::filesystem::create_directories(mine);
  std::filesystem::permissions(mine, std::filesystem::perms::owner_all);
  for (const auto& entry : std::filesystem::directory_iterator(settings))
    if (entry.path().filename().string().rfind("settings.sqlite", 0) != 0)
      std::filesystem::copy(entry.path(), mine / entry.path().filename(),
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  const platform::settings::UserDefaults written({(settings / "settings.sqlite").string(), {}});
  platform::settings::UserDefaults kept({(mine / "settings.sqlite").string(), {}});
  for (const std::string& key : written.ApplicationKeys())
    if (!kept.ObjectForKey(key))
      if (const std::optional<platform::settings::Value> value = written.ObjectForKey(key)) kept.SetObject(key, *value);
  kept.Synchronize();
}

// The changes (for ChangedEnvironment) that run the app in the session:
// the X server's environment (with GTK's accessibility as settings say),
// HOME and the XDG folders under home, the runtime folder run, no
// documents folder of the user's naming, and the session bus at
// bus_address once there is one. A fixture adds its own entries after.
// Unless settings ask for a new user's, home is a returning user's
// (SeedReturningUser).
inline std::vector<std::string> AppEnvironment(const std::filesystem::path& home, const std::filesystem::path& run,
                                               const std::string& bus_address, const AppSettings& settings) {
  if (!settings.first_run_cards) SeedReturningUser(home);
  std::vector<std::string> env;
  for (const std::string& e : platform::ui::testing::XServer::Shared().Environment())
    if (!settings.accessible || (e.rfind("GTK_A11Y", 0) != 0 && e.rfind("NO_AT_BRIDGE", 0) != 0)) env.push_back(e);
  if (settings.accessible) env.insert(env.end(), {"GTK_A11Y=atspi", "NO_AT_BRIDGE"});
  const std::string home_folder = home.string();
  for (const std::string& entry :
       {"HOME=" + home_folder, "XDG_CONFIG_HOME=" + home_folder + "/.config",
        "XDG_DATA_HOME=" + home_folder + "/.local/share", "XDG_STATE_HOME=" + home_folder + "/.local/state",
        "XDG_CACHE_HOME=" + home_folder + "/.cache", "XDG_RUNTIME_DIR=" + run.string(),
        std::string("XDG_DOCUMENTS_DIR"),
        std::string(settings.reports ? "FOLIVO_VIEW_REPORTS=1" : "FOLIVO_VIEW_REPORTS")})
    env.push_back(entry);
  if (!bus_address.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
  return env;
}

// The screen as it is now, into the folder FOLIVO_VIEW_TEST_SCREENSHOTS
// names (as name.png) for a person to look at; nothing without it.
inline void Shot(const std::string& name) {
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    platform::ui::testing::RunProgram(
        {"import", "-window", "root", (std::filesystem::path(shots) / (name + ".png")).string()});
}

// sha256sum's digest of the file's bytes (empty when it could not read it).
inline std::string Sha256(const std::filesystem::path& path) {
  std::string out;
  platform::ui::testing::RunProgram({"sha256sum", path.string()}, &out);
  return out.substr(0, out.find(' '));
}

}  // namespace folivo::view::window_test_session
