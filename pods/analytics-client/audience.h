// Audience signals: traits about the visitor sent as one GET to the
// configured audience server's "/event", whose answer brings the visitor's
// segments ("stuff"), the service's visitor id ("uuid") and destination
// pixels ("dests"). Segments and id are kept in the shared defaults; the
// pixels are fetched, over https only. Nothing is sent unless the user
// opted in; every value in the request is percent-encoded. All of it runs
// on the audience queue, the reset included.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

using QNLAudienceCallback = std::function<void(const std::optional<platform::settings::Dictionary>& profile)>;

// The callback (on the global queue) gets the segments, or nothing on any failure.
void QNLAudienceSignal(const platform::settings::Dictionary& traits, QNLAudienceCallback callback);
// What an answer says: nothing stored when "dests" or the JSON is bad; the
// id (empty: remove the stored one) unless "uuid" was bad; the segments
// unless "stuff" was bad.
struct QNLAudienceAnswer {
  bool stored = false;
  std::vector<std::string> destinations;
  std::optional<std::string> uuid;
  std::optional<platform::settings::Dictionary> profile;
};
QNLAudienceAnswer QNLAudienceParseResponse(const std::string& body);
// The answer's processing (also for analytics answers the server forwarded).
void QNLAudienceProcessResponse(const std::string& body, const QNLAudienceCallback& callback);
// The request URL a signal with these traits would use (on the audience queue).
std::string QNLAudienceSignalURL(const platform::settings::Dictionary& traits);
platform::settings::Dictionary QNLAudienceVisitorProfile();
void QNLAudienceSetDpidAndDpuuid(const std::string& dpid, const std::string& dpuuid);
std::string QNLAudienceDpid();
std::string QNLAudienceDpuuid();
// Forgets the stored id and segments; returns once they are gone.
void QNLAudienceReset();
// The same, from a task on the audience queue.
void QNLAudienceForgetVisitor();
// Tests: the data provider ids and the base URL forgotten.
void QNLAudienceResetForTesting();

}  // namespace pods
