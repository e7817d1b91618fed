// The user-defaults store: small settings of the whole app, kept in an
// SQLite database ($XDG_CONFIG_HOME/folivo/settings.sqlite, write-ahead
// logging, a busy time-out so that two processes take turns). A key is read
// from three domains in order:
// - the managed domain: read-only, an administrator's JSON file
//   (folivo/managed.json in the first folder of $XDG_CONFIG_DIRS that has
//   one) whose object is the value of kManagedConfigurationKey;
// - the application domain: the database, each write one transaction;
// - the registration domain: fallbacks registered in memory.
// Every change posts kUserDefaultsDidChangeNotification (sender: the
// store) on the writer's thread; changes by another process and of the
// managed file are noticed by CheckForOutsideChanges, which WatchOnLoop
// runs on the main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::dispatch {
class MainLoop;
}

namespace platform::settings {

inline constexpr char kUserDefaultsDidChangeNotification[] = "UserDefaultsDidChangeNotification";
// The key under which the managed domain holds the administrator's configuration.
inline constexpr char kManagedConfigurationKey[] = "com.apple.configuration.managed";
// A managed file larger than this is ignored.
inline constexpr std::size_t kMaxManagedFileSize = 16u << 20;

class UserDefaults {
 public:
  struct Location {
    // The database file; empty: in memory only.
    std::string database;
    // Candidate managed files, the first existing one wins.
    std::vector<std::string> managed_files;
  };
  // From the XDG variables ($XDG_CONFIG_HOME, default ~/.config;
  // $XDG_CONFIG_DIRS, default /etc/xdg).
  static Location DefaultLocation();

  explicit UserDefaults(Location location);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The process's store, opened at DefaultLocation on first use (or the one
  // a ScopedStandard installs).
  static UserDefaults& Standard();
  // Installs a store as the standard one for a scope (tests).
  class ScopedStandard {
   public:
    explicit ScopedStandard(UserDefaults& defaults);
    ~ScopedStandard();
    ScopedStandard(const ScopedStandard&) = delete;
    ScopedStandard& operator=(const ScopedStandard&) = delete;

   private:
    UserDefaults* previous_;
  };

  // The value in the first domain that has the key.
  std::optional<Value> ObjectForKey(std::string_view key) const;
  // Typed reads: a number's truth value, or a string's ("YES", "true"
  // in any case, or a non-zero leading integer); else false.
  bool BoolForKey(std::string_view key) const;
  // A number truncated, or a string's leading integer; else 0.
  std::int64_t IntegerForKey(std::string_view key) const;
  double DoubleForKey(std::string_view key) const;
  // A string, or a number's text; else nothing.
  std::optional<std::string> StringForKey(std::string_view key) const;

  // Writes into the application domain.
  void SetObject(std::string_view key, const Value& value);
  void SetBool(std::string_view key, bool value) { SetObject(key, Value(value)); }
  void SetInteger(std::string_view key, std::int64_t value) { SetObject(key, Value(static_cast<long>(value))); }
  void SetDouble(std::string_view key, double value) { SetObject(key, Value(value)); }
  void RemoveObject(std::string_view key);
  // Stores the value, or removes the key when there is none.
  void SetMaybeNilObject(std::string_view key, const std::optional<Value>& value);

  // Entries of the registration domain (replacing equal keys).
  void RegisterDefaults(const Dictionary& defaults);

  // Every write is committed when it returns; this checkpoints the log
  // into the database. False when the database is not usable.
  bool Synchronize();

  // Notices what changed outside: commits of another process, and a new,
  // changed or removed managed file. Posts the change notification and
  // answers true when something did.
  bool CheckForOutsideChanges();
  // Runs CheckForOutsideChanges on the loop every interval seconds while
  // the store lives.
  void WatchOnLoop(dispatch::MainLoop& loop, double interval = 0.5);

  // The keys of the application domain, sorted (tests, tools).
  std::vector<std::string> ApplicationKeys() const;
  const Location& location() const { return location_; }

 private:
  void Open();
  bool Exec(const char* sql);
  std::optional<Value> ReadStored(std::string_view key) const;
  std::optional<Value> ReadManagedFile() const;
  void WatchManagedFolders();
  void PostChange();

  Location location_;
  mutable std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  std::int64_t data_version_ = 0;
  Dictionary registration_;
  std::optional<Value> managed_;
  int inotify_fd_ = -1;
  std::vector<int> watches_;
  // Lets a watch task on the loop know the store is gone.
  std::shared_ptr<UserDefaults*> alive_;
};

}  // namespace platform::settings
