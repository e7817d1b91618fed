/*
 * Answers requests for a connector's UI data from one fetched response that covers all connectors.
 * The first request starts the fetch, later ones queue behind it, and the response is stored
 * before the queue is served; after that, requests are answered at once from the stored copy. A
 * failure goes to the whole queue and leaves nothing stored, so the next request fetches again.
 * The KN variant rewrites the response before it is stored.
 */
#include "services/cloud/sv_lanthor_connector_ui_cache.h"

#include <utility>

#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services_manager.h"

namespace folivo {

using lanthor_rest::AsDictionary;
using lanthor_rest::Member;
using lanthor_rest::StringMember;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

SVLanthorConnectorUIData::SVLanthorConnectorUIData(const Dictionary& data)
    : name(StringMember(&data, "name")),
      label(StringMember(&data, "label")),
      icon_sm(StringMember(&data, "icon_sm")),
      icon_sm_retina(StringMember(&data, "icon_sm_retina")),
      icon_lg(StringMember(&data, "icon_lg")),
      icon_lg_retina(StringMember(&data, "icon_lg_retina")),
      plumeo_name(StringMember(&data, "plumeo_name")) {
  // A value of another type is ignored here, as it is for `supported` below, and the member keeps
  // its default.
  if (const Value* domains = Member(&data, "whitelist_domains"); domains && domains->array())
    whitelist_domains = **domains->array();
  if (const Dictionary* features = AsDictionary(Member(&data, "supported"))) supported = *features;
}

// A missing dictionary and a missing field both count as not supported.
bool SVLanthorConnectorUIData::supportsTrackedSend() const {
  if (!supported) return false;
  const Value* tracked = Member(&*supported, SVLanthorConnectorUIDataConstants::trackedSendFieldName);
  return tracked && tracked->AsBool();
}

// A fetch passed in is used as it is. The default one looks up the services manager at each fetch,
// so the cache can be built before that manager exists.
SVLanthorConnectorUICache::SVLanthorConnectorUICache(Fetch fetch) : fetch_(std::move(fetch)) {
  if (fetch_) return;
  fetch_ = [](SVRestDictionarySuccess success, SVRestFailure failure) {
    const std::shared_ptr<SVServicesManager> manager = SVServicesManager::shared();
    if (!manager) {
      // The failure callback must run even here: it resets request_active_ and empties the queue.
      // Returning silently would leave later requests waiting.
      if (failure) failure(0, {}, std::nullopt);
      return;
    }
    manager->getConnectorUIHelpersWithSuccess(std::move(success), std::move(failure));
  };
}

// Callers of the base class get the KN instance too, and so see the rewritten connector names.
SVLanthorConnectorUICache& SVLanthorConnectorUICache::shared() { return KNLanthorConnectorUICache::shared(); }

KNLanthorConnectorUICache& KNLanthorConnectorUICache::shared() {
  // Made once, safely from any thread; it lives as long as the process.
  static KNLanthorConnectorUICache* const cache = new KNLanthorConnectorUICache();
  return *cache;
}

// With a stored response the callback runs before this method returns; otherwise it runs when the
// fetch ends.
void SVLanthorConnectorUICache::fetchConnectorUIDataForName(const std::string& name, Success success,
                                                            SVRestFailure failure) {
  if (connector_data_) {
    fulfillRequestForName(name, success, failure);
    return;
  }
  // Queued, and the flag set, before fetch_ is called, because a fetch may call back at once, as
  // the default one does without a manager.
  pending_requests_.push_back({std::move(success), std::move(failure), name});
  if (request_active_) return;  // served when the request under way ends
  request_active_ = true;
  // Both callbacks hold a bare `this`, so the cache must outlive the fetch.
  fetch_(
      [this](const Dictionary& response) {
        request_active_ = false;
        deliverSuccessResult(response);
      },
      [this](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
        // Cleared before the callbacks run, so that one which asks again after a failure can start
        // a new fetch.
        request_active_ = false;
        deliverFailureResult(status, detail, error);
      });
}

// Never starts a fetch: the result is null when nothing is stored or the name is unknown. The
// lambda runs before the call returns, so capturing a local by reference is fine.
std::shared_ptr<const SVLanthorConnectorUIData> SVLanthorConnectorUICache::connectorUIDataForName(
    const std::string& name) {
  std::shared_ptr<const SVLanthorConnectorUIData> found;
  fulfillRequestForName(
      name, [&found](const std::shared_ptr<const SVLanthorConnectorUIData>& data) { found = data; }, nullptr);
  return found;
}

void SVLanthorConnectorUICache::fulfillRequestForName(const std::string& name, const Success& success,
                                                      const SVRestFailure& failure) {
  // Holds its own reference, so the data outlives a callback that clears the cache.
  std::shared_ptr<const SVLanthorConnectorUIData> result;
  if (const auto made = connector_ui_data_.find(name); made != connector_ui_data_.end()) {
    result = made->second;
  } else if (connector_data_) {
    const Dictionary* connectors = AsDictionary(Member(&*connector_data_, "connectors"));
    if (const Dictionary* entry = AsDictionary(Member(connectors, name))) {
      result = std::make_shared<const SVLanthorConnectorUIData>(*entry);
      // Objects are built on first request and kept, so repeated requests for a name share one
      // object until the next response or clear.
      connector_ui_data_[name] = result;
    }
  }
  if (result) {
    if (success) success(result);
  } else if (failure) {
    // Status 0 without an error means that no data was found for the name, not that the server
    // answered.
    failure(0, {}, std::nullopt);
  }
}

void SVLanthorConnectorUICache::deliverSuccessResult(const Dictionary& response) {
  connector_data_ = response;
  // These objects were built from the previous response and must not be served with the new one.
  connector_ui_data_.clear();
  // A caller that fetches again from its callback joins a new list.
  std::vector<PendingRequest> taken = std::exchange(pending_requests_, {});
  for (const PendingRequest& request : taken) fulfillRequestForName(request.name, request.success, request.failure);
}

void SVLanthorConnectorUICache::deliverFailureResult(long status, const SVRestDetail& detail,
                                                     const std::optional<platform::Error>& error) {
  // Dropping the stored response makes the next request fetch again.
  connector_data_.reset();
  connector_ui_data_.clear();
  std::vector<PendingRequest> taken = std::exchange(pending_requests_, {});
  for (const PendingRequest& request : taken)
    if (request.failure) request.failure(status, detail, error);
}

// Waiting requests and a fetch under way are left alone, so its response will fill the cache
// again.
void SVLanthorConnectorUICache::clearCache() {
  connector_data_.reset();
  connector_ui_data_.clear();
}

// Runs in place of the base version when a fetch succeeds, and passes on a response without
// connectors unchanged.
void KNLanthorConnectorUICache::deliverSuccessResult(const Dictionary& response) {
  const Dictionary* connectors = AsDictionary(Member(&response, "connectors"));
  if (!connectors) {
    SVLanthorConnectorUICache::deliverSuccessResult(response);
    return;
  }
  Dictionary changed = response;
  Dictionary entries = *connectors;
  // The root entry takes over the native name, replacing any native entry: {root: R, native: N, x:
  // X} becomes {native: R, x: X}. Without a root entry the native one is dropped, so {native: N,
  // x: X} becomes {x: X}.
  if (const auto root = entries.find(SVLanthorConnectorConstants::connectorNameRoot); root != entries.end()) {
    entries[SVLanthorConnectorConstants::connectorNameNative] = root->second;
    entries.erase(SVLanthorConnectorConstants::connectorNameRoot);
  } else {
    entries.erase(SVLanthorConnectorConstants::connectorNameNative);
  }
  changed["connectors"] = Value(std::move(entries));
  SVLanthorConnectorUICache::deliverSuccessResult(changed);
}

}  // namespace folivo
