// The index of the user's documents that the desktop's search box asks:
// one SQLite database ($XDG_CACHE_HOME/folivo/search-index.sqlite, mode
// 0600, a cache the app may lose and rebuild) whose titles an FTS5 table
// with the trigram tokenizer indexes, so that any part of a name of three
// letters or more is found without reading every row. Items are handed
// over in lists, each list one transaction; an item replaces the one of
// the same identifier. Any thread: the one connection is used under a lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace platform::search {

struct SearchableItem {
  // What the app decodes to open the item again.
  std::string uniqueIdentifier;
  // The kind of object the identifier encodes.
  std::string domainIdentifier;
  // The media type of the file.
  std::string contentType;
  std::string title;
  // A PNG, when the item has a picture of its own.
  std::optional<std::string> thumbnailData;
  // Seconds since 1970 UTC.
  double contentModificationDate = 0;
  std::string contentDescription;

  bool operator==(const SearchableItem&) const = default;
};

class SearchIndex {
 public:
  // The caches folder's search-index.sqlite; empty when there is no caches folder.
  static std::string DefaultPath();

  // Opens (or makes) the index at path; empty: in memory only. A file
  // that is not an index of this form is replaced by an empty one.
  explicit SearchIndex(std::string path);
  virtual ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Whether the database could be opened; when not, every call fails or finds nothing.
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // Each false when the database refused it (nothing of the call stays).
  virtual bool deleteAllSearchableItems();
  virtual bool indexSearchableItems(const std::vector<SearchableItem>& items);

  // The identifiers of the items whose title holds every term (case
  // folded), in title order, at most limit of them (0: all). Blank terms
  // are left out; no term at all finds nothing.
  std::vector<std::string> search(const std::vector<std::string>& terms, std::size_t limit = 0) const;
  std::optional<SearchableItem> item(const std::string& identifier) const;
  std::size_t count() const;

 private:
  bool Open();
  bool Exec(const char* sql) const;

  std::string path_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace platform::search
