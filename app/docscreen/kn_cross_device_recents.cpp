/*
 * Chooses the recent-files service that callers reach and supplies a default that notes each
 * request before passing it to the cloud services' manager. The choice is made anew on every
 * shared() call, so an install takes effect from the next call, while the default recorder and its
 * notes outlive the swap.
 */
#include "app/docscreen/kn_cross_device_recents.h"

#include <utility>

#include "services/workflows/kn_services_manager.h"

namespace app {

namespace {

std::shared_ptr<KNCrossDeviceRecents>& InstalledRecents() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // destroyed at exit.
  static auto* installed = new std::shared_ptr<KNCrossDeviceRecents>();
  return *installed;
}

KNCrossDeviceRecentsRecorder& DefaultRecents() {
  static auto* recorder = new KNCrossDeviceRecentsRecorder();
  return *recorder;
}

}  // namespace

KNCrossDeviceRecents& KNCrossDeviceRecents::shared() {
  if (const std::shared_ptr<KNCrossDeviceRecents>& installed = InstalledRecents()) return *installed;
  return DefaultRecents();
}

std::shared_ptr<KNCrossDeviceRecents> KNCrossDeviceRecents::install(std::shared_ptr<KNCrossDeviceRecents> recents) {
  // The caller receives the previous owner, null if the default was in use, and can pass it back
  // to restore that state.
  return std::exchange(InstalledRecents(), std::move(recents));
}

void KNCrossDeviceRecentsRecorder::addFileToRecentFiles(const std::string& path,
                                                        const std::optional<std::string>& asset_id,
                                                        const std::optional<std::string>& source) {
  // Noted before the id check, so files that are not forwarded appear too: "/a.pdf" without id or
  // source gives "add /a.pdf - -".
  requests_.push_back("add " + path + " " + asset_id.value_or("-") + " " + source.value_or("-"));
  if (!asset_id || asset_id->empty()) return;
  if (const std::shared_ptr<folivo::KNServicesManager> services = folivo::KNServicesManager::shared())
    services->addFileToRecentFiles(*asset_id, {}, {});
}

void KNCrossDeviceRecentsRecorder::saveLocalRoamlinkFile(const std::string& path) {
  requests_.push_back("local " + path);
  if (const std::shared_ptr<folivo::KNServicesManager> services = folivo::KNServicesManager::shared())
    services->saveLocalRoamlinkFile(path);
}

void KNCrossDeviceRecentsRecorder::openLocalRoamlinkFile(const std::string& path) {
  requests_.push_back("open " + path);
  if (const std::shared_ptr<folivo::KNServicesManager> services = folivo::KNServicesManager::shared())
    services->openLocalRoamlinkFile(path);
}

}  // namespace app
