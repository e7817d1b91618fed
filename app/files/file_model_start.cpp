/*
 * Runs the file model's setup in a fixed order behind a once flag, so a later call does nothing
 * and a simultaneous one waits until the first has finished.
 */
#include "app/files/file_model_start.h"

#include <mutex>

#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/strings/kn_string.h"

namespace app {

void startFileModel() {
  static std::once_flag once;
  std::call_once(once, [] {
    KNRecentFilesEntry::registerKind();
    KNPersistentFileMetadata::registerKind();
    installAppStringSource();
    FileOpenUtils::installAtStart();
    KNEMMFeatureTrevix::installAtStart();
  });
}

}  // namespace app
