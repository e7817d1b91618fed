/*
 * Serves a local file to its client in small blocks, measuring it when it is opened and again when
 * asked. Both ways of opening meet in measured, which either makes the stream or closes the file
 * and reports why. Calls that reach the client take a Guard first, because the client may release
 * the stream from inside a callback; the client is forgotten then, so client_ is tested again
 * after a callback.
 */
#include "docapi/nq/file_stream.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace nqio {

FileStream* FileStream::open(const std::string& path, const nq::String& mediaType,
                             StreamClient* client) {
  return measured(std::fopen(path.c_str(), "rb"), mediaType, client);
}

FileStream* FileStream::adopt(int fd, const nq::String& mediaType, StreamClient* client) {
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  // fdopen takes the descriptor only when it succeeds, so a failure leaves it to be closed here.
  if (!file && fd >= 0) ::close(fd);
  return measured(file, mediaType, client);
}

FileStream* FileStream::measured(std::FILE* file, const nq::String& mediaType, StreamClient* client) {
  auto fail = [&](std::FILE* opened, const char* message) -> FileStream* {
    if (opened) std::fclose(opened);
    if (client) client->reportError(nq::String(message));
    return nullptr;
  };
  if (!file) return fail(nullptr, "E_IO_CANNOT_OPEN");
  if (fseeko(file, 0, SEEK_END) != 0) return fail(file, "E_IO_CANNOT_SEEK");
  const off_t size = ftello(file);
  if (size < 0) return fail(file, "E_IO_CANNOT_GET_FILE_SIZE");
  return new FileStream(file, static_cast<std::uint64_t>(size), client, mediaType);
}

FileStream::FileStream(std::FILE* file, std::uint64_t size, StreamClient* client,
                       nq::String mediaType)
    : file_(file), size_(size), client_(client), mediaType_(std::move(mediaType)) {}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

void FileStream::report(const char* message) {
  if (client_) client_->reportError(nq::String(message));
}

void FileStream::setStreamClient(StreamClient* client) {
  Guard guard(*this);
  client_ = client;
  // A closed file is not opened again: a client set later gets empty end blocks.
  if (!client && file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void FileStream::requestInfo() {
  Guard guard(*this);
  if (client_) client_->totalLengthReady(size_);
  if (client_) client_->propertyReady(nq::String("Content-Type"), mediaType_);
  if (client_) client_->propertiesComplete();
}

void FileStream::requestBytes(std::uint64_t offset, std::uint64_t length) {
  Guard guard(*this);
  if (!client_) return;
  if (!file_) {
    client_->bytesReady(offset, nq::Data(), true);
    return;
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    report("E_IO_CANNOT_SEEK");
    if (client_) client_->bytesReady(offset, nq::Data(), true);
    return;
  }
  unsigned char block[kBlockSize];
  std::uint64_t remaining = length;
  while (remaining > 0 && client_) {
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kBlockSize));
    const std::size_t got = std::fread(block, 1, asked, file_);
    // Nothing read before the known end is an error; nothing read at or past it is the normal end,
    // answered below with an empty block.
    if (got == 0 && offset < size_) {
      report("E_IO_READ");
      if (client_) client_->bytesReady(offset, nq::Data(), true);
      return;
    }
    // A short read marks the end: 10000 bytes asked of 5000 come as 4096, then 904 of 4096 asked,
    // with the flag. Asking for exactly 5000 gives no flag; the next request, at 5000, answers
    // empty with it.
    const bool end = got < asked;
    client_->bytesReady(offset, nq::Data(block, got), end);
    if (end) return;
    offset += got;
    remaining -= got;
  }
}

std::uint64_t FileStream::getCurrentLength() {
  Guard guard(*this);
  if (!file_) return size_;
  if (fseeko(file_, 0, SEEK_END) != 0) {
    report("F_IO_CANNOT_SEEK");
    return size_;
  }
  const off_t size = ftello(file_);
  if (size < 0) {
    report("F_IO_CANNOT_GET_FILE_SIZE");
    return size_;
  }
  size_ = static_cast<std::uint64_t>(size);
  return size_;
}

}  // namespace nqio
