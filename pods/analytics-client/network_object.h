// Every HTTP exchange of the analytics client: one request, the session it
// goes through (time-out and extra headers) and a logic block that gets the
// outcome, sent on the caller's thread (sendSync, from a worker queue) or
// on the global queue (sendAsync). Also the analytics tracking identifier:
// 33 characters the collector assigns (or the client makes), kept in the
// shared defaults; it is only fetched while the user has opted in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/http_client.h"

namespace pods {

struct QNLURLSession {
  double timeout = 60;
  std::vector<std::pair<std::string, std::string>> headers;
};

class QNLNetworkObject {
 public:
  // (answer's body when an answer came, the response, its error code or 0).
  using LogicBlock = std::function<void(const std::optional<std::string>& data,
                                        const platform::net::HttpResponse& response, int error)>;

  static QNLNetworkObject networkObjectWithRequest(platform::net::HttpRequest request,
                                                   std::optional<QNLURLSession> session, LogicBlock logic);
  // A session whose time-out is clamped to 2 to 60 seconds, with the given
  // headers and the client's User-Agent.
  static QNLURLSession urlSessionWithTimeout(double seconds,
                                             std::vector<std::pair<std::string, std::string>> headers = {});

  void sendSync() const;
  void sendAsync() const;

  const platform::net::HttpRequest& request() const { return request_; }

 private:
  platform::net::HttpRequest request_;
  std::optional<QNLURLSession> session_;
  LogicBlock logic_;
};

// The tracking identifier, loaded at the first call that finds analytics
// configured (and, to fetch one, the user opted in); nothing otherwise.
std::optional<std::string> QNLTrackingIdentifier();
// The identifier of the collector's answer ({"id": TEXT}); nothing, with
// the warning, for anything else.
std::optional<std::string> QNLIdentifierOfResponse(const std::string& data);
// Whether the text has the identifier's form (16 hex digits, "-", 16).
bool QNLIsTrackingIdentifier(const std::string& text);
// A new identifier made here.
std::string QNLGenerateTrackingIdentifier();
// Tests: the next call loads the identifier again.
void QNLResetTrackingIdentifierForTesting();

}  // namespace pods
