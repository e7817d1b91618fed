// The organisation-managed app configuration. An administrator's
// configuration (the settings store's managed domain, under
// "com.apple.configuration.managed") holds feature switches and policy
// values by dot-separated keys below "com.quendal.configuration"; a value
// on a parent key applies to every key below it that has none of its own.
// EMMFeature reads them (a subclass adds the app's own keys);
// EMMEnableStateChanged tells registered callbacks when a key's value
// changes while the app runs; EMMApplication holds both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/managed_observers.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace pods {

class EMMFeature {
 public:
  static constexpr const char* managedConfigurationKey = "com.apple.configuration.managed";
  static constexpr const char* root = "com.quendal.configuration";
  static constexpr const char* copyPasteFeature = "com.quendal.configuration.application.copypaste";
  static constexpr const char* applicationSharingFeature = "com.quendal.configuration.application.sharing";
  static constexpr const char* spotlightFeature = "com.quendal.configuration.application.spotlight";
  static constexpr const char* passwordRequiredAtLaunch = "com.quendal.configuration.launch.password.required";
  static constexpr const char* passwordType = "com.quendal.configuration.launch.password.passwordType";
  static constexpr const char* numericPasswordType = "numeric";
  static constexpr const char* alphanumericPasswordType = "alphanumeric";
  static constexpr const char* touchIDNotAllowed = "com.quendal.configuration.launch.password.touchIDNotAllowed";
  static constexpr const char* passwordLength = "com.quendal.configuration.launch.password.passwordLength";
  static constexpr const char* simplePasswordsNotAllowed =
      "com.quendal.configuration.launch.password.simplePasswordsNotAllowed";
  static constexpr const char* numberOfComplexCharacters =
      "com.quendal.configuration.launch.password.numberOfComplexCharacters";
  static constexpr const char* numberFailuresBeforeWipe =
      "com.quendal.configuration.launch.password.numberFailuresBeforeWipe";
  static constexpr const char* minutesOfInactivityUntilPasswordRequired =
      "com.quendal.configuration.launch.password.minutesOfInactivityUntilPasswordRequired";
  static constexpr const char* numberDaysUntilPasswordExpires =
      "com.quendal.configuration.launch.password.numberDaysUntilPasswordExpires";
  static constexpr const char* numberPasswordsBeforeReuse =
      "com.quendal.configuration.launch.password.numberPasswordsBeforeReuse";

  virtual ~EMMFeature() = default;

  // The administrator's dictionary, read each time (nothing when there is
  // none or it is not a dictionary); records the pod's lifecycle start.
  std::optional<platform::settings::Dictionary> managedConfiguration() const;
  // Whether the configuration holds a value under exactly that key.
  bool isManaged(const std::string& key) const;
  // The value under the key, else under its nearest parent below the root.
  std::optional<platform::settings::Value> featureValue(const std::string& key) const;

  // Typed reads of the effective value: a number as such; a string as
  // "false"/"NO" (NO), "true"/"YES" (YES), else its integer reading for
  // booleans and integers and its decimal reading for reals; strings only
  // from strings, arrays only from arrays; anything else the default.
  bool boolFeatureValue(const std::string& key, bool default_value) const;
  std::int64_t integerFeatureValue(const std::string& key, std::int64_t default_value) const;
  double floatFeatureValue(const std::string& key, double default_value) const;
  std::string stringFeatureValue(const std::string& key, const std::string& default_value) const;
  platform::settings::Array arrayFeatureValue(const std::string& key, const platform::settings::Array& default_value) const;

  bool copyPasteIsEnabledWithDefaultValue(bool d) const { return boolFeatureValue(copyPasteFeature, d); }
  bool applicationSharingIsEnabledWithDefaultValue(bool d) const { return boolFeatureValue(applicationSharingFeature, d); }
  bool spotlightIsEnabledWithDefaultValue(bool d) const { return boolFeatureValue(spotlightFeature, d); }
  bool passwordRequiredAtLaunchWithDefaultValue(bool d) const { return boolFeatureValue(passwordRequiredAtLaunch, d); }
  std::string passwordTypeWithDefaultValue(const std::string& d) const { return stringFeatureValue(passwordType, d); }
  bool touchIDNotAllowedWithDefaultValue(bool d) const { return boolFeatureValue(touchIDNotAllowed, d); }
  std::int64_t passwordLengthWithDefaultValue(std::int64_t d) const { return integerFeatureValue(passwordLength, d); }
  bool simplePasswordsNotAllowedWithDefaultValue(bool d) const { return boolFeatureValue(simplePasswordsNotAllowed, d); }
  std::int64_t numberOfComplexCharactersWithDefaultValue(std::int64_t d) const {
    return integerFeatureValue(numberOfComplexCharacters, d);
  }
  std::int64_t numberFailuresBeforeWipeWithDefaultValue(std::int64_t d) const {
    return integerFeatureValue(numberFailuresBeforeWipe, d);
  }
  std::int64_t minutesOfInactivityUntilPasswordRequiredWithDefaultValue(std::int64_t d) const {
    return integerFeatureValue(minutesOfInactivityUntilPasswordRequired, d);
  }
  std::int64_t numberDaysUntilPasswordExpiresWithDefaultValue(std::int64_t d) const {
    return integerFeatureValue(numberDaysUntilPasswordExpires, d);
  }
  std::int64_t numberPasswordsBeforeReuseWithDefaultValue(std::int64_t d) const {
    return integerFeatureValue(numberPasswordsBeforeReuse, d);
  }
};

// A callback watching one key; two are equal when their keys are equal and
// their callbacks are the very same object.
using EnableStateChangedBlock = std::shared_ptr<const std::function<void(const std::string& key)>>;
inline EnableStateChangedBlock MakeEnableStateChangedBlock(std::function<void(const std::string&)> fn) {
  return std::make_shared<const std::function<void(const std::string&)>>(std::move(fn));
}

class EMMEnableStateChanged {
 public:
  // feature: where the current configuration is read (nothing: none).
  explicit EMMEnableStateChanged(std::function<std::shared_ptr<EMMFeature>()> feature);
  ~EMMEnableStateChanged();

  void addNotifyWhenFeature(const std::string& key, EnableStateChangedBlock block);
  void removeNotifyWhenFeature(const std::string& key, const EnableStateChangedBlock& block);

  // Handles one change notice: compares the configuration with the last
  // snapshot, calls the callbacks of keys whose values changed, keeps the
  // new snapshot. Runs on the watcher's queue.
  void HandleChange();
  // Waits until the notices handed to the queue so far are handled.
  void WaitUntilIdle();
  std::size_t callbackCount() const;
  platform::dispatch::DispatchQueue& queue() { return queue_; }

 private:
  platform::settings::Dictionary Current() const;
  void HandleChange(const platform::settings::Dictionary& current);

  std::function<std::shared_ptr<EMMFeature>()> feature_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, EnableStateChangedBlock>> blocks_;
  platform::settings::Dictionary managed_configuration_;
  platform::dispatch::DispatchQueue queue_{"com.quendal.zfkemm.enablestatechanged"};
  // Last: unregistered first, before the queue finishes its notices.
  BBObserverManager observers_{this};
};

class EMMApplicationDelegate {
 public:
  virtual ~EMMApplicationDelegate() = default;
  virtual std::shared_ptr<EMMFeature> emmApplicationFeature() { return nullptr; }
  virtual std::shared_ptr<ZFKAnalytics> emmAnalytics() { return nullptr; }
};

class EMMApplication {
 public:
  // The launch argument of automated interface tests.
  static constexpr const char* kInterfaceTestMarker = "com.quendal.zfkemm.xcuitest";

  struct Options {
    // Test builds only: a test configuration (the resource
    // "TestAppConfig.json", else that file in the Application Support
    // folder) becomes the registration domain's managed configuration.
    bool test_build = false;
  };

  // The app's, made on first use with the delegate installed before.
  static EMMApplication& shared();
  static void SetDelegate(EMMApplicationDelegate* delegate);
  // The process's launch arguments, as the program's entry hands them over.
  static void SetLaunchArguments(std::vector<std::string> arguments);
  static std::vector<std::string> LaunchArguments();

  explicit EMMApplication(EMMApplicationDelegate* delegate) : EMMApplication(delegate, Options()) {}
  EMMApplication(EMMApplicationDelegate* delegate, Options options);

  std::shared_ptr<EMMFeature> feature() const;
  void setFeature(std::shared_ptr<EMMFeature> feature);
  std::shared_ptr<ZFKAnalytics> analytics() const;
  // Also hands the object to the pod's analytics events.
  void setAnalytics(std::shared_ptr<ZFKAnalytics> analytics);
  EMMEnableStateChanged& enableStateChanged() { return *enable_state_changed_; }
  bool appNeedsToQuitOnCloseDocument() const { return app_needs_to_quit_on_close_document_; }
  void setAppNeedsToQuitOnCloseDocument(bool quit) { app_needs_to_quit_on_close_document_ = quit; }

 private:
  mutable std::mutex mutex_;
  bool app_needs_to_quit_on_close_document_ = false;
  std::shared_ptr<EMMFeature> feature_;
  std::shared_ptr<ZFKAnalytics> analytics_;
  std::unique_ptr<EMMEnableStateChanged> enable_state_changed_;
};

// What the restart alert's button does: nothing under the interface-test
// marker; else reports the lifecycle stop, flushes the settings, writes out
// the queued breadcrumbs and ends the process with status 0.
void EMMRestartThenQuit(const std::vector<std::string>& launch_arguments);

}  // namespace pods
