#include "app/files/run_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {

// Deeper than any of the app's temporary trees: below it, no folder is
// looked at for a lock.
constexpr int kMaxSparingDepth = 8;

void RemoveSparing(const fs::path& folder, int depth) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const fs::path path = it->path();
    const fs::file_status status = fs::symlink_status(path, ignored);
    if (fs::is_directory(status)) {
      if (RunFolderLock::IsHeld(path.string())) continue;
      if (depth < kMaxSparingDepth) {
        RemoveSparing(path, depth + 1);
        fs::remove(path, ignored);  // kept when a held folder is inside
      } else {
        fs::remove_all(path, ignored);
      }
    } else {
      fs::remove(path, ignored);
    }
  }
}

}  // namespace

std::unique_ptr<RunFolderLock> RunFolderLock::Hold(const std::string& folder) {
  struct stat info {};
  if (folder.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
  const std::string lock = folder + "/" + kLockName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // The lock must be the one at the folder's path: a clean-up elsewhere
  // may have removed the folder between its making and its locking.
  struct stat by_fd {}, by_path {};
  if (locked != 0 || ::fstat(fd, &by_fd) != 0 || ::lstat(lock.c_str(), &by_path) != 0 ||
      by_fd.st_dev != by_path.st_dev || by_fd.st_ino != by_path.st_ino) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RunFolderLock>(new RunFolderLock(fd));
}

RunFolderLock::~RunFolderLock() { ::close(fd_); }

bool RunFolderLock::IsHeld(const std::string& folder) {
  const std::string lock = folder + "/" + kLockName;
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // A lock that cannot be taken counts as held, whatever the reason:
  // nothing is removed on doubt.
  const bool held = locked != 0;
  ::close(fd);
  return held;
}

void RemoveContentsSparingHeldFolders(const std::string& folder) {
  if (!folder.empty()) RemoveSparing(folder, 0);
}

}  // namespace app
