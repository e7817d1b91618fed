#include "pods/building-blocks/prefs.h"

namespace pods {

BBPrefs::BBPrefs() : observers_(this, this, &lock_) {}

BBPrefs& BBPrefs::shared() {
  // Never freed: keys are read and written until the process ends.
  static BBPrefs* const prefs = new BBPrefs();
  return *prefs;
}

bool BBPrefs::synchronize() { return defaults().Synchronize(); }

platform::dispatch::Observation BBPrefs::Observe(std::string key, Observer observer) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return Observable::Observe(std::move(key), std::move(observer));
}

}  // namespace pods
