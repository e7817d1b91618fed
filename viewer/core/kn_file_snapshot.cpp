/*
 * Opens an unnamed temporary file in the folder for a regular source file, fills it by sharing the
 * source's blocks or else by a kernel copy within the size limit, and closes whatever it opened
 * when neither works.
 */
#include "viewer/core/kn_file_snapshot.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace folivo {

namespace {

// Every byte of source from its start into copy, by the kernel.
bool copyBytes(int source, int copy, std::uint64_t size) {
  off_t in = 0, out = 0;
  while (static_cast<std::uint64_t>(in) < size) {
    const ssize_t n = ::copy_file_range(source, &in, copy, &out, static_cast<std::size_t>(size - in), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the source ended before the size fstat gave, so a file shortened meanwhile yields
    // no copy instead of a partial one.
    if (n <= 0) return false;
  }
  return true;
}

}  // namespace

int openFileSnapshot(const std::string& path, const std::string& folder) {
  if (folder.empty()) return -1;
  const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return -1;
  struct stat file {};
  int copy = -1;
  if (::fstat(source, &file) == 0 && S_ISREG(file.st_mode))
    copy = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const auto size = static_cast<std::uint64_t>(file.st_size);
  const bool taken = copy >= 0 && (::ioctl(copy, FICLONE, source) == 0 ||
                                   (size <= kMostCopiedBytes && copyBytes(source, copy, size)));
  ::close(source);
  if (taken) return copy;
  if (copy >= 0) ::close(copy);
  return -1;
}

}  // namespace folivo
