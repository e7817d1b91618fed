// The app's one place for the local file system: where the Documents,
// Inbox and Logs folders are, which names are acceptable, which entries of
// a folder are shown, free names, moving a handed-in file into Documents;
// and the side data of documents: the reading position (in the file's own
// extended attribute, else the store of refused attributes), thumbnails
// (PNG files in the caches folder, in a tree that mirrors the documents'
// folders) and the temporary folders. Documents holds the user's files
// only: nothing of the app's goes there.
//
// Paths are bytes (Linux names), at most 4,095 bytes a path and 255 a name.
// Stateless; any thread, except where a method says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/settings/value.h"
#include "viewer/ui/file_open_utils.h"

namespace app {

using folivo::KNLastViewedPosition;

class FileOpenUtils final : public folivo::FileOpenUtils {
 public:
  static constexpr std::size_t kMaxPathLength = 4095;
  static constexpr std::size_t kMaxNameLength = 255;
  // The folder tree stops at this depth below its root, and at this many folders.
  static constexpr unsigned kMaxTreeDepth = 32;
  static constexpr std::size_t kMaxTreeFolders = 10000;
  // The attribute that holds a document's reading position.
  static constexpr const char* kLastViewedPositionAttribute = "lastViewedPosition";
  // The attribute that holds a document's user bookmarks (their JSON text).
  static constexpr const char* kUserBookmarksAttribute = "userBookmarks";

  static FileOpenUtils& shared();
  // At start: installs the utilities as the viewer's position store and
  // empties the temporary folder.
  static void installAtStart();

  // ---- Folders
  std::string documentsFolder() const;
  // In the app's data folder, never in Documents.
  std::string pathToInboxFolder() const;
  std::string pathToLogsFolder() const;
  // The entry lies directly in Documents.
  bool pathInDocumentsFolder(const std::string& path) const;
  bool isPDFFile(const std::string& path) const;
  bool pathExists(const std::string& path) const;
  bool pathIsDirectory(const std::string& path) const;
  bool pathIsReserved(const std::string& path) const;
  // Not the Inbox, and no component below root begins with "." (all
  // components when the path is not below root): a Documents folder
  // inside a dot folder still lists.
  bool pathIsVisible(const std::string& path, const std::string& root) const;
  bool pathIsVisible(const std::string& path) const { return pathIsVisible(path, documentsFolder()); }
  // Not empty, no leading ".", no "/" or NUL, at most 255 bytes.
  bool filenameHasValidCharacters(const std::string& name) const;
  // At most 4,095 bytes, and no component longer than 255.
  bool pathIsValidLength(const std::string& path) const;
  std::optional<platform::settings::Date> fileModifiedDateForPath(const std::string& path) const;

  // ---- Listing: absolute paths in the file system's order.
  using Test = std::function<bool(const std::string& path)>;
  // The visible entries passing the test; an empty or unreadable folder is
  // read up to three times, 100 ms apart, when asked (off the main thread).
  std::vector<std::string> visibleItemsInPath(const std::string& folder, const Test& test, bool multiple_attempt) const;
  std::vector<std::string> itemsInPath(const std::string& folder) const;
  std::vector<std::string> filesInPath(const std::string& folder) const;
  std::vector<std::string> directoriesInPath(const std::string& folder) const;
  std::vector<std::string> pdfsInPath(const std::string& folder) const;
  // The folder and the visible folders below it, pre-order, with their
  // levels (the folder's is level): iterative, following no link, at most
  // kMaxTreeDepth levels down and kMaxTreeFolders folders.
  std::vector<std::pair<std::string, unsigned>> subdirectoriesInPath(const std::string& folder, unsigned level = 0) const;
  // The same on a background queue, the result handed to the main loop.
  void subdirectoriesInPathAsync(const std::string& folder,
                                 std::function<void(std::vector<std::pair<std::string, unsigned>>)> done) const;
  // filesInPath of the folder, then of each visible folder below it, depth first.
  std::vector<std::vector<std::string>> recursiveFilesInPath(const std::string& folder) const;

  // ---- Free names and moving in
  // The first of name, base(1).ext, ... that no entry of the folder has.
  std::optional<std::string> availablePathInDirectory(const std::string& folder, const std::string& name) const;
  std::optional<std::string> availablePathInDocumentsForFileNamed(const std::string& name) const;
  // Where the file now is (unchanged when it could not be moved).
  std::string moveFileToDocuments(const std::string& path) const;
  // Mode 0644, the immutable flag cleared where the file system keeps one;
  // failures ignored.
  void forceAppropriatePermissions(const std::string& path) const;

  // ---- Reading positions
  KNLastViewedPosition lastViewedPositionForFile(const std::string& path) override;
  // Nothing for a missing file; the same position again writes nothing.
  void setLastViewedPosition(const KNLastViewedPosition& position, const std::string& path) override;
  void setLastViewedPageIndex(std::int32_t page, const std::string& path);
  // The stored form: the 32 bytes in base64, that text in base64 again.
  static std::string encodedPosition(const KNLastViewedPosition& position);
  static std::optional<KNLastViewedPosition> decodedPosition(std::string_view stored);
  // The user bookmarks' text, kept beside the reading position; a text too
  // large for the file's attributes goes to the attribute store. Nothing
  // for a missing file.
  std::optional<std::string> userBookmarksJSONStringForFile(const std::string& path) override;
  void setUserBookmarksJSONString(const std::string& text, const std::string& path) override;

  // ---- Thumbnails: $XDG_CACHE_HOME/folivo/thumbnails, then the document's
  // folder, then its name.
  static constexpr const char* thumbnailFolder() { return "thumbnails"; }
  std::string thumbnailFolderForDirectory(const std::string& folder) const;
  std::string thumbnailPathForDocumentPath(const std::string& path, bool create_intermediate_directories) const;
  std::optional<std::string> pngThumnailForPath(const std::string& path) const;
  // Off the main loop; nothing in night mode; then the notification on the main loop.
  void savePngThumbail(std::string_view png, const std::string& path) const;
  // On the main loop.
  void sendThumbnailUpdatedNotification(const std::string& path) const;
  void removeThumbnailForPath(const std::string& path) const;
  // When the target has a thumbnail already, the moved one is deleted.
  void moveThumbnailForPath(const std::string& from, const std::string& to) const;
  void copyThumbnailForPath(const std::string& from, const std::string& to) const;
  // Removes the thumbnails of the folder's documents that have gone.
  void deleteOrphanThumbnailFilesForDirectory(const std::string& folder) const;
  // The item (and its thumbnail); the errno of the failure, else 0.
  int moveItemAndThumbnailAtPath(const std::string& from, const std::string& to) const;
  int copyItemAndThumbnailAtPath(const std::string& from, const std::string& to) const;

  // ---- Temporary folders: $XDG_CACHE_HOME/folivo/tmp (0700), emptied at start.
  std::string temporaryFolder() const;
  std::string tempDirectoryWithLastPathComponent(const std::string& name) const;
  std::string tempDirectoryForFlattenedCopies() const;
  std::string tempDirectoryForOptimisedPDFs() const;
  std::string tempDirectoryForOptimisationWhileSharing() const;
  // Not made when missing.
  std::string tempDirectoryForCoordinatedFileCache() const;
  // Spares the folders a running process holds (see RunFolderLock): the
  // copies handed out to other programs.
  void deleteTempDirectoryForFlattenedCopies() const;
  void deleteTempDirectoryForOptimisationWhileSharing() const;
  void deleteTempDirectoryForCoordinatedFileCache() const;
  void deleteTempDirectoryForAttachments() const;
  // Everything but the folders a running process holds: what a run that
  // ended, a crash included, left behind goes.
  void emptyTemporaryFolder() const;

  // The desktop's text of a byte count.
  static std::string stringForFileSize(std::uint64_t bytes);
};

}  // namespace app
