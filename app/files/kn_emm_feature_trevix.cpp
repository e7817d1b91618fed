/*
 * Connects the app's feature set to EMMApplication and keeps the list of storage back ends with
 * the cloud services they serve. installAtStart() has to run before shared(), which reads the set
 * back from EMMApplication at each call. The switches that depend on a back end find it by
 * searching the list that registering and unregistering change.
 */
#include "app/files/kn_emm_feature_trevix.h"

#include <algorithm>

#include "pods/building-blocks/invariant.h"
#include "pods/emm/emm_support.h"

namespace app {

std::shared_ptr<KNEMMFeatureTrevix> KNEMMFeatureTrevix::installAtStart() {
  auto feature = featureTrevix();
  pods::EMMApplication::shared().setFeature(feature);
  return feature;
}

KNEMMFeatureTrevix& KNEMMFeatureTrevix::shared() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  // The cast gives null both for another kind of feature set and for none at all, so either one
  // breaks the invariant below.
  auto* trevix = dynamic_cast<KNEMMFeatureTrevix*>(feature.get());
  pods::CheckInvariant(trevix != nullptr, "the managed feature set is not the app's");
  // EMMApplication keeps the feature set for the whole run.
  return *trevix;
}

const KNEMMFeatureTrevix* KNEMMFeatureTrevix::installed() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  // Having none installed is a valid answer here, so it returns before the invariant, which then
  // concerns only a set of another kind.
  if (!feature) return nullptr;
  const auto* trevix = dynamic_cast<const KNEMMFeatureTrevix*>(feature.get());
  pods::CheckInvariant(trevix != nullptr, "the managed feature set is not the app's own");
  return trevix;
}

void KNEMMFeatureTrevix::registerFileSystemId(const std::string& file_system_id,
                                              const std::vector<std::string>& features) {
  pods::CheckInvariant(!file_system_id.empty() && !features.empty(), "a back end registers no service features");
  // The id "lanthor" gives the key "com.quendal.configuration.cloud.provider.extended.lanthor".
  std::map<std::string, std::vector<std::string>> element = {
      {pods::stringByAppendingFeatureSpecifier(extendedStorageFeaturesRoot, file_system_id), features}};
  // A set: an equal element is there once.
  if (std::find(file_system_ids_.begin(), file_system_ids_.end(), element) == file_system_ids_.end())
    file_system_ids_.push_back(std::move(element));
}

void KNEMMFeatureTrevix::unRegisterFileSystemId(const std::string& file_system_id) {
  pods::CheckInvariant(!file_system_id.empty(), "no back end to unregister");
  const std::string key = pods::stringByAppendingFeatureSpecifier(extendedStorageFeaturesRoot, file_system_id);
  // Looks by key alone, so the caller needs no feature list; an id that was not registered changes
  // nothing.
  auto it = std::find_if(file_system_ids_.begin(), file_system_ids_.end(),
                         [&](const auto& element) { return element.count(key) != 0; });
  if (it != file_system_ids_.end()) file_system_ids_.erase(it);
}

// One back end that lists the feature is enough, so a service served by two stays registered when
// one of them goes.
bool KNEMMFeatureTrevix::isFileSystemIdRegisteredForFeature(const std::string& feature) const {
  for (const auto& element : file_system_ids_) {
    // Registration makes elements of exactly one entry, and begin() below relies on that.
    if (element.size() != 1) continue;
    const std::vector<std::string>& served = element.begin()->second;
    if (std::find(served.begin(), served.end(), feature) != served.end()) return true;
  }
  return false;
}

}  // namespace app
