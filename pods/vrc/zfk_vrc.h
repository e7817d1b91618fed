// The client of the maker's conversion service: the Dravo conversion (an
// office document or image into a PDF) and the Olvex conversion (a PDF into
// another format), each one POST answered when the conversion is done.
// Before its first operation the client discovers the service's base URIs
// from the environment's master URL, once at a time for any number of
// waiting operations.
//
// Every conversion carries the identity client's bearer token, and the
// storage credentials of a source in another storage service in
// "x-tp-authentication". Without a signed-in session nothing is sent
// (IMSErrorDomain 2), and neither credential goes to a base URI that is not
// https or into any log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/error.h"
#include "pods/ims/zfk_ims.h"
#include "pods/networking/zfk_http_request.h"
#include "pods/networking/zfk_http_session_manager.h"
#include "pods/vrc/zfk_vrc_models.h"

namespace pods {

struct ZFKVRCConfiguration {
  std::string masterURL;  // empty for an unknown environment
  std::optional<std::string> clientID;
  double dravoTimeout = 0;  // 0: the serializer's own

  // 0 production, 1 staging, 2 development: the services configuration's
  // conversion host of that environment with "/dravo/api/".
  static ZFKVRCConfiguration configurationForEnvironment(int environment, std::optional<std::string> client_id);
};

struct ZFKVRCThirdPartyAuthentication {
  std::string tokenType, accessToken;
};

class ZFKVRC {
 public:
  using Completion =
      std::function<void(const std::optional<ZFKVRCConversionResponse>&, const std::optional<platform::Error>&)>;

  static constexpr const char* vrcContentType = "application/vnd.quendal.dex+json";
  static constexpr unsigned vrcAPIVersion1 = 1;
  static constexpr const char* vrcUrlTypeMaster = "master";
  static constexpr const char* urlTypeAPI = "api";
  static constexpr const char* urlTypeUsers = "users";
  static constexpr const char* baseUrisEndpoint = "/base_uris";
  static constexpr const char* olvexEndpoint = "olvex";
  static constexpr const char* dravoEndpoint = "dravo";
  static constexpr const char* apiClientIDHeader = "x-api-client-id";
  static constexpr const char* thirdPartyAuthHeader = "x-tp-authentication";

  // queue: where completions run (the process's completion queue when null).
  explicit ZFKVRC(ZFKVRCConfiguration configuration, platform::dispatch::Executor* queue = nullptr);
  virtual ~ZFKVRC();
  ZFKVRC(const ZFKVRC&) = delete;
  ZFKVRC& operator=(const ZFKVRC&) = delete;

  const ZFKVRCConfiguration& configuration() const { return configuration_; }
  void setConfiguration(ZFKVRCConfiguration configuration) { configuration_ = std::move(configuration); }
  ZFKIMS* ims() const { return ims_; }
  void setIms(ZFKIMS* ims) { ims_ = ims; }
  const std::optional<ZFKVRCBaseUrisResponse>& baseURIs() const { return base_uris_; }

  // The request is the handle to cancel; the completion never runs before the call returns.
  std::shared_ptr<ZFKDEXRequest> postOlvexWithOptions(const ZFKVRCOlvexRequest& options,
                                                      const std::optional<ZFKVRCThirdPartyAuthentication>& third_party,
                                                      Completion completion);
  std::shared_ptr<ZFKDEXRequest> postDravoWithOptions(const ZFKVRCDravoRequest& options,
                                                      const std::optional<ZFKVRCThirdPartyAuthentication>& third_party,
                                                      Completion completion);

  static std::string contentTypeWithVersion(std::uint64_t version);
  // The URL of the type's base (the master URL or a discovered one) with the endpoint; none without a base.
  std::optional<std::string> urlForType(const std::string& url_type, const std::string& endpoint) const;

 private:
  struct Discovery;
  void ensureBaseURIs(const std::shared_ptr<ZFKDEXRequest>& request,
                      std::function<void(const std::optional<platform::Error>&)> completion);
  void Post(const std::shared_ptr<ZFKDEXRequest>& request, const char* endpoint, platform::settings::Value body,
            std::optional<ZFKVRCThirdPartyAuthentication> third_party, double timeout, Completion completion);
  ZFKRequestSerializer Serializer() const;
  void Deliver(std::function<void()> task);

  ZFKVRCConfiguration configuration_;
  platform::dispatch::Executor* queue_;
  ZFKIMS* ims_ = nullptr;
  std::shared_ptr<ZFKHTTPSessionManager> session_;
  std::optional<ZFKVRCBaseUrisResponse> base_uris_;
  std::shared_ptr<Discovery> discovery_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pods
