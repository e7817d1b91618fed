/*
 * Builds the authorisation page's URL and sends the token requests. The public post methods each
 * fill a body and hand it to Post, which checks the configuration and the host, picks form or JSON
 * encoding and starts the request. Their lambdas turn the raw answer into a typed result or an
 * error before calling the caller's completion. These lambdas capture the completion, and for the
 * exchange the clock, but never the API object itself. The state of the last page is kept here for
 * the caller to compare; nothing in this code compares it.
 */
#include "pods/esign/zfk_esign_oauth_api.h"

#include <sys/random.h>

#include <cstdint>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

using platform::settings::Value;

// For answers that arrived without an error but lack the token, including those whose body was no
// JSON object and so became an empty model.
platform::Error NoAccessTokenError() {
  return ZFKESignPlainError(ZFKESignErrorCodeOAuth, "The e-sign service's answer held no access token.");
}

}  // namespace

// 256 bits make 42 groups of six with 4 bits over, so the text is 43 characters long. No "="
// padding is added, and the alphabet needs no escaping in a URL.
std::string ZFKESignNewState() {
  std::uint8_t random[32];
  std::size_t filled = 0;
  while (filled < sizeof random) {
    const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
    // getrandom may deliver fewer bytes than asked for, or -1 when interrupted. Only a positive
    // count moves the position, and the next round asks for the rest.
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::uint8_t byte : random) {
    // count is the number of unused low bits in bits. It goes 8 to 2, 10 to 4, then 12 to 0, every
    // three bytes, so at most 12 bits matter and older ones may be shifted out of the 32.
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) text += kAlphabet[(bits >> (count -= 6)) & 63];
  }
  // The last 4 bits are moved up by two, filling the final group with zeros on the right as
  // base64url does.
  if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
  return text;
}

// A missing or misshapen body gives an empty model, so the error then has no service code or
// message but still carries the status and headers. The model goes along as the payload.
platform::Error ZFKESignOAuthRequest::errorFromAPIResponse(const std::optional<Value>& error_body,
                                                           const platform::net::HttpResponse& response) const {
  auto body = ZFKESignModelFromAnswer<ZFKESignOAuthErrorResponse>(error_body);
  return errorForServiceWithDomain(kZFKESignServicesErrorDomain, ZFKESignErrorCodeOAuth,
                                   static_cast<std::uint64_t>(response.status), response.headers,
                                   body->error_code.get(), body->error_msg.get(), body);
}

platform::Error ZFKESignOAuthAPI::notConfiguredError() {
  return ZFKESignPlainError(ZFKESignErrorCodeNotConfigured, kESignNotConfiguredText);
}

// An empty clock is replaced here once, so now_ can be called later without a check.
ZFKESignOAuthAPI::ZFKESignOAuthAPI(std::shared_ptr<ZFKESignOAuthConfiguration> configuration, Options options)
    : configuration_(std::move(configuration)), now_(options.now ? options.now : ZFKESignClock(ZFKESignSystemNow)) {
  platform::net::HttpSession::Configuration session;
  // Error answers with a JSON body reach the error mapping.
  session.accepted_statuses = {{200, 299}, {304, 304}, {400, 499}};
  session.completion_queue = options.queue ? options.queue : &platform::dispatch::MainQueue();
  session_ = std::make_shared<ZFKHTTPSessionManager>("", std::move(session));
  // Form encoding is the session's default; the identity-token exchange alone asks Post for JSON.
  session_->requestSerializer.format = ZFKRequestSerializer::Format::kForm;
  session_->requestSerializer.headers = {{"Accept", "application/json"}};
}

// Runs entirely before returning, with no request sent. When e-sign is not set up it leaves the
// earlier state untouched.
void ZFKESignOAuthAPI::getWebAuthorizationRequest(
    const std::function<void(const std::optional<std::string>& url)>& block) {
  if (!configuration_->isConfigured() || !configuration_->apiURL) {
    if (block) block(std::nullopt);
    return;
  }
  auto request = BBDictionaryBackedProperties::Make<ZFKESignOAuthAuthorizationRequest>();
  request->response_type.set("code");
  request->client_id.set(configuration_->clientId);
  request->redirect_uri.set(configuration_->redirectURI);
  request->scope.set(configuration_->scope);
  // The state is stored before the block runs, so the block can already read it through
  // lastAuthorizationState. Each new page replaces it, and an answer to an older page will no
  // longer match.
  last_state_ = ZFKESignNewState();
  request->state.set(last_state_);
  const std::string url =
      urlStringWithGetParameters(urlStringWithEndPoint(*configuration_->apiURL, "/public/oauth"), *request->dict());
  if (block) block(url);
}

// The completion must not be empty, as the failure path calls it unchecked. A request object is
// returned in either case, even when nothing was sent.
std::shared_ptr<ZFKESignOAuthRequest> ZFKESignOAuthAPI::Post(const std::optional<std::string>& base,
                                                             const char* endpoint,
                                                             const BBDictionaryBackedProperties& body, bool json,
                                                             ZFKHTTPRequest::Completion completion) {
  auto request = ZFKHTTPRequest::initWithSession<ZFKESignOAuthRequest>(session_);
  if (!configuration_->isConfigured() || !base || !IsHttpsURL(*base)) {
    // The failure goes through the completion queue instead of being called in place, so callers
    // get it on the queue they chose for their answers.
    session_->completionQueue().Async(
        [completion = std::move(completion)] { completion(notConfiguredError(), nullptr, std::nullopt); },
        "e-sign not set up");
    return request;
  }
  if (json) {
    // Works on a copy: the Accept header is carried over, while the shared session keeps sending
    // forms for the other calls.
    ZFKRequestSerializer serializer = session_->requestSerializer;
    serializer.format = ZFKRequestSerializer::Format::kJSON;
    request->setRequestSerializer(std::move(serializer));
  }
  request->POST(urlStringWithEndPoint(*base, endpoint), Value(body.dict()), std::move(completion));
  return request;
}

// The completion gets either a response that has an access token or an error, never both.
std::shared_ptr<ZFKESignOAuthRequest> ZFKESignOAuthAPI::postTokenRequestForAuthorizationCode(
    const std::string& code, TokenCompletion completion) {
  auto body = BBDictionaryBackedProperties::Make<ZFKESignOAuthAccessTokenRequest>();
  body->grant_type.set("authorization_code");
  body->client_id.set(configuration_->clientId);
  body->client_secret.set(configuration_->clientSecret);
  body->redirect_uri.set(configuration_->redirectURI);
  body->code.set(code);
  return Post(configuration_->apiURL, "/oauth/token", *body, false,
              [completion](const std::optional<platform::Error>& error, const auto&, const std::optional<Value>& answer) {
                if (error) return completion(nullptr, error);
                auto response = ZFKESignModelFromAnswer<ZFKESignOAuthAccessTokenResponse>(answer);
                if (!response->access_token.get()) return completion(nullptr, NoAccessTokenError());
                completion(response, std::nullopt);
              });
}

// A missing refresh token is not rejected here; it is passed to the body as it is, and the outcome
// is left to the service.
std::shared_ptr<ZFKESignOAuthRequest> ZFKESignOAuthAPI::postRefreshRequestForToken(
    const std::optional<std::string>& refresh_token, RefreshCompletion completion) {
  auto body = BBDictionaryBackedProperties::Make<ZFKESignOAuthRefreshTokenRequest>();
  body->grant_type.set("refresh_token");
  body->client_id.set(configuration_->clientId);
  body->client_secret.set(configuration_->clientSecret);
  body->refresh_token.set(refresh_token);
  return Post(configuration_->apiURL, "/oauth/refresh", *body, false,
              [completion](const std::optional<platform::Error>& error, const auto&, const std::optional<Value>& answer) {
                if (error) return completion(nullptr, error);
                auto response = ZFKESignModelFromAnswer<ZFKESignOAuthRefreshTokenResponse>(answer);
                if (!response->access_token.get()) return completion(nullptr, NoAccessTokenError());
                completion(response, std::nullopt);
              });
}

std::shared_ptr<ZFKESignOAuthRequest> ZFKESignOAuthAPI::postRevokeRequestForToken(const std::string& token,
                                                                                  ErrorCompletion completion) {
  // Uses the plain dictionary model with the token as its one key. Client id and secret are not
  // sent, though Post still requires them to be configured.
  auto body = BBDictionaryBackedProperties::Make<BBDictionaryBackedProperties>();
  (*body->dict())["token"] = Value(token);
  return Post(configuration_->apiURL, "/oauth/revoke", *body, false,
              [completion](const std::optional<platform::Error>& error, const auto&, const auto&) {
                // The answer's body is ignored: no error means the token was revoked. The check
                // for an empty completion sits in this wrapper because Post itself needs a
                // callable one.
                if (completion) completion(error);
              });
}

std::shared_ptr<ZFKESignOAuthRequest> ZFKESignOAuthAPI::postTokenExchangeRequestForIMSToken(
    const std::string& ims_token, const std::string& ims_client_id, SessionCompletion completion) {
  auto body = BBDictionaryBackedProperties::Make<ZFKESignOAuthIMSTokenExchangeRequest>();
  body->ims_client_id.set(ims_client_id);
  body->ims_access_token.set(ims_token);
  body->es_client_id.set(configuration_->clientId);
  body->es_client_secret.set(configuration_->clientSecret);
  // A local copy for the lambda, which would otherwise have to capture this to reach now_.
  ZFKESignClock now = now_;
  return Post(configuration_->gpsURL, "/oauth/exchange/access_token_for_sync", *body, true,
              [completion, now](const std::optional<platform::Error>& error, const auto&,
                                const std::optional<Value>& answer) {
                if (error) return completion(nullptr, error);
                auto response = ZFKESignModelFromAnswer<ZFKESignOAuthIMSTokenExchangeResponse>(answer);
                if (!response->access_token.get()) return completion(nullptr, NoAccessTokenError());
                // The session gets the same clock that sets its expiry below, so a test clock
                // governs both.
                auto session = std::make_shared<ZFKESignOAuthSession>(now);
                session->accessToken = response->access_token.get();
                session->refreshToken = response->refresh_token.get();
                // The lifetime counts from the moment the answer is handled, not from when the
                // request was sent. With the clock at 1000 and expires_in 3600, the session
                // expires at 4600.
                session->expirationDate =
                    platform::settings::Date{now() + static_cast<double>(response->expires_in.get())};
                session->tokenType = response->token_type.get();
                session->apiAccessPoint = response->api_access_point.get();
                completion(session, std::nullopt);
              });
}

}  // namespace pods
