/*
 * Turns libcurl's results into the app's own error codes, and those codes into sentences and error
 * objects. ErrorForCurlCode folds many curl results into a few codes, DescriptionOfError picks the
 * sentence for a code, and NetErrorObject joins code and sentence under one domain. The functions
 * keep no state, and each switch has a default, so an unlisted value still gets an answer.
 */
#include "platform/net/net_error.h"

#include "platform/net/curl_library.h"

namespace platform::net {

// Some codes described below, such as kNetNotConnectedToInternet and kNetCannotWriteToFile, come
// from no curl result here, so callers that need them must choose them themselves.
NetError ErrorForCurlCode(int curl_code, bool too_large) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_OK:
      return kNetOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kNetUnsupportedURL;
    case CURLE_URL_MALFORMAT:
      return kNetBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNetCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return kNetCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return kNetTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kNetConnectionLost;
    case CURLE_FILESIZE_EXCEEDED:
      return kNetDataLengthExceedsMaximum;
    case CURLE_WRITE_ERROR:
      // libcurl reports this when a write callback takes fewer bytes than it was given, which is
      // also how a callback stops an oversized answer. too_large tells the two apart: true gives
      // -1103, false gives -1.
      return too_large ? kNetDataLengthExceedsMaximum : kNetUnknown;
    case CURLE_ABORTED_BY_CALLBACK:
      // A callback's abort counts as a cancellation unless the size limit caused it, so too_large
      // is looked at before kNetCancelled is chosen.
      return too_large ? kNetDataLengthExceedsMaximum : kNetCancelled;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING:
      return kNetBadServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      return kNetSecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kNetServerCertificateUntrusted;
    default:
      return kNetUnknown;
  }
}

// Takes an int rather than a NetError, so a code from elsewhere can be passed; it gets the general
// sentence, as kNetUnknown does.
std::string DescriptionOfError(int code) {
  switch (code) {
    case kNetOk:
      return "The request succeeded.";
    case kNetCancelled:
      return "The request was cancelled.";
    case kNetBadURL:
    case kNetUnsupportedURL:
      return "The address is not valid.";
    case kNetTimedOut:
      return "The request timed out.";
    case kNetCannotFindHost:
      return "The server could not be found.";
    case kNetCannotConnectToHost:
      return "Could not connect to the server.";
    case kNetConnectionLost:
      return "The network connection was lost.";
    case kNetNotConnectedToInternet:
      return "The computer is not connected to the internet.";
    case kNetBadServerResponse:
      return "The server's answer could not be read.";
    case kNetDataNotAllowed:
      return "No data may be sent on this network.";
    case kNetSecureConnectionRequired:
      return "The server can only be reached over a secure connection.";
    case kNetCannotDecodeContentData:
      return "The server's answer is not of a kind this app reads.";
    case kNetCannotWriteToFile:
      return "The download could not be saved.";
    case kNetDataLengthExceedsMaximum:
      return "The server's answer is too large.";
    case kNetSecureConnectionFailed:
      return "A secure connection to the server could not be made.";
    case kNetServerCertificateUntrusted:
      return "The server's certificate is not trusted.";
    default:
      return "The request failed.";
  }
}

platform::Error NetErrorObject(int code) {
  // For -1001 this gives the domain NSURLErrorDomain, the code -1001 and "The request timed out."
  return platform::Error(kNetErrorDomain, code, {{"NSLocalizedDescription", DescriptionOfError(code)}});
}

}  // namespace platform::net
