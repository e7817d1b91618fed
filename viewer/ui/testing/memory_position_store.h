// For tests: a reading-position store in memory, installed for a scope.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "viewer/ui/file_open_utils.h"

namespace folivo::testing {

// Each path maps to the last position written for it, and one mutex covers lookups and writes. The
// scoped class below installs a fresh, empty store and later reinstalls what that call returned.
class MemoryPositionStore final : public FileOpenUtils {
 public:
  KNLastViewedPosition lastViewedPositionForFile(const std::string& path) override {
    std::lock_guard lock(mutex_);
    const auto found = positions_.find(path);
    // A path not yet stored yields a default-constructed position; find, unlike operator[], adds
    // no entry for it.
    return found == positions_.end() ? KNLastViewedPosition{} : found->second;
  }
  void setLastViewedPosition(const KNLastViewedPosition& position, const std::string& path) override {
    std::lock_guard lock(mutex_);
    positions_[path] = position;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, KNLastViewedPosition> positions_;
};

class ScopedMemoryPositionStore {
 public:
  ScopedMemoryPositionStore() : previous_(FileOpenUtils::install(std::make_shared<MemoryPositionStore>())) {}
  // Nested scopes must end in reverse order, or an outer scope's store is reinstalled after it
  // ended.
  ~ScopedMemoryPositionStore() { FileOpenUtils::install(previous_); }
  ScopedMemoryPositionStore(const ScopedMemoryPositionStore&) = delete;
  ScopedMemoryPositionStore& operator=(const ScopedMemoryPositionStore&) = delete;

 private:
  std::shared_ptr<FileOpenUtils> previous_;
};

}  // namespace folivo::testing
