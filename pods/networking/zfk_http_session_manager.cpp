/*
 * Builds requests from a method, a URL and parameters, and resolves relative URLs against a base.
 * The serializer puts parameters into the query, a URL-encoded body or a JSON body, and returns an
 * error when they do not fit the chosen place. For multipart requests it prepares the method, URL
 * and headers, and leaves the body to the caller. The session manager keeps the base URL and the
 * session that requests are started on.
 */
#include "pods/networking/zfk_http_session_manager.h"

#include <strings.h>

#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

using platform::settings::Value;

platform::Error ParametersError() {
  return platform::Error(platform::kCocoaErrorDomain, 3840,
                         {{"NSLocalizedDescription", std::string("The request's parameters could not be written.")}});
}

// These methods carry parameters in the query whatever the serializer's format is. The comparison
// is exact, so methods must be given in upper case.
bool ParametersInQuery(std::string_view method) { return method == "GET" || method == "HEAD" || method == "DELETE"; }

std::string FormText(const Value& value) {
  if (const std::string* text = value.string()) return *text;
  if (value.kind() == Value::Kind::kBool) return value.AsBool() ? "1" : "0";
  return platform::settings::ToJson(value);
}

}  // namespace

namespace {

// The encoding's media type, unless the caller's headers name one (a
// service's own versioned type): a request carries one Content-Type.
void SetDefaultContentType(platform::net::HttpRequest& request, const char* type) {
  // The length is compared first so that a longer name starting with content-type does not count
  // as a match.
  for (const auto& [name, value] : request.headers)
    if (name.size() == 12 && strncasecmp(name.c_str(), "content-type", 12) == 0) return;
  request.headers.emplace_back("Content-Type", type);
}

}  // namespace

std::variant<platform::net::HttpRequest, platform::Error> ZFKRequestSerializer::requestWithMethod(
    std::string_view method, const std::string& url, const std::optional<Value>& parameters) const {
  platform::net::HttpRequest request;
  request.method = std::string(method);
  request.url = url;
  request.headers = headers;
  request.timeout = timeout;
  const bool none = !parameters || parameters->is_null();
  const auto* dictionary = none ? nullptr : parameters->dictionary();
  if (ParametersInQuery(method) || format == Format::kForm) {
    // The query and a form need names, so an array is refused here, while the JSON branch below
    // accepts it. An empty dictionary leaves the URL untouched and adds no body.
    if (!none && !dictionary) return ParametersError();
    if (!dictionary || (*dictionary)->empty()) return request;
    if (ParametersInQuery(method)) {
      request.url = urlStringWithGetParameters(url, **dictionary);
      return request;
    }
    // Every pair adds at least an equals sign, so an empty body reliably marks the first one. With
    // a as "b c" and n as true, the result is a=b%20c&n=1.
    for (const auto& [name, value] : **dictionary)
      request.body += (request.body.empty() ? "" : "&") + PercentEncoded(name) + "=" + PercentEncoded(FormText(value));
    SetDefaultContentType(request, "application/x-www-form-urlencoded");
    return request;
  }
  if (!none) {
    request.body = platform::settings::ToJson(*parameters);
    SetDefaultContentType(request, "application/json");
  }
  return request;
}

std::variant<platform::net::HttpRequest, platform::Error> ZFKRequestSerializer::multipartRequestWithMethod(
    std::string_view method, const std::string& url, const std::optional<Value>& parameters) const {
  // Parameters are merely checked here; issueRequestWithMethod writes them into the form, which
  // needs named fields.
  if (parameters && !parameters->is_null() && !parameters->dictionary()) return ParametersError();
  platform::net::HttpRequest request;
  request.method = std::string(method);
  request.url = url;
  request.headers = headers;
  request.timeout = timeout;
  return request;
}

ZFKHTTPSessionManager::ZFKHTTPSessionManager(std::string base_url,
                                             platform::net::HttpSession::Configuration configuration)
    : base_url_(std::move(base_url)), session_(std::move(configuration)) {}

// With a base path of /api/v1/, items becomes /api/v1/items and /health replaces the whole path.
// Without the final slash, /api/v1 counts its last segment as a file name, and items becomes
// /api/items.
std::string ZFKHTTPSessionManager::resolve(std::string_view url) const {
  if (url.find("://") != std::string_view::npos || base_url_.empty()) return std::string(url);
  const std::size_t scheme = base_url_.find("://");
  const std::size_t path_start = scheme == std::string::npos ? std::string::npos : base_url_.find('/', scheme + 3);
  const std::string origin = base_url_.substr(0, path_start);
  if (url.starts_with("/")) return origin + std::string(url);
  std::string base_path = path_start == std::string::npos ? "/" : base_url_.substr(path_start);
  // The query and fragment are cut off before the last slash is looked for, since a slash inside
  // them would be taken for part of the path.
  base_path = base_path.substr(0, base_path.find_first_of("?#"));
  base_path.resize(base_path.rfind('/') + 1);
  return origin + base_path + std::string(url);
}

}  // namespace pods
