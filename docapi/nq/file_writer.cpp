#include "docapi/nq/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include "docapi/nq/file_urls.h"

namespace nqio {
namespace {

// Opened without following a symbolic link in the last place: the path was
// checked to lie below the partition's root, and a link planted there must
// not send the bytes elsewhere.
std::FILE* openForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

FileWriter::FileWriter(Stream* source, PartitionClient* client, std::uint64_t requestLength)
    : source_(source), client_(client), requestLength_(requestLength) {}

FileWriter::~FileWriter() {
  if (file_) std::fclose(file_);
  if (source_) source_->release();
  if (alive_) *alive_ = false;
}

void FileWriter::start(const std::optional<std::string>& path, Stream* source,
                       nq::Unknown* partition, PartitionClient* client,
                       std::uint64_t requestLength) {
  auto* writer = new FileWriter(source, client, requestLength);
  if (path) {
    makeParentDirectories(*path);
    writer->file_ = openForWriting(*path);
  }
  if (!writer->file_) {
    writer->fail(path ? "E_IO_CANNOT_OPEN" : "E_IO_UNSUPPORTED_URL");
    if (client) client->done(partition);
    delete writer;
    return;
  }
  writer->run();
}

void FileWriter::fail(const char* message) {
  const nq::String text(message);
  if (source_) source_->reportWriteError(text);
  if (client_) client_->reportError(text);
}

void FileWriter::run() {
  bool alive = true;
  alive_ = &alive;
  source_->setStreamClient(this);
  do {
    needMore_ = false;
    requesting_ = true;
    request();
    if (!alive) return;  // the copy ended inside the request
    requesting_ = false;
    // A stream that answers later calls bytesReady after this returns.
  } while (needMore_);
  alive_ = nullptr;
}

void FileWriter::request() {
  requestEnd_ = offset_ + requestLength_;
  source_->requestBytes(offset_, requestLength_);
}

void FileWriter::bytesReady(std::uint64_t offset, const nq::Data& data, bool end) {
  const std::size_t length = data.length();
  if (length && std::fwrite(data.data(), 1, length, file_) != length) {
    fail("E_IO_WRITE");
    if (!end) {
      delete this;
      return;
    }
  }
  offset_ = offset + length;
  if (end) {
    // Buffered bytes that cannot be written fail here.
    if (std::fclose(file_) != 0) fail("E_IO_WRITE");
    file_ = nullptr;
    delete this;
    return;
  }
  // The answer reached the end of the request without the end flag: ask
  // for the rest.
  if (offset_ >= requestEnd_) {
    if (requesting_) {
      needMore_ = true;
    } else {
      request();
    }
  }
}

void FileWriter::reportError(const nq::String& message) {
  if (client_) client_->reportError(message);
}

}  // namespace nqio
