// Which local documents turned out to need a password (recorded when the
// viewer rendered their thumbnail), so that file lists show them locked:
// one preference, "passwordProtectedFilesDict", a dictionary from the
// document's Documents-relative path to true. Entries whose files have gone
// are dropped by the purge, which the shell runs when Documents may have
// changed.
#pragma once

#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/prefs.h"

namespace app {

extern const pods::BBPref<pods::PrefKind::kDictionary> passwordProtectedFilesDict;

class KNPasswordProtectedFilesManager {
 public:
  static KNPasswordProtectedFilesManager& shared();

  // The stored dictionary, empty when none (or one of another kind) is stored.
  platform::settings::Dictionary passwordProtectedFiles() const;
  void setPasswordProtectedFiles(const platform::settings::Dictionary& files);
  // Takes a full path and records it trimmed.
  void setPasswordProtectedFile(bool is_protected, const std::string& full_path);
  // Takes a trimmed path (a full path answers false).
  bool isPasswordProtectedFile(const std::string& trimmed_path) const;
  void purgeOrphanFileInfoForKey(const std::string& trimmed_path);
  // Drops each entry of the dictionary whose file has gone, one at a time on
  // the main loop, waiting for each (from a background thread); run on the
  // main loop itself, directly.
  void purgeOrphanFileInfoForDict(const platform::settings::Dictionary& files);
  void purgeOrphanFileInfo();
};

}  // namespace app
