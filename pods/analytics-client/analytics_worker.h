// The analytics queue: hit bodies (form texts beginning "ndh=1") wait in
// QNLMobileDataCache.sqlite with the time they were made, and one sending
// loop posts them, oldest first, to the collection path
// "/b/ss/RSIDS/TYPE/OIP-VERSION/sN" of the configured server. A row is
// deleted once the collector answered it; with offline tracking a
// recoverable network failure keeps it for another try after a cooldown.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/analytics-client/hit_queue_base.h"

namespace pods {

inline constexpr char kQNLMobileVersion[] = "4.13.8";

struct QNLStoredHit {
  std::int64_t id = 0;
  std::optional<std::string> body;
  std::int64_t timestamp = 0;
};

class QNLAnalyticsWorker final : public QNLHitQueueBase {
 public:
  static constexpr char kCreateStatement[] =
      "CREATE TABLE IF NOT EXISTS HITS (ID INTEGER PRIMARY KEY AUTOINCREMENT, URL TEXT, TIMESTAMP INTEGER)";

  static QNLAnalyticsWorker& sharedInstance() { return QNLQueueSingleton<QNLAnalyticsWorker>::shared(); }
  static void resetForTesting() { QNLQueueSingleton<QNLAnalyticsWorker>::resetForTesting(); }

  QNLAnalyticsWorker();
  ~QNLAnalyticsWorker() override;

  // Stores a hit (nothing unless analytics is configured and the status
  // is not opted out).
  void queue(const std::string& body, std::int64_t timestamp);
  // The oldest row, claimed; an empty body when there is none or another
  // process holds it.
  QNLStoredHit selectOldestHit();
  void updateHit(std::int64_t id, const std::string& body);
  void kick(bool force) override;
  // Merges the install referrer's data into the oldest hit, then sends.
  void kickWithReferrerData(const platform::settings::Dictionary& data);

  // "SCHEME://SERVER/b/ss/RSIDS/TYPE/OIP-VERSION/", made once.
  std::string baseURL();

  // The body with its "&ts=" variable (outside the context-data frame, the
  // whole value only) changed from one time stamp to another.
  static std::string RewriteTimestamp(const std::string& body, std::int64_t from, std::int64_t to);
  // A collection URL's cache-busting number: a random value AND 100000000.
  static std::uint32_t CacheBuster();

 protected:
  std::string fileName() const override { return "QNLMobileDataCache.sqlite"; }
  std::string logPrefix() const override { return "Analytics"; }
  std::string threadSuffix() const override { return "analytics"; }
  const char* dbCreateStatement() const override { return kCreateStatement; }
  void workerThread() override;
  void prepareStatements() override;
  void finalizeStatements() override;

 private:
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  std::once_flag base_url_once_;
  std::string base_url_;
};

// Whether the install referrer's wait is over (set unless one is awaited).
extern std::atomic<bool> QNLReferrerWaitOver;

}  // namespace pods
