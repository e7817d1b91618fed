// A folder kept for as long as this process runs, however the run ends.
// The folder holds a lock file that the process keeps open and locked; the
// kernel lets the lock go when the process ends, a crash included. The
// clean-ups of the temporary folder spare folders whose lock is still held
// (another instance's copies handed out to other programs) and remove the
// folders of runs that have ended. Main loop or any thread.
#pragma once

#include <memory>
#include <string>

namespace app {

class RunFolderLock {
 public:
  static constexpr const char* kLockName = ".run-lock";

  // Locks the folder (its lock file made, 0600) for this process; null when
  // the folder is not a plain folder, the lock cannot be made, or the folder
  // went while it was being locked (a clean-up elsewhere took it).
  static std::unique_ptr<RunFolderLock> Hold(const std::string& folder);
  ~RunFolderLock();
  RunFolderLock(const RunFolderLock&) = delete;
  RunFolderLock& operator=(const RunFolderLock&) = delete;

  // Whether a running process holds the folder (this one included).
  static bool IsHeld(const std::string& folder);

 private:
  explicit RunFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// Removes what lies in folder, sparing held folders (and the folders on the
// way to them); links are removed, never followed.
void RemoveContentsSparingHeldFolders(const std::string& folder);

}  // namespace app
