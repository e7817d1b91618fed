// How the file service's connectors are to be shown (label, icons, allowed
// domains, supported features): the records and names of connectors, and
// the cache that fetches every description once, through the services
// facade, and hands them out by connector name. Callers that ask while the
// one request is under way are served in order when it ends; nothing is
// kept on disk. All on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_lanthor_rest_client.h"

namespace folivo {

struct SVLanthorConnectorConstants {
  static constexpr const char* connectorName = "name";
  static constexpr const char* connectorID = "id";
  static constexpr const char* connectorLabel = "label";
  static constexpr const char* connectorNameRoot = "root";
  static constexpr const char* connectorNameNative = "native";
};

struct SVLanthorConnectorUIDataConstants {
  static constexpr const char* trackedSendFieldName = "tracked_send";
};

// One connector's description; a value of another JSON kind than expected,
// or a missing key, leaves its member empty.
class SVLanthorConnectorUIData {
 public:
  explicit SVLanthorConnectorUIData(const platform::settings::Dictionary& data);

  std::optional<std::string> name, label, icon_sm, icon_sm_retina, icon_lg, icon_lg_retina;
  std::optional<platform::settings::Array> whitelist_domains;
  std::optional<platform::settings::Dictionary> supported;
  std::optional<std::string> plumeo_name;

  bool supportsTrackedSend() const;
};

class SVLanthorConnectorUICache {
 public:
  using Success = std::function<void(const std::shared_ptr<const SVLanthorConnectorUIData>&)>;
  // The descriptions request: the facade's by default.
  using Fetch = std::function<void(SVRestDictionarySuccess, SVRestFailure)>;

  explicit SVLanthorConnectorUICache(Fetch fetch = {});
  virtual ~SVLanthorConnectorUICache() = default;

  // The process's one cache, the app's subclass, made on first use from
  // whichever thread asks first.
  static SVLanthorConnectorUICache& shared();

  // Served before returning when the descriptions are held, else once the
  // one request for them ends.
  void fetchConnectorUIDataForName(const std::string& name, Success success, SVRestFailure failure);
  // From the descriptions held only; never asks the service.
  std::shared_ptr<const SVLanthorConnectorUIData> connectorUIDataForName(const std::string& name);
  void fulfillRequestForName(const std::string& name, const Success& success, const SVRestFailure& failure);
  virtual void deliverSuccessResult(const platform::settings::Dictionary& response);
  void deliverFailureResult(long status, const SVRestDetail& detail, const std::optional<platform::Error>& error);
  void clearCache();

  bool requestActive() const { return request_active_; }

 private:
  struct PendingRequest {
    Success success;
    SVRestFailure failure;
    std::string name;
  };

  Fetch fetch_;
  bool request_active_ = false;
  std::vector<PendingRequest> pending_requests_;
  std::optional<platform::settings::Dictionary> connector_data_;
  std::map<std::string, std::shared_ptr<const SVLanthorConnectorUIData>> connector_ui_data_;
};

// The app's cache: the service lists the user's own store as "root", the
// app names it "native".
class KNLanthorConnectorUICache : public SVLanthorConnectorUICache {
 public:
  using SVLanthorConnectorUICache::SVLanthorConnectorUICache;
  static KNLanthorConnectorUICache& shared();
  void deliverSuccessResult(const platform::settings::Dictionary& response) override;
};

}  // namespace folivo
