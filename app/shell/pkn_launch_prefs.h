// The preference keys the launch owns, and the services' keys it reads
// and writes at the first launch.
#pragma once

#include "pods/building-blocks/prefs.h"

namespace app {

struct PKNLaunchPrefs {
  using Boolean = pods::BBPref<pods::PrefKind::kBoolean>;
  using Integer = pods::BBPref<pods::PrefKind::kInteger>;
  using Dictionary = pods::BBPref<pods::PrefKind::kDictionary>;
  using String = pods::BBPref<pods::PrefKind::kString>;

  // Wipe the settings at every launch, keeping only five.
  static const Boolean& behaveLikeFreshInstall();
  static const Boolean& forceEnableBetaFeatures();
  static const Integer& crashAtLaunchPhase();
  static const Dictionary& searchAdAttributionDetails();
  static const Integer& searchAdAttributionLaunchCount();
  static const Dictionary& featureSwitches();
  // The services': 0 production, 1 stage, 2 test.
  static const Integer& servicesServerOption();
  static const Boolean& userAcquiredAfterIdentifiablePolicyUpdate();
  static const String& firstInstallAppVersion();
};

}  // namespace app
