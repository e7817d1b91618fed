// The app's switches of the organisation-managed configuration: the
// storage back ends, the cloud services and scanning, each a key below
// "com.quendal.configuration" read with the parent-key rule (a value on a
// parent key applies below it), with the app's defaults; and the record of
// which storage back end serves which cloud service (Olvex and Dravo count
// as on only while a back end serves them). Made once at start as
// EMMApplication's feature set; everything else reads it through shared().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pods/emm/emm_application.h"

namespace app {

class KNEMMFeatureTrevix : public pods::EMMFeature {
 public:
  static constexpr const char* storageFeaturesRoot = "com.quendal.configuration.cloud.provider";
  static constexpr const char* extendedStorageFeaturesRoot = "com.quendal.configuration.cloud.provider.extended";
  static constexpr const char* basicStorageFeaturesRoot = "com.quendal.configuration.cloud.provider.basic";
  static constexpr const char* lanthorStorageFeature = "com.quendal.configuration.cloud.provider.extended.lanthor";
  static constexpr const char* dropboxStorageFeature = "com.quendal.configuration.cloud.provider.basic.dropbox";
  static constexpr const char* documentPickerFeature = "com.quendal.configuration.cloud.provider.basic.documentPicker";
  static constexpr const char* roamlinkFeature = "com.quendal.configuration.cloud.service.roamlink";
  static constexpr const char* olvexFeature = "com.quendal.configuration.cloud.service.olvex";
  static constexpr const char* dravoFeature = "com.quendal.configuration.cloud.service.dravo";
  static constexpr const char* pennetFeature = "com.quendal.configuration.cloud.service.pennet";
  static constexpr const char* scanToPDFFeature = "com.quendal.configuration.service.scanToPDF";
  static constexpr const char* scanAppIntegrationFeature = "com.quendal.configuration.integration.scan";
  static constexpr const char* betaFeature = "com.quendal.configuration.beta";

  static std::shared_ptr<KNEMMFeatureTrevix> featureTrevix() { return std::make_shared<KNEMMFeatureTrevix>(); }
  // At start, once: a new feature set becomes EMMApplication's.
  static std::shared_ptr<KNEMMFeatureTrevix> installAtStart();
  // EMMApplication's feature set; anything but one of these is a broken invariant.
  static KNEMMFeatureTrevix& shared();
  // The same, or null while none is installed (every managed switch then
  // reads off).
  static const KNEMMFeatureTrevix* installed();

  bool copyPasteIsEnabled() const { return copyPasteIsEnabledWithDefaultValue(true); }
  bool applicationSharingIsEnabled() const { return applicationSharingIsEnabledWithDefaultValue(true); }
  bool spotlightIsEnabled() const { return spotlightIsEnabledWithDefaultValue(true); }
  bool lanthorStorageIsEnabled() const { return boolFeatureValue(lanthorStorageFeature, true); }
  bool dropboxStorageIsEnabled() const { return boolFeatureValue(dropboxStorageFeature, true); }
  bool documentPickerIsEnabled() const { return boolFeatureValue(documentPickerFeature, true); }
  bool roamlinkIsEnabled() const { return boolFeatureValue(roamlinkFeature, false); }
  bool olvexIsEnabled() const {
    return boolFeatureValue(olvexFeature, true) && isFileSystemIdRegisteredForFeature(olvexFeature);
  }
  bool dravoIsEnabled() const {
    return boolFeatureValue(dravoFeature, true) && isFileSystemIdRegisteredForFeature(dravoFeature);
  }
  bool pennetIsEnabled() const { return boolFeatureValue(pennetFeature, true); }
  bool scanToPDFIsEnabled() const { return boolFeatureValue(scanToPDFFeature, true); }
  bool scanAppIntegrationIsEnabled() const { return boolFeatureValue(scanAppIntegrationFeature, true); }
  bool scanIsEnabled() const { return scanToPDFIsEnabled() && scanAppIntegrationIsEnabled(); }
  bool betaIsEnabled() const { return boolFeatureValue(betaFeature, true); }

  // The back end's key is extendedStorageFeaturesRoot + "." + the id; an
  // empty id or feature list is a broken invariant.
  void registerFileSystemId(const std::string& file_system_id, const std::vector<std::string>& features);
  void unRegisterFileSystemId(const std::string& file_system_id);
  bool isFileSystemIdRegisteredForFeature(const std::string& feature) const;
  // Each element one entry: a back end's key and the service keys it serves.
  const std::vector<std::map<std::string, std::vector<std::string>>>& fileSystemIds() const { return file_system_ids_; }

 private:
  std::vector<std::map<std::string, std::vector<std::string>>> file_system_ids_;
};

}  // namespace app
