/*
 * Stores items through one SQLite connection: entries holds the whole items, and titles is an
 * external-content trigram index over their titles. SQLite does not keep such an index in step by
 * itself, so each write changes both tables in one transaction. The constructor opens the
 * database; when a file cannot be opened as an index, it removes the file and tries once more. If
 * that fails too, db_ stays null and the calls return false or empty results. Code that reads or
 * writes the tables holds mutex_ while its statements exist.
 */
#include "platform/search/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/files/files.h"

namespace platform::search {

namespace {

// Raised when the form of the tables changes: an index of another form is
// dropped and built again by the next rebuild.
constexpr int kSchemaVersion = 1;

// One prepared statement, finalised when it goes.
class Statement {
 public:
  // A null db, or SQL that does not prepare, leaves statement_ null. Callers test ok() before they
  // bind or step.
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  // sqlite3_finalize does nothing with null, so a statement that failed to prepare needs no test
  // here.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }
  // Parameters count from 1, while the columns of a result count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the text, so the string need not outlive the call.
  void Text(int index, const std::string& text) const {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // Reads by byte count, so zero bytes inside a value survive. NULL and an empty value both come
  // back as an empty string.
  std::string Column(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(statement_, index));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))) : std::string();
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// A term as a LIKE pattern matching any title that holds it.
std::string ContainsPattern(const std::string& term) {
  std::string pattern = "%";
  // A backslash goes before LIKE's wildcards and before the backslash itself, to match the ESCAPE
  // clause in search: 50%_off becomes %50\%\_off%.
  for (const char c : term) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// The empty string is blank too, since the search for another character finds nothing in it.
bool Blank(const std::string& term) { return term.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string SearchIndex::DefaultPath() {
  const std::string caches = platform::files::CachesFolder();
  return caches.empty() ? std::string() : caches + "/search-index.sqlite";
}

SearchIndex::SearchIndex(std::string path) : path_(std::move(path)) {
  if (Open()) return;
  // Not a database of ours (damaged, or another program's): the index is
  // only a cache, so an empty one takes its place.
  sqlite3_close(db_);
  // Cleared so that the destructor does not close the same handle again and isOpen reports the
  // failure.
  db_ = nullptr;
  if (path_.empty()) return;
  // SQLite keeps its write-ahead log and shared-memory file beside the database. They belong to
  // the file being removed, so they go with it.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
  if (!Open()) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

SearchIndex::~SearchIndex() { sqlite3_close(db_); }

// True means a connection whose tables have the current form. On false db_ may still hold a
// handle, because sqlite3_open_v2 can set one when it fails and later steps can fail as well; the
// constructor closes it.
bool SearchIndex::Open() {
  if (!path_.empty()) {
    // Made private before SQLite opens it: the names of the user's files
    // are nobody else's business.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes the open fail when the path ends in a symbolic link. The mode given to open
    // applies only to a file it creates, hence the fchmod for one that already exists.
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  if (sqlite3_open_v2(path_.empty() ? ":memory:" : path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    return false;
  // Waits up to ten seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 10000);
  // An in-memory database has no write-ahead log, so it skips these. SQLite reads a file lazily,
  // so one that is not a database can pass the open and fail only at these first statements.
  if (!path_.empty() && (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL"))) return false;
  int version = -1;
  {
    // The block finalises this statement before the tables are dropped, since a statement still in
    // progress can block DROP TABLE.
    Statement statement(db_, "PRAGMA user_version");
    if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return false;
    version = sqlite3_column_int(statement.get(), 0);
  }
  // A new database reports 0, so it takes the same path as one of another version.
  if (version == kSchemaVersion) return true;
  // The entries hold what a result shows; the titles table indexes their
  // titles (its content read from the entries, not stored twice).
  const std::string schema =
      "BEGIN;"
      "DROP TABLE IF EXISTS titles;"
      "DROP TABLE IF EXISTS entries;"
      "CREATE TABLE entries(id INTEGER PRIMARY KEY, identifier TEXT NOT NULL UNIQUE, domain TEXT NOT NULL,"
      " content_type TEXT NOT NULL, title TEXT NOT NULL, thumbnail BLOB, modified REAL NOT NULL,"
      " description TEXT NOT NULL);"
      "CREATE VIRTUAL TABLE titles USING fts5(title, content='entries', content_rowid='id', tokenize='trigram');"
      "PRAGMA user_version=" +
      std::to_string(kSchemaVersion) + ";COMMIT;";
  // The version is set in the same transaction as the tables, so after a failure the old number
  // stands and the next open builds them again.
  if (Exec(schema.c_str())) return true;
  // sqlite3_exec stops at the first error, which can leave the transaction open.
  Exec("ROLLBACK");
  return false;
}

bool SearchIndex::Exec(const char* sql) const { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SearchIndex::deleteAllSearchableItems() {
  const std::lock_guard lock(mutex_);
  if (!db_) return false;
  // 'delete-all' is the FTS5 command that empties an external-content index. Deleting from entries
  // alone would leave the old titles in it.
  if (Exec("BEGIN; DELETE FROM entries; INSERT INTO titles(titles) VALUES('delete-all'); COMMIT;")) return true;
  Exec("ROLLBACK");
  return false;
}

bool SearchIndex::indexSearchableItems(const std::vector<SearchableItem>& items) {
  const std::lock_guard lock(mutex_);
  if (!db_) return false;
  if (!Exec("BEGIN")) return false;
  bool ok = true;
  {
    Statement old(db_, "SELECT id, title FROM entries WHERE identifier = ?1");
    // The FTS5 'delete' command needs the rowid and the very title that was indexed, because
    // titles keeps no copy of it. That is why old selects both.
    Statement forget(db_, "INSERT INTO titles(titles, rowid, title) VALUES('delete', ?1, ?2)");
    Statement remove(db_, "DELETE FROM entries WHERE id = ?1");
    Statement insert(db_,
                     "INSERT INTO entries(identifier, domain, content_type, title, thumbnail, modified, description)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Statement index(db_, "INSERT INTO titles(rowid, title) VALUES(?1, ?2)");
    ok = old.ok() && forget.ok() && remove.ok() && insert.ok() && index.ok();
    for (const SearchableItem& item : items) {
      if (!ok) break;
      // An item of an identifier already held takes the old one's place.
      sqlite3_reset(old.get());
      old.Text(1, item.uniqueIdentifier);
      // The lookup also sees rows inserted earlier in this transaction, so when a list repeats an
      // identifier, the last item with it stays.
      if (sqlite3_step(old.get()) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(old.get(), 0);
        const std::string title = old.Column(1);
        sqlite3_reset(forget.get());
        sqlite3_bind_int64(forget.get(), 1, id);
        forget.Text(2, title);
        sqlite3_reset(remove.get());
        sqlite3_bind_int64(remove.get(), 1, id);
        ok = sqlite3_step(forget.get()) == SQLITE_DONE && sqlite3_step(remove.get()) == SQLITE_DONE;
        if (!ok) break;
      }
      // A statement must be reset before it can be bound again. Bindings outlive a reset, so an
      // item without a thumbnail binds NULL explicitly; otherwise it would inherit the previous
      // item's picture.
      sqlite3_reset(insert.get());
      insert.Text(1, item.uniqueIdentifier);
      insert.Text(2, item.domainIdentifier);
      insert.Text(3, item.contentType);
      insert.Text(4, item.title);
      if (item.thumbnailData)
        sqlite3_bind_blob(insert.get(), 5, item.thumbnailData->data(), static_cast<int>(item.thumbnailData->size()),
                          SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert.get(), 5);
      sqlite3_bind_double(insert.get(), 6, item.contentModificationDate);
      insert.Text(7, item.contentDescription);
      ok = sqlite3_step(insert.get()) == SQLITE_DONE;
      if (!ok) break;
      sqlite3_reset(index.get());
      // The title gets the rowid of the entry just inserted, on which search joins the two tables.
      // It is read before the insert into titles, which can change the last rowid.
      sqlite3_bind_int64(index.get(), 1, sqlite3_last_insert_rowid(db_));
      index.Text(2, item.title);
      ok = sqlite3_step(index.get()) == SQLITE_DONE;
    }
  }
  // An empty list commits nothing and returns true. A COMMIT that fails as busy leaves the
  // transaction open, so it falls through to the ROLLBACK.
  if (ok && Exec("COMMIT")) return true;
  Exec("ROLLBACK");
  return false;
}

std::vector<std::string> SearchIndex::search(const std::vector<std::string>& terms, std::size_t limit) const {
  std::vector<std::string> patterns;
  for (const std::string& term : terms)
    if (!Blank(term)) patterns.push_back(ContainsPattern(term));
  std::vector<std::string> found;
  // With no pattern the WHERE clause below would be empty and the SQL malformed.
  if (patterns.empty()) return found;
  // LIKE on a trigram-indexed column is answered from the index for terms
  // of three characters or more, and folds ASCII case as the tokenizer does.
  std::string sql = "SELECT e.identifier FROM titles JOIN entries e ON e.id = titles.rowid WHERE ";
  // The terms themselves are bound, not written into the SQL. Two patterns give LIKE ?1 and LIKE
  // ?2, joined by AND.
  for (std::size_t i = 0; i < patterns.size(); ++i)
    sql += (i ? " AND " : "") + std::string("titles.title LIKE ?") + std::to_string(i + 1) + " ESCAPE '\\'";
  // The identifier settles ties between titles equal but for case, so the order, and the cut made
  // by limit, are the same each time.
  sql += " ORDER BY e.title COLLATE NOCASE, e.identifier";
  if (limit > 0) sql += " LIMIT " + std::to_string(limit);
  const std::lock_guard lock(mutex_);
  // Declared after the lock, so it is finalised before the mutex is released.
  Statement statement(db_, sql.c_str());
  if (!statement.ok()) return found;
  for (std::size_t i = 0; i < patterns.size(); ++i) statement.Text(static_cast<int>(i + 1), patterns[i]);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) found.push_back(statement.Column(0));
  return found;
}

std::optional<SearchableItem> SearchIndex::item(const std::string& identifier) const {
  const std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT domain, content_type, title, thumbnail, modified, description FROM entries"
                      " WHERE identifier = ?1");
  if (!statement.ok()) return std::nullopt;
  statement.Text(1, identifier);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  SearchableItem item;
  item.uniqueIdentifier = identifier;
  item.domainIdentifier = statement.Column(0);
  item.contentType = statement.Column(1);
  item.title = statement.Column(2);
  // NULL means no thumbnail, while an empty blob gives an empty string, so the two stay distinct
  // through storage.
  if (sqlite3_column_type(statement.get(), 3) != SQLITE_NULL) item.thumbnailData = statement.Column(3);
  item.contentModificationDate = sqlite3_column_double(statement.get(), 4);
  item.contentDescription = statement.Column(5);
  return item;
}

std::size_t SearchIndex::count() const {
  const std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT count(*) FROM entries");
  if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return 0;
  return static_cast<std::size_t>(sqlite3_column_int64(statement.get(), 0));
}

}  // namespace platform::search
