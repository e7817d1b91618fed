/*
 * Sends a request on the calling thread and holds the rules on URLs, time-outs and download sizes
 * that go with it. Send fetches the libcurl table, lets a CurlTransfer prepare and finish the
 * exchange, and blocks in between. CurlTransfer in turn uses HostOfURL to reject addresses and the
 * two time-out functions for its limits.
 */
#include "platform/net/http_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/net/curl_library.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"

namespace platform::net {
// A listing of 4 MiB gives 4 + 1 + 1 = 6 MiB. The comparison keeps a huge listing from wrapping
// round to a tiny bound.
std::uint64_t DownloadBoundOfListing(std::uint64_t listed_bytes) {
  const std::uint64_t margin = listed_bytes / 4 + kDownloadMarginBytes;
  return listed_bytes > UINT64_MAX - margin ? UINT64_MAX : listed_bytes + margin;
}

std::string HostOfURL(std::string_view url) {
  const std::string lower = AsciiLower(url.substr(0, 8));
  std::size_t start;
  if (lower.starts_with("https://"))
    start = 8;
  else if (lower.starts_with("http://"))
    start = 7;
  else
    return "";
  // The authority is cut off before the search for '@', so an '@' in a path or query is not taken
  // for the end of a user name.
  const std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  return std::string(authority);
}

bool IsLoopbackURL(std::string_view url) {
  std::string host = AsciiLower(HostOfURL(url));
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    return close != std::string::npos && host.substr(1, close - 1) == "::1";
  }
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  if (host == "localhost") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t i = 0;
  // Running up to and including size() gives a trailing dot an empty last part, which is refused:
  // "127.0.0.1." is not accepted.
  while (i <= host.size()) {
    const std::size_t dot = std::min(host.find('.', i), host.size());
    const std::string part = host.substr(i, dot - i);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

double HttpClient::BoundedTimeout(double requested) {
  // A NaN time-out is the shortest, not an unbounded one.
  if (!(requested >= kMinTimeout)) return kMinTimeout;
  return std::min(requested, kMaxTimeout);
}

double HttpClient::ConnectTimeout(double requested) { return std::min(BoundedTimeout(requested), kMaxConnectTimeout); }

HttpResponse HttpClient::Send(const HttpRequest& request, const std::atomic<bool>* cancel) {
  const CurlLibrary* curl = CurlLibraryTable().get();
  if (!curl) return FailureResponse(kNetCannotConnectToHost);
  CurlTransfer transfer(*curl, request, cancel);
  if (const int error = transfer.Prepare(); error != kNetOk) return FailureResponse(error);
  return transfer.Finish(curl->curl_easy_perform(transfer.handle()));
}

}  // namespace platform::net
