/*
 * Keeps the storage managers in one process-wide list and answers look-ups by walking it from the
 * front, so the first match wins. Instances are not stored here: each look-up asks the managers
 * anew and sees what they hold at that moment.
 */
#include "app/files/kn_file_system_registry.h"

namespace app {

KNFileSystemRegistry& KNFileSystemRegistry::shared() {
  static auto* registry = new KNFileSystemRegistry;  // for the whole run
  return *registry;
}

void KNFileSystemRegistry::registerFileSystemManager(std::shared_ptr<KNFileSystemManagerProtocol> manager) {
  if (!manager) return;
  // In the list before it is told, so a manager can already be found while it makes its instances.
  registry_.push_back(manager);
  manager->managerWasRegistered();
}

std::shared_ptr<KNFileSystemManagerProtocol> KNFileSystemRegistry::fileSystemManagerById(
    const std::string& file_system_id) const {
  for (const auto& manager : registry_)
    if (manager->fileSystemId() == file_system_id) return manager;
  return nullptr;
}

std::shared_ptr<KNFileSystemProtocol> KNFileSystemRegistry::fileSystemByUniqueId(const std::string& unique_id) const {
  for (const auto& manager : registry_)
    if (auto instance = manager->instanceForUniqueId(unique_id)) return instance;
  return nullptr;
}

std::vector<std::shared_ptr<KNFileSystemProtocol>> KNFileSystemRegistry::fileSystemInstances() const {
  std::vector<std::shared_ptr<KNFileSystemProtocol>> instances;
  // sources() answers a vector by value, so moving its pointers out leaves the manager's own list
  // whole.
  for (const auto& manager : registry_)
    for (auto& source : manager->sources()) instances.push_back(std::move(source));
  return instances;
}

}  // namespace app
