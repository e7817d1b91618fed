#include "pods/analytics-client/queue_files.h"

#include <sqlite3.h>

#include <filesystem>

#include "pods/analytics-client/shared_defaults.h"

namespace pods {

std::optional<std::int64_t> QNLCountRows(const std::string& path, const char* table) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return 0;
  sqlite3* database = nullptr;
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(database);
    return std::nullopt;
  }
  sqlite3_busy_timeout(database, 5000);
  std::optional<std::int64_t> rows;
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    rows = sqlite3_column_int64(statement, 0);
  else if (sqlite3_errcode(database) == SQLITE_ERROR)
    rows = 0;  // no table yet
  sqlite3_finalize(statement);
  sqlite3_close(database);
  return rows;
}

QNLQueuedCounts QNLCountQueuedRows() {
  const std::string folder = QNLCacheDirectory() + "/";
  return {QNLCountRows(folder + "QNLMobileDataCache.sqlite", "HITS").value_or(0),
          QNLCountRows(folder + "QNLMobile3rdPartyDataCache.sqlite", "HITS").value_or(0),
          QNLCountRows(folder + "QNLMobilePIICache.sqlite", "HITS").value_or(0),
          QNLCountRows(folder + "QNLMobileTimedEventsCache.sqlite", "TIMEDACTIONS").value_or(0)};
}

}  // namespace pods
