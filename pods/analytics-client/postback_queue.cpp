#include "pods/analytics-client/postback_queue.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/net/reachability.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"

namespace pods {
namespace {

std::optional<std::string> OptionalText(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void BindOptional(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (text)
    QNLBindText(statement, index, *text);
  else
    sqlite3_bind_null(statement, index);
}

constexpr char kFormType[] = "application/x-www-form-urlencoded";

}  // namespace

void QNLPostbackQueue::prepareStatements() {
  QNLHitQueueBase::prepareStatements();
  insert_ = Prepare(database_,
                    "INSERT INTO HITS (url, postbody, posttype, timestamp, timeout) VALUES (@URL, @BODY, @TYPE, @TS, @TO)",
                    logPrefix() + " - Can't prep SQL statement for queue function");
  select_ = Prepare(database_,
                    "SELECT id, url, postbody, posttype, timestamp, timeout FROM hits ORDER BY id ASC LIMIT 1",
                    logPrefix() + " - Can't prep SQL statement for select function");
}

void QNLPostbackQueue::finalizeStatements() {
  for (sqlite3_stmt** statement : {&insert_, &select_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  QNLHitQueueBase::finalizeStatements();
}

void QNLPostbackQueue::queueURL(const std::string& url, const std::optional<std::string>& body,
                                const std::optional<std::string>& type, std::int64_t timestamp, std::int64_t timeout) {
  if (QNLMobileConfig::sharedInstance().privacyStatus() == QNLMobilePrivacyStatusOptOut) {
    QNLLogDebug(logPrefix() + " - Ignoring hit due to privacy status being opted out");
    return;
  }
  if (databaseStatus() == kDatabaseUnusable) {
    QNLLogError(logPrefix() + " - Ignoring hit due to databases error");
    return;
  }
  databaseQueue().Async(
      [=, this] {
        if (!insert_) return;
        BindOptional(insert_, 1, url);
        BindOptional(insert_, 2, body);
        BindOptional(insert_, 3, type);
        sqlite3_bind_int64(insert_, 4, timestamp);
        sqlite3_bind_int64(insert_, 5, timeout);
        const int result = QNLStepOnce(insert_);
        if (result == SQLITE_DONE) {
          QNLLogDebug(logPrefix() + " - Queued URL");
          ++unsent_;
        } else {
          handleStepFailure(result, "insert url");
        }
        kick(false);
      },
      "queue postback");
}

QNLStoredPostback QNLPostbackQueue::selectOldestHit() {
  QNLStoredPostback row;
  databaseQueue().Sync([&] {
    if (!select_) return;
    if (sqlite3_step(select_) == SQLITE_ROW) {
      row.id = sqlite3_column_int64(select_, 0);
      row.url = OptionalText(select_, 1);
      row.body = OptionalText(select_, 2);
      row.type = OptionalText(select_, 3);
      row.timestamp = sqlite3_column_int64(select_, 4);
      row.timeout = sqlite3_column_int64(select_, 5);
    }
    sqlite3_reset(select_);
  });
  return row;
}

void QNLPostbackQueue::workerThread() {
  static const QNLURLSession session = QNLNetworkObject::urlSessionWithTimeout(60);
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  const bool offline = config.offlineTrackingEnabled();
  while (!stopping_ && config.privacyStatus() == QNLMobilePrivacyStatusOptIn) {
    const QNLStoredPostback row = selectOldestHit();
    if (!row.url) break;
    if (!offline && row.timestamp < QNLUnixTimeNow() - kExpirySeconds) {
      deleteHit(row.id);
      continue;
    }
    // No network: the loop ends; a later kick (the network back) restarts it.
    if (!platform::net::Reachability::Shared().IsReachable(*row.url)) break;
    if (!QNLIsValidURL(*row.url)) {
      deleteHit(row.id);
      continue;
    }
    platform::net::HttpRequest request;
    request.url = *row.url;
    request.timeout = static_cast<double>(std::max<std::int64_t>(row.timeout, 2));
    request.max_response_bytes = 1u << 20;
    // The session adds the user agent.
    const bool post = row.body && !row.body->empty();
    if (post) {
      request.method = "POST";
      request.body = *row.body;
      request.headers.emplace_back("Content-Length", std::to_string(row.body->size()));
      request.headers.emplace_back("Content-Type", row.type.value_or(kFormType));
    }
    int cooldown = 0;
    QNLNetworkObject::networkObjectWithRequest(
        request, session,
        [&](const std::optional<std::string>& data, const platform::net::HttpResponse& response, int error) {
          if (data && error == 0) {
            QNLLogDebug(logPrefix() + (post ? " - Successfully forwarded hit via POST" : " - Successfully forwarded hit via GET"));
            deleteHit(row.id);
            return;
          }
          QNLLogWarning(logPrefix() + " - Unable to forward hit (" +
                        (response.error_description.empty() ? "unknown error" : response.error_description) + ")");
          cooldown = settleFailedSend(row.id, error, offline);
        })
        .sendSync();
    if (cooldown > 0 && !sleepCooldown(cooldown)) break;
  }
}

}  // namespace pods
