// Timed actions: the app starts a named action, may add context data while
// it runs, and ends it; the end sends an action hit carrying the total and
// the in-app time ("a.action.time.total", "a.action.time.inapp"). Running
// actions live in QNLMobileTimedEventsCache.sqlite, so an action started in
// one run can end in a later one. All work runs on the timed-action queue,
// in call order; start and end times are taken when the call is made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/settings/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pods {

struct QNLAnalyticsTimedAction {
  std::int32_t databaseID = 0;
  platform::settings::Dictionary contextData;  // string values
  std::string name;
  double startTime = 0;
  double adjustedStartTime = 0;  // 0: no in-app time is reported
};

class QNLAnalyticsTrackTimedAction {
 public:
  // (in-app seconds, total seconds, the context data, changeable) → send?
  using Logic = std::function<bool(double in_app, double total, platform::settings::Dictionary& data)>;

  static QNLAnalyticsTrackTimedAction& sharedInstance();
  static void resetForTesting();
  ~QNLAnalyticsTrackTimedAction();

  void startAction(const std::string& name, const platform::settings::Dictionary& data);
  void updateAction(const std::string& name, const platform::settings::Dictionary& data);
  void endAction(const std::string& name, Logic logic);
  bool hasAction(const std::string& name);
  void updateAllAdjustedStartTimes(std::int64_t seconds);
  void clearAllAdjustedStartTimes();
  // Every action and its data (the user opted out).
  void deleteAllActions();
  // The stored actions (tools, tests).
  std::int64_t count();
  std::string databasePath() const;
  // Waits for the work queued so far (tests, tools).
  void waitUntilIdle();

 private:
  QNLAnalyticsTrackTimedAction();
  void initializeDatabase();
  void insertAction(const std::string& name, const platform::settings::Dictionary& data, std::int64_t start);
  void updateContextDataForAction(const std::string& name, const platform::settings::Dictionary& data);
  std::optional<QNLAnalyticsTimedAction> getAction(const std::string& name);
  void deleteActionByID(std::int32_t id);
  void resetDatabase();
  void closeDatabase();
  // A failed step: a damaged file is reset, anything else only logged.
  void failed(int result, const std::string& warning);

  sqlite3* database_ = nullptr;
  sqlite3_stmt* insert_action_ = nullptr;
  sqlite3_stmt* update_action_ = nullptr;
  sqlite3_stmt* clear_adjusted_ = nullptr;
  sqlite3_stmt* select_action_ = nullptr;
  sqlite3_stmt* delete_action_ = nullptr;
  sqlite3_stmt* delete_all_actions_ = nullptr;
  sqlite3_stmt* exists_action_ = nullptr;
  sqlite3_stmt* insert_context_ = nullptr;
  sqlite3_stmt* update_context_ = nullptr;
  sqlite3_stmt* select_context_ = nullptr;
  sqlite3_stmt* delete_context_ = nullptr;
  sqlite3_stmt* delete_all_context_ = nullptr;
  sqlite3_stmt* exists_context_ = nullptr;
  sqlite3_stmt* count_actions_ = nullptr;
};

}  // namespace pods
