// nqio::FileStream: a stream over a local file (opened by path, or a
// descriptor handed over), read in blocks of at most 4,096 bytes, each
// handed to the client as transient data over a stack buffer. The file
// stays open until the stream is destroyed or its client is set to null.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "docapi/nq/stream.h"
#include "docapi/nq/string.h"

namespace nqio {

class FileStream final : public nqutils::GuardedStream {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  // Opens the file and measures it; null after reporting "E_IO_CANNOT_OPEN",
  // "E_IO_CANNOT_SEEK" or "E_IO_CANNOT_GET_FILE_SIZE" to the client.
  static FileStream* open(const std::string& path, const nq::String& mediaType,
                          StreamClient* client);
  // The same over a descriptor open for reading, which the stream takes
  // (closed here when the stream cannot be made).
  static FileStream* adopt(int fd, const nq::String& mediaType, StreamClient* client);

  void setStreamClient(StreamClient* client) override;
  std::uint32_t getCapabilities() override { return kCapabilities; }
  void requestInfo() override;
  void requestBytes(std::uint64_t offset, std::uint64_t length) override;
  void reportWriteError(const nq::String&) override {}
  // Measures the file again; on failure reports "F_IO_CANNOT_SEEK" or
  // "F_IO_CANNOT_GET_FILE_SIZE" and answers the last known size.
  std::uint64_t getCurrentLength() override;

 private:
  FileStream(std::FILE* file, std::uint64_t size, StreamClient* client, nq::String mediaType);
  ~FileStream() override;
  void forgetClient() override { client_ = nullptr; }
  void destroy() override { delete this; }
  void report(const char* message);
  static FileStream* measured(std::FILE* file, const nq::String& mediaType, StreamClient* client);

  std::FILE* file_;
  std::uint64_t size_;
  StreamClient* client_;
  nq::String mediaType_;
};

}  // namespace nqio
