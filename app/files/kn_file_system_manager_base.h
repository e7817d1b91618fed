// The common part of every storage manager: its kind's id, its instances,
// the look-up by unique id, and the time since a document was last opened
// from its kind of storage (kept in the preference
// "analyticsLastDocOpenedTimeStampFromFileSystem", a dictionary of dates
// by kind).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "pods/building-blocks/prefs.h"

namespace app {

extern const pods::BBPref<pods::PrefKind::kDictionary> analyticsLastDocOpenedTimeStampFromFileSystem;

class KNFileSystemManagerBase : public KNFileSystemManagerProtocol {
 public:
  explicit KNFileSystemManagerBase(std::string file_system_id) : file_system_id_(std::move(file_system_id)) {}

  std::string fileSystemId() const override { return file_system_id_; }
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override { return sources_; }
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& unique_id) const override;
  void managerWasRegistered() override {}
  // "First Time" when none was recorded, else the bucket of the days since.
  std::string analyticsDaysSinceLastDocOpened() override;
  void updateLastDocOpenedTimeStamp(platform::settings::Date date);
  // Days are the seconds over 86,400 rounded up, none below 0.
  static std::string convertSecondsToDays(double seconds);

 protected:
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources_;

 private:
  std::string file_system_id_;
};

}  // namespace app
