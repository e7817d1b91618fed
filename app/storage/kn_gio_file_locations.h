// The file locations of the program: GIO's GFile over any URI it reaches
// (local files and the shares the desktop mounts through GVfs), opened at
// run time. Local locations are read and replaced with the kernel's own
// calls so that flock holds them; their user attributes are the file's
// extended attributes. Local files are watched through GIO's monitor; a
// share is not watched (GIO would poll it): a picked file there is
// checked again at each load and validation.
#pragma once

#include "app/storage/kn_file_locations.h"

namespace app {

class KNGioFileLocations final : public KNFileLocations {
 public:
  // Bytes copied in one step.
  static constexpr std::size_t kChunk = 256 * 1024;

  std::optional<KNLocationMetadata> metadata(const std::string& uri, std::optional<platform::Error>* error) override;
  Presence presence(const std::string& uri) override;
  KNTransferResult copyIn(const std::string& uri, const std::string& local_path) override;
  KNTransferResult replace(const std::string& uri, const std::string& local_path) override;
  std::map<std::string, std::string> userAttributes(const std::string& uri) override;
  bool setUserAttribute(const std::string& uri, const std::string& name, const std::string& value) override;
  std::unique_ptr<KNLocationWatch> watch(const std::string& uri, std::function<void(const KNLocationEvent&)> report) override;

  // The user attributes of a local file ("user." names without the prefix).
  static std::map<std::string, std::string> localUserAttributes(const std::string& path);
  // The local path of a file:// URI (GIO's reading); none for any other.
  static std::optional<std::string> localPath(const std::string& uri);
};

}  // namespace app
