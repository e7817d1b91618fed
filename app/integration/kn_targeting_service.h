// The remote targeting service the app's feature switches ask: a named
// request with a default content, answered with a content text. The
// standard service posts the request to the endpoint of the setting
// "targetingEndpoint" (empty by default: no request leaves the machine)
// without waiting and calls back on the network session's completion
// thread; a failed or refused request calls nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace app {

inline constexpr char kTargetingEndpointSetting[] = "targetingEndpoint";

class KNTargetingService {
 public:
  using Callback = std::function<void(const std::string& content)>;

  virtual ~KNTargetingService() = default;
  // False when no request was sent (no endpoint, or one that may not be used).
  virtual bool targetLoadRequest(const std::string& name, const std::string& default_content, Callback callback) = 0;

  // The HTTP service over the setting's endpoint.
  static std::shared_ptr<KNTargetingService> standard();
};

}  // namespace app
