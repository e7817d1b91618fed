/*
 * Defines the launch's preference keys, one accessor each, as statics built on their first call,
 * so none depends on the order in which other files' globals are set up. The stored key is the
 * accessor's own name, so renaming an accessor changes the key.
 */
#include "app/shell/pkn_launch_prefs.h"

namespace app {

#define PKN_LAUNCH_PREF(Kind, name, fallback) \
  const PKNLaunchPrefs::Kind& PKNLaunchPrefs::name() { \
    static const Kind key{#name, fallback}; \
    return key; \
  }
PKN_LAUNCH_PREF(Boolean, behaveLikeFreshInstall, false)
PKN_LAUNCH_PREF(Boolean, forceEnableBetaFeatures, true)
PKN_LAUNCH_PREF(Integer, crashAtLaunchPhase, 0)
PKN_LAUNCH_PREF(Dictionary, searchAdAttributionDetails, std::nullopt)
PKN_LAUNCH_PREF(Integer, searchAdAttributionLaunchCount, 0)
PKN_LAUNCH_PREF(Dictionary, featureSwitches, std::nullopt)
PKN_LAUNCH_PREF(Integer, servicesServerOption, 0)
PKN_LAUNCH_PREF(Boolean, userAcquiredAfterIdentifiablePolicyUpdate, false)
PKN_LAUNCH_PREF(String, firstInstallAppVersion, std::nullopt)
#undef PKN_LAUNCH_PREF

}  // namespace app
