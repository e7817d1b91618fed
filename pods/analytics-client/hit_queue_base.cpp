#include "pods/analytics-client/hit_queue_base.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

using platform::settings::Value;

namespace {

// Another process (the window and the command line) may hold the file for
// a moment; a statement waits that long before it counts as busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr double kClaimWindow = 10;

}  // namespace

bool QNLIsDamagedDatabase(int result) {
  const int code = result & 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int QNLStepOnce(sqlite3_stmt* statement) {
  if (!statement) return SQLITE_MISUSE;
  const int result = sqlite3_step(statement);
  sqlite3_clear_bindings(statement);
  sqlite3_reset(statement);
  return result;
}

void QNLBindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string QNLColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : "";
}

void QNLHitQueueBase::start() {
  database_status_ = kDatabaseUsable;
  database_queue_ = std::make_unique<platform::dispatch::DispatchQueue>("com.quendal.mobile." + threadSuffix() +
                                                                         ".queue");
  worker_queue_ = std::make_unique<platform::dispatch::DispatchQueue>("com.quendal.mobile." + threadSuffix() +
                                                                       ".worker");
  database_queue_->Async([this] { createOrOpenDB(); }, "open database");
  unsent_ = static_cast<std::int64_t>(queueSize());
  kick(false);
}

QNLHitQueueBase::~QNLHitQueueBase() { shutdown(); }

void QNLHitQueueBase::shutdown() {
  if (!database_queue_) return;
  stopping_ = true;
  sleep_.notify_all();
  group_.Wait();
  worker_queue_.reset();
  database_queue_->Sync([this] {
    finalizeStatements();
    if (database_ && sqlite3_close(database_) == SQLITE_OK) database_ = nullptr;
  });
  database_queue_.reset();
}

std::string QNLHitQueueBase::databasePath() const {
  const std::string folder = QNLCacheDirectory();
  return folder.empty() ? "" : folder + "/" + fileName();
}

sqlite3_stmt* QNLHitQueueBase::Prepare(sqlite3* database, const char* sql, const std::string& failure) {
  sqlite3_stmt* statement = nullptr;
  if (!database || sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
    QNLLogError(failure);
    sqlite3_finalize(statement);
    return nullptr;
  }
  return statement;
}

void QNLHitQueueBase::createOrOpenDB() {
  const std::string path = databasePath();
  QNLMakeQueueFilePrivate(path);
  sqlite3* database = nullptr;
  if (path.empty() || sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                      nullptr) != SQLITE_OK) {
    QNLLogError(logPrefix() + " - Unable to open database (" + fileName() + ")");
    sqlite3_close(database);
    // Unusable until an open succeeds: rows are refused rather than each
    // insert resetting a file that is not there.
    database_status_ = kDatabaseUnusable;
    return;
  }
  sqlite3_busy_timeout(database, kBusyTimeoutMs);
  // A write-ahead log: each hit one short commit, safe when the process is
  // killed at any point (a lost machine may drop the last commits, never
  // damage the file).
  sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  char* error = nullptr;
  if (sqlite3_exec(database, dbCreateStatement(), nullptr, nullptr, &error) != SQLITE_OK) {
    QNLLogError(logPrefix() + " - unable to create SQLITE database (" + (error ? error : "") + ")");
    sqlite3_free(error);
    const int code = sqlite3_errcode(database);
    sqlite3_close(database);
    database_status_ = kDatabaseUnusable;
    if (QNLIsDamagedDatabase(code)) {
      // A damaged file: made again, once.
      std::error_code ignored;
      if (std::filesystem::remove(path, ignored)) createOrOpenDB();
    }
    return;
  }
  database_ = database;
  database_status_ = kDatabaseUsable;
  prepareStatements();
}

void QNLHitQueueBase::prepareStatements() {
  delete_ = Prepare(database_, "DELETE FROM hits WHERE id=@ID", logPrefix() + " - Can't prep SQL statement for delete function");
  count_ = Prepare(database_, "SELECT COUNT(*) FROM HITS", logPrefix() + " - Can't prep SQL statement for count function");
  delete_all_ = Prepare(database_, "DELETE FROM HITS", logPrefix() + " - Can't prep SQL statement for delete all function");
}

void QNLHitQueueBase::finalizeStatements() {
  for (sqlite3_stmt** statement : {&delete_, &count_, &delete_all_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
}

std::uint64_t QNLHitQueueBase::queueSize() {
  std::uint64_t size = 0;
  database_queue_->Sync([&] {
    if (!count_) return;
    if (sqlite3_step(count_) == SQLITE_ROW) size = static_cast<std::uint64_t>(std::llabs(sqlite3_column_int64(count_, 0)));
    sqlite3_reset(count_);
  });
  return size;
}

void QNLHitQueueBase::clearAllHits() {
  database_queue_->Async(
      [this] {
        if (delete_all_) {
          const int result = sqlite3_step(delete_all_);
          sqlite3_reset(delete_all_);
          if (result != SQLITE_DONE) {
            handleStepFailure(result, "clear");
            return;
          }
        }
        unsent_ = 0;
      },
      "clear hits");
}

void QNLHitQueueBase::deleteHit(std::int64_t id) {
  database_queue_->Async(
      [this, id] {
        if (delete_) {
          sqlite3_bind_int64(delete_, 1, id);
          const int result = QNLStepOnce(delete_);
          if (result == SQLITE_DONE) {
            if (unsent_ > 0) --unsent_;
          } else {
            handleStepFailure(result, "delete");
          }
        }
        unlockInflightHit(id);
      },
      "delete hit");
}

void QNLHitQueueBase::handleStepFailure(int result, const std::string& what) {
  if (QNLIsDamagedDatabase(result)) {
    QNLLogError(logPrefix() + " - Database corrupted, Attempting to recover from database failure.");
    resetDatabase();
  } else {
    // Busy, full, read-only: the rows stay for a later attempt.
    QNLLogError(logPrefix() + " - Unable to " + what + " (" + sqlite3_errstr(result) + ")");
  }
}

int QNLHitQueueBase::settleFailedSend(std::int64_t id, int error, bool offline) {
  if (offline && QNLIsRecoverableNetworkError(error)) {
    QNLLogDebug(logPrefix() + " - Recoverable network error, imposing internal cooldown (" +
                std::to_string(kCooldownSeconds) + " seconds)");
    unlockInflightHit(id);
    return kCooldownSeconds;
  }
  if (offline) QNLLogWarning(logPrefix() + " - Invalid hit (removed)");
  deleteHit(id);
  return 0;
}

void QNLHitQueueBase::resetDatabase() {
  finalizeStatements();
  if (database_) sqlite3_close(database_);
  database_ = nullptr;
  std::error_code error;
  std::filesystem::remove(databasePath(), error);
  if (!error) {
    createOrOpenDB();
  } else {
    database_status_ = kDatabaseUnusable;
    QNLLogError(logPrefix() + " - Unable to delete database (" + fileName() + ")");
  }
  unsent_ = 0;
}

void QNLHitQueueBase::kick(bool force) {
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  if (config.privacyStatus() != QNLMobilePrivacyStatusOptIn) return;
  if (config.offlineTrackingEnabled() && static_cast<std::uint64_t>(std::max<std::int64_t>(unsent_, 0)) <= config.batchLimit() &&
      !force)
    return;
  bringOnline();
}

void QNLHitQueueBase::bringOnline() {
  if (stopping_ || !worker_queue_) return;
  if (!group_.Wait(0)) return;  // a loop runs and will see the new rows
  group_.Async(*worker_queue_, [this] { workerThread(); }, "send hits");
}

bool QNLHitQueueBase::lockInflightHit(std::int64_t id) {
  if (!QNLMobileConfig::sharedInstance().appGroup()) return true;
  auto& store = QNLSharedDefaults();
  const std::int64_t current = store.IntegerForKey("ANALYTICS_WORKER_CURRENT_ID");
  const double stamp = store.DoubleForKey("ANALYTICS_WORKER_CURRENT_STAMP");
  if (current == id && static_cast<double>(QNLUnixTimeNow()) - stamp < kClaimWindow) return false;
  store.SetInteger("ANALYTICS_WORKER_CURRENT_ID", id);
  store.SetDouble("ANALYTICS_WORKER_CURRENT_STAMP", static_cast<double>(QNLUnixTimeNow()));
  store.Synchronize();
  return true;
}

void QNLHitQueueBase::unlockInflightHit(std::int64_t id) {
  if (!QNLMobileConfig::sharedInstance().appGroup()) return;
  auto& store = QNLSharedDefaults();
  if (store.IntegerForKey("ANALYTICS_WORKER_CURRENT_ID") != id) return;
  store.SetInteger("ANALYTICS_WORKER_CURRENT_ID", 0);
  store.SetDouble("ANALYTICS_WORKER_CURRENT_STAMP", 0.0);
  store.Synchronize();
}

bool QNLHitQueueBase::sleepCooldown(int seconds) {
  std::unique_lock lock(sleep_mutex_);
  for (int i = 0; i < seconds; ++i) {
    if (stopping_ || !QNLMobileConfig::sharedInstance().networkConnectivity()) return false;
    sleep_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_.load(); });
  }
  return !stopping_;
}

bool QNLHitQueueBase::waitUntilIdle(double timeout) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  // A loop may queue statements and a statement may kick a loop: settle both.
  for (int round = 0; round < 3; ++round) {
    database_queue_->Sync([] {});
    const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !group_.Wait(left)) return false;
  }
  database_queue_->Sync([] {});
  return true;
}

}  // namespace pods
