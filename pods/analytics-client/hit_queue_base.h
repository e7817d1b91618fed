// The base of the analytics client's persistent outgoing queues: one SQLite
// file holding one table HITS, a serial queue on which every statement
// runs, a serial worker queue on which at most one sending loop runs, and a
// count of unsent rows. Rows outlive the process; a row leaves the table
// only once its request succeeded (or it was found expired or invalid), so
// a process killed mid-send loses nothing: the next run sends it again.
//
// Only a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB) is deleted and made
// again; a busy or full disk keeps every row. A file that cannot be opened
// makes the queue unusable (databaseStatus 2) until a later open succeeds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch_queue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pods {

// Whether a failed statement's result says the file is damaged (the only
// failure that deletes a file); busy, full or read-only files keep their rows.
bool QNLIsDamagedDatabase(int result);

// The statement helpers of the client's SQLite files.
// Runs a prepared statement to its end and readies it for the next
// bindings; the step's result (SQLITE_MISUSE without a statement).
int QNLStepOnce(sqlite3_stmt* statement);
// Binds a copy of the text to the parameter at index.
void QNLBindText(sqlite3_stmt* statement, int index, const std::string& text);
// The column's text of the current row; empty when NULL.
std::string QNLColumnText(sqlite3_stmt* statement, int column);

class QNLHitQueueBase {
 public:
  static constexpr std::uint64_t kDatabaseUsable = 1;
  static constexpr std::uint64_t kDatabaseUnusable = 2;

  virtual ~QNLHitQueueBase();
  QNLHitQueueBase(const QNLHitQueueBase&) = delete;
  QNLHitQueueBase& operator=(const QNLHitQueueBase&) = delete;

  std::uint64_t databaseStatus() const { return database_status_; }
  // The rows in the table (0 when the file is unusable).
  std::uint64_t queueSize();
  void clearAllHits();
  void deleteHit(std::int64_t id);
  // Starts the sending loop when the privacy status is opted in (and,
  // with offline tracking, more rows wait than the batch limit, or force).
  virtual void kick(bool force);
  void forceKick() { kick(true); }
  // The cross-process claim on a row (only with an app group).
  bool lockInflightHit(std::int64_t id);
  void unlockInflightHit(std::int64_t id);

  std::string databasePath() const;
  std::int64_t numberOfUnsentHits() const { return unsent_; }
  // Waits until every statement queued so far ran and no sending loop
  // runs, at most timeout seconds; true when that happened (tests, tools).
  bool waitUntilIdle(double timeout);

 protected:
  // Without offline tracking a row older than this is dropped unsent.
  static constexpr std::int64_t kExpirySeconds = 60;
  // With offline tracking, the pause after a recoverable network failure.
  static constexpr int kCooldownSeconds = 30;

  QNLHitQueueBase() = default;
  // The subclass's constructor ends with it: queues, open, count, kick.
  void start();
  // The subclass's destructor begins with it: ends the loop, runs what is
  // queued, finalizes every statement and closes the file. Idempotent.
  void shutdown();

  virtual std::string fileName() const = 0;
  virtual std::string logPrefix() const = 0;
  virtual std::string threadSuffix() const = 0;
  virtual const char* dbCreateStatement() const = 0;
  virtual void workerThread() = 0;
  // Subclasses prepare their own statements after the base's.
  virtual void prepareStatements();
  virtual void finalizeStatements();

  void bringOnline();
  // On the database queue.
  void createOrOpenDB();
  void resetDatabase();
  // After a failed step: a damaged file is reset, anything else only logged.
  void handleStepFailure(int result, const std::string& what);
  // After a send failed: with offline tracking a recoverable failure keeps
  // the row for another try (the cooldown to wait is returned); any other
  // failure deletes it (0).
  int settleFailedSend(std::int64_t id, int error, bool offline);
  // Sleeps up to seconds in steps of one, ending early when the network
  // goes or the queue is stopping; false when it ended early.
  bool sleepCooldown(int seconds);
  static sqlite3_stmt* Prepare(sqlite3* database, const char* sql, const std::string& failure);

  platform::dispatch::DispatchQueue& databaseQueue() { return *database_queue_; }

  sqlite3* database_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* delete_all_ = nullptr;
  std::atomic<std::int64_t> unsent_{0};
  std::atomic<std::int64_t> last_hit_timestamp_{0};
  std::atomic<std::uint64_t> database_status_{kDatabaseUsable};
  std::atomic<bool> stopping_{false};

 private:
  std::unique_ptr<platform::dispatch::DispatchQueue> database_queue_;
  std::unique_ptr<platform::dispatch::DispatchQueue> worker_queue_;
  platform::dispatch::DispatchGroup group_;
  std::mutex sleep_mutex_;
  std::condition_variable sleep_;
};

// The singletons of the concrete queues: made at first use, kept for the
// process; tests replace them with fresh ones (after the old went idle).
template <class Queue>
class QNLQueueSingleton {
 public:
  static Queue& shared() {
    std::lock_guard lock(mutex());
    if (!instance()) instance() = new Queue();
    return *instance();
  }
  static void resetForTesting() {
    Queue* old;
    {
      std::lock_guard lock(mutex());
      old = instance();
      instance() = nullptr;
    }
    delete old;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static Queue*& instance() {
    static Queue* q = nullptr;
    return q;
  }
};

}  // namespace pods
