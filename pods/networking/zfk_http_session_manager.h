// A client's session with one service: its base URL, the platform session
// that sends (accepted statuses and media types, completion queue), and the
// default request serializer that builds each call's request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.h"
#include "platform/net/http_session.h"
#include "platform/settings/value.h"

namespace pods {

// Builds a request: headers (authorisation, client id, accepted media
// type), time-out, and the parameters' encoding.
struct ZFKRequestSerializer {
  enum class Format { kForm, kJSON };
  Format format = Format::kForm;
  platform::net::HttpHeaders headers;
  double timeout = 60;

  // Parameters go into the query for GET, HEAD and DELETE and into the body
  // otherwise (a form, or JSON); parameters that are not a dictionary
  // cannot be put in a query or a form, and give an error.
  std::variant<platform::net::HttpRequest, platform::Error> requestWithMethod(
      std::string_view method, const std::string& url, const std::optional<platform::settings::Value>& parameters) const;
  // The same for a multipart body: the parameters become its first fields.
  std::variant<platform::net::HttpRequest, platform::Error> multipartRequestWithMethod(
      std::string_view method, const std::string& url, const std::optional<platform::settings::Value>& parameters) const;
};

class ZFKHTTPSessionManager {
 public:
  explicit ZFKHTTPSessionManager(std::string base_url, platform::net::HttpSession::Configuration configuration = {});

  const std::string& baseURL() const { return base_url_; }
  platform::net::HttpSession& session() { return session_; }
  platform::dispatch::Executor& completionQueue() { return session_.completion_queue(); }
  // An absolute URL stands; a relative one resolves against the base URL.
  std::string resolve(std::string_view url) const;

  ZFKRequestSerializer requestSerializer;

 private:
  std::string base_url_;
  platform::net::HttpSession session_;
};

}  // namespace pods
