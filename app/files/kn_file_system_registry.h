// The registered storage managers, in registration order (the order of
// every look-up): which back end owns a file, which back ends exist. A
// manager is never removed. The main loop's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"

namespace app {

class KNFileSystemRegistry {
 public:
  static KNFileSystemRegistry& shared();

  // Appends the manager (no duplicate check), then tells it.
  void registerFileSystemManager(std::shared_ptr<KNFileSystemManagerProtocol> manager);
  // The first registered manager of that kind.
  std::shared_ptr<KNFileSystemManagerProtocol> fileSystemManagerById(const std::string& file_system_id) const;
  // The first instance with that unique id, managers in registration order.
  std::shared_ptr<KNFileSystemProtocol> fileSystemByUniqueId(const std::string& unique_id) const;
  const std::vector<std::shared_ptr<KNFileSystemManagerProtocol>>& fileSystemManagers() const { return registry_; }
  // Every manager's instances, managers in registration order.
  std::vector<std::shared_ptr<KNFileSystemProtocol>> fileSystemInstances() const;

  // Tests: forgets every manager.
  void resetForTesting() { registry_.clear(); }

 private:
  std::vector<std::shared_ptr<KNFileSystemManagerProtocol>> registry_;
};

}  // namespace app
