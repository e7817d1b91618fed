/*
 * Sends a named targeting request as a JSON POST and hands the body of a successful answer to the
 * callback. The endpoint is read from the user defaults at each request, so a changed setting
 * counts from the next one. The return value tells only whether a request was started; the answer
 * comes later through the session.
 */
#include "app/integration/kn_targeting_service.h"

#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "platform/net/http_session.h"
#include "platform/settings/user_defaults.h"

namespace app {

namespace {

// An answer is one short word; anything longer is not one.
constexpr std::size_t kMaxAnswerBytes = 4096;
constexpr double kRequestTimeout = 30;

class HttpTargetingService final : public KNTargetingService {
 public:
  HttpTargetingService() : session_(Configuration()) {}

  bool targetLoadRequest(const std::string& name, const std::string& default_content, Callback callback) override {
    const std::string endpoint =
        platform::settings::UserDefaults::Standard().StringForKey(kTargetingEndpointSetting).value_or("");
    // Clear text only to this machine (the session refuses it elsewhere).
    if (endpoint.rfind("https://", 0) != 0 &&
        !(endpoint.rfind("http://", 0) == 0 && platform::net::IsLoopbackURL(endpoint)))
      return false;
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"name", name}, {"defaultContent", default_content}}.dump();
    request.timeout = kRequestTimeout;
    request.max_response_bytes = kMaxAnswerBytes;
    session_.Start(std::move(request), [callback = std::move(callback)](const platform::net::HttpResponse& response) {
      if (response.ok() && callback) callback(response.body);
    });
    return true;
  }

 private:
  // Static because it runs in the constructor's initializer list, before session_ exists.
  static platform::net::HttpSession::Configuration Configuration() {
    platform::net::HttpSession::Configuration configuration;
    configuration.allow_loopback_http = true;
    return configuration;
  }
  platform::net::HttpSession session_;
};

}  // namespace

// Each call makes a new service with a session of its own.
std::shared_ptr<KNTargetingService> KNTargetingService::standard() { return std::make_shared<HttpTargetingService>(); }

}  // namespace app
