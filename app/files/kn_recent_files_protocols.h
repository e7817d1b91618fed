// What every recents list of a storage back end (its handler) and every
// entry of it offer, and the recents-changed notice. The app-wide list
// (KNRecentFilesManager) merges the handlers' entries.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/files/pkn_file_info.h"

namespace app {

class KNRecentFilesEntryProtocol {
 public:
  virtual ~KNRecentFilesEntryProtocol() = default;
  virtual PKNFileInfoPtr fileInfo() const = 0;
  // When the file was last opened: the merged list's order.
  virtual platform::settings::Date dateAdded() const = 0;
};
using KNRecentFilesEntryPtr = std::shared_ptr<KNRecentFilesEntryProtocol>;

using KNRecentsCompletion = std::function<void(const std::optional<platform::Error>&)>;

class KNRecentFilesHandlerProtocol {
 public:
  virtual ~KNRecentFilesHandlerProtocol() = default;
  // Newest first; reading may drop entries whose files have gone.
  virtual std::vector<KNRecentFilesEntryPtr> recentEntries() = 0;
  virtual void addFileInfo(const PKNFileInfoPtr& info) = 0;
  virtual void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) = 0;
  // After a rename or move: the entry keeps its date, now for the new file.
  virtual void replaceFileInfo(const PKNFileInfoPtr& old_info, const PKNFileInfoPtr& new_info) = 0;
  // Saves again after a file information held in the list changed in place.
  virtual void updateFileInfo(const PKNFileInfoPtr& info) = 0;
  virtual void clearRecentsWithCompletion(KNRecentsCompletion completion) = 0;
};

struct KNRecentFilesEntryProtocolConstants {
  // Posted with the changed handler as sender.
  static constexpr const char* notificationRecentsChanged = "KNRecentFilesEntryProtocolConstants.notificationRecentsChanged";
  static constexpr std::size_t maxRecentsSize = 200;
};

}  // namespace app
