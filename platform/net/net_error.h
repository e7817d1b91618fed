// The error codes of a failed HTTP exchange, as the app's network clients
// test them: the URL-loading codes (negative numbers) that tell a
// recoverable failure (time-out, host not found, connection lost, no
// network) from one that is not. HTTP statuses are not errors: a request
// that got an answer succeeded at this level, whatever its status.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform::net {

// The domain of these codes in an error object.
inline constexpr char kNetErrorDomain[] = "NSURLErrorDomain";

enum NetError : int {
  kNetOk = 0,
  kNetUnknown = -1,
  kNetCancelled = -999,
  kNetBadURL = -1000,
  kNetTimedOut = -1001,
  kNetUnsupportedURL = -1002,
  kNetCannotFindHost = -1003,
  kNetCannotConnectToHost = -1004,
  kNetConnectionLost = -1005,
  kNetNotConnectedToInternet = -1009,
  kNetBadServerResponse = -1011,
  kNetDataNotAllowed = -1020,
  kNetSecureConnectionRequired = -1022,  // plain http to another machine
  kNetCannotDecodeContentData = -1016,  // an answer of a media type not accepted
  kNetDataLengthExceedsMaximum = -1103,
  kNetCannotWriteToFile = -3003,
  kNetSecureConnectionFailed = -1200,
  kNetServerCertificateUntrusted = -1202,
};

// The code of a libcurl result (CURLcode); too_large: the answer was cut
// because it passed the size limit.
NetError ErrorForCurlCode(int curl_code, bool too_large = false);

// A sentence for people ("The request timed out."), never libcurl's text.
std::string DescriptionOfError(int code);

// The error object of a code: kNetErrorDomain, the code, and its sentence
// under "NSLocalizedDescription".
platform::Error NetErrorObject(int code);

}  // namespace platform::net
