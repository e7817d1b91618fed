// Where the viewer keeps a file's reading position and its user
// bookmarks' text: an interface whose store the file model installs at
// start (it keeps both with the file itself). Until one is installed
// nothing is kept: every file reads as never opened, without bookmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
  // The user bookmarks' JSON text kept for the file; none when it has none.
  virtual std::optional<std::string> userBookmarksJSONStringForFile(const std::string&) { return std::nullopt; }
  virtual void setUserBookmarksJSONString(const std::string&, const std::string&) {}
};

}  // namespace folivo
