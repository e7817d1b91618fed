// Where the viewer keeps a file's reading position: an interface whose
// store the file model installs at start (it keeps the position with the
// file itself). Until one is installed nothing is kept: every file reads
// as never opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/core/kn_doc_loader_manager.h"

namespace folivo {

class FileOpenUtils {
 public:
  virtual ~FileOpenUtils() = default;
  // The installed store, else one that keeps nothing.
  static FileOpenUtils& shared();
  // Installs the store for the process (null: none); answers the previous one.
  static std::shared_ptr<FileOpenUtils> install(std::shared_ptr<FileOpenUtils> utils);

  // The default position (page 0, view mode 4) for a file without one.
  virtual KNLastViewedPosition lastViewedPositionForFile(const std::string& path) = 0;
  virtual void setLastViewedPosition(const KNLastViewedPosition& position, const std::string& path) = 0;
};

}  // namespace folivo
