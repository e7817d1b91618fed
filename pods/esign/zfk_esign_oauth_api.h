// The e-sign service's OAuth endpoints: the authorisation page's URL with a
// fresh state, the code-for-token exchange, refresh, revoke, and the
// identity-token exchange that gives the app its session. Error answers
// become code 2 of the e-sign domain; an answer without "access_token" is
// an error too, never a session without tokens. Without a client id and
// secret nothing is sent and every operation fails with
// kESignNotConfiguredText. No token, secret or URL is ever logged.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/executor.h"
#include "platform/error.h"
#include "platform/net/http_session.h"
#include "pods/esign/zfk_esign_configuration.h"
#include "pods/esign/zfk_esign_models.h"
#include "pods/esign/zfk_esign_oauth_session.h"
#include "pods/networking/zfk_http_request.h"
#include "pods/networking/zfk_http_session_manager.h"

namespace pods {

// The domain's code of a client without id, secret or hosts.
inline constexpr long ZFKESignErrorCodeNotConfigured = 3;

class ZFKESignOAuthRequest : public ZFKDEXRequest {
 public:
  platform::Error errorFromAPIResponse(const std::optional<platform::settings::Value>& error_body,
                                       const platform::net::HttpResponse& response) const override;

 protected:
  friend class ZFKHTTPRequest;
  ZFKESignOAuthRequest() = default;
};

// Where an e-sign client's completions run and what time it is.
struct ZFKESignClientOptions {
  platform::dispatch::Executor* queue = nullptr;  // completions; the main queue when null
  ZFKESignClock now;                               // seconds since 1970; the system's clock when empty
};

class ZFKESignOAuthAPI {
 public:
  using Options = ZFKESignClientOptions;
  using TokenCompletion = std::function<void(std::shared_ptr<ZFKESignOAuthAccessTokenResponse>,
                                             const std::optional<platform::Error>&)>;
  using RefreshCompletion = std::function<void(std::shared_ptr<ZFKESignOAuthRefreshTokenResponse>,
                                               const std::optional<platform::Error>&)>;
  using SessionCompletion =
      std::function<void(std::shared_ptr<ZFKESignOAuthSession>, const std::optional<platform::Error>&)>;
  using ErrorCompletion = std::function<void(const std::optional<platform::Error>&)>;

  explicit ZFKESignOAuthAPI(std::shared_ptr<ZFKESignOAuthConfiguration> configuration, Options options = {});

  // The authorisation page's URL (response_type, client_id, redirect_uri,
  // scope, a new state), handed to the block before returning; none when
  // e-sign is not set up.
  void getWebAuthorizationRequest(const std::function<void(const std::optional<std::string>& url)>& block);
  // The state of the last page built (none before the first).
  const std::optional<std::string>& lastAuthorizationState() const { return last_state_; }

  std::shared_ptr<ZFKESignOAuthRequest> postTokenRequestForAuthorizationCode(const std::string& code,
                                                                             TokenCompletion completion);
  std::shared_ptr<ZFKESignOAuthRequest> postRefreshRequestForToken(const std::optional<std::string>& refresh_token,
                                                                   RefreshCompletion completion);
  // completion may be empty.
  std::shared_ptr<ZFKESignOAuthRequest> postRevokeRequestForToken(const std::string& token,
                                                                  ErrorCompletion completion = {});
  std::shared_ptr<ZFKESignOAuthRequest> postTokenExchangeRequestForIMSToken(const std::string& ims_token,
                                                                            const std::string& ims_client_id,
                                                                            SessionCompletion completion);

  const std::shared_ptr<ZFKESignOAuthConfiguration>& configuration() const { return configuration_; }
  const std::shared_ptr<ZFKHTTPSessionManager>& session() const { return session_; }
  double now() const { return now_(); }
  const ZFKESignClock& clock() const { return now_; }
  // The error of an unconfigured client.
  static platform::Error notConfiguredError();

 private:
  // Sends body to endpoint of base; an unconfigured client or a missing host
  // fails with the not-set-up error (on the queue), nothing sent.
  std::shared_ptr<ZFKESignOAuthRequest> Post(const std::optional<std::string>& base, const char* endpoint,
                                             const BBDictionaryBackedProperties& body, bool json,
                                             ZFKHTTPRequest::Completion completion);

  std::shared_ptr<ZFKESignOAuthConfiguration> configuration_;
  std::shared_ptr<ZFKHTTPSessionManager> session_;
  ZFKESignClock now_;
  std::optional<std::string> last_state_;
};

// A new unguessable state: 32 random bytes in base64url.
std::string ZFKESignNewState();

}  // namespace pods
