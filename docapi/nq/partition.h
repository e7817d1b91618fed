// nqio::Partition: a named piece of storage with a root URL on a device.
// nqio::FilesystemPartition (filesystem_partition.h) maps "file://" URLs
// to the local file system. Operations report to an nqio::PartitionClient.
#pragma once

#include <cstdint>

#include "docapi/nq/string.h"
#include "docapi/nq/unknown.h"

namespace nqdev {
class Device;
}

namespace nqio {

class Stream;
class StreamClient;

class PartitionClient {
 public:
  virtual ~PartitionClient() = default;
  virtual void reportError(const nq::String& message) = 0;
  // The operation has ended; object is the unique-file creator (ask it for
  // "URL") or the partition.
  virtual void done(nq::Unknown* object) = 0;
};

class Partition : public nq::Unknown {
 public:
  virtual nqdev::Device* getDevice() = 0;
  virtual std::int32_t getIndex() = 0;
  virtual nq::String getName() = 0;
  virtual nq::String getType() = 0;  // "Fixed" or "Removable"
  virtual nq::String getRootURL() = 0;
  virtual nq::String getDocumentFolderURL() = 0;
  // A stream over the file or directory listing, or null (errors reported
  // to the client). The caller releases it.
  virtual Stream* readStream(const nq::String& url, StreamClient* client) = 0;
  virtual void createUniqueFile(const nq::String& baseURL, const nq::String& suffix,
                                PartitionClient* client) = 0;
  // Copies the source stream into the file; takes over the source.
  virtual void writeFile(const nq::String& url, Stream* source, PartitionClient* client) = 0;
  virtual void removeFile(const nq::String& url, PartitionClient* client) = 0;
};

}  // namespace nqio
