// One HTTP exchange over libcurl, made synchronously on the caller's
// thread. The rules every request keeps, whoever asks:
// - TLS peers are always verified (certificate and host name); the CA file
//   setting (kCAFileSetting, for tests' own authorities), else the authority
//   file installed at start (trusted_authorities.h), adds trust, never
//   removes checks;
// - only http and https, and no redirect is followed;
// - the time-out is bounded (kMinTimeout to kMaxTimeout seconds, reaching
//   the host at most kMaxConnectTimeout) and so is
//   the answer's size (max_response_bytes): a larger answer is an error,
//   not an allocation;
// - failures come back as the client codes of net_error.h with a sentence
//   for people; libcurl's own texts stay inside.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/trusted_authorities.h"

namespace platform::net {

// The setting naming an extra PEM file of trusted authorities (empty: the
// system's only).
inline constexpr char kCAFileSetting[] = "networkCAFile";


using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;  // sent when non-empty or the method is POST
  // When set, the body is streamed from this file instead (an upload).
  std::string body_file;
  // When set, an answer below 300 is written to this file (replaced whole
  // once the answer is complete) instead of the body; an answer of 300 or
  // more still comes back in the body, to be read as an error.
  std::string download_file;
  // A download longer than this (when not 0) is ended as too large; its
  // partial file never replaces the destination (see DownloadBoundOfListing).
  std::uint64_t max_download_bytes = 0;
  double timeout = 60;
  std::size_t max_response_bytes = 8u << 20;
};

struct HttpResponse {
  int error = 0;     // a NetError; 0 when an answer came
  long status = 0;   // the HTTP status of the answer
  std::string body;
  HttpHeaders headers;  // the answer's fields, names in lower case
  std::string error_description;  // for people; empty on success
  bool ok() const { return error == 0; }
  // The first field of that name (any case); empty when none.
  std::string Header(std::string_view name) const;
};

class HttpClient {
 public:
  static constexpr double kMinTimeout = 0.1;
  // Long enough for the services' slowest calls (a conversion job waits
  // up to 1020 s, a background transfer 600 s).
  static constexpr double kMaxTimeout = 1200;
  // Reaching the host never waits longer than this, whatever the request's
  // own time-out.
  static constexpr double kMaxConnectTimeout = 120;
  // The request's time-out within the bounds, and the connect time-out.
  static double BoundedTimeout(double requested);
  static double ConnectTimeout(double requested);

  // Sends the request and waits for its end. A set cancel flag ends it
  // early with kNetCancelled. (HttpSession sends without waiting.)
  static HttpResponse Send(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);
};

// The most bytes a download of a file listed at listed_bytes may bring: a
// quarter and kDownloadMarginBytes more (the file may have changed since it
// was listed), so that a server sending past its own listing is stopped
// long before the disk fills.
inline constexpr std::uint64_t kDownloadMarginBytes = 1u << 20;
std::uint64_t DownloadBoundOfListing(std::uint64_t listed_bytes);

// Whether the URL's host is this machine (127.0.0.0/8, ::1, localhost):
// the only hosts to which a client may send in clear text.
bool IsLoopbackURL(std::string_view url);
// The host (and port) of an http or https URL; empty when there is none.
std::string HostOfURL(std::string_view url);

}  // namespace platform::net
