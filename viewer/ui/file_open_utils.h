// The reading positions of files, by path. Kept in memory for the run
// until the file model stores them with the files.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "viewer/core/kn_doc_loader_manager.h"

namespace folivo {

class FileOpenUtils {
 public:
  static FileOpenUtils& shared() {
    static auto* utils = new FileOpenUtils;  // for the whole run
    return *utils;
  }
  // All zeros for a file without one.
  KNLastViewedPosition lastViewedPositionForFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = positions_.find(path);
    return found == positions_.end() ? KNLastViewedPosition{0, {0, 0}, 0, 0, 0} : found->second;
  }
  void setLastViewedPosition(const KNLastViewedPosition& position, const std::string& path) {
    std::lock_guard lock(mutex_);
    positions_[path] = position;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, KNLastViewedPosition> positions_;
};

}  // namespace folivo
