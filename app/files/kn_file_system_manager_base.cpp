/*
 * Finds a storage back end by its unique id, and turns the time since a document was last opened
 * into a coarse text bucket. The dates of the different kinds share one preference dictionary
 * keyed by file system id, so a write reads the whole dictionary, changes its own entry and stores
 * it back.
 */
#include "app/files/kn_file_system_manager_base.h"

#include <cmath>

#include "app/files/current_date.h"

namespace app {

const pods::BBPref<pods::PrefKind::kDictionary> analyticsLastDocOpenedTimeStampFromFileSystem{
    "analyticsLastDocOpenedTimeStampFromFileSystem"};

std::shared_ptr<KNFileSystemProtocol> KNFileSystemManagerBase::instanceForUniqueId(const std::string& unique_id) const {
  for (const auto& source : sources_)
    if (source && source->uniqueId() == unique_id) return source;
  return nullptr;
}

std::string KNFileSystemManagerBase::analyticsDaysSinceLastDocOpened() {
  const platform::settings::Date now = KNCurrentDate();
  std::optional<platform::settings::Date> last;
  if (const auto stored = analyticsLastDocOpenedTimeStampFromFileSystem.get()) {
    auto it = stored->find(file_system_id_);
    if (it != stored->end() && it->second.date()) last = *it->second.date();
  }
  // Only after the old date was read, since this overwrites it. It also runs the first time, so
  // the next call has a date to count from.
  updateLastDocOpenedTimeStamp(now);
  if (!last) return "First Time";
  return convertSecondsToDays(now.seconds - last->seconds);
}

void KNFileSystemManagerBase::updateLastDocOpenedTimeStamp(platform::settings::Date date) {
  platform::settings::Dictionary stamps = analyticsLastDocOpenedTimeStampFromFileSystem.get().value_or(
      platform::settings::Dictionary{});
  stamps[file_system_id_] = platform::settings::Value(date);
  analyticsLastDocOpenedTimeStampFromFileSystem.set(stamps);
}

std::string KNFileSystemManagerBase::convertSecondsToDays(double seconds) {
  const double rounded = std::isfinite(seconds) ? std::ceil(seconds / 86400) : 0;
  // The bounds come before the cast, because converting a negative or too large double to an
  // unsigned integer is undefined. A clock put back gives 0 days here.
  const unsigned long days = rounded > 0 ? (rounded > 1e9 ? 1000000000ul : static_cast<unsigned long>(rounded)) : 0;
  if (days <= 1) return "< 1 day";
  if (days <= 14) return "< " + std::to_string(days) + " days";
  if (days <= 21) return "between 15 and 21 days";
  if (days <= 28) return "between 22 and 28 days";
  if (days <= 60) return "between 29 and 60 days";
  return "> 60 days";
}

}  // namespace app
