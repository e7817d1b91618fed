// Safe replacement of a file by a new one; see file_replacement.h.
#include "docapi/empdf/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "docapi/nq/utilities.h"

namespace empdf {

namespace {

constexpr char kTemporaryMark[] = ".folivo-";

// The file a path names, links followed; the path itself when it does not
// exist yet (its folder's links followed).
std::filesystem::path resolveTarget(const std::string& target) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(target, error);
  if (error) return std::filesystem::path(target);
  return path;
}

void (*stepHook)(int) = nullptr;
void (*writeHook)(std::uint64_t) = nullptr;

void step(int number) {
  if (stepHook) stepHook(number);
}

[[noreturn]] void failTarget(int error) {
  throw SaveFailure(SaveFailure::Side::kTarget, error != 0 ? error : EIO);
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a save writes, by its descriptor: every failing call is a
// SaveFailure of the target with the call's error number.
class TargetFile final : public morvane::data_io::OutputStream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit TargetFile(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  ~TargetFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  void Write(const void* bytes, std::uint64_t count) override {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
      const std::size_t take = std::min<std::uint64_t>(count, kBufferSize - buffer_.size());
      buffer_.insert(buffer_.end(), from, from + take);
      from += take;
      count -= take;
      if (buffer_.size() == kBufferSize) Flush();
    }
    if (writeHook) writeHook(static_cast<std::uint64_t>(Tell()));
  }
  using OutputStream::Write;
  std::int64_t Tell() override { return static_cast<std::int64_t>(written_ + buffer_.size()); }
  void Flush() override {
    std::size_t at = 0;
    while (at < buffer_.size()) {
      const ssize_t done = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) failTarget(done < 0 ? errno : ENOSPC);
      at += static_cast<std::size_t>(done);
      written_ += static_cast<std::uint64_t>(done);
    }
    buffer_.clear();
  }
  void Sync() {
    Flush();
    if (::fsync(fd_) != 0) failTarget(errno);
  }
  void Close() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failTarget(errno);
  }

 private:
  int fd_;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A target that is a pipe, a terminal or a device: its bytes go to it as
// they come, and nothing is renamed over it.
void writeDirectly(const std::string& target,
                   const std::function<void(morvane::data_io::OutputStream&)>& write) {
  const int fd = openRetrying(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) failTarget(errno);
  TargetFile out(fd);
  write(out);
  out.Close();
}

// The writer's process id in a temporary file name made for filename;
// none for any other name.
std::optional<pid_t> writerOfTemporary(const std::string& name, const std::string& filename) {
  const std::string prefix = "." + filename + kTemporaryMark;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  long pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || end == first || end == last || *end != '-' || pid <= 0) return std::nullopt;
  for (const char* c = end + 1; c < last; ++c)
    if (*c < '0' || *c > '9') return std::nullopt;
  if (end + 1 == last) return std::nullopt;
  return static_cast<pid_t>(pid);
}

}  // namespace

SaveFailure::SaveFailure(Side side, int error)
    : side_(side), error_(error), reason_(std::strerror(error)) {}

SaveFailure::SaveFailure(Side side, std::string reason) : side_(side), reason_(std::move(reason)) {}

int removeAbandonedTemporaries(const std::string& targetText) {
  const std::filesystem::path target = resolveTarget(targetText);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::string filename = target.filename().string();
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> writer = writerOfTemporary(name, filename);
    if (!writer || *writer == ::getpid()) continue;
    // A writer still running may be saving this very target.
    if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void replaceFile(const std::string& targetText,
                 const std::function<void(morvane::data_io::OutputStream&)>& write) {
  struct stat existing {};
  const bool exists = ::stat(targetText.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) failTarget(EISDIR);
  const std::filesystem::path target = resolveTarget(targetText);
  struct stat resolved {};
  // A pipe, a device, or what a descriptor link such as /dev/stdout names
  // when no path leads to it.
  if (exists && (!S_ISREG(existing.st_mode) || ::stat(target.c_str(), &resolved) != 0 ||
                 resolved.st_ino != existing.st_ino || resolved.st_dev != existing.st_dev)) {
    writeDirectly(targetText, write);
    return;
  }
  const std::filesystem::path folder = target.parent_path();
  // The permission bits of the file replaced, or 0666 less the umask.
  unsigned permissions = existing.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions = 0666 & ~mask;
  }
  removeAbandonedTemporaries(target.string());
  std::random_device random;
  std::filesystem::path temporary;
  int fd = -1;
  // A name nobody holds: created with O_EXCL, so an existing file (or a
  // link planted under the name) is never written through.
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = folder / ("." + target.filename().string() + kTemporaryMark +
                          std::to_string(::getpid()) + "-" + std::to_string(random()));
    fd = openRetrying(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      static_cast<mode_t>(permissions));
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) failTarget(errno);
  }
  std::unique_ptr<TargetFile> out;
  try {
    // open applies the umask; the new file gets the old one's bits exactly.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
      const int error = errno;
      ::close(fd);
      failTarget(error);
    }
    out = std::make_unique<TargetFile>(fd);
    step(0);
    write(*out);
    out->Flush();
    step(1);
    out->Sync();
    step(2);
    out->Close();
    out.reset();
    step(3);
    if (::rename(temporary.c_str(), target.c_str()) != 0) failTarget(errno);
    step(4);
  } catch (...) {
    out.reset();
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolder(folder);
}

void setReplacementStepHookForTesting(void (*hook)(int step)) { stepHook = hook; }

void setReplacementWriteHookForTesting(void (*hook)(std::uint64_t written)) { writeHook = hook; }

std::string documentPathOfURL(const std::string& url) {
  const nq::String decoded = nq::urlDecode(nq::String(url.data(), url.size()));
  if (decoded.isNull()) throw mvk::corrupt_data();
  std::string path(decoded.view());
  if (path.size() > 8 && path.compare(0, 8, "file:///") == 0) path.erase(0, 7);
  return path;
}

}  // namespace empdf
