// The recents of one storage back end (the Documents folder, a Dropbox
// account, the picked files; the cloud store's handler builds on it): its
// entries in memory, newest first, at most 200, kept in one archive file
// (RecentFiles/IDENTIFIER in the app's data folder) rewritten whole and
// renamed into place after every change. Entries whose files have gone are
// dropped whenever the list is read and when the app becomes active; every
// change posts the recents-changed notice with the handler as sender.
//
// An archive that cannot be read is kept aside (IDENTIFIER.unreadable),
// never overwritten; only entries of registered kinds are read. The main
// loop's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/kn_recent_files_entry.h"
#include "app/files/kn_recent_files_protocols.h"
#include "platform/dispatch/observation.h"

namespace app {

class KNStandardRecentFilesHandler : public KNRecentFilesHandlerProtocol,
                                     public std::enable_shared_from_this<KNStandardRecentFilesHandler> {
 public:
  // The RecentFiles folder of the app's data folder, made on first use.
  static const std::string& defaultFolder();

  // Loads the archive and starts watching for the app becoming active.
  static std::shared_ptr<KNStandardRecentFilesHandler> Make(const std::string& identifier);
  // In another folder (tests).
  static std::shared_ptr<KNStandardRecentFilesHandler> Make(const std::string& identifier, const std::string& folder);

  explicit KNStandardRecentFilesHandler(std::string identifier, std::string folder);

  const std::string& identifier() const { return identifier_; }
  std::vector<KNRecentFilesEntryPtr> recentEntries() override;
  void addFileInfo(const PKNFileInfoPtr& info) override;
  // The completion is called (with no error) once the entry is gone.
  void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) override;
  void replaceFileInfo(const PKNFileInfoPtr& old_info, const PKNFileInfoPtr& new_info) override;
  void updateFileInfo(const PKNFileInfoPtr& info) override;
  void clearRecentsWithCompletion(KNRecentsCompletion completion) override;
  void setRecentEntries(const std::vector<std::shared_ptr<KNRecentFilesEntry>>& entries);
  // Forgets every entry and deletes the archive.
  void purge();

  // The handler's steps.
  bool findAndRemoveEntryFor(const PKNFileInfo& info);
  void loadEntries();
  void saveEntries();
  void validateEntries();
  std::string plistPath() const;
  // Where an unreadable archive was put, when one was.
  const std::optional<std::string>& setAsidePath() const { return set_aside_; }
  const std::vector<std::shared_ptr<KNRecentFilesEntry>>& cachedEntries() const { return cached_entries_; }

 private:
  void postChange();
  void setAside();

  std::string identifier_;
  std::string folder_;
  std::vector<std::shared_ptr<KNRecentFilesEntry>> cached_entries_;
  std::optional<std::string> set_aside_;
  // An unreadable archive that could not be set aside is never written over.
  bool keeps_file_ = false;
  platform::dispatch::Observation became_active_;
};

}  // namespace app
