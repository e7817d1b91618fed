// How the file service's and the conversion services' answers are read:
// the statuses that are answers (200 to 304, so a 304 is one), the media
// types a JSON answer may carry, and the body made into a value (an empty
// body is no value). Downloads are judged by their status alone: a
// document of any type is the answer asked for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/net/http_client.h"
#include "platform/settings/value.h"

namespace folivo {

// The domain of the errors of an answer that came but is not one the
// serializer takes (its status, its media type): apart from the transport's
// own errors, which keep the URL-loading domain.
inline constexpr char kResponseSerializationErrorDomain[] = "org.folivo.net.serialization.response";

class KNJSONResponseSerializer {
 public:
  // The error of a failed exchange: a refused status in the serializer's
  // domain, anything else the transport's own.
  static platform::Error errorForFailedResponse(const platform::net::HttpResponse& response);
  static const std::vector<std::string>& acceptableContentTypes();
  static bool acceptsStatus(long status) { return status >= 200 && status < 200 + 105; }
  static bool canProcessRequest() { return true; }

  struct Result {
    std::optional<platform::settings::Value> object;  // none for an empty body
    std::optional<platform::Error> error;
  };
  // The value of an answer that came (response.ok()): an error for a
  // status or media type not accepted, or a body that is not JSON.
  static Result responseObjectForResponse(const platform::net::HttpResponse& response);
};

}  // namespace folivo
