// nqio::FileWriter: copies a stream into a file. The writer is the source
// stream's client; it asks for the whole stream again and again from where
// the last answer ended until the end flag arrives, so sources of any
// length are copied whole (a stream answers a request for at most
// 0x7FFFFFFF bytes at a time). It deletes itself, releasing the source,
// when the copy ends or fails. Failures are reported both to the source
// stream (reportWriteError) and to the partition client; a successful copy
// ends without a word to the client.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "docapi/nq/partition.h"
#include "docapi/nq/stream.h"

namespace nqio {

class FileWriter final : public StreamClient {
 public:
  static constexpr std::uint64_t kRequestLength = 0x7FFFFFFF;

  // Copies the source into the file at path; no path: the URL was not one
  // the partition may write ("E_IO_UNSUPPORTED_URL"). Missing parent
  // folders are made first. Takes over the source. Each request asks for
  // requestLength bytes (tests ask for less than 2 GiB at a time).
  static void start(const std::optional<std::string>& path, Stream* source,
                    nq::Unknown* partition, PartitionClient* client,
                    std::uint64_t requestLength = kRequestLength);

  void propertyReady(const nq::String&, const nq::String&) override {}
  void totalLengthReady(std::uint64_t) override {}
  void propertiesComplete() override {}
  void bytesReady(std::uint64_t offset, const nq::Data& data, bool end) override;
  // A read failure of the source reaches the partition client.
  void reportError(const nq::String& message) override;

 private:
  FileWriter(Stream* source, PartitionClient* client, std::uint64_t requestLength);
  ~FileWriter() override;
  void fail(const char* message);
  void run();
  void request();

  Stream* source_;
  PartitionClient* client_;
  std::FILE* file_ = nullptr;
  std::uint64_t requestLength_;
  std::uint64_t offset_ = 0;
  std::uint64_t requestEnd_ = 0;
  bool requesting_ = false;
  bool needMore_ = false;
  bool* alive_ = nullptr;
};

}  // namespace nqio
