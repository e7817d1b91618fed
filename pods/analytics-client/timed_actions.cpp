/*
 * Keeps named, running actions in a SQLite file so that their start times and context data outlast
 * the process, and turns an action into a tracked hit when it ends. Public calls check their input
 * and take the time on the caller's thread, then hand the database work to the timed action queue.
 * The connection and its prepared statements are touched on that queue alone, which is why they
 * carry no lock. Creation queues the opening of the file first, so later calls find it open or
 * find null statements.
 */
#include "pods/analytics-client/timed_actions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/hit_queue_base.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

// AUTOINCREMENT never hands out an ID twice, so context rows can't attach themselves to a later
// action. NAME has no unique constraint; startAction keeps names single by deleting the old row
// first.
constexpr char kCreateActions[] =
    "CREATE TABLE IF NOT EXISTS TIMEDACTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT, STARTTIME INTEGER, "
    "ADJSTARTTIME INTEGER)";
// SQLite leaves foreign keys unenforced by default, and they are not switched on here, so deleting
// an action does not remove its context rows: the delete methods do that themselves.
constexpr char kCreateContext[] =
    "CREATE TABLE IF NOT EXISTS CONTEXTDATA (ID INTEGER PRIMARY KEY AUTOINCREMENT, ACTIONID INTEGER, KEY TEXT, "
    "VALUE TEXT, FOREIGN KEY(ACTIONID) REFERENCES TIMEDACTIONS(ID))";

std::mutex& TimedActionsMutex() {
  static std::mutex mutex;
  return mutex;
}
// Gives out the pointer itself by reference, so callers can also replace it; hold
// TimedActionsMutex() while using it.
QNLAnalyticsTrackTimedAction*& TimedActionsInstance() {
  static QNLAnalyticsTrackTimedAction* instance = nullptr;
  return instance;
}

}  // namespace

QNLAnalyticsTrackTimedAction& QNLAnalyticsTrackTimedAction::sharedInstance() {
  std::lock_guard lock(TimedActionsMutex());
  if (!TimedActionsInstance()) TimedActionsInstance() = new QNLAnalyticsTrackTimedAction();
  return *TimedActionsInstance();
}

void QNLAnalyticsTrackTimedAction::resetForTesting() {
  QNLAnalyticsTrackTimedAction* old;
  {
    // The pointer is taken out under the lock but deleted after it. The destructor waits for the
    // queue, and a queued task asking for sharedInstance() would otherwise wait for this lock
    // forever.
    std::lock_guard lock(TimedActionsMutex());
    old = TimedActionsInstance();
    TimedActionsInstance() = nullptr;
  }
  delete old;
}

QNLAnalyticsTrackTimedAction::QNLAnalyticsTrackTimedAction() {
  QNLTimedActionProcessingQueue().Async([this] { initializeDatabase(); }, "open timed actions");
}

QNLAnalyticsTrackTimedAction::~QNLAnalyticsTrackTimedAction() {
  // Sync, not Async: the queued work uses this object, so the destructor must not return before
  // the close has run.
  QNLTimedActionProcessingQueue().Sync([this] { closeDatabase(); });
}

std::string QNLAnalyticsTrackTimedAction::databasePath() const {
  const std::string folder = QNLCacheDirectory();
  return folder.empty() ? "" : folder + "/QNLMobileTimedEventsCache.sqlite";
}

void QNLAnalyticsTrackTimedAction::closeDatabase() {
  // Every prepared statement must be in this list: sqlite3_close refuses to close a connection
  // that still has one open. Finalizing null does nothing, so a half-opened database can pass
  // through here too.
  for (sqlite3_stmt** statement :
       {&insert_action_, &update_action_, &clear_adjusted_, &select_action_, &delete_action_, &delete_all_actions_,
        &exists_action_, &insert_context_, &update_context_, &select_context_, &delete_context_,
        &delete_all_context_, &exists_context_, &count_actions_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (database_) sqlite3_close(database_);
  database_ = nullptr;
}

void QNLAnalyticsTrackTimedAction::initializeDatabase() {
  const std::string path = databasePath();
  QNLMakeQueueFilePrivate(path);
  if (path.empty() || sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                      nullptr) != SQLITE_OK) {
    QNLLogError("Analytics - Unable to open database (QNLMobileTimedEventsCache.sqlite)");
    // SQLite usually hands back a connection even when opening fails, and it must be closed;
    // closing null does nothing.
    sqlite3_close(database_);
    database_ = nullptr;
    return;
  }
  // Waits up to 5000 ms for another connection's lock before a statement reports busy.
  sqlite3_busy_timeout(database_, 5000);
  sqlite3_exec(database_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  char* error = nullptr;
  if (sqlite3_exec(database_, kCreateActions, nullptr, nullptr, &error) != SQLITE_OK) {
    QNLLogError(std::string("Analytics - unable to create TimedActions table (") + (error ? error : "") + ")");
    sqlite3_free(error);
    // The connection stays open but no statement is prepared, so lookups find nothing and the
    // first insert ends in failed().
    return;
  }
  if (sqlite3_exec(database_, kCreateContext, nullptr, nullptr, &error) != SQLITE_OK) {
    QNLLogError(std::string("Analytics - unable to create ContextData table (") + (error ? error : "") + ")");
    sqlite3_free(error);
    return;
  }
  // A statement that can't be prepared is logged and left null; the others are still prepared, so
  // one failure doesn't disable the rest.
  const auto prepare = [this](sqlite3_stmt*& statement, const char* sql, const char* failure) {
    if (sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      QNLLogError(failure);
      statement = nullptr;
    }
  };
  // @START is one parameter used twice, so a single bind at index 2 fills both columns: a new
  // action begins with equal start and adjusted start.
  prepare(insert_action_, "INSERT INTO TIMEDACTIONS (NAME, STARTTIME, ADJSTARTTIME) VALUES (@NAME, @START, @START)",
          "Analytics - Can't prep SQL statement for actions insert function");
  // Zero means the in-app time is no longer known. Without the condition, a shift of 300 would
  // turn that 0 into a start time of 300.
  prepare(update_action_, "UPDATE TIMEDACTIONS SET ADJSTARTTIME=ADJSTARTTIME+@DELTA WHERE ADJSTARTTIME!=0",
          "Analytics - Can't prep SQL statement for actions update function");
  prepare(clear_adjusted_, "UPDATE TIMEDACTIONS SET ADJSTARTTIME=0",
          "Analytics - Can't prep SQL statement for actions clear adjusted start times function");
  prepare(select_action_, "SELECT ID, STARTTIME, ADJSTARTTIME FROM TIMEDACTIONS WHERE NAME=@NAME",
          "Analytics - Can't prep SQL statement for actions select function");
  prepare(delete_action_, "DELETE FROM TIMEDACTIONS WHERE ID=@ID",
          "Analytics - Can't prep SQL statement for actions delete function");
  prepare(delete_all_actions_, "DELETE FROM TIMEDACTIONS",
          "Analytics - Can't prep SQL statement for actions delete all function");
  prepare(exists_action_, "SELECT COUNT(*) FROM TIMEDACTIONS WHERE NAME=@NAME",
          "Analytics - Can't prep SQL statement for actions exists function");
  prepare(insert_context_, "INSERT INTO CONTEXTDATA(ACTIONID, KEY, VALUE) VALUES (@ACTIONID, @KEY, @VALUE)",
          "Analytics - Can't prep SQL statement for contextdata insert function");
  // Named parameters are numbered by first appearance, here value 1, action 2, key 3, unlike the
  // insert above. Rewording the SQL can change the bind indexes.
  prepare(update_context_, "UPDATE CONTEXTDATA SET VALUE=@VALUE WHERE ACTIONID=@ACTIONID AND KEY=@KEY",
          "Analytics - Can't prep SQL statement for contextdata update function");
  prepare(select_context_, "SELECT KEY, VALUE FROM CONTEXTDATA WHERE ACTIONID=@ACTIONID",
          "Analytics - Can't prep SQL statement for contextdata select function");
  prepare(delete_context_, "DELETE FROM CONTEXTDATA WHERE ACTIONID=@ACTIONID",
          "Analytics - Can't prep SQL statement for contextdata delete function");
  prepare(delete_all_context_, "DELETE FROM CONTEXTDATA",
          "Analytics - Can't prep SQL statement for contextdata delete all function");
  prepare(exists_context_, "SELECT COUNT(*) FROM CONTEXTDATA WHERE ACTIONID=@ACTIONID AND KEY=@KEY",
          "Analytics - Can't prep SQL statement for contextdata exists");
  prepare(count_actions_, "SELECT COUNT(*) FROM TIMEDACTIONS", "Analytics - Can't prep SQL statement for count");
}

// Called on the queue with the SQLite result of a failed step. The operation is not repeated after
// a reset; later ones use the new file.
void QNLAnalyticsTrackTimedAction::failed(int result, const std::string& warning) {
  QNLLogWarning(warning);
  // Only a damaged file goes (or one whose statements could never be
  // prepared); a busy or full one keeps its actions.
  if (QNLIsDamagedDatabase(result) || result == SQLITE_MISUSE) resetDatabase();
}

// Loses every kept action. The statements belong to the old connection, so they are finalized
// before the file goes and prepared again on the new one. Opening does not call failed(), so a
// reset can't set off another.
void QNLAnalyticsTrackTimedAction::resetDatabase() {
  QNLLogError("Analytics - Database file (QNLMobileTimedEventsCache.sqlite) is corrupt and is being deleted");
  closeDatabase();
  std::error_code ignored;
  std::filesystem::remove(databasePath(), ignored);
  initializeDatabase();
}

void QNLAnalyticsTrackTimedAction::startAction(const std::string& name, const Dictionary& data) {
  if (name.empty()) {
    QNLLogWarning("Analytics - Cannot start timed action with a nil or empty action");
    return;
  }
  // Kept actions become hits: none is kept without consent.
  if (QNLMobileConfig::sharedInstance().privacyStatus() == QNLMobilePrivacyStatusOptOut) return;
  // Taken before queueing, so time spent waiting in the queue counts towards the action.
  const std::int64_t start = QNLUnixTimeNow();
  QNLTimedActionProcessingQueue().Async(
      [this, name, data, start] {
        // Starting a name again restarts it: the old row and its context data go, and the clock
        // begins anew.
        if (const auto existing = getAction(name)) deleteActionByID(existing->databaseID);
        insertAction(name, data, start);
      },
      "start timed action");
}

void QNLAnalyticsTrackTimedAction::insertAction(const std::string& name, const Dictionary& data, std::int64_t start) {
  if (insert_action_) {
    QNLBindText(insert_action_, 1, name);
    sqlite3_bind_int64(insert_action_, 2, start);
  }
  const int result = QNLStepOnce(insert_action_);
  // The result is tested first, so sqlite3_changes is not asked when there is no open connection.
  // A step that finished without adding a row also counts as a failure, but SQLITE_DONE never
  // leads to a reset.
  if (result != SQLITE_DONE || sqlite3_changes(database_) == 0) {
    failed(result, "Analytics - Unable to insert timedAction(" + name + ")");
    return;
  }
  // Skipped when empty, as the update would only log a warning about blank data.
  if (!data.empty()) updateContextDataForAction(name, data);
}

void QNLAnalyticsTrackTimedAction::updateAction(const std::string& name, const Dictionary& data) {
  if (name.empty()) {
    QNLLogWarning("Analytics - Cannot update a timed action with a nil or empty action");
    return;
  }
  QNLTimedActionProcessingQueue().Async([this, name, data] { updateContextDataForAction(name, data); },
                                        "update timed action");
}

// Merges into what is stored: with a=1 and b=2 kept, an update of b=3 and c=4 leaves a=1, b=3,
// c=4. An unknown name is dropped without a log line. Runs on the queue.
void QNLAnalyticsTrackTimedAction::updateContextDataForAction(const std::string& name, const Dictionary& data) {
  if (data.empty()) {
    QNLLogWarning("Analytics - Cannot update timed action with blank context data, skipping.");
    return;
  }
  if (!select_action_) return;
  QNLBindText(select_action_, 1, name);
  std::int64_t id = 0;
  const bool found = sqlite3_step(select_action_) == SQLITE_ROW;
  if (found) id = sqlite3_column_int64(select_action_, 0);
  // A statement left at a row keeps its read open, so it is reset before the writes below.
  sqlite3_clear_bindings(select_action_);
  sqlite3_reset(select_action_);
  if (!found) return;
  for (const auto& [key, value] : data) {
    // Values are kept as text, so they come back from getAction as strings whatever their type
    // was; one without a text form becomes an empty string.
    const std::string text = QNLStringFromValue(value).value_or("");
    sqlite3_bind_int64(exists_context_, 1, id);
    QNLBindText(exists_context_, 2, key);
    const bool exists = sqlite3_step(exists_context_) == SQLITE_ROW && sqlite3_column_int64(exists_context_, 0) > 0;
    sqlite3_clear_bindings(exists_context_);
    sqlite3_reset(exists_context_);
    if (!exists) {
      sqlite3_bind_int64(insert_context_, 1, id);
      QNLBindText(insert_context_, 2, key);
      QNLBindText(insert_context_, 3, text);
      // A failed key is only logged, and the loop goes on with the next one.
      if (QNLStepOnce(insert_context_) != SQLITE_DONE)
        QNLLogWarning("Analytics - Unable to insert context data for timedAction (" + name + ")");
    } else {
      QNLBindText(update_context_, 1, text);
      sqlite3_bind_int64(update_context_, 2, id);
      QNLBindText(update_context_, 3, key);
      if (QNLStepOnce(update_context_) != SQLITE_DONE)
        QNLLogWarning("Analytics - Unable to update context data for timedAction (" + name + ")");
    }
  }
}

// Reads the action and then its context rows, resetting both statements before returning. Gives
// nothing for an unknown name and also when either statement is missing. Runs on the queue.
std::optional<QNLAnalyticsTimedAction> QNLAnalyticsTrackTimedAction::getAction(const std::string& name) {
  if (!select_action_ || !select_context_) return std::nullopt;
  QNLBindText(select_action_, 1, name);
  std::optional<QNLAnalyticsTimedAction> action;
  if (sqlite3_step(select_action_) == SQLITE_ROW) {
    action = QNLAnalyticsTimedAction{};
    action->name = name;
    action->databaseID = static_cast<std::int32_t>(sqlite3_column_int64(select_action_, 0));
    // 64-bit seconds: no year-2038 wrap.
    action->startTime = static_cast<double>(sqlite3_column_int64(select_action_, 1));
    action->adjustedStartTime = static_cast<double>(sqlite3_column_int64(select_action_, 2));
  }
  sqlite3_clear_bindings(select_action_);
  sqlite3_reset(select_action_);
  if (!action) return std::nullopt;
  sqlite3_bind_int64(select_context_, 1, action->databaseID);
  while (sqlite3_step(select_context_) == SQLITE_ROW)
    action->contextData.insert_or_assign(QNLColumnText(select_context_, 0), Value(QNLColumnText(select_context_, 1)));
  sqlite3_clear_bindings(select_context_);
  sqlite3_reset(select_context_);
  return action;
}

void QNLAnalyticsTrackTimedAction::deleteActionByID(std::int32_t id) {
  // IDs made by SQLite here start at 1, so zero or less can't name a row.
  if (id <= 0) {
    QNLLogWarning("Analytics - Unable to delete timedAction (ID=" + std::to_string(id) + ") because it does not exist");
    return;
  }
  if (delete_context_) sqlite3_bind_int64(delete_context_, 1, id);
  // Context rows go first: if this fails the action row is kept, so no context rows are left
  // without their action.
  if (const int result = QNLStepOnce(delete_context_); result != SQLITE_DONE) {
    failed(result, "Analytics - Unable to delete context data for timedAction (ID=" + std::to_string(id) + ")");
    return;
  }
  if (delete_action_) sqlite3_bind_int64(delete_action_, 1, id);
  if (const int result = QNLStepOnce(delete_action_); result != SQLITE_DONE)
    failed(result, "Analytics - Unable to delete timedAction (ID=" + std::to_string(id) + ")");
}

// Sends the action as a hit unless logic refuses it. The logic runs on the timed action queue, not
// on the caller's thread, and a missing one counts as consent to send.
void QNLAnalyticsTrackTimedAction::endAction(const std::string& name, Logic logic) {
  if (name.empty()) {
    QNLLogWarning("Analytics - Cannot end timed action with a nil or empty action");
    return;
  }
  const double now = static_cast<double>(QNLUnixTimeNow());
  QNLTimedActionProcessingQueue().Async(
      [this, name, logic = std::move(logic), now] {
        const auto action = getAction(name);
        if (!action) {
          QNLLogWarning("Analytics - Attempted to end timed action that had not yet begun(" + name + ") ignoring.");
          return;
        }
        // Shifts move the adjusted start forward and so shorten the in-app time. Started at 1000,
        // shifted by 300 and ended at 1600, an action has 600 in total and 1600 - 1300 = 300 in
        // app.
        const double in_app = action->adjustedStartTime != 0 ? now - action->adjustedStartTime : 0;
        const double total = now - action->startTime;
        Dictionary data = action->contextData;
        if (!logic || logic(in_app, total, data)) {
          char text[64];
          std::snprintf(text, sizeof text, "%.0f", total);
          // Written after the logic has run, so the measured times replace context data under the
          // same keys.
          data["a.action.time.total"] = Value(text);
          // After clearAllAdjustedStartTimes the in-app time is left out of the hit, not sent as
          // 0.
          if (action->adjustedStartTime != 0) {
            std::snprintf(text, sizeof text, "%.0f", in_app);
            data["a.action.time.inapp"] = Value(text);
          }
          // The hit goes through the client's consent gate like any other.
          QNLTrackAction(name, data);
        } else {
          QNLLogDebug("Analytics - Not finishing timed action due to block cancellation(" + name + ")");
        }
        // Done whether the hit was sent or refused, so a refused action can't be ended a second
        // time.
        deleteActionByID(action->databaseID);
      },
      "end timed action");
}

// Waits its turn in the queue, so an action started just before is already seen. Answers false
// when the statement is missing.
bool QNLAnalyticsTrackTimedAction::hasAction(const std::string& name) {
  bool exists = false;
  QNLTimedActionProcessingQueue().Sync([&] {
    if (!exists_action_) return;
    QNLBindText(exists_action_, 1, name);
    exists = sqlite3_step(exists_action_) == SQLITE_ROW && sqlite3_column_int64(exists_action_, 0) > 0;
    sqlite3_clear_bindings(exists_action_);
    sqlite3_reset(exists_action_);
  });
  return exists;
}

// Adds the seconds to each adjusted start that is not 0; the real start stays, so the total time
// is unaffected.
void QNLAnalyticsTrackTimedAction::updateAllAdjustedStartTimes(std::int64_t seconds) {
  QNLTimedActionProcessingQueue().Async(
      [this, seconds] {
        if (update_action_) sqlite3_bind_int64(update_action_, 1, seconds);
        if (QNLStepOnce(update_action_) != SQLITE_DONE)
          QNLLogWarning("Analytics - Unable to update adjusted start time for actions");
      },
      "shift timed actions");
}

// From here on, running actions report a total time only, and later shifts pass them by. Actions
// started afterwards have an adjusted start again.
void QNLAnalyticsTrackTimedAction::clearAllAdjustedStartTimes() {
  QNLTimedActionProcessingQueue().Async(
      [this] {
        if (QNLStepOnce(clear_adjusted_) != SQLITE_DONE)
          QNLLogWarning("Analytics - Unable to update adjusted start time for actions");
      },
      "clear timed actions' in-app times");
}

void QNLAnalyticsTrackTimedAction::deleteAllActions() {
  QNLTimedActionProcessingQueue().Async(
      [this] {
        // Context rows first, the same order as for a single action.
        QNLStepOnce(delete_all_context_);
        QNLStepOnce(delete_all_actions_);
      },
      "delete timed actions");
}

std::int64_t QNLAnalyticsTrackTimedAction::count() {
  std::int64_t rows = 0;
  QNLTimedActionProcessingQueue().Sync([&] {
    if (count_actions_ && sqlite3_step(count_actions_) == SQLITE_ROW) rows = sqlite3_column_int64(count_actions_, 0);
    // Reset after the read, or the statement would stay at its row and the next call would step
    // past it.
    if (count_actions_) sqlite3_reset(count_actions_);
  });
  return rows;
}

// The empty task runs after the work queued before it, so its return means that work is done.
void QNLAnalyticsTrackTimedAction::waitUntilIdle() { QNLTimedActionProcessingQueue().Sync([] {}); }

}  // namespace pods
