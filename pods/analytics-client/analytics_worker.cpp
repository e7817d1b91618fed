/*
 * Stores hits in a SQLite table and sends them one at a time from a loop. Statements run in blocks
 * on the database queue, so the order in which blocks are queued there decides what a later select
 * sees. A new hit is inserted and then kicks the sender, which goes ahead only while the user is
 * opted in and no install referrer is awaited. The loop claims the oldest row, adapts a copy of
 * its body, posts it and deletes the row on success; failures go to settleFailedSend, whose
 * cooldown it then waits out.
 */
#include "pods/analytics-client/analytics_worker.h"

#include <sqlite3.h>

#include <random>

#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"

namespace pods {

using platform::settings::Dictionary;

// Shared by the two ways a wait can end, the timeout in kick and the arrival of data in
// kickWithReferrerData.
std::atomic<bool> QNLReferrerWaitOver{true};

namespace {

}  // namespace

// Called here and not from the base's constructor, where virtual calls would not yet reach this
// class's overrides.
QNLAnalyticsWorker::QNLAnalyticsWorker() { start(); }

// Runs while this class's members and overrides still exist; by the time the base's destructor
// runs they are gone.
QNLAnalyticsWorker::~QNLAnalyticsWorker() { shutdown(); }

void QNLAnalyticsWorker::prepareStatements() {
  QNLHitQueueBase::prepareStatements();
  // SQLite numbers named parameters by first appearance, so @URL is 1 and @TS is 2 in the binds of
  // queue. The same holds for @URL and @ID in updateHit.
  insert_ = Prepare(database_, "INSERT INTO HITS (url, timestamp) VALUES (@URL, @TS)",
                    logPrefix() + " - Can't prep SQL statement for queue function");
  update_ = Prepare(database_, "UPDATE HITS SET url=@URL WHERE id=@ID",
                    logPrefix() + " - Can't prep SQL statement for update function");
  select_ = Prepare(database_, "SELECT id, url, timestamp FROM hits ORDER BY id ASC LIMIT 1",
                    logPrefix() + " - Can't prep SQL statement for select function");
}

void QNLAnalyticsWorker::finalizeStatements() {
  // Finalizing a null statement does nothing, so one that was not prepared needs no check. Setting
  // each to null lets the later tests of these pointers skip the work.
  for (sqlite3_stmt** statement : {&insert_, &update_, &select_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  QNLHitQueueBase::finalizeStatements();
}

void QNLAnalyticsWorker::queue(const std::string& body, std::int64_t timestamp) {
  if (!QNLAnalyticsConfigured()) return;
  if (databaseStatus() == kDatabaseUnusable) {
    QNLLogError(logPrefix() + " - Ignoring hit due to databases error");
    return;
  }
  // Only an opt-out discards the hit. With any other status short of opt-in it is stored, and kick
  // leaves it waiting.
  if (QNLMobileConfig::sharedInstance().privacyStatus() == QNLMobilePrivacyStatusOptOut) {
    QNLLogDebug(logPrefix() + " - Ignoring hit due to privacy status being opted out");
    return;
  }
  databaseQueue().Async(
      [this, body, timestamp] {
        // Checked again inside the block, since it runs later than the checks above.
        if (!insert_) {
          QNLLogError(logPrefix() + " - Ignoring hit due to databases error");
          return;
        }
        QNLBindText(insert_, 1, body);
        sqlite3_bind_int64(insert_, 2, timestamp);
        const int result = QNLStepOnce(insert_);
        if (result == SQLITE_DONE) {
          // Counted only once the row is in the table; a failed insert returns before the time
          // stamp is stored or the sender kicked.
          ++unsent_;
        } else {
          handleStepFailure(result, "insert url");
          return;
        }
        QNLStoreLastHitTimestamp(timestamp);
        QNLLogDebug(logPrefix() + " - Request Queued");
        kick(false);
      },
      "queue hit");
}

QNLStoredHit QNLAnalyticsWorker::selectOldestHit() {
  QNLStoredHit hit;
  // Synchronous because the block fills a local variable that is returned straight after.
  databaseQueue().Sync([&] {
    if (!select_) return;
    if (sqlite3_step(select_) == SQLITE_ROW) {
      hit.id = sqlite3_column_int64(select_, 0);
      hit.body = QNLColumnText(select_, 1);
      hit.timestamp = sqlite3_column_int64(select_, 2);
    }
    // Without the reset the statement would stay on its row, keep its read of the database open,
    // and not start again from the oldest hit.
    sqlite3_reset(select_);
    // A row that cannot be claimed is reported like an empty table, so callers need only test the
    // body.
    if (hit.body && !lockInflightHit(hit.id)) hit = {};
  });
  return hit;
}

void QNLAnalyticsWorker::updateHit(std::int64_t id, const std::string& body) {
  databaseQueue().Async(
      [this, id, body] {
        if (update_) {
          QNLBindText(update_, 1, body);
          sqlite3_bind_int64(update_, 2, id);
          const int result = QNLStepOnce(update_);
          if (result != SQLITE_DONE) QNLLogError("Analytics - Unable to update id(" + std::to_string(id) + ")");
        }
        // Gives back the claim taken by selectOldestHit, even when the update failed; otherwise
        // the row would stay claimed. It comes after the update so that the next taker reads the
        // new text.
        unlockInflightHit(id);
      },
      "update hit");
}

void QNLAnalyticsWorker::kick(bool force) {
  if (QNLMobileConfig::sharedInstance().privacyStatus() != QNLMobilePrivacyStatusOptIn) return;
  if (QNLReferrerWaitOver || !QNLAcquisitionConfigured()) {
    QNLHitQueueBase::kick(force);
    return;
  }
  // The install referrer is awaited: send once it came or the wait is over.
  const double wait = QNLMobileConfig::sharedInstance().referrerTimeout();
  platform::dispatch::DispatchQueue::Global().Async(
      [force, wait] {
        // The configured wait is capped at 60 seconds. The sleep is on a global queue, so the
        // analytics queue stays free meanwhile.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 60.0)));
        // The exchange returns the old value: true means that the data or another waiter came
        // first and has already kicked. Several kicks during the wait therefore lead to one send
        // from here.
        if (QNLReferrerWaitOver.exchange(true)) return;
        QNLAnalyticsProcessingQueue().Async([force] { sharedInstance().kick(force); }, "referrer wait over");
      },
      "referrer wait");
}

void QNLAnalyticsWorker::kickWithReferrerData(const Dictionary& data) {
  QNLAnalyticsProcessingQueue().Async(
      [this, data] {
        // Empty data still ends the wait; only the merge is left out.
        if (!data.empty()) {
          const QNLStoredHit hit = selectOldestHit();
          if (hit.body && !hit.body->empty()) updateHit(hit.id, QNLMergeContextDataIntoHitURL(data, *hit.body));
        }
        // Set before the kick, which would otherwise start another wait. The update is already on
        // the database queue by then, so the sender's select finds the merged body.
        QNLReferrerWaitOver = true;
        kick(false);
      },
      "kick with referrer data");
}

std::string QNLAnalyticsWorker::baseURL() {
  // Later changes of the configuration do not reach the address, as it is built on the first call
  // and kept. The suite list is encoded: "a,b" becomes "a%2Cb".
  std::call_once(base_url_once_, [this] {
    const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
    const std::string server = config.trackingServer();
    base_url_ = config.schemeForServer(server) + "://" + server + "/b/ss/" + QNLURLEncode(config.reportSuiteIDs()) +
                "/" + std::to_string(config.analyticsResponseType()) + "/OIP-" + kQNLMobileVersion + "/";
  });
  return base_url_;
}

std::uint32_t QNLAnalyticsWorker::CacheBuster() {
  static std::mutex mutex;
  static std::mt19937 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  return static_cast<std::uint32_t>(random()) & 100000000u;
}

// With 100 changed to 205, "x&ts=100&c.&ts=100&.c&ts=1000" becomes
// "x&ts=205&c.&ts=100&.c&ts=1000": the second match lies in the frame, and the third is only the
// start of a longer value.
std::string QNLAnalyticsWorker::RewriteTimestamp(const std::string& body, std::int64_t from, std::int64_t to) {
  const std::string old_pair = "&ts=" + std::to_string(from);
  const std::string new_pair = "&ts=" + std::to_string(to);
  // The context-data frame keeps its own "ts", if any.
  const std::size_t open = body.find("&c.");
  const std::size_t close = open == std::string::npos ? std::string::npos : body.rfind("&.c");
  const bool framed = open != std::string::npos && close != std::string::npos && close > open;
  std::string out;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t found = body.find(old_pair, at);
    if (found == std::string::npos) break;
    const std::size_t end = found + old_pair.size();
    // The value must end at the next "&" or at the end of the body.
    const bool whole = end == body.size() || body[end] == '&';
    const bool inside = framed && found > open && found < close + 3;
    out.append(body, at, found - at);
    out += whole && !inside ? new_pair : old_pair;
    // Continues after the match in the old body, so text just written is never matched again.
    at = end;
  }
  out.append(body, at, std::string::npos);
  return out;
}

void QNLAnalyticsWorker::workerThread() {
  static const QNLURLSession session = QNLNetworkObject::urlSessionWithTimeout(
      60, {{"Content-Type", "application/x-www-form-urlencoded"}});
  const QNLMobileConfig& config = QNLMobileConfig::sharedInstance();
  const bool offline = config.offlineTrackingEnabled();
  const std::string base = baseURL();
  // The status is read again each round, so an opt-out during a long backlog stops the loop before
  // the next hit.
  while (!stopping_ && config.privacyStatus() == QNLMobilePrivacyStatusOptIn) {
    if (!platform::net::Reachability::Shared().IsReachable(base) || databaseStatus() != kDatabaseUsable) break;
    QNLStoredHit hit = selectOldestHit();
    if (!hit.body) break;
    std::string body = *hit.body;
    if (offline) {
      // The collector should see times that do not run backwards. If the last hit sent had 200 and
      // this one has 150, it goes out as 201. Equal times are left alone. Only the local copy
      // changes, so a retry works from the stored time again.
      if (hit.timestamp < last_hit_timestamp_) {
        const std::int64_t adjusted = last_hit_timestamp_ + 1;
        body = RewriteTimestamp(body, hit.timestamp, adjusted);
        QNLLogDebug(logPrefix() + " - Adjusting out of order hit timestamp(" + std::to_string(hit.timestamp) + "->" +
                    std::to_string(adjusted) + ")");
        hit.timestamp = adjusted;
      }
    } else if (hit.timestamp < QNLUnixTimeNow() - kExpirySeconds) {
      deleteHit(hit.id);  // queued before the next select on the same queue
      continue;
    }
    // The older stored form: a path with a query.
    if (!body.empty() && body[0] == 's') {
      const std::size_t question = body.find('?');
      body = question == std::string::npos ? "" : body.substr(question + 1);
    }
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = base + "s" + std::to_string(CacheBuster());
    // Taken after the rewrite and the cutting of the path, so that Content-Length below matches
    // the bytes sent.
    request.body = body;
    request.timeout = session.timeout;
    request.max_response_bytes = 1u << 20;
    // The session adds the form type and the user agent.
    request.headers = {{"Content-Length", std::to_string(body.size())}};
    int cooldown = 0;
    QNLNetworkObject::networkObjectWithRequest(
        request, session,
        [&](const std::optional<std::string>& data, const platform::net::HttpResponse& response, int error) {
          // Data without an error counts as delivered; the HTTP status is not looked at here.
          if (data && error == 0) {
            QNLLogDebug(logPrefix() + " - Successfully sent hit");
            deleteHit(hit.id);
            // Moves on only after a success, and takes the adjusted time, so the next older hit is
            // placed after it.
            last_hit_timestamp_ = hit.timestamp;
            return;
          }
          QNLLogWarning(logPrefix() + " - Unable to send hit(" + response.error_description + ")");
          cooldown = settleFailedSend(hit.id, error, offline);
        })
        .sendSync();
    // A positive cooldown is slept through before the next try; when sleepCooldown returns false
    // the loop ends.
    if (cooldown > 0 && !sleepCooldown(cooldown)) break;
  }
}

}  // namespace pods
