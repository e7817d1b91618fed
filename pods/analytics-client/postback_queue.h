// The queues of requests the configuration describes as templates: callback
// postbacks to outside parties (QNLThirdPartyQueue) and personal-data
// requests (QNLPIIQueue). Each keeps its rows (URL, body, content type,
// time, time-out) in its own SQLite file and forwards them, oldest first,
// by GET (no body) or POST, under the analytics queue's rules of consent,
// connectivity, offline tracking and cooldown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pods/analytics-client/hit_queue_base.h"

namespace pods {

struct QNLStoredPostback {
  std::int64_t id = 0;
  std::optional<std::string> url;
  std::optional<std::string> body;
  std::optional<std::string> type;
  std::int64_t timestamp = 0;
  std::int64_t timeout = 0;
};

class QNLPostbackQueue : public QNLHitQueueBase {
 public:
  static constexpr char kCreateStatement[] =
      "CREATE TABLE IF NOT EXISTS HITS (ID INTEGER PRIMARY KEY AUTOINCREMENT, URL TEXT, POSTBODY TEXT, POSTTYPE "
      "TEXT, TIMESTAMP INTEGER, TIMEOUT INTEGER)";

  // Nothing is stored while opted out or while the file is unusable.
  void queueURL(const std::string& url, const std::optional<std::string>& body,
                const std::optional<std::string>& type, std::int64_t timestamp, std::int64_t timeout);
  QNLStoredPostback selectOldestHit();

 protected:
  QNLPostbackQueue() = default;
  const char* dbCreateStatement() const override { return kCreateStatement; }
  void workerThread() override;
  void prepareStatements() override;
  void finalizeStatements() override;

 private:
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

class QNLThirdPartyQueue final : public QNLPostbackQueue {
 public:
  static QNLThirdPartyQueue& sharedInstance() { return QNLQueueSingleton<QNLThirdPartyQueue>::shared(); }
  static void resetForTesting() { QNLQueueSingleton<QNLThirdPartyQueue>::resetForTesting(); }
  QNLThirdPartyQueue() { start(); }
  ~QNLThirdPartyQueue() override { shutdown(); }

 protected:
  std::string fileName() const override { return "QNLMobile3rdPartyDataCache.sqlite"; }
  std::string logPrefix() const override { return "External Callback"; }
  std::string threadSuffix() const override { return "callback"; }
};

class QNLPIIQueue final : public QNLPostbackQueue {
 public:
  static QNLPIIQueue& sharedInstance() { return QNLQueueSingleton<QNLPIIQueue>::shared(); }
  static void resetForTesting() { QNLQueueSingleton<QNLPIIQueue>::resetForTesting(); }
  QNLPIIQueue() { start(); }
  ~QNLPIIQueue() override { shutdown(); }

 protected:
  std::string fileName() const override { return "QNLMobilePIICache.sqlite"; }
  std::string logPrefix() const override { return "PII"; }
  std::string threadSuffix() const override { return "pii"; }
};

}  // namespace pods
