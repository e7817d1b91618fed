#include "platform/net/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/net/curl_library.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"

namespace platform::net {
namespace {

struct Transfer {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
  const std::atomic<bool>* cancel;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer->body->size() + length > transfer->limit) {
    transfer->too_large = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer->body->append(data, length);
  return length;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

HttpResponse Failure(int error) {
  HttpResponse response;
  response.error = error;
  response.error_description = DescriptionOfError(error);
  return response;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string HostOfURL(std::string_view url) {
  const std::string lower = Lower(url.substr(0, 8));
  std::size_t start;
  if (lower.starts_with("https://"))
    start = 8;
  else if (lower.starts_with("http://"))
    start = 7;
  else
    return "";
  const std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  return std::string(authority);
}

bool IsLoopbackURL(std::string_view url) {
  std::string host = Lower(HostOfURL(url));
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

HttpResponse HttpClient::Send(const HttpRequest& request, const std::atomic<bool>* cancel) {
  const CurlLibrary* curl = CurlLibraryTable().get();
  if (!curl) return Failure(kNetCannotConnectToHost);
  if (HostOfURL(request.url).empty()) return Failure(kNetBadURL);
  if (cancel && cancel->load()) return Failure(kNetCancelled);

  std::unique_ptr<CURL, decltype(curl->curl_easy_cleanup)> handle(curl->curl_easy_init(),
                                                                   curl->curl_easy_cleanup);
  if (!handle) return Failure(kNetUnknown);
  CURL* h = handle.get();
  HttpResponse response;
  Transfer transfer{&response.body, request.max_response_bytes, false, cancel};

  const double timeout = std::clamp(request.timeout, kMinTimeout, kMaxTimeout);
  const long timeout_ms = static_cast<long>(timeout * 1000);
  curl->curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl->curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl->curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  // Always verified; a test authority is trusted in addition, never instead.
  curl->curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::optional<std::string> ca_file =
      settings::UserDefaults::Standard().StringForKey(kCAFileSetting);
  if (ca_file && !ca_file->empty()) curl->curl_easy_setopt(h, CURLOPT_CAINFO, ca_file->c_str());
  // No proxy the environment names: the user's traffic goes where asked.
  curl->curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl->curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl->curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl->curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl->curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl->curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_response_bytes));

  const std::string method = request.method.empty() ? "GET" : request.method;
  if (method == "POST" || !request.body.empty()) {
    curl->curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl->curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl->curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (method != "GET" && method != "POST") curl->curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());

  curl_slist* headers = nullptr;
  // libcurl's own "Expect: 100-continue" would add a round trip to every post.
  headers = curl->curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : request.headers) {
    // A header holding a line end would smuggle another one in.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      continue;
    headers = curl->curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl->curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  const CURLcode code = curl->curl_easy_perform(h);
  curl->curl_slist_free_all(headers);
  if (code != CURLE_OK) return Failure(ErrorForCurlCode(code, transfer.too_large));
  curl->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace platform::net
