/*
 * Keeps settings in an SQLite table as encoded blobs and layers a managed JSON file above them and
 * in-memory fallbacks below. The constructor opens the connection and prepares three statements
 * that later calls reuse, so mutex_ guards the connection, the statements, registration_ and
 * managed_ together. Typed reads all go through ObjectForKey and convert what it returns. Writers
 * release the mutex before they post the change notification. CheckForOutsideChanges polls
 * SQLite's data_version and an inotify descriptor, and WatchOnLoop repeats that check through
 * tasks that hold a weak pointer to the store.
 */
#include "platform/settings/user_defaults.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/private_folders.h"

namespace platform::settings {

namespace {

// A variable that is set but empty counts as unset, which is how the XDG rules treat it.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/"); }

void Warn(const std::string& what) { std::fprintf(stderr, "folivo: settings: %s\n", what.c_str()); }

// Folds ASCII case byte by byte. The casts to unsigned char matter because std::tolower is
// undefined for negative values, which a plain char above 0x7f can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns a reference to the pointer itself so that ScopedStandard can both read and replace it;
// null means that no store is installed.
UserDefaults*& StandardOverride() {
  static UserDefaults* standard = nullptr;
  return standard;
}

}  // namespace

UserDefaults::Location UserDefaults::DefaultLocation() {
  Location location;
  const std::string config_home = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
  location.database = config_home + "/folivo/settings.sqlite";
  const std::string dirs = EnvOr("XDG_CONFIG_DIRS", "/etc/xdg");
  std::size_t start = 0;
  // Splits at colons. For "/a:relative:/b" the pieces start at 0, 3 and 12; the last find fails,
  // end becomes the size 14, and start = 15 ends the loop. An empty piece is dropped by the check
  // below.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Relative entries are to be ignored.
    if (!dir.empty() && dir[0] == '/') location.managed_files.push_back(dir + "/folivo/managed.json");
    start = end + 1;
  }
  return location;
}

UserDefaults::UserDefaults(Location location)
    : location_(std::move(location)), alive_(std::make_shared<UserDefaults*>(this)) {
  Open();
  managed_ = ReadManagedFile();
  // Non-blocking, so the loop that drains events in CheckForOutsideChanges ends when the queue is
  // empty instead of waiting for the next event.
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  WatchManagedFolders();
}

// Clears the shared cell first, so a watch task that still finds the cell sees a null store. The
// statements are finalized before the close because sqlite3_close refuses a connection with live
// statements. Closing the inotify descriptor also drops its watches.
UserDefaults::~UserDefaults() {
  *alive_ = nullptr;
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(remove_);
  sqlite3_close(db_);
  if (inotify_fd_ >= 0) close(inotify_fd_);
}

// The override is tested before the static is reached, so while a ScopedStandard is in force the
// real settings database is not opened through this call.
UserDefaults& UserDefaults::Standard() {
  if (UserDefaults* installed = StandardOverride()) return *installed;
  static UserDefaults standard(DefaultLocation());
  return standard;
}

// Saves the previous pointer before replacing it, so nested scopes unwind in reverse order. The
// store is referenced, not owned, and has to outlive the scope.
UserDefaults::ScopedStandard::ScopedStandard(UserDefaults& defaults)
    : previous_(StandardOverride()) {
  StandardOverride() = &defaults;
}

UserDefaults::ScopedStandard::~ScopedStandard() { StandardOverride() = previous_; }

bool UserDefaults::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // message is allocated by SQLite and must go back through sqlite3_free, which accepts null.
  Warn(std::string(sql) + ": " + (message ? message : "failed"));
  sqlite3_free(message);
  return false;
}

void UserDefaults::Open() {
  std::string path = location_.database;
  if (!path.empty()) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    MakeFoldersPrivately(folder.string());
    // Applied on every open, so a folder that already existed with wider permissions is narrowed
    // to its owner too.
    chmod(folder.c_str(), 0700);
  }
  const bool memory = path.empty();
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own lock on the connection, so any new method that
  // touches db_ or a statement has to hold mutex_.
  int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite normally hands back a connection even when opening fails; it carries the error text,
    // so it is read first and closed afterwards.
    Warn("cannot open " + path + ": " + sqlite3_errmsg(db_) + "; keeping settings in memory");
    sqlite3_close(db_);
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  sqlite3_busy_timeout(db_, 10000);
  Exec("PRAGMA journal_mode=WAL");
  // With write-ahead logging, NORMAL does not sync the log at each commit: a commit survives the
  // death of the process, while a power cut may drop the latest ones without corrupting the file.
  Exec("PRAGMA synchronous=NORMAL");
  // Keys are bytes (a NUL is part of a key), so both columns are blobs.
  if (!Exec("CREATE TABLE IF NOT EXISTS defaults(key BLOB PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID")) {
    // sqlite3_open_v2 does not read the file's contents, so a file that is not a database opens
    // without error and is found out when the table is created.
    Warn("the database " + path + " is not usable; keeping settings in memory");
    sqlite3_close(db_);
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Exec("CREATE TABLE defaults(key BLOB PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID");
  }
  // Prepared after both fallbacks, since a statement belongs to the connection it was prepared on
  // and would not survive swapping db_.
  sqlite3_prepare_v2(db_, "SELECT value FROM defaults WHERE key = ?1", -1, &select_, nullptr);
  sqlite3_prepare_v2(db_,
                     "INSERT INTO defaults(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     -1, &upsert_, nullptr);
  sqlite3_prepare_v2(db_, "DELETE FROM defaults WHERE key = ?1", -1, &remove_, nullptr);
  // Takes the starting point for CheckForOutsideChanges. SQLite changes data_version when another
  // connection commits, not for commits on this one, so the store's own writes do not look like
  // outside changes.
  sqlite3_stmt* version = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &version, nullptr) == SQLITE_OK &&
      sqlite3_step(version) == SQLITE_ROW)
    data_version_ = sqlite3_column_int64(version, 0);
  sqlite3_finalize(version);
}

std::optional<Value> UserDefaults::ReadStored(std::string_view key) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!select_) return std::nullopt;
  sqlite3_reset(select_);
  // SQLITE_STATIC makes SQLite keep the caller's pointer without copying; the key must stay valid
  // until the bindings are cleared below.
  sqlite3_bind_blob64(select_, 1, key.data(), key.size(), SQLITE_STATIC);
  std::optional<Value> result;
  if (sqlite3_step(select_) == SQLITE_ROW) {
    // The blob belongs to the statement and is valid until the reset, so it is decoded before
    // that. SQLite returns null for a zero-length blob, hence the size of 0 in that case.
    const void* blob = sqlite3_column_blob(select_, 0);
    const int size = sqlite3_column_bytes(select_, 0);
    // A value this program cannot read (written by a later version, or
    // damaged) reads as absent.
    result = Decode(std::string_view(static_cast<const char*>(blob), blob ? size : 0));
  }
  // The reset ends the read transaction, which would otherwise pin an old snapshot of the log.
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return result;
}

// The managed domain answers for kManagedConfigurationKey alone: with a managed file {"x": 1}, a
// lookup of "x" goes straight to the database. A stored null value counts as present, so it hides
// a registered fallback.
std::optional<Value> UserDefaults::ObjectForKey(std::string_view key) const {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (managed_ && key == kManagedConfigurationKey) return managed_;
  }
  if (auto stored = ReadStored(key)) return stored;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = registration_.find(std::string(key));
  if (it != registration_.end()) return it->second;
  return std::nullopt;
}

bool UserDefaults::BoolForKey(std::string_view key) const {
  const std::optional<Value> v = ObjectForKey(key);
  if (!v) return false;
  if (v->is_number()) return v->AsBool();
  // Words other than these two fall through to the number: "no" and "0.5" both have the leading
  // integer 0 and read as false, " 12abc" gives 12 and reads as true.
  if (const std::string* s = v->string())
    return EqualsIgnoringCase(*s, "yes") || EqualsIgnoringCase(*s, "true") || LeadingInteger(*s) != 0;
  return false;
}

std::int64_t UserDefaults::IntegerForKey(std::string_view key) const {
  const std::optional<Value> v = ObjectForKey(key);
  if (!v) return 0;
  if (v->is_number()) return v->AsInteger();
  if (const std::string* s = v->string()) return LeadingInteger(*s);
  return 0;
}

double UserDefaults::DoubleForKey(std::string_view key) const {
  const std::optional<Value> v = ObjectForKey(key);
  if (!v) return 0;
  if (v->is_number()) return v->AsReal();
  if (const std::string* s = v->string()) return LeadingReal(*s);
  return 0;
}

std::optional<std::string> UserDefaults::StringForKey(std::string_view key) const {
  const std::optional<Value> v = ObjectForKey(key);
  if (!v) return std::nullopt;
  if (const std::string* s = v->string()) return *s;
  // A boolean becomes "1" or "0", not a word.
  if (v->kind() == Value::Kind::kBool || v->kind() == Value::Kind::kInteger)
    return std::to_string(v->AsInteger());
  if (v->kind() == Value::Kind::kReal) {
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // double, such as "2.75", whatever the locale; 64 characters are more than that needs.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v->AsReal()).ptr;
    return std::string(text, end);
  }
  return std::nullopt;
}

void UserDefaults::SetObject(std::string_view key, const Value& value) {
  // Encoded before the lock is taken, because Encode can throw on oversized text and should do so
  // before the shared statement is touched.
  const std::string encoded = Encode(value);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sqlite3_reset(upsert_);
    sqlite3_bind_blob64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC);
    sqlite3_bind_blob64(upsert_, 2, encoded.data(), encoded.size(), SQLITE_STATIC);
    // There is no explicit transaction, so SQLite commits when the step finishes. A failure is
    // logged and not reported to the caller.
    if (sqlite3_step(upsert_) != SQLITE_DONE) Warn(std::string("write failed: ") + sqlite3_errmsg(db_));
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
  }
  // Posted outside the lock, so observers do not run while other threads wait for mutex_. An equal
  // value posts as well.
  PostChange();
}

// Deleting a key that is not there also succeeds and posts. Afterwards a registered fallback for
// the key shows through again.
void UserDefaults::RemoveObject(std::string_view key) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sqlite3_reset(remove_);
    sqlite3_bind_blob64(remove_, 1, key.data(), key.size(), SQLITE_STATIC);
    if (sqlite3_step(remove_) != SQLITE_DONE) Warn(std::string("remove failed: ") + sqlite3_errmsg(db_));
    sqlite3_reset(remove_);
    sqlite3_clear_bindings(remove_);
  }
  PostChange();
}

void UserDefaults::SetMaybeNilObject(std::string_view key, const std::optional<Value>& value) {
  if (value)
    SetObject(key, *value);
  else
    RemoveObject(key);
}

void UserDefaults::RegisterDefaults(const Dictionary& defaults) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Merges into what was registered before; keys missing from this call keep their earlier
    // fallback.
    for (const auto& [k, v] : defaults) registration_.insert_or_assign(k, v);
  }
  PostChange();
}

bool UserDefaults::Synchronize() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (location_.database.empty()) return true;
  // A passive checkpoint copies what it can without waiting for readers or writers, so part of the
  // log may remain afterwards.
  return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

std::vector<std::string> UserDefaults::ApplicationKeys() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> keys;
  sqlite3_stmt* all = nullptr;
  // Blobs sort by byte value, so "k10" comes before "k2".
  if (sqlite3_prepare_v2(db_, "SELECT key FROM defaults ORDER BY key", -1, &all, nullptr) == SQLITE_OK) {
    while (sqlite3_step(all) == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(all, 0);
      keys.emplace_back(static_cast<const char*>(blob), blob ? sqlite3_column_bytes(all, 0) : 0);
    }
  }
  sqlite3_finalize(all);
  return keys;
}

std::optional<Value> UserDefaults::ReadManagedFile() const {
  // The first file that can be opened decides. If it turns out oversized, unreadable or not an
  // object, the answer is nothing, and later candidates are not tried.
  for (const std::string& path : location_.managed_files) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    std::string text;
    // Checks the open descriptor rather than the path, so the answer concerns the very file that
    // is read next.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= kMaxManagedFileSize;
    if (ok) {
      char buffer[65536];
      ssize_t n;
      // The file may grow after fstat, so the size is tested again while reading; text can pass
      // the limit by at most one buffer before the loop stops.
      while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxManagedFileSize)
        text.append(buffer, static_cast<std::size_t>(n));
      // n is 0 at the end of the file, -1 after a read error, and positive when the size limit
      // stopped the loop.
      ok = n == 0 && text.size() <= kMaxManagedFileSize;
    }
    close(fd);
    if (!ok) {
      Warn("ignoring the managed configuration " + path);
      return std::nullopt;
    }
    std::string error;
    std::optional<Value> value = ParseJson(text, &error);
    if (!value || !value->dictionary()) {
      Warn("the managed configuration " + path + " is not a JSON object" +
           (error.empty() ? "" : ": " + error));
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

void UserDefaults::WatchManagedFolders() {
  if (inotify_fd_ < 0) return;
  for (int watch : watches_) inotify_rm_watch(inotify_fd_, watch);
  watches_.clear();
  // Folders are watched instead of the files, since a file replaced by renaming is a new inode
  // that a watch on the old one would miss. IN_MOVED_TO reports such a replacement, IN_CREATE a
  // new folder on the way down.
  constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                    IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;
  for (const std::string& file : location_.managed_files) {
    // The file's folder, and its nearest existing ancestor, whose new
    // entries may be the way down to the file.
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    // If only /r exists on the path /r/etc1/folivo, the first two attempts fail and the watch
    // lands on /r. If the file's own folder exists, it is watched and so is its parent, which
    // reports the folder being replaced.
    for (bool first = true; !dir.empty(); first = false) {
      const int watch = inotify_add_watch(inotify_fd_, dir.c_str(), kEvents | IN_ONLYDIR);
      if (watch >= 0) watches_.push_back(watch);
      if (watch >= 0 && !first) break;
      // The root is its own parent; without this test the climb would not end when the root cannot
      // be watched.
      if (dir == dir.parent_path()) break;
      dir = dir.parent_path();
    }
  }
}

bool UserDefaults::CheckForOutsideChanges() {
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW) {
      const std::int64_t now = sqlite3_column_int64(version, 0);
      if (now != data_version_) changed = true;
      data_version_ = now;
    }
    sqlite3_finalize(version);

    bool events = false;
    if (inotify_fd_ >= 0) {
      alignas(inotify_event) char buffer[4096];
      while (read(inotify_fd_, buffer, sizeof buffer) > 0) events = true;
    }
    if (events) {
      // Watches are renewed before the file is read, so a change made after the read still raises
      // an event for the next check.
      WatchManagedFolders();
      std::optional<Value> managed = ReadManagedFile();
      // Events merely prompt a new read; the comparison decides. Rewriting the file with equal
      // content is not a change.
      if (managed.has_value() != managed_.has_value() || (managed && !(*managed == *managed_)))
        changed = true;
      managed_ = std::move(managed);
    }
  }
  if (changed) PostChange();
  return changed;
}

void UserDefaults::WatchOnLoop(dispatch::MainLoop& loop, double interval) {
  struct Watch {
    // Each task posts the next one after its check, so there is one pending task per call of
    // WatchOnLoop. The loop is captured by reference, the store through the weak pointer.
    static void Schedule(dispatch::MainLoop& loop, double interval, std::weak_ptr<UserDefaults*> weak) {
      loop.PostAfter(
          interval,
          [&loop, interval, weak] {
            // Locking keeps the pointer cell alive, not the store, so the cell's content has to be
            // tested as well.
            std::shared_ptr<UserDefaults*> alive = weak.lock();
            if (!alive || !*alive) return;
            (*alive)->CheckForOutsideChanges();
            Schedule(loop, interval, weak);
          },
          "settings watch");
    }
  };
  Watch::Schedule(loop, interval, alive_);
}

// The sender is this store, which lets an observer filter out the changes of other stores in the
// process.
void UserDefaults::PostChange() {
  dispatch::NotificationCenter::Default().Post(kUserDefaultsDidChangeNotification, this);
}

}  // namespace platform::settings
