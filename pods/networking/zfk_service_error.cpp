/*
 * Builds the errors of failed service calls and reads their details back. The builder stores each
 * detail in the user info under its own key, and the readers ask for that key with the same type,
 * turning a missing entry into an empty value, null or 0. The type stored and the type asked for
 * must therefore change together.
 */
#include "pods/networking/zfk_service_error.h"

#include "platform/net/curl_transfer.h"
#include "pods/networking/zfk_networking_resources.h"

namespace pods {

// Keeps three named headers and drops the rest, so a cookie, for instance, does not travel with
// the error. Names are compared and stored in lower case: "Retry-After" is found under
// "retry-after".
ServiceErrorHeaders KeptResponseHeaders(const platform::net::HttpHeaders& headers) {
  ServiceErrorHeaders kept;
  for (const auto& [name, value] : headers) {
    const std::string lower = platform::net::AsciiLower(name);
    if (lower == "retry-after" || lower == "request-id" || lower == "x-request-id") kept.emplace(lower, value);
  }
  return kept;
}

platform::Error errorForServiceWithDomain(const std::string& domain, long code, std::uint64_t http_status,
                                          const std::optional<platform::net::HttpHeaders>& headers,
                                          const std::optional<std::string>& service_code,
                                          const std::optional<std::string>& service_message,
                                          const BBModelPtr& payload, platform::Error::UserInfo user_info) {
  // The service's own message wins. Without one, status 503 gives the reason "The server answered
  // with error 503.", and the description puts "The request could not be completed." before it.
  const std::string reason = service_message ? *service_message : ZFKNetworkingResources::serverErrorNumber(http_status);
  // Set after the caller's user info came in, so these entries replace the caller's under the same
  // keys.
  user_info[kLocalizedFailureReasonErrorKey] = reason;
  user_info[kLocalizedDescriptionErrorKey] = ZFKNetworkingResources::unableToCompleteRequest(reason);
  user_info[kServiceErrorHTTPStatusCodeKey] = http_status;
  // Optional details are written only when given; an absent one leaves no entry, or the caller's
  // own if there was one.
  if (service_code) user_info[kServiceErrorCodeKey] = *service_code;
  if (service_message) user_info[kServiceErrorMessageKey] = *service_message;
  if (payload) user_info[kServiceErrorPayloadKey] = payload;
  // Headers that hold none of the kept names still leave an entry, an empty one, whereas no
  // headers at all leave none.
  if (headers) user_info[kServiceErrorHTTPResponseHeaders] = KeptResponseHeaders(*headers);
  return platform::Error(domain, code, std::move(user_info));
}

platform::Error errorForServiceWithDomain(const std::string& domain, long code, std::uint64_t http_status,
                                          const std::optional<std::string>& service_code,
                                          const std::optional<std::string>& service_message,
                                          const BBModelPtr& payload, platform::Error::UserInfo user_info) {
  return errorForServiceWithDomain(domain, code, http_status, std::nullopt, service_code, service_message, payload,
                                   std::move(user_info));
}

// Built without user info, unlike the service errors above.
platform::Error errorForDEXIAuthError() { return platform::Error(kIMSErrorDomain, kZFKIMSErrorCodeInvalidSession); }

std::optional<std::string> serviceErrorCode(const platform::Error& error) {
  const auto* code = error.UserInfoEntry<std::string>(kServiceErrorCodeKey);
  return code ? std::optional(*code) : std::nullopt;
}

std::optional<std::string> serviceErrorMessage(const platform::Error& error) {
  const auto* message = error.UserInfoEntry<std::string>(kServiceErrorMessageKey);
  return message ? std::optional(*message) : std::nullopt;
}

BBModelPtr serviceErrorPayload(const platform::Error& error) {
  const auto* payload = error.UserInfoEntry<BBModelPtr>(kServiceErrorPayloadKey);
  return payload ? *payload : nullptr;
}

// 0 means that the error carries no HTTP status.
std::uint64_t serviceHTTPStatusCode(const platform::Error& error) {
  const auto* status = error.UserInfoEntry<std::uint64_t>(kServiceErrorHTTPStatusCodeKey);
  return status ? *status : 0;
}

// Gives a pointer to the error's own entry instead of a copy, null when there is none; do not keep
// it longer than the error.
const ServiceErrorHeaders* httpResponseHeaders(const platform::Error& error) {
  return error.UserInfoEntry<ServiceErrorHeaders>(kServiceErrorHTTPResponseHeaders);
}

std::string localizedFailureReason(const platform::Error& error) {
  const auto* reason = error.UserInfoEntry<std::string>(kLocalizedFailureReasonErrorKey);
  return reason ? *reason : "";
}

// Empty when the error has no such entry; no text is made up from its domain or code.
std::string localizedDescription(const platform::Error& error) {
  const auto* description = error.UserInfoEntry<std::string>(kLocalizedDescriptionErrorKey);
  return description ? *description : "";
}

}  // namespace pods
