// FileOpenUtils' second half: reading positions, thumbnails and the
// temporary folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/files/attribute_store.h"
#include "app/files/file_open_utils.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/run_folder_lock.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/keyed_archive.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_thread_manager.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A character's place in this string is its 6-bit value, for the encoder and the decoder alike.
// Another order would make the positions already stored unreadable.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four characters, with "=" for each byte the
// last group lacks. The single byte 0x4D gives n = 0x4D0000, indexes 19 and 16, and so "TQ==".
// Empty input gives an empty string.
std::string Base64Encoded(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte comes before the shift: a plain char of 0x80 or more may be
    // negative and would then fill the upper bits of n.
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Characters outside the alphabet (line ends, padding) are skipped.
std::string Base64Decoded(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // strchr also finds the string's closing NUL, so a zero byte has to be ruled out first or it
    // would count as the value 64.
    const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
    if (!at) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(at - kAlphabet);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xff);
      out += static_cast<char>((bits >> 8) & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // What is left after the last full group: two characters hold 12 bits, of which the top 8 are a
  // byte; three hold 18 bits, two bytes. For "TQ==" the bits are 19 * 64 + 16 = 1232, and 1232 >>
  // 4 is 77, the 0x4D that went in. A single leftover character holds too little for a byte and is
  // dropped.
  if (count >= 2) out += static_cast<char>((bits >> (6 * count - 8)) & 0xff);
  if (count == 3) out += static_cast<char>((bits >> (6 * count - 16)) & 0xff);
  return out;
}

// A private folder: made 0700, refused when it is a link or another's.
std::string PrivateFolder(const std::string& folder) {
  if (folder.empty()) return "";
  // mkdir makes one level only, so the parent must exist already. An existing entry is no failure
  // yet; the checks below decide whether it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat info {};
  // lstat looks at the entry itself: a link to a folder is not a directory here and is refused,
  // where stat would follow it.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return "";
  // A folder made earlier with a wider mode is narrowed: 0755 & 077 is 055, not zero, so it is set
  // to 0700.
  if ((info.st_mode & 077) != 0) ::chmod(folder.c_str(), 0700);
  return folder;
}

// An empty path does nothing, which lets callers pass on the empty result of a folder method
// unchecked. Errors are dropped, and a path that doesn't exist is not an error.
void RemoveAll(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove_all(path, ignored);
}

// A file opened for reading only is left as it is, its attributes and
// change time included: what the app keeps of it (the reading position,
// the bookmarks) goes to the app's own store of attributes instead, and is
// read from there first.
bool KeptByTheApp(const std::string& path) {
  // Before the app object is registered no path counts as read-only, so the file's own attributes
  // are used.
  return folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isReadOnlyPath(path);
}

// For a read-only file the app's store wins, and the file's own attribute is the fallback: a
// position written before the file was opened read-only still counts until the store has a newer
// one.
std::optional<std::string> ReadKept(const std::string& path, std::string_view name) {
  if (KeptByTheApp(path))
    if (std::optional<std::string> kept = KNAttributeStore::shared().valueForKey(KNAttributeStore::keyForPath(path), name))
      return kept;
  return KNAttributeStore::readAttribute(path, name);
}

// True means that ReadKept already gives this value or that the write succeeded, not that
// something was written. An absent value differs from an empty one, so an empty text is still
// written the first time.
bool WriteKept(const std::string& path, std::string_view name, std::string_view value) {
  if (ReadKept(path, name) == value) return true;
  if (KeptByTheApp(path)) return KNAttributeStore::shared().setValueForKey(KNAttributeStore::keyForPath(path), name, value);
  return KNAttributeStore::writeAttribute(path, name, value);
}

}  // namespace

// ---- Reading positions

std::string FileOpenUtils::encodedPosition(const KNLastViewedPosition& position) {
  // The 32 bytes become 44 characters in the first pass and 60 in the second. decodedPosition has
  // to undo both passes, so the two methods can only change together.
  const auto bytes = folivo::lastViewedPositionBytes(position);
  return Base64Encoded(Base64Encoded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

std::optional<KNLastViewedPosition> FileOpenUtils::decodedPosition(std::string_view stored) {
  const std::string bytes = Base64Decoded(Base64Decoded(stored));
  // Text without enough base64 characters for a byte ends up here, and the caller keeps its
  // default position.
  if (bytes.empty()) return std::nullopt;
  // Up to 32 bytes over the default record.
  auto record = folivo::lastViewedPositionBytes(KNLastViewedPosition{});
  // The smaller size bounds the copy both ways: a stored record of 24 bytes leaves the last 8 at
  // their defaults, and of a longer one the bytes past the record's end are ignored.
  std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), record.size()));
  return folivo::lastViewedPositionFromBytes(record.data(), record.size());
}

// A missing file, no stored value and an undecodable one all give the default position, so the
// result alone doesn't tell whether anything was stored. With a screen reader running, a stored
// page 7 in view mode 4 comes back as page 7 in mode 2 with the rest zero; the stored value itself
// is not touched here.
KNLastViewedPosition FileOpenUtils::lastViewedPositionForFile(const std::string& path) {
  KNLastViewedPosition position;
  if (!pods::itemExistsAtPath(path)) return position;
  const std::optional<std::string> stored = ReadKept(path, kLastViewedPositionAttribute);
  if (!stored || stored->empty()) return position;
  if (const std::optional<KNLastViewedPosition> decoded = decodedPosition(*stored)) position = *decoded;
  // A screen reader reads single pages: only the page is kept.
  if (platform::ui::Application::Shared().screen_reader_running() && position.viewMode != 2)
    position = {position.pageIndex, {0, 0}, 0, 0, 2};
  return position;
}

void FileOpenUtils::setLastViewedPosition(const KNLastViewedPosition& position, const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return;
  // The same value again would only move the file's change time.
  WriteKept(path, kLastViewedPositionAttribute, encodedPosition(position));
}

void FileOpenUtils::setLastViewedPageIndex(std::int32_t page, const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return;
  // The raw value is read first because lastViewedPositionForFile returns a default when there is
  // none. A document without a position starts in view mode 4.
  const std::optional<std::string> stored = ReadKept(path, kLastViewedPositionAttribute);
  if (!stored || stored->empty()) {
    setLastViewedPosition({page, {0, 0}, 0, 0, 4}, path);
    return;
  }
  const KNLastViewedPosition now = lastViewedPositionForFile(path);
  // Returning here keeps the stored place within the page. With page 3 stored, a call with 3
  // changes nothing, while a call with 5 stores page 5 with the other values zero and only the
  // view mode carried over.
  if (now.pageIndex == page) return;
  setLastViewedPosition({page, {0, 0}, 0, 0, now.viewMode}, path);
}

// ---- User bookmarks

std::optional<std::string> FileOpenUtils::userBookmarksJSONStringForFile(const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return std::nullopt;
  return ReadKept(path, kUserBookmarksAttribute);
}

void FileOpenUtils::setUserBookmarksJSONString(const std::string& text, const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return;
  if (WriteKept(path, kUserBookmarksAttribute, text)) return;
  // Too large for the file's attributes (or no room left for them): the
  // store keeps it, and the file's older value must not hide it.
  platform::files::RemoveAttribute(path, kUserBookmarksAttribute);
  KNAttributeStore::shared().setValueForKey(KNAttributeStore::keyForPath(path), kUserBookmarksAttribute, text);
}

// ---- Thumbnails

std::string FileOpenUtils::thumbnailFolderForDirectory(const std::string& folder) const {
  // The document folder's whole path is appended, so /docs/a maps to thumbnails/docs/a below the
  // caches folder and documents of the same name in different folders don't share a thumbnail.
  // Without a caches folder the result is empty, which callers must check.
  const std::string caches = platform::files::CachesFolder();
  if (caches.empty()) return "";
  return pods::stringByStandardizingPath(caches + "/" + thumbnailFolder() + "/" +
                                         pods::stringByStandardizingPath(folder));
}

// The thumbnail bears the document's full name, extension included: that of a.pdf is also called
// a.pdf, though it holds a PNG. deleteOrphanThumbnailFilesForDirectory relies on this to get from
// a thumbnail back to its document. Lookups pass false so that they leave no folders behind.
std::string FileOpenUtils::thumbnailPathForDocumentPath(const std::string& path, bool create_intermediate_directories) const {
  const std::string standard = pods::stringByStandardizingPath(path);
  const std::string folder = thumbnailFolderForDirectory(pods::stringByDeletingLastPathComponent(standard));
  if (folder.empty()) return "";
  if (create_intermediate_directories) platform::files::PrivateFolder(folder);
  return pods::stringByAppendingPathComponent(folder, pods::lastPathComponent(standard));
}

std::optional<std::string> FileOpenUtils::pngThumnailForPath(const std::string& path) const {
  const std::string thumbnail = thumbnailPathForDocumentPath(path, false);
  // A thumbnail is small: a large file there is not one of ours.
  return thumbnail.empty() ? std::nullopt : pods::BBReadFileLimited(thumbnail, 16u << 20);
}

void FileOpenUtils::savePngThumbail(std::string_view png, const std::string& path) const {
  pods::CheckInvariant(!folivo::KNThreadManager::isUIThread(), "thumbnails are saved off the main loop");
  if (folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isNightMode()) return;
  const std::string thumbnail = thumbnailPathForDocumentPath(path, true);
  if (thumbnail.empty() || thumbnail[0] != '/') return;
  // The write is atomic, so a reader meets the old image or the new one, not half of one. The
  // notice is posted only after it succeeds, so that listeners find the new image in place.
  if (pods::BBWriteFileAtomically(thumbnail, png, 0600) != 0) return;
  // The path is captured by value, as this call has returned its caller's string by the time the
  // main loop may run the task.
  platform::dispatch::MainLoop::Main().Post([path] { shared().sendThumbnailUpdatedNotification(path); },
                                            "thumbnail updated");
}

void FileOpenUtils::sendThumbnailUpdatedNotification(const std::string& path) const {
  pods::CheckInvariant(folivo::KNThreadManager::isUIThread(), "the thumbnail notice is posted on the main loop");
  platform::dispatch::NotificationCenter::Default().Post(
      FileOpenUtilsConstants::notificationThumbnailForFileBrowserUpdated, nullptr,
      {{FileOpenUtilsConstants::thumbnailForFileBrowserUpdatedFilename, path}});
}

void FileOpenUtils::removeThumbnailForPath(const std::string& path) const {
  const std::string thumbnail = thumbnailPathForDocumentPath(path, false);
  if (!thumbnail.empty()) ::unlink(thumbnail.c_str());
}

void FileOpenUtils::moveThumbnailForPath(const std::string& from, const std::string& to) const {
  const std::string source = thumbnailPathForDocumentPath(from, false);
  if (source.empty() || !pods::itemExistsAtPath(source)) return;
  // The target's folders are made because link needs them, and only now that a source is known to
  // exist. link fails when the name is taken, where rename would replace it silently.
  const std::string target = thumbnailPathForDocumentPath(to, true);
  // Never over the target's own thumbnail: link, then drop the old name.
  if (target.empty() || ::link(source.c_str(), target.c_str()) != 0) {
    ::unlink(source.c_str());
    return;
  }
  ::unlink(source.c_str());
}

void FileOpenUtils::copyThumbnailForPath(const std::string& from, const std::string& to) const {
  const std::string source = thumbnailPathForDocumentPath(from, false);
  if (source.empty() || !pods::itemExistsAtPath(source)) return;
  const std::string target = thumbnailPathForDocumentPath(to, true);
  std::error_code ignored;
  // Unlike the move, a copy replaces a thumbnail the target already has.
  if (!target.empty()) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ignored);
}

void FileOpenUtils::deleteOrphanThumbnailFilesForDirectory(const std::string& folder) const {
  const std::string thumbnails = thumbnailFolderForDirectory(folder);
  std::error_code error;
  if (thumbnails.empty() || !fs::is_directory(thumbnails, error)) return;
  // The increment that takes an error code doesn't throw; a failure ends the loop and the
  // remaining thumbnails wait for another call.
  for (fs::directory_iterator it(thumbnails, error), end; !error && it != end; it.increment(error)) {
    // Subfolders mirror the document's subfolders and are passed over, so one call cleans one
    // level.
    if (!it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    // When the documents' folder itself has gone, no name is found in it and each thumbnail file
    // at this level is deleted.
    if (!pods::itemExistsAtPath(pods::stringByAppendingPathComponent(folder, name))) ::unlink(it->path().c_str());
  }
}

int FileOpenUtils::moveItemAndThumbnailAtPath(const std::string& from, const std::string& to) const {
  std::error_code error;
  // rename can't cross file systems: it then fails with EXDEV, which is returned, and nothing is
  // copied instead. The thumbnail follows only after the item has moved, so a failure leaves both
  // where they were.
  fs::rename(from, to, error);
  if (error) return error.value();
  moveThumbnailForPath(from, to);
  return 0;
}

int FileOpenUtils::copyItemAndThumbnailAtPath(const std::string& from, const std::string& to) const {
  std::error_code error;
  // A folder is copied with its contents. No overwrite option is given, so a file already at the
  // target is an error and not replaced, and the thumbnail is then left alone too.
  fs::copy(from, to, fs::copy_options::recursive, error);
  if (error) return error.value();
  copyThumbnailForPath(from, to);
  return 0;
}

// ---- Temporary folders

std::string FileOpenUtils::temporaryFolder() const {
  const std::string caches = platform::files::CachesFolder();
  // The folder is made on demand, so each call gives a usable folder or an empty string, the
  // latter when there is no caches folder or PrivateFolder refuses the entry.
  return caches.empty() ? "" : PrivateFolder(caches + "/tmp");
}

std::string FileOpenUtils::tempDirectoryWithLastPathComponent(const std::string& name) const {
  const std::string folder = temporaryFolder();
  // Only a plain name passes, which keeps the result exactly one level below the temporary folder:
  // "..", "a/b" and "" all give an empty path.
  if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
  const std::string path = folder + "/" + name;
  platform::files::PrivateFolder(path);
  return path;
}

std::string FileOpenUtils::tempDirectoryForFlattenedCopies() const {
  return tempDirectoryWithLastPathComponent(FileOpenUtilsConstants::tempDirForFlattening);
}

std::string FileOpenUtils::tempDirectoryForOptimisedPDFs() const {
  return tempDirectoryWithLastPathComponent(FileOpenUtilsConstants::tempDirForOptimisation);
}

std::string FileOpenUtils::tempDirectoryForOptimisationWhileSharing() const {
  return tempDirectoryWithLastPathComponent(FileOpenUtilsConstants::tempDirForOptimisationWhileSharing);
}

std::string FileOpenUtils::tempDirectoryForCoordinatedFileCache() const {
  const std::string folder = temporaryFolder();
  return folder.empty() ? "" : folder + "/Coordinated";
}

void FileOpenUtils::deleteTempDirectoryForFlattenedCopies() const {
  // The path is joined by hand here, because tempDirectoryForFlattenedCopies would first create
  // the folder that is to go.
  const std::string folder = temporaryFolder();
  if (folder.empty()) return;
  // Copies handed out to other programs stay until their run ends.
  const std::string flattening = folder + "/" + FileOpenUtilsConstants::tempDirForFlattening;
  RemoveContentsSparingHeldFolders(flattening);
  std::error_code ignored;
  // remove takes a directory only when it is empty. If a held folder was spared inside, this
  // fails, the error is ignored and the folder stays.
  fs::remove(flattening, ignored);
}

void FileOpenUtils::deleteTempDirectoryForOptimisationWhileSharing() const {
  const std::string folder = temporaryFolder();
  // The whole tree goes, with no check for folders that a running process holds.
  if (!folder.empty()) RemoveAll(folder + "/" + FileOpenUtilsConstants::tempDirForOptimisationWhileSharing);
}

void FileOpenUtils::deleteTempDirectoryForCoordinatedFileCache() const { RemoveAll(tempDirectoryForCoordinatedFileCache()); }

void FileOpenUtils::deleteTempDirectoryForAttachments() const {
  // The folder's place is known only to the app object; without one nothing is removed.
  if (!folivo::KNApp::IsRegistered()) return;
  const std::string folder = folivo::KNApp::Get().getAttachmentsDownloadDirectory();
  // Only a folder of its own: never a path as short as a root or a home.
  if (folder.size() > 1 && folder[0] == '/' && pods::pathComponents(folder).size() > 2) RemoveAll(folder);
}

void FileOpenUtils::emptyTemporaryFolder() const {
  // What a run that has ended left (however it ended) goes; the folders
  // of a run still going on (another instance's handed-out copies) stay.
  const std::string folder = temporaryFolder();
  // Only the contents go; the temporary folder itself stays, ready for use.
  if (!folder.empty()) RemoveContentsSparingHeldFolders(folder);
}

}  // namespace app
