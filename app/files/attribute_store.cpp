/*
 * Keeps attribute values in an SQLite table, one row per key and name, and decides between that
 * table and the file's own attribute. The static calls that take a path try the file first and
 * turn to the shared store when the file refuses or lacks the value. A value the file accepts
 * clears its row, so an old one cannot come back later. The table operations hold the instance's
 * mutex and go through one helper, which fails when the database is not open.
 */
#include "app/files/attribute_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/files/kn_installed.h"
#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {
namespace {

// Allocated once and never deleted, so code still running while the process exits finds the holder
// intact. The function passed in makes the default store.
KNInstalled<KNAttributeStore>& InstalledStore() {
  static auto* installed = new KNInstalled<KNAttributeStore>([] {
    return std::make_shared<KNAttributeStore>(platform::files::ApplicationSupportFolder() + "/attributes.sqlite");
  });
  return *installed;
}

// One statement with bound text parameters; the first column of its first
// row, when asked.
bool Run(sqlite3* db, const char* sql, std::initializer_list<std::string_view> parameters,
         std::optional<std::string>* column = nullptr) {
  // A store whose database failed to open has a null handle, so its reads and writes fail here
  // instead of reaching SQLite.
  if (!db) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  int index = 1;
  // Bound as blobs to match the columns: SQLite never finds a text equal to a blob, so a parameter
  // bound as text would match no row. SQLITE_TRANSIENT makes SQLite copy the bytes.
  for (std::string_view p : parameters)
    sqlite3_bind_blob(statement, index++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
  int step = sqlite3_step(statement);
  if (column) {
    *column = std::nullopt;
    // A query that finds no row still succeeds, with the column left empty; false is kept for real
    // failures.
    if (step == SQLITE_ROW) {
      // SQLite gives a null pointer for a blob of no bytes, which becomes an empty string here,
      // distinct from no value at all.
      const void* bytes = sqlite3_column_blob(statement, 0);
      const int size = sqlite3_column_bytes(statement, 0);
      *column = std::string(bytes ? static_cast<const char*>(bytes) : "", static_cast<std::size_t>(size));
      // The first row is all that is wanted, so reaching it counts as completion.
      step = SQLITE_DONE;
    }
  }
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

}  // namespace

KNAttributeStore& KNAttributeStore::shared() { return InstalledStore().get(); }

std::shared_ptr<KNAttributeStore> KNAttributeStore::setShared(std::shared_ptr<KNAttributeStore> store) {
  return InstalledStore().install(std::move(store));
}

KNAttributeStore::KNAttributeStore(const std::string& database) {
  if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that has to be closed. The null set afterwards
    // marks the store as one that keeps nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  ::chmod(database.c_str(), 0600);
  // Waits up to two seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  if (!Run(db_, "CREATE TABLE IF NOT EXISTS attributes (key BLOB NOT NULL, name BLOB NOT NULL, value BLOB NOT NULL,"
                " PRIMARY KEY (key, name))",
           {})) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

// Closing a null handle does nothing, so a store that never opened needs no check.
KNAttributeStore::~KNAttributeStore() { sqlite3_close(db_); }

std::optional<std::string> KNAttributeStore::valueForKey(const std::string& key, std::string_view name) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> value;
  // The caller cannot tell a failed read from a missing value: both come back empty.
  if (!Run(db_, "SELECT value FROM attributes WHERE key = ?1 AND name = ?2", {key, name}, &value)) return std::nullopt;
  return value;
}

bool KNAttributeStore::setValueForKey(const std::string& key, std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  // The primary key over key and name is what makes a second write replace the first instead of
  // adding a row.
  return Run(db_, "INSERT OR REPLACE INTO attributes (key, name, value) VALUES (?1, ?2, ?3)", {key, name, value});
}

bool KNAttributeStore::removeValueForKey(const std::string& key, std::string_view name) {
  std::lock_guard lock(mutex_);
  return Run(db_, "DELETE FROM attributes WHERE key = ?1 AND name = ?2", {key, name});
}

// In each statement ?1 is the key and ?2 the key and a slash: the rows of
// the key and of the keys below it.
bool KNAttributeStore::removeValuesForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  // The slash stops the match at a whole name: "/a/b" takes "/a/b/c" along but not "/a/bc".
  // Comparing with substr also spares names with "%" or "_", which LIKE would read as wildcards.
  return Run(db_, "DELETE FROM attributes WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2", {key, key + "/"});
}

bool KNAttributeStore::moveValuesForKey(const std::string& from, const std::string& to) {
  // Without this the delete below would drop the very values that are to be kept.
  if (from == to) return true;
  std::lock_guard lock(mutex_);
  // Clears the target, then swaps the front of each key. From "/a" to "/x", the key "/a/f" keeps
  // what follows its first 2 characters, "/f", and becomes "/x/f". Joining with || yields text, so
  // the cast back to a blob is needed for later lookups to match.
  return Run(db_, "DELETE FROM attributes WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2", {to, to + "/"}) &&
         Run(db_,
             "UPDATE OR REPLACE attributes SET key = CAST(?3 || substr(key, length(?1) + 1) AS BLOB)"
             " WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2",
             {from, from + "/", to});
}

std::string KNAttributeStore::keyForPath(const std::string& path) {
  // Given no buffer, realpath allocates the result, which is freed once copied.
  if (char* canonical = ::realpath(path.c_str(), nullptr)) {
    std::string key = canonical;
    std::free(canonical);
    return key;
  }
  return pods::stringByStandardizingPath(path);
}

// An error outside this list makes writeAttribute fail instead of storing the value elsewhere.
bool KNAttributeStore::isRefusal(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EACCES || error == EPERM || error == EROFS;
}

std::optional<std::string> KNAttributeStore::readAttribute(const std::string& path, std::string_view name) {
  int failure = 0;
  if (std::optional<std::string> value = platform::files::GetAttribute(path, name, &failure)) return value;
  // With no file at the path the store is not asked, so a row left behind by a vanished file is
  // not reported as its value.
  if (failure == ENOENT || failure == ENOTDIR) return std::nullopt;
  // Missing on the file: it may have refused the value before.
  return shared().valueForKey(keyForPath(path), name);
}

bool KNAttributeStore::writeAttribute(const std::string& path, std::string_view name, std::string_view value) {
  int failure = 0;
  if (platform::files::SetAttribute(path, name, value, &failure)) {
    // The file keeps it now: an older refused value must not outlive it.
    shared().removeValueForKey(keyForPath(path), name);
    return true;
  }
  if (!isRefusal(failure)) return false;
  return shared().setValueForKey(keyForPath(path), name, value);
}

// Both places are cleared, since readAttribute would otherwise bring the stored value back.
void KNAttributeStore::removeAttribute(const std::string& path, std::string_view name) {
  platform::files::RemoveAttribute(path, name);
  shared().removeValueForKey(keyForPath(path), name);
}

}  // namespace app
