/*
 * Writes a recents entry as a nested file information object plus a date, and reads it back. The
 * file information's own kind has to be registered as well, or the nested object cannot be
 * rebuilt.
 */
#include "app/files/kn_recent_files_entry.h"

namespace app {

void KNRecentFilesEntry::registerKind() {
  pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) { return initWithCoder(coder); });
}

void KNRecentFilesEntry::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeObject("fileInfo", file_info_.get());
  coder.encodeDate("dateAdded", date_added_);
}

std::shared_ptr<KNRecentFilesEntry> KNRecentFilesEntry::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  PKNFileInfoPtr info = coder.decodeObjectOfKind<PKNFileInfo>("fileInfo");
  // An entry without its file is of no use to a list, so the whole entry is given up, whereas a
  // missing date is tolerated.
  if (!info) return nullptr;
  return std::make_shared<KNRecentFilesEntry>(std::move(info),
                                              coder.decodeDate("dateAdded").value_or(platform::settings::Date{}));
}

}  // namespace app
