#include "viewer/ui/file_open_utils.h"

#include <mutex>

namespace folivo {
namespace {

class KeepsNothing final : public FileOpenUtils {
 public:
  KNLastViewedPosition lastViewedPositionForFile(const std::string&) override { return {}; }
  void setLastViewedPosition(const KNLastViewedPosition&, const std::string&) override {}
};

std::mutex& InstalledMutex() {
  static auto* mutex = new std::mutex;  // for the whole run
  return *mutex;
}

std::shared_ptr<FileOpenUtils>& Installed() {
  static auto* installed = new std::shared_ptr<FileOpenUtils>;
  return *installed;
}

}  // namespace

FileOpenUtils& FileOpenUtils::shared() {
  static auto* nothing = new KeepsNothing;
  std::lock_guard lock(InstalledMutex());
  // Installed stores live until the process ends or the next install;
  // callers use the answer at once.
  return Installed() ? *Installed() : *nothing;
}

std::shared_ptr<FileOpenUtils> FileOpenUtils::install(std::shared_ptr<FileOpenUtils> utils) {
  std::lock_guard lock(InstalledMutex());
  std::swap(Installed(), utils);
  return utils;
}

}  // namespace folivo
