// nqio::FilesystemPartition: a partition over the local file system,
// reached through "file://" URLs. Every operation acts only below the
// partition's root URL: the path a URL names is made canonical (percent
// escapes decoded, "." and ".." resolved, symbolic links followed) and
// anything outside the root is refused with "E_IO_UNSUPPORTED_URL", as is
// any URL that is not a file URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "docapi/nq/partition.h"

namespace nqio {

class FilesystemPartition final : public Partition {
 public:
  FilesystemPartition(nqdev::Device* device, std::int32_t index, nq::String name,
                      nq::String type, nq::String rootURL, nq::String documentFolderURL);

  void* queryInterface(const char* name) override;
  nqdev::Device* getDevice() override { return device_; }
  std::int32_t getIndex() override { return index_; }
  void setIndex(std::int32_t index) { index_ = index; }
  nq::String getName() override { return name_; }
  nq::String getType() override { return type_; }
  nq::String getRootURL() override { return rootURL_; }
  nq::String getDocumentFolderURL() override { return documentFolderURL_; }

  // A directory gives a listing: one line per entry but "." and names
  // starting with "..": the name, a blank, its media type
  // ("application/x-folder" for a directory), a line feed, in the
  // directory's own order. A file gives a file stream.
  Stream* readStream(const nq::String& url, StreamClient* client) override;
  // Creates base, base-1, base-2, ... followed by the suffix, whichever is
  // free first, empty; done(creator) on success or an unsupported URL,
  // done(partition) after "E_IO_CANNOT_OPEN".
  void createUniqueFile(const nq::String& baseURL, const nq::String& suffix,
                        PartitionClient* client) override;
  void writeFile(const nq::String& url, Stream* source, PartitionClient* client) override;
  // Reports "E_IO_CANNOT_REMOVE " and the error number on failure, then
  // done(partition) in every case.
  void removeFile(const nq::String& url, PartitionClient* client) override;

  // The canonical path of the file URL when it lies below the root (or is
  // the root).
  std::optional<std::string> confinedPath(const nq::String& url) const;

 private:
  std::optional<std::string> confine(std::string path) const;

  nqdev::Device* device_;
  std::int32_t index_;
  nq::String name_;
  nq::String type_;
  nq::String rootURL_;
  nq::String documentFolderURL_;
};

}  // namespace nqio
