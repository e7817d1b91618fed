// The one store of file attributes that files refuse: where a file system
// keeps no extended attributes, or the file may not be changed (a FAT
// stick, a read-only file, a share: ENOTSUP, EACCES, EPERM, EROFS), the
// value goes to attributes.sqlite in the app's data folder, keyed by the
// file's canonical path (or a URI) and the attribute's name. Reads try
// the file's attribute first. The local files' operations move a file's
// values with it and drop them when it goes to the trash, as the file's
// own attributes go with it; a move by another program leaves them behind.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace app {

class KNAttributeStore {
 public:
  // attributes.sqlite in the Application Support folder, opened on first use.
  static KNAttributeStore& shared();
  // Installs a store as the shared one (tests; null: the default again);
  // answers the previous one.
  static std::shared_ptr<KNAttributeStore> setShared(std::shared_ptr<KNAttributeStore> store);

  // The database file; a store that cannot open it keeps nothing.
  explicit KNAttributeStore(const std::string& database);
  ~KNAttributeStore();
  KNAttributeStore(const KNAttributeStore&) = delete;
  KNAttributeStore& operator=(const KNAttributeStore&) = delete;

  std::optional<std::string> valueForKey(const std::string& key, std::string_view name);
  bool setValueForKey(const std::string& key, std::string_view name, std::string_view value);
  bool removeValueForKey(const std::string& key, std::string_view name);
  // Every value of the key and of the keys below it (a folder's items).
  bool removeValuesForKey(const std::string& key);
  // The values of from and below it, now under to (those to held before go).
  bool moveValuesForKey(const std::string& from, const std::string& to);

  // The key of a local file: its canonical path (links and "." resolved),
  // or the path standardised when the file is not there.
  static std::string keyForPath(const std::string& path);

  // Whether a failure of an attribute call means the file refuses
  // attributes (rather than lacking the one asked for).
  static bool isRefusal(int error);

  // The file's attribute, else (refused or missing) the store's value.
  static std::optional<std::string> readAttribute(const std::string& path, std::string_view name);
  // Writes the file's attribute; where the file refuses it, the store's
  // value. False when neither could be written.
  static bool writeAttribute(const std::string& path, std::string_view name, std::string_view value);
  static void removeAttribute(const std::string& path, std::string_view name);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace app
