// What storage back ends offer: a manager per kind of storage
// ("local", "temp-files", "lanthor", "dropbox", "coordinated") owning one
// or more back-end instances, each named by a unique id that its file
// informations give as fileSystemUniqueId; and what the file browser's
// source switcher asks of a source.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"
#include "app/files/kn_recent_files_protocols.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace app {

class KNFileSystemProtocol;

class KNFileSystemManagerProtocol {
 public:
  virtual ~KNFileSystemManagerProtocol() = default;
  virtual std::string fileSystemId() const = 0;
  virtual std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const = 0;
  virtual std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& unique_id) const = 0;
  // Once, right after registration: managers make their instances here.
  virtual void managerWasRegistered() = 0;
  // The time since a document was last opened from this kind of storage,
  // as a bucket; records now as the new time.
  virtual std::string analyticsDaysSinceLastDocOpened() = 0;
};

class KNFileSystemProtocol {
 public:
  virtual ~KNFileSystemProtocol() = default;
  virtual std::string uniqueId() const = 0;
  // The owning manager (not owned).
  virtual KNFileSystemManagerProtocol* manager() const = 0;
  // None when the instance keeps no recents.
  virtual std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() = 0;
  virtual std::string displayName() const = 0;
  virtual bool supportsUploading() const = 0;
  // The completion gets the uploaded file (none on failure), whether it got
  // another name, and the error (none on success).
  using UploadCompletion =
      std::function<void(const PKNFileInfoPtr& uploaded, bool renamed, const std::optional<platform::Error>& error)>;
  virtual void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion, KNProgressBlock progress) = 0;
  // Calls back (at once or later) with those of the files that no longer
  // denote a usable file.
  virtual void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                             std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) = 0;
  // The reason of a no, where the storage gives one.
  virtual bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const = 0;
};

class KNFileBrowserSourceProtocol {
 public:
  virtual ~KNFileBrowserSourceProtocol() = default;
  virtual std::string uniqueId() const = 0;
  virtual std::string name() const = 0;
  virtual std::string accessibilityIdentifier() const = 0;
  virtual std::string analyticsFileListType() const = 0;
  virtual std::shared_ptr<platform::ui::ViewController> fileListViewController() = 0;
  virtual void sendAnalyticsEvent() = 0;
  // The source calls activate when its list may be shown.
  virtual void wasChosenFromView(platform::ui::View* view, std::function<void()> activate) = 0;
  // Whether its list may be shown at a start, unasked (a source that would
  // first ask for a sign-in may not: the start shows the documents folder).
  virtual bool mayBeShownAtStart() const { return true; }
  // Whether its list is a place inside another source (a connector of the
  // cloud store): it leads back to the source the user came from.
  virtual bool leadsBack() const { return false; }
  virtual std::optional<bool> showsAddButton() const { return std::nullopt; }
  virtual std::optional<std::string> ipmText() const { return std::nullopt; }
};

class KNFileBrowserSourceSectionProtocol {
 public:
  virtual ~KNFileBrowserSourceSectionProtocol() = default;
  virtual std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const = 0;
};

struct KNFileSystemProtocolConstants {
  // Posted with the removed instance as sender.
  static constexpr const char* notificationFileSystemRemoved = "KNFileSystemProtocolConstants.notificationFileSystemRemoved";
};

}  // namespace app
