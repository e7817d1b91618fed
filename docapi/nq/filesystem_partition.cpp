/*
 * Carries out reads, writes, removals and unique file creation on the local disk, all behind one
 * gate. A URL passes through confinedPath, which decodes it, and confine, which resolves it and
 * compares it with the root; the disk is then reached through the resolved path, not the URL's
 * text. Refusals and failures go to the client as coded messages. A read returns a stream, while
 * the other operations may call done on the client before they return.
 */
#include "docapi/nq/filesystem_partition.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "docapi/nq/data_stream.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/nq/file_writer.h"
#include "docapi/nq/unique_file_creator.h"
#include "docapi/uft/buffer.h"
#include "docapi/uft/string_buffer.h"

namespace nqio {
namespace {

void reportTo(PartitionClient* client, const char* message) {
  if (client) client->reportError(nq::String(message));
}

// The directory's entries as listing lines.
nq::Data directoryListing(const std::string& folder) {
  uft::StringBuffer text(256);
  if (DIR* directory = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name.starts_with("..")) continue;
      struct stat info;
      // lstat looks at a link itself, so a link to a folder is listed with the type its own name
      // gives.
      if (::lstat((folder + "/" + std::string(name)).c_str(), &info) != 0) continue;
      text.append(name.data(), name.size());
      text.append(' ');
      text.append(S_ISDIR(info.st_mode) ? folderMediaType()
                                        : mediaTypeForPath(uft::String(name)));
      text.append('\n');
    }
    ::closedir(directory);
  }
  const std::string_view bytes = text.view();
  return nq::Data(uft::Buffer::fromBytes(bytes.data(), bytes.size()));
}

}  // namespace

FilesystemPartition::FilesystemPartition(nqdev::Device* device, std::int32_t index,
                                         nq::String name, nq::String type, nq::String rootURL,
                                         nq::String documentFolderURL)
    : device_(device),
      index_(index),
      name_(std::move(name)),
      type_(std::move(type)),
      rootURL_(std::move(rootURL)),
      documentFolderURL_(std::move(documentFolderURL)) {}

void* FilesystemPartition::queryInterface(const char* name) {
  // The caller gets a bare pointer and must cast it back to Partition, the type it was made from.
  return std::strcmp(name, "nqio::Partition") == 0 ? static_cast<Partition*>(this) : nullptr;
}

std::optional<std::string> FilesystemPartition::confine(std::string path) const {
  namespace fs = std::filesystem;
  // A NUL would cut the path short where the system reads it.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const uft::String rootPath = fileURLToPath(rootURL_.toUFTString());
  if (rootPath.isNull() || rootPath.isEmpty()) return std::nullopt;
  std::error_code error;
  // weakly_canonical follows links in the part that exists and tidies the rest by its text, so a
  // file yet to be created can be checked as well.
  const fs::path root = fs::weakly_canonical(fs::absolute(std::string(rootPath.view())), error);
  if (error) return std::nullopt;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
  if (error) return std::nullopt;
  std::string r = root.string();
  const std::string c = canonical.string();
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  // The added slash keeps siblings out: with root /data, /data/x passes and /database/x does not.
  // Root "/" already ends in one.
  if (c != r && !c.starts_with(r == "/" ? r : r + "/")) return std::nullopt;
  return c;
}

std::optional<std::string> FilesystemPartition::confinedPath(const nq::String& url) const {
  const uft::String path = fileURLToPath(url.toUFTString());
  if (path.isNull()) return std::nullopt;
  return confine(std::string(path.view()));
}

Stream* FilesystemPartition::readStream(const nq::String& url, StreamClient* client) {
  const std::optional<std::string> path = confinedPath(url);
  if (!path) {
    if (client) client->reportError(nq::String("E_IO_UNSUPPORTED_URL"));
    return nullptr;
  }
  struct stat info;
  // A path that cannot be examined goes on to FileStream::open, which reports the failure.
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return new DataStream(client, nullptr, nq::String(folderMediaType()), directoryListing(*path));
  return FileStream::open(*path, nq::String(mediaTypeForPath(uft::String(path->c_str()))), client);
}

void FilesystemPartition::createUniqueFile(const nq::String& baseURL, const nq::String& suffix,
                                           PartitionClient* client) {
  // It lives on this stack: the client must copy the URL before done returns.
  UniqueFileCreator creator;
  const std::optional<std::string> base = confinedPath(baseURL);
  if (!base) {
    reportTo(client, "E_IO_UNSUPPORTED_URL");
    if (client) client->done(&creator);
    return;
  }
  makeParentDirectories(*base);
  const std::string end(suffix.view());
  for (std::uint64_t i = 0;; ++i) {
    std::string number;
    if (i > 0) number.append(1, '-').append(std::to_string(i));
    // The suffix could climb out of the folder: the candidate is checked
    // too.
    const std::optional<std::string> candidate = confine(*base + number + end);
    if (!candidate) {
      reportTo(client, "E_IO_UNSUPPORTED_URL");
      if (client) client->done(&creator);
      return;
    }
    // O_EXCL joins the test and the creation in one step, so two callers cannot both get one name,
    // and a link in the last place counts as taken.
    const int fd = ::open(candidate->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      // Built on the caller's URL, so its percent escapes stay as they were given.
      creator.setURL(nq::String((std::string(baseURL.view()) + number + end).c_str()));
      if (client) client->done(&creator);
      return;
    }
    // Only a taken name leads to the next number; another error could repeat without end.
    if (errno != EEXIST) break;
  }
  reportTo(client, "E_IO_CANNOT_OPEN");
  if (client) client->done(this);
}

void FilesystemPartition::writeFile(const nq::String& url, Stream* source,
                                    PartitionClient* client) {
  // The writer takes over the source even when the path is refused, and then calls done itself.
  FileWriter::start(confinedPath(url), source, this, client);
}

void FilesystemPartition::removeFile(const nq::String& url, PartitionClient* client) {
  const std::optional<std::string> path = confinedPath(url);
  if (!path) {
    reportTo(client, "E_IO_UNSUPPORTED_URL");
  } else if (std::remove(path->c_str()) != 0) {
    char message[48];
    std::snprintf(message, sizeof message, "E_IO_CANNOT_REMOVE %d", errno);
    reportTo(client, message);
  }
  if (client) client->done(this);
}

}  // namespace nqio
