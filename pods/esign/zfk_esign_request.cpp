/*
 * Turns the e-sign service's failures into platform errors of one domain and answers questions
 * about them. errorFromAPIResponse wraps the decoded body in a ZFKESignErrorResponse and files its
 * code and message with the HTTP status, and the predicates later read that status and code back
 * from the error.
 */
#include "pods/esign/zfk_esign_request.h"

#include "pods/building-blocks/categories.h"
#include "pods/networking/zfk_service_error.h"

namespace pods {

std::optional<platform::settings::Date> ZFKESignErrorResponse::updatedOnDate() {
  const std::optional<std::string> text = updatedOn.get();
  return text ? DateWithISO8601String(*text) : std::nullopt;
}

const std::vector<ZFKESignErrorResponse::KnownCode>& ZFKESignErrorResponse::knownCodes() {
  // The .def list is expanded here into rows and in the header into getters, so a code added to
  // the list gets both.
  static const std::vector<KnownCode> codes = {
#define ZFK_ERROR_CODE(name) {#name, &ZFKESignErrorResponse::name},
#include "pods/esign/zfk_esign_error_codes.def"
#undef ZFK_ERROR_CODE
  };
  return codes;
}

platform::Error ZFKESignRequest::errorFromAPIResponse(const std::optional<platform::settings::Value>& error_body,
                                                      const platform::net::HttpResponse& response) const {
  // A missing body, or one that is not a dictionary, gives an empty model; the status and headers
  // still reach the error.
  const auto* dictionary = error_body ? error_body->dictionary() : nullptr;
  auto body = dictionary ? BBDictionaryBackedProperties::Make<ZFKESignErrorResponse>(**dictionary)
                         : BBDictionaryBackedProperties::Make<ZFKESignErrorResponse>();
  return errorForServiceWithDomain(kZFKESignServicesErrorDomain, ZFKESignErrorCodeService,
                                   static_cast<std::uint64_t>(response.status), response.headers, body->code.get(),
                                   body->message.get(), body);
}

std::string errorCodeInvalidAPIAccessPoint() { return "INVALID_API_ACCESS_POINT"; }

bool isSignatureNotFoundError(const platform::Error& error) {
  // An OAuth error with status 404 does not pass, since its code is 2.
  return error.domain() == kZFKESignServicesErrorDomain && error.code() == ZFKESignErrorCodeService &&
         (serviceHTTPStatusCode(error) == 404 || serviceErrorCode(error) == std::optional<std::string>("NOT_FOUND"));
}

bool isInvalidAPIAccessPointError(const platform::Error& error) {
  return error.domain() == kZFKESignServicesErrorDomain &&
         serviceErrorCode(error) == std::optional(errorCodeInvalidAPIAccessPoint());
}

platform::Error ZFKESignPlainError(long code, const std::string& text) {
  return platform::Error(kZFKESignServicesErrorDomain, code, {{"NSLocalizedDescription", text}});
}

}  // namespace pods
