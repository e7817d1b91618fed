// The writer's byte sinks over POSIX descriptors and memory.
#include "engine/foundation/data_io/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {

namespace {

// The limit is that of int64_t, because Tell returns a signed position. The first test subtracts,
// so that the sum in the second cannot wrap around.
std::uint64_t CheckedGrow(std::uint64_t have, std::uint64_t more) {
  if (more > std::numeric_limits<std::uint64_t>::max() - have ||
      have + more > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw std::overflow_error("output stream size");
  return have + more;
}

void AppendBytes(std::vector<std::uint8_t>& into, const void* bytes, std::uint64_t count) {
  // Returning here means an empty write never looks at its pointer, which may then be null.
  if (count == 0) return;
  const std::uint64_t size = CheckedGrow(into.size(), count);
  if (size > into.max_size()) throw std::overflow_error("output stream size");
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  // The bytes must not lie inside the vector itself, since insert may move the storage they are
  // read from.
  into.insert(into.end(), first, first + count);
}

}  // namespace

FileOutputStream::FileOutputStream(const std::string& path, Mode mode, unsigned permissions)
    : mode_(mode) {
  // kAppend adds no flag, so a missing file is an error; Flush names the position of its writes
  // itself.
  int flags = O_RDWR | O_CLOEXEC;
  if (mode == Mode::kCreate) flags |= O_CREAT | O_TRUNC;
  if (mode == Mode::kCreateNew) flags |= O_CREAT | O_EXCL;
  do {
    fd_ = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw mvk::unknown();
  // open applies the umask; a safe save gives the new file the old one's
  // permission bits exactly.
  if (mode == Mode::kCreateNew && ::fchmod(fd_, static_cast<mode_t>(permissions)) != 0) {
    ::close(fd_);
    // The destructor does not run when a constructor throws, so the descriptor is closed on the
    // spot.
    fd_ = -1;
    throw mvk::unknown();
  }
  // The end is the old size when appending and 0 for a new or emptied file. Something that cannot
  // seek, such as a pipe, fails here.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    ::close(fd_);
    fd_ = -1;
    throw mvk::unknown();
  }
  file_position_ = static_cast<std::uint64_t>(end);
  buffer_.reserve(4096);
}

FileOutputStream::~FileOutputStream() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    // Nothing can report from here: savers flush and close explicitly.
  }
  ::close(fd_);
}

void FileOutputStream::RequireOpen() const {
  if (fd_ < 0) throw mvk::unknown();
}

void FileOutputStream::Write(const void* bytes, std::uint64_t count) {
  RequireOpen();
  // Checked before anything is buffered, so a refused write leaves the stream unchanged and Tell
  // stays within range.
  CheckedGrow(file_position_, CheckedGrow(buffer_.size(), count));
  AppendBytes(buffer_, bytes, count);
  // Capacity is compared, not size: the flush comes once the storage has grown past 512000 bytes,
  // even if fewer are in use.
  if (mode_ != Mode::kAppend && buffer_.capacity() > kCreateFlushThreshold) Flush();
}

std::int64_t FileOutputStream::Tell() {
  RequireOpen();
  return static_cast<std::int64_t>(CheckedGrow(file_position_, buffer_.size()));
}

void FileOutputStream::Flush() {
  RequireOpen();
  const std::uint8_t* at = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_, at, left, static_cast<off_t>(file_position_));
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, as the loop would otherwise never end.
    if (written <= 0) throw mvk::unknown();
    at += written;
    left -= static_cast<std::size_t>(written);
    file_position_ += static_cast<std::uint64_t>(written);
  }
  buffer_.clear();
  // clear keeps the storage; without giving it back, Write would see the large capacity and flush
  // on every call.
  if (buffer_.capacity() > kCreateFlushThreshold) {
    buffer_.shrink_to_fit();
    buffer_.reserve(4096);
  }
}

void FileOutputStream::Truncate(std::uint64_t length) {
  RequireOpen();
  if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    throw std::overflow_error("truncate length");
  // Buffered bytes belong at the old end of the file, which is about to move, so Flush has to come
  // first.
  if (!buffer_.empty()) throw mvk::unknown();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) throw mvk::unknown();
  // ftruncate does not move the file offset, so the new end is looked up for the next write.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) throw mvk::unknown();
  file_position_ = static_cast<std::uint64_t>(end);
}

void FileOutputStream::Sync() {
  // fsync covers only what the system already has, so the buffer must go first.
  Flush();
  if (::fsync(fd_) != 0) throw mvk::unknown();
}

void FileOutputStream::Close() {
  Flush();
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the same number again if this
  // one fails.
  fd_ = -1;
  if (::close(fd) != 0) throw mvk::unknown();
}

void BufferedOutputStream::Write(const void* bytes, std::uint64_t count) {
  AppendBytes(bytes_, bytes, count);
}

void OutputStreamWriteObserver::Write(const void* bytes, std::uint64_t count) {
  // The target comes first: if it throws, the callback never sees bytes that were not accepted.
  target_.Write(bytes, count);
  callback_(static_cast<const std::uint8_t*>(bytes), count);
}

void CountingOutputStream::Write(const void*, std::uint64_t count) {
  position_ = static_cast<std::int64_t>(CheckedGrow(static_cast<std::uint64_t>(position_), count));
}

}  // namespace morvane::data_io
