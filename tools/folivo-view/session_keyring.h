// The desktop keyring of a window walk's session, as a login leaves it: a
// gnome-keyring-daemon on the session's bus (one of its own, or the walk's),
// its keyring in the walk's home, unlocked with the password "test" as the
// login unlocks it. The app started on that bus keeps its secrets there as
// on a desktop; secret-tool reads them back on the same bus. The daemon and
// a bus started for it are ended, and waited for, at Stop or the end.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/secrets/secret_store.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"

namespace folivo::view::window_test_session {

// The files the app's secret store keeps entries in where it has no keyring
// (under its data folder data_home/folivo): none where every secret went to
// the keyring.
inline std::vector<std::filesystem::path> SecretFiles(const std::filesystem::path& data_home) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(data_home / "folivo/secrets", error), end;
       !error && entry != end; entry.increment(error))
    if (entry->is_regular_file()) files.push_back(entry->path());
  return files;
}

class SessionKeyring {
 public:
  static constexpr char kPassword[] = "test";

  SessionKeyring() = default;
  ~SessionKeyring() { Stop(); }
  SessionKeyring(const SessionKeyring&) = delete;
  SessionKeyring& operator=(const SessionKeyring&) = delete;

  // What this machine lacks for a keyring of the walk's own, for the
  // walk's skip; empty when it has it all.
  static std::string Missing() {
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"})
      if (platform::ui::testing::FindProgram(program).empty())
        return std::string("no ") + program + " for a keyring of the walk's own";
    return "";
  }

  // A session bus of its own, then the daemon on it (as StartOn). Its
  // files go to folder/keyring-bus*.
  void Start(const std::filesystem::path& folder, const std::vector<std::string>& environment) {
    std::filesystem::create_directories(folder / "keyring-bus");
    ASSERT_NO_FATAL_FAILURE(StartSessionBus(folder / "keyring-bus", environment, bus_, address_));
    ASSERT_NO_FATAL_FAILURE(StartOn(address_, folder, environment));
  }

  // The daemon on the session bus at address, in this process's
  // environment changed by environment (the app's changes, less the
  // display): that must name the walk's own HOME and XDG_RUNTIME_DIR, since
  // the keyring file goes to the data folder and its control socket to the
  // runtime folder, where the desktop's would be the user's own keyring.
  // Returns once the daemon owns the Secret Service's name on the bus and
  // its default keyring is unlocked; fails the test when it does not get
  // there. Its output goes to folder/keyring.out and folder/keyring.err.
  void StartOn(const std::string& address, const std::filesystem::path& folder,
               const std::vector<std::string>& environment) {
    for (const char* name : {"HOME=", "XDG_RUNTIME_DIR="})
      ASSERT_TRUE(std::any_of(environment.begin(), environment.end(),
                              [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
          << "the keyring's " << name << " must be the walk's own";
    address_ = address;
    err_ = folder / "keyring.err";
    std::vector<std::string> changes = WithoutDisplay(environment);
    changes.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    ASSERT_NO_FATAL_FAILURE(StartDaemon(platform::ui::testing::ChangedEnvironment(changes), folder / "keyring.out"));
    bool ended = false;
    ASSERT_TRUE(platform::ui::testing::XServer::Shared().WaitFor(
        [&] {
          int status = 0;
          ended = waitpid(daemon_, &status, WNOHANG) == daemon_;
          return ended || Ready();
        },
        400))
        << "the keyring did not start: " << folivo::testing::ReadIfPresent(err_);
    if (ended) daemon_ = 0;
    ASSERT_FALSE(ended) << "the keyring ended at its start: " << folivo::testing::ReadIfPresent(err_);
  }

  // The daemon, then a bus started for it.
  void Stop() {
    EndProcesses({&daemon_, &bus_});
  }

  const std::string& address() const { return address_; }
  // The changes that start the app (and secret-tool, and the accessible
  // tree's reader) on the keyring's bus.
  std::vector<std::string> Environment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }

  // The keyring's value for the app's entry (secret-tool's lookup); none
  // when it holds none.
  std::optional<std::string> Lookup(const std::string& service, const std::string& account) const {
    std::string out;
    if (platform::ui::testing::RunProgram({"secret-tool", "lookup", "service", service, "account", account}, &out,
                                          Environment()) != 0)
      return std::nullopt;
    return out;
  }
  // The values of every item of the app's (its schema's) in the keyring.
  std::vector<std::string> Secrets() const {
    std::string out, err;
    platform::ui::testing::RunProgram(
        {"secret-tool", "search", "--all", "xdg:schema", platform::secrets::kSchemaName}, &out, Environment(), &err);
    std::vector<std::string> secrets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("secret = ", 0) == 0) secrets.push_back(line.substr(9));
    return secrets;
  }

 private:
  // The daemon as a login starts it, reading the password on its standard
  // input; kept in the foreground, so that it is this process's to end.
  void StartDaemon(std::vector<std::string> environment, const std::filesystem::path& out) {
    std::vector<std::string> argv = {platform::ui::testing::FindProgram("gnome-keyring-daemon"), "--foreground",
                                     "--unlock", "--components=secrets"};
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int password[2] = {-1, -1};
    ASSERT_EQ(pipe2(password, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, password[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(password[0]);
    // The password, then its end: the daemon reads to the end of its input.
    const bool written = write(password[1], kPassword, sizeof kPassword - 1) == sizeof kPassword - 1;
    close(password[1]);
    ASSERT_EQ(spawned, 0) << "gnome-keyring-daemon did not start";
    daemon_ = pid;
    ASSERT_TRUE(written) << "the keyring's password could not be given";
  }

  // Whether the daemon owns the Secret Service's name (asked of the bus,
  // which starts nothing for it) and its default keyring is unlocked.
  bool Ready() const {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    const auto call = [&](const char* destination, const char* path, const char* interface, const char* method,
                          GVariant* parameters) {
      return g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, nullptr,
                                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    };
    bool ready = false;
    if (GVariant* owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
      gboolean has_owner = FALSE;
      g_variant_get(owned, "(b)", &has_owner);
      g_variant_unref(owned);
      GVariant* alias = has_owner ? call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                         "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"))
                                  : nullptr;
      const char* collection = nullptr;
      if (alias) g_variant_get(alias, "(&o)", &collection);
      if (collection && std::string_view(collection) != "/") {
        if (GVariant* locked = call("org.freedesktop.secrets", collection, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"))) {
          GVariant* value = nullptr;
          g_variant_get(locked, "(v)", &value);
          ready = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(value);
          if (value) g_variant_unref(value);
          g_variant_unref(locked);
        }
      }
      if (alias) g_variant_unref(alias);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return ready;
  }

  std::string address_;
  std::filesystem::path err_;
  pid_t bus_ = 0;
  pid_t daemon_ = 0;
};

}  // namespace folivo::view::window_test_session
