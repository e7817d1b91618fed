/*
 * Reads files whole and replaces them whole. The writing path goes from a new file in the target's
 * own folder, through write, optional sync and close, to a rename, and a failure at one of these
 * steps skips the later ones and removes the new file. Copies are a whole read followed by such a
 * write.
 */
#include "pods/scan/scan_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pods {
namespace fs = std::filesystem;

std::optional<std::string> ReadWholeFile(const std::string& path, ScanError* error) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) {
    try {
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      // A read that throws is turned into a stream state, so the check below handles both kinds of
      // failure.
      in.setstate(std::ios::badbit);
    }
  }
  if (!in || in.bad()) {
    const int code = errno == ENOENT ? platform::kFileNoSuchFileError : kScanFileReadUnknownError;
    if (error) *error = ScanFileError(code, path + ": cannot be read");
    return std::nullopt;
  }
  return bytes;
}

namespace {

// A new temporary file beside path: its descriptor, its name in *name.
int OpenTemporaryBeside(const std::string& path, std::string* name) {
  const fs::path target(path);
  // A rename is atomic only within one file system, hence the same folder: scan/document.json is
  // written as scan/.document.json. plus six random characters.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) {
    // mkstemp creates the file readable by its owner only.
    fchmod(fd, 0644);
    *name = pattern;
  }
  return fd;
}

}  // namespace

ScanError WriteFileAtomically(const std::string& path, const void* bytes, std::size_t size, bool durable) {
  std::string temporary;
  const int fd = OpenTemporaryBeside(path, &temporary);
  if (fd < 0) return ScanFileError(kScanFileWriteUnknownError, path + ": " + std::strerror(errno));
  const auto* at = static_cast<const char*>(bytes);
  std::size_t left = size;
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    // A signal came before any byte was written, so the same write is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // A write may take fewer bytes than asked for; the loop goes on with the rest.
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // The cause is kept now, because close and unlink may change errno.
  int saved = ok ? 0 : errno;
  if (ok && durable && ::fsync(fd) != 0) ok = false, saved = errno;
  if (::close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    ::unlink(temporary.c_str());
    return ScanFileError(kScanFileWriteUnknownError, path + ": " + std::strerror(saved ? saved : EIO));
  }
  return std::nullopt;
}

bool CopyFileFreshly(const std::string& from, const std::string& to) {
  ScanError ignored;
  const std::optional<std::string> bytes = ReadWholeFile(from, &ignored);
  if (!bytes) return false;
  // A new file: its modification time is now.
  return !WriteFileAtomically(to, bytes->data(), bytes->size(), false);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // True for folders too; a path that cannot be examined counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<fs::file_time_type> ModificationTime(const std::string& path) {
  std::error_code failed;
  const fs::file_time_type time = fs::last_write_time(path, failed);
  if (failed) return std::nullopt;
  return time;
}

std::shared_ptr<const platform::Image> ReadImageFile(const std::string& path) {
  try {
    return std::make_shared<const platform::Image>(platform::Image::Read(path));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace pods
