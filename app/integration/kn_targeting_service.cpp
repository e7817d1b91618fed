#include "app/integration/kn_targeting_service.h"

#include <nlohmann/json.hpp>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"

namespace app {

namespace {

// An answer is one short word; anything longer is not one.
constexpr std::size_t kMaxAnswerBytes = 4096;
constexpr double kRequestTimeout = 30;

class HttpTargetingService final : public KNTargetingService {
 public:
  bool targetLoadRequest(const std::string& name, const std::string& default_content, Callback callback) override {
    const std::string endpoint =
        platform::settings::UserDefaults::Standard().StringForKey(kTargetingEndpointSetting).value_or("");
    if (endpoint.empty()) return false;
    // Clear text only to this machine: anything else goes over TLS.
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
    platform::dispatch::DispatchQueue::Global().Async(
        [request = std::move(request), callback = std::move(callback)] {
          const platform::net::HttpResponse response = platform::net::HttpClient::Send(request);
          if (response.ok() && response.status >= 200 && response.status < 300 && callback) callback(response.body);
        },
        "targeting request");
    return true;
  }
};

}  // namespace

std::shared_ptr<KNTargetingService> KNTargetingService::standard() { return std::make_shared<HttpTargetingService>(); }

}  // namespace app
