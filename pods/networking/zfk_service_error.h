// Errors of the maker's REST services: a platform error whose user info
// carries the HTTP status, the service's own code, message and parsed
// answer, and the few answer fields a caller acts on; readers and status
// predicates over any error.
//
// Of an answer's fields only Retry-After and the request id are kept: the
// others (cookies, tokens a server echoes) have no business travelling with
// an error into logs and alerts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/net/http_client.h"
#include "pods/building-blocks/dictionary_backed_properties.h"

namespace pods {

inline constexpr char kLocalizedFailureReasonErrorKey[] = "NSLocalizedFailureReason";
inline constexpr char kLocalizedDescriptionErrorKey[] = "NSLocalizedDescription";
inline constexpr char kServiceErrorHTTPStatusCodeKey[] = "ZFKServiceErrorHTTPStatusCodeKey";
inline constexpr char kServiceErrorCodeKey[] = "ZFKServiceErrorCodeKey";
inline constexpr char kServiceErrorMessageKey[] = "ZFKServiceErrorMessageKey";
inline constexpr char kServiceErrorPayloadKey[] = "ZFKServiceErrorPayloadKey";
inline constexpr char kServiceErrorHTTPResponseHeaders[] = "ZFKServiceErrorHTTPResponseHeaders";

inline constexpr char kDEXIErrorDomain[] = "DEXIErrorDomain";
inline constexpr long kZFKDEXIErrorCodeServiceFailure = 1;
// The identity client's domain, and its code of "nobody is signed in".
inline constexpr char kIMSErrorDomain[] = "IMSErrorDomain";
inline constexpr long kZFKIMSErrorCodeFailure = 1;
inline constexpr long kZFKIMSErrorCodeInvalidSession = 2;

// The answer fields an error keeps, names in lower case.
using ServiceErrorHeaders = std::map<std::string, std::string>;
ServiceErrorHeaders KeptResponseHeaders(const platform::net::HttpHeaders& headers);

platform::Error errorForServiceWithDomain(const std::string& domain, long code, std::uint64_t http_status,
                                          const std::optional<platform::net::HttpHeaders>& headers,
                                          const std::optional<std::string>& service_code,
                                          const std::optional<std::string>& service_message,
                                          const BBModelPtr& payload, platform::Error::UserInfo user_info = {});
platform::Error errorForServiceWithDomain(const std::string& domain, long code, std::uint64_t http_status,
                                          const std::optional<std::string>& service_code,
                                          const std::optional<std::string>& service_message,
                                          const BBModelPtr& payload, platform::Error::UserInfo user_info = {});

// What a request reports when nobody is signed in: nothing is sent without
// a token.
platform::Error errorForDEXIAuthError();

std::optional<std::string> serviceErrorCode(const platform::Error& error);
std::optional<std::string> serviceErrorMessage(const platform::Error& error);
BBModelPtr serviceErrorPayload(const platform::Error& error);
// 0 when the error carries no status.
std::uint64_t serviceHTTPStatusCode(const platform::Error& error);
const ServiceErrorHeaders* httpResponseHeaders(const platform::Error& error);
// The error's failure reason and description; empty when none.
std::string localizedFailureReason(const platform::Error& error);
std::string localizedDescription(const platform::Error& error);

inline bool isHTTP301PermanentRedirect(const platform::Error& e) { return serviceHTTPStatusCode(e) == 301; }
inline bool isHTTP302Redirect(const platform::Error& e) { return serviceHTTPStatusCode(e) == 302; }
inline bool isHTTP304NotModified(const platform::Error& e) { return serviceHTTPStatusCode(e) == 304; }
inline bool isHTTP400BadRequest(const platform::Error& e) { return serviceHTTPStatusCode(e) == 400; }
inline bool isHTTP401Unauthorized(const platform::Error& e) { return serviceHTTPStatusCode(e) == 401; }
inline bool isHTTP403Forbidden(const platform::Error& e) { return serviceHTTPStatusCode(e) == 403; }
inline bool isHTTP404NotFound(const platform::Error& e) { return serviceHTTPStatusCode(e) == 404; }
inline bool isHTTP405NotAllowed(const platform::Error& e) { return serviceHTTPStatusCode(e) == 405; }
inline bool isHTTP406NotAcceptable(const platform::Error& e) { return serviceHTTPStatusCode(e) == 406; }
inline bool isHTTP429TooManyRequests(const platform::Error& e) { return serviceHTTPStatusCode(e) == 429; }
inline bool isHTTP503ServiceUnavailable(const platform::Error& e) { return serviceHTTPStatusCode(e) == 503; }
inline bool isNotModifiedError(const platform::Error& e) { return isHTTP304NotModified(e); }

}  // namespace pods
