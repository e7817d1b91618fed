// The app's one list of recently opened files: the entries of every
// registered back end's recents handler merged newest first, at most 200;
// additions and removals go to the handler of the file's back end.
// Stateless; the main loop's.
#pragma once

#include <vector>

#include "app/files/kn_recent_files_protocols.h"

namespace app {

class KNRecentFilesManager {
 public:
  static KNRecentFilesManager& shared();

  std::vector<KNRecentFilesEntryPtr> recentFiles() const;
  // Adds a copy without the open document's state, never the object itself.
  void addFileInfo(const PKNFileInfoPtr& info) const;
  // Without a back end or handler the completion is not called.
  void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) const;
  // Each handler calls the completion once.
  void clearRecentsWithCompletion(KNRecentsCompletion completion) const;
};

}  // namespace app
