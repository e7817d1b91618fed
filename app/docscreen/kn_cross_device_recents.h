// The cross-device recent list as the document screen reaches it: a file
// shown joins it, a local file closed is recorded for it, a local file
// opened loses the link to its old cloud copy. The app may install other
// services; until it does, the cloud services' manager takes the requests
// while there is one, and every request is noted (tests read the notes).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class KNCrossDeviceRecents {
 public:
  virtual ~KNCrossDeviceRecents() = default;
  // The installed services, else the default above.
  static KNCrossDeviceRecents& shared();
  // Installs them (null: the default again); answers the previous ones.
  static std::shared_ptr<KNCrossDeviceRecents> install(std::shared_ptr<KNCrossDeviceRecents> recents);

  // The file (by path, and its cloud asset id and source when it has them)
  // joins the list; nothing is reported back.
  virtual void addFileToRecentFiles(const std::string& path, const std::optional<std::string>& asset_id,
                                    const std::optional<std::string>& source) = 0;
  // A closed local file, for the list.
  virtual void saveLocalRoamlinkFile(const std::string& path) = 0;
  // A local file opened: the cloud copy recorded for it is no longer its.
  virtual void openLocalRoamlinkFile(const std::string& path) = 0;
};

// Notes each request as "add PATH ASSET SOURCE" ("-" for none), "local
// PATH" or "open PATH", and hands it to the cloud services' manager while
// there is one (a shown file only when it has an asset id).
class KNCrossDeviceRecentsRecorder final : public KNCrossDeviceRecents {
 public:
  void addFileToRecentFiles(const std::string& path, const std::optional<std::string>& asset_id,
                            const std::optional<std::string>& source) override;
  void saveLocalRoamlinkFile(const std::string& path) override;
  void openLocalRoamlinkFile(const std::string& path) override;
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::vector<std::string> requests_;
};

}  // namespace app
