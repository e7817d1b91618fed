// Errors of the e-sign service: one domain, code 1 for the REST API's error
// answers (ZFKESignRequest reads their body {"code", "message",
// "updatedOn"}) and code 2 for the OAuth endpoints' and the authorisation
// redirect's; the body's model with the service's table of codes; and the
// two predicates callers act on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/net/http_client.h"
#include "platform/settings/value.h"
#include "pods/esign/zfk_esign_model.h"
#include "pods/networking/zfk_http_request.h"

namespace pods {

inline constexpr char kZFKESignServicesErrorDomain[] = "ZFKESignServicesErrorDomain";
enum ZFKESignErrorCode : long { ZFKESignErrorCodeService = 1, ZFKESignErrorCodeOAuth = 2 };

class ZFKESignErrorResponse : public BBDictionaryBackedProperties {
 public:
  ZFKTextProperty code{this, "code"};
  ZFKTextProperty message{this, "message"};
  ZFKTextProperty updatedOn{this, "updatedOn"};

  // updatedOn read as ISO 8601; nothing when absent or unreadable.
  std::optional<platform::settings::Date> updatedOnDate();

#define ZFK_ERROR_CODE(name) \
  static std::string name() { return #name; }
#include "pods/esign/zfk_esign_error_codes.def"
#undef ZFK_ERROR_CODE

  // The table of the service's codes, in its order: each name with its getter.
  struct KnownCode {
    const char* name;
    std::string (*getter)();
  };
  static const std::vector<KnownCode>& knownCodes();
};

// Every e-sign REST request; its error answers become code 1 of the domain.
class ZFKESignRequest : public ZFKDEXRequest {
 public:
  platform::Error errorFromAPIResponse(const std::optional<platform::settings::Value>& error_body,
                                       const platform::net::HttpResponse& response) const override;

 protected:
  friend class ZFKHTTPRequest;
  ZFKESignRequest() = default;
};

std::string errorCodeInvalidAPIAccessPoint();
// Code 1 of the domain with status 404 or the service code "NOT_FOUND".
bool isSignatureNotFoundError(const platform::Error& error);
// The domain with the service code "INVALID_API_ACCESS_POINT", whatever the code.
bool isInvalidAPIAccessPointError(const platform::Error& error);

// An error of the domain for people: kind is the code, text the sentence.
platform::Error ZFKESignPlainError(long code, const std::string& text);

}  // namespace pods
