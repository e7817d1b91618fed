/*
 * Runs the authorisation-code flow around a web view: authorizationPage gives the page to show,
 * then each navigation goes through handleNavigation until one matches the redirect URI. A match
 * has its query split by QueryItems, checked for an error and then for the state last sent, and
 * its code is exchanged for tokens that fill a new ZFKESignOAuthSession. The API object holds that
 * state, so the same ZFKESignOAuthAPI must serve both the page and the redirect. Refusals reach
 * the caller through the session's completion queue.
 */
#include "pods/esign/zfk_esign_oauth_authorization.h"

#include "platform/net/url_components.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"

namespace pods {
namespace {

using platform::settings::Value;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits after it,
// as in "50%" or "%zz", is kept as it stands, so bad input never fails.
std::string Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

BBModelPtr QueryModel(const platform::settings::Dictionary& query) {
  return BBDictionaryBackedProperties::Make<BBDictionaryBackedProperties>(query);
}

std::optional<std::string> Text(const platform::settings::Dictionary& query, const char* name) {
  const auto it = query.find(name);
  return it != query.end() && it->second.string() ? std::optional(*it->second.string()) : std::nullopt;
}

}  // namespace

bool ZFKESignOAuthAuthorization::IsRedirect(const std::string& url, const std::string& redirect_uri) {
  return platform::net::IsRedirectAddress(redirect_uri, url);
}

platform::settings::Dictionary ZFKESignOAuthAuthorization::QueryItems(const std::string& url) {
  platform::settings::Dictionary items;
  const std::size_t question = url.find('?');
  if (question == std::string::npos) return items;
  const std::size_t hash = url.find('#', question);
  const std::string_view query =
      std::string_view(url).substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  std::size_t at = 0;
  while (at <= query.size()) {
    // The last item ends at the query's size, so at becomes size + 1 and the loop stops. For
    // "a=1&b" the items are "a" with "1" and "b" with an empty text.
    const std::size_t amp = std::min(query.find('&', at), query.size());
    const std::string_view item = query.substr(at, amp - at);
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      items[Decoded(item.substr(0, equals))] =
          Value(equals == std::string_view::npos ? std::string() : Decoded(item.substr(equals + 1)));
    }
    at = amp + 1;
  }
  return items;
}

std::optional<std::string> ZFKESignOAuthAuthorization::authorizationPage() {
  std::optional<std::string> page;
  // The callback writes to a local, so it has to run before getWebAuthorizationRequest returns for
  // the page to be seen here.
  api_->getWebAuthorizationRequest([&](const std::optional<std::string>& url) { page = url; });
  return page;
}

bool ZFKESignOAuthAuthorization::handleNavigation(const std::string& url, Result result) {
  const std::optional<std::string>& redirect = api_->configuration()->redirectURI;
  if (!redirect || !IsRedirect(url, *redirect)) return false;
  const platform::settings::Dictionary query = QueryItems(url);
  auto& queue = api_->session()->completionQueue();
  // The error is built now but delivered through the queue, so result does not run inside the web
  // view's navigation call.
  if (const auto error = Text(query, "error")) {
    queue.Async([result, error = errorForServiceWithDomain(kZFKESignServicesErrorDomain, ZFKESignErrorCodeOAuth, 0,
                                                           *error, Text(query, "error_description"), QueryModel(query))] {
      result(nullptr, error);
    }, "e-sign authorisation refused");
    return true;
  }
  const std::optional<std::string> state = Text(query, "state");
  // A redirect without a state, or one arriving before any state was sent, counts as a mismatch
  // and sends no token request.
  if (!state || !api_->lastAuthorizationState() || *state != *api_->lastAuthorizationState()) {
    queue.Async([result, error = errorForServiceWithDomain(kZFKESignServicesErrorDomain, ZFKESignErrorCodeOAuth, 0,
                                                           std::nullopt, std::nullopt, QueryModel(query))] {
      result(nullptr, error);
    }, "e-sign authorisation state");
    return true;
  }
  auto response = BBDictionaryBackedProperties::Make<ZFKESignOAuthAuthorizationResponse>(query);
  const std::optional<std::string> api_access_point = response->api_access_point.get();
  // The clock is copied for the callback, which reads it when the answer arrives: at 1000 with
  // expires_in 3600 the session expires at 4600.
  const ZFKESignClock now = api_->clock();
  api_->postTokenRequestForAuthorizationCode(
      response->code.get().value_or(""),
      [result, api_access_point, now](std::shared_ptr<ZFKESignOAuthAccessTokenResponse> answer,
                                      const std::optional<platform::Error>& error) {
        if (error) return result(nullptr, error);
        auto session = std::make_shared<ZFKESignOAuthSession>(now);
        session->tokenType = answer->token_type.get();
        session->accessToken = answer->access_token.get();
        session->refreshToken = answer->refresh_token.get();
        session->expirationDate = platform::settings::Date{now() + static_cast<double>(answer->expires_in.get())};
        // The REST host comes from the redirect's query, not from the token answer.
        session->apiAccessPoint = api_access_point;
        result(session, std::nullopt);
      });
  return true;
}

}  // namespace pods
