/*
 * Describes one item on the local disk and carries out operations on it, keeping its thumbnail,
 * its extended attributes and the recents in step. An operation changes the disk first; the
 * thumbnail, the object's own fields and the recents follow once that has succeeded, so a refused
 * change leaves them as they were. Objects come from Make, MakeDirectory, copy or the archive
 * reader, and the path coders decide which archived paths are accepted back. Icons are made on
 * demand and made again when a thumbnail notice names the object's path. The cloud attribute
 * remover is shared by the whole process and guarded by a mutex.
 */
#include "app/files/pkn_local_file_info.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/attribute_store.h"
#include "app/files/current_date.h"
#include "app/files/file_open_utils.h"
#include "app/files/file_thumbnail_maker.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_operations.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_folder.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"

namespace app {

namespace {

// Guards the remover below, and is held while the remover runs. The mutex is not recursive, so a
// remover must not call setCloudAttributeRemover itself.
std::mutex cloud_mutex;
// The function-local static is built on first use, so a remover can be installed before this
// file's own globals are ready. It is returned by reference: hold cloud_mutex for as long as the
// reference is used.
std::function<void(const std::string&)>& CloudAttributeRemover() {
  static std::function<void(const std::string&)> remover;
  return remover;
}

// Why a step failed, in the words a person reads.
std::string ReasonForError(int error) {
  switch (error) {
    // POSIX lets a rename onto a folder that has contents fail with either of these two codes, so
    // both get the same words. duplicateWithSuccess also passes EEXIST when it finds no free name.
    case EEXIST:
    case ENOTEMPTY:
      return "An item with that name already exists.";
    case ENOENT:
      return "The item is no longer there.";
    case EACCES:
    case EPERM:
    case EROFS:
      return "You do not have permission to change it.";
    case ENOSPC:
    case EDQUOT:
      return "There is not enough space.";
    case ENAMETOOLONG:
      return "The name is too long.";
    case EINVAL:
      return "A folder cannot be moved into itself.";
    case EIO:
      return "The copy did not match the original, so nothing was changed.";
    default:
      return "The file system refused the change.";
  }
}

// Keeps the errno value as the error's code, so that a failure block can tell the cases apart by
// number, EEXIST for a taken name for instance, while the texts serve the alert.
platform::Error ErrorFor(int error, const std::string& description) {
  return platform::Error(kPosixErrorDomain, error,
                         {{folivo::utils::kLocalizedDescriptionKey, description},
                          {folivo::utils::kLocalizedFailureReasonKey, ReasonForError(error)}});
}

// Shows the alert before the caller's block runs. The block may be empty, and then the alert is
// all that reports the failure.
void Fail(const platform::Error& error, const KNFailureBlock& failure) {
  folivo::utils::presentErrorAlert(error);
  if (failure) failure(error);
}

// The recents may hold a copy (replaced) or this very object, changed in
// place already (saved again).
void TellRecentsOfChange(const std::shared_ptr<KNRecentFilesHandlerProtocol>& handler,
                         const std::shared_ptr<PKNFileInfo>& former, const std::shared_ptr<PKNFileInfo>& now) {
  // There is no handler when the local file system is not registered or offers none; the change on
  // disk stands all the same.
  if (!handler) return;
  handler->replaceFileInfo(former, now);
  handler->updateFileInfo(now);
}

std::string Quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

}  // namespace

// Reads back what encodeWithCoder writes; the key strings here and there must stay equal. A
// missing path, or one that the decoders refuse, gives a null object, while other missing fields
// get a substitute.
void PKNLocalFileInfo::registerKind() {
  pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
    std::optional<std::string> path;
    // Tried before "path" because an item among the resources is written with both keys, and its
    // "path" would be taken as lying below Documents. If "resourcePath" is present but refused,
    // "path" is not tried instead.
    if (const auto resource = coder.decodeString("resourcePath")) {
      path = decodedResourcePath(*resource, platform::files::ResourceBundle::Main().folder());
    } else if (const auto stored = coder.decodeString("path")) {
      path = decodedPath(*stored, pods::BBDocumentsDirectoryPath());
    }
    if (!path) return nullptr;
    auto info = std::make_shared<PKNLocalFileInfo>();
    info->path_ = *path;
    info->name_ = coder.decodeString("name").value_or(pods::lastPathComponent(*path));
    info->accessibility_identifier_ = coder.decodeString("accessibilityIdentifier");
    info->parent_name_ = coder.decodeString("parentName").value_or("");
    info->display_date_ = coder.decodeDate("displayDate").value_or(platform::settings::Date{});
    info->size_ = static_cast<std::uint64_t>(coder.decodeInt64("size"));
    info->level_ = static_cast<std::uint64_t>(coder.decodeInt64("levelFromRootFolder"));
    info->is_directory_ = coder.decodeBool("isDirectory");
    // Comes last because observeThumbnails reads path_ and is_directory_, and needs the object to
    // be owned by a shared_ptr already.
    info->observeThumbnails();
    return info;
  });
}

std::shared_ptr<PKNLocalFileInfo> PKNLocalFileInfo::Make(const std::string& name, const std::string& path,
                                                         std::optional<platform::settings::Date> display_date,
                                                         std::uint64_t size) {
  auto info = std::make_shared<PKNLocalFileInfo>();
  info->name_ = name;
  // Read from the file once and then kept in the object; a later change of the attribute on disk
  // is not noticed here.
  info->accessibility_identifier_ = pods::xattrAtPath(path, kAccessibilityIdentifierAttribute);
  info->path_ = path;
  info->display_date_ = display_date.value_or(KNCurrentDate());
  info->size_ = size;
  info->parent_name_ = PKNFolder::displayNameForPath(pods::stringByDeletingLastPathComponent(path));
  info->observeThumbnails();
  return info;
}

// Folders get no thumbnail updates, no identifier and no size: those fields keep their defaults,
// and so does the display date.
std::shared_ptr<PKNLocalFileInfo> PKNLocalFileInfo::MakeDirectory(const std::string& path, std::uint64_t level) {
  auto info = std::make_shared<PKNLocalFileInfo>();
  info->path_ = path;
  info->name_ = PKNFolder::displayNameForPath(path);
  info->is_directory_ = true;
  info->parent_name_ = PKNFolder::displayNameForPath(pods::stringByDeletingLastPathComponent(path));
  info->level_ = level;
  return info;
}

// Both sides are standardised first, so that different spellings of one folder compare equal. With
// Documents at /home/a/Documents, the path /home/a/Documents/sub/Report.pdf becomes
// /sub/Report.pdf and Documents itself becomes "/".
std::string PKNLocalFileInfo::encodedPath(const std::string& path, const std::string& documents) {
  const std::string standard = pods::stringByStandardizingPath(path);
  const std::string root = pods::stringByStandardizingPath(documents);
  if (standard == root) return "/";
  // The character after the prefix has to be a slash: /home/a/Documents2/x begins with
  // /home/a/Documents too, but has a "2" there and is not below it.
  if (!root.empty() && standard.size() > root.size() && standard.compare(0, root.size(), root) == 0 &&
      standard[root.size()] == '/')
    return standard.substr(root.size());
  return standard;  // not below Documents: read back, it lands nowhere outside
}

// Joins first, standardises next and checks last, so that ".." steps are resolved before the
// comparison. Under /home/a/Documents, "/sub/../../x" comes out as /home/a/x and is refused, while
// "/sub/./y.pdf" is accepted as /home/a/Documents/sub/y.pdf.
std::optional<std::string> PKNLocalFileInfo::decodedPath(const std::string& stored, const std::string& documents) {
  const std::string root = pods::stringByStandardizingPath(documents);
  // A std::string can hold a NUL byte, but the system's file calls stop at it, so the path checked
  // here would not be the path opened. A root that is not absolute could not confine anything.
  if (root.empty() || root[0] != '/' || stored.find('\0') != std::string::npos) return std::nullopt;
  const std::string path = pods::stringByStandardizingPath(root + "/" + stored);
  if (path.size() > FileOpenUtils::kMaxPathLength) return std::nullopt;
  // Documents itself is accepted, since encodedPath writes it as "/"; anything else needs the root
  // followed by a slash.
  if (path != root && !(path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/'))
    return std::nullopt;
  return path;
}

// Gives nothing for a path that is not below the resources, which makes it a test of containment
// as well; decodedResourcePath uses it so. The result has no leading slash, unlike that of
// encodedPath.
std::optional<std::string> PKNLocalFileInfo::encodedResourcePath(const std::string& path, const std::string& resources) {
  const std::string root = pods::stringByStandardizingPath(resources);
  const std::string standard = pods::stringByStandardizingPath(path);
  // The length test comes first and keeps the index root.size() in range. It also refuses the
  // resources folder itself, which has no name relative to itself.
  if (root.empty() || root[0] != '/' || standard.size() <= root.size() + 1 ||
      standard.compare(0, root.size(), root) != 0 || standard[root.size()] != '/')
    return std::nullopt;
  return standard.substr(root.size() + 1);
}

std::optional<std::string> PKNLocalFileInfo::decodedResourcePath(const std::string& stored, const std::string& resources) {
  if (stored.empty() || stored[0] == '/' || stored.find('\0') != std::string::npos) return std::nullopt;
  // Any ".." component is refused, even one that would stay inside, as in "docs/../a.pdf". Whole
  // components are compared, so a name such as "a..b.pdf" passes.
  for (const std::string& component : pods::pathComponents(stored))
    if (component == "..") return std::nullopt;
  const std::string root = pods::stringByStandardizingPath(resources);
  if (root.empty() || root[0] != '/') return std::nullopt;
  const std::string path = pods::stringByStandardizingPath(root + "/" + stored);
  // Encoding the result again proves that it still lies below the resources after standardising; a
  // stored name that comes down to the folder itself fails here.
  if (path.size() > FileOpenUtils::kMaxPathLength || !encodedResourcePath(path, root)) return std::nullopt;
  return path;
}

// Replaces whatever remover was there. An empty function switches the step off, because
// renameWithFilename tests it before calling.
void PKNLocalFileInfo::setCloudAttributeRemover(std::function<void(const std::string& path)> remover) {
  const std::lock_guard lock(cloud_mutex);
  CloudAttributeRemover() = std::move(remover);
}

void PKNLocalFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeString("name", name_);
  if (accessibility_identifier_) coder.encodeString("accessibilityIdentifier", *accessibility_identifier_);
  coder.encodeString("parentName", parent_name_);
  coder.encodeString("path", encodedPath(path_, pods::BBDocumentsDirectoryPath()));
  // Written in addition to "path", which for such an item holds the absolute path. The reader
  // prefers this key and joins it to the resources folder of the running app, wherever that is.
  if (const auto resource = encodedResourcePath(path_, platform::files::ResourceBundle::Main().folder()))
    coder.encodeString("resourcePath", *resource);
  coder.encodeDate("displayDate", display_date_);
  // The archive call takes a signed number; registerKind casts it back, so the pair must be
  // changed together.
  coder.encodeInt64("size", static_cast<std::int64_t>(size_));
  coder.encodeInt64("levelFromRootFolder", static_cast<std::int64_t>(level_));
  coder.encodeBool("isDirectory", is_directory_);
}

std::string PKNLocalFileInfo::fileSystemUniqueId() const { return "local"; }

std::string PKNLocalFileInfo::sourceDisplayName() const { return KNString::IDS_LOCAL_LABEL(); }

// The icon is made on the first call and kept until updateIcon replaces it. icon_ is mutable and
// set without a lock, so calls on one object must not overlap between threads.
std::shared_ptr<const platform::ui::Image> PKNLocalFileInfo::icon() const {
  if (!icon_) {
    if (is_directory_)
      icon_ = PKNFileInfoUtils::imageNamed("m_folder");
    else
      updateIcon();
  }
  return icon_;
}

void PKNLocalFileInfo::updateIcon() const {
  if (const std::optional<std::string> png = FileOpenUtils::shared().pngThumnailForPath(path_))
    icon_ = PKNFileInfoUtils::imageFromPNG(*png);
  else
    icon_ = nullptr;
  // A PDF not shown yet: its type icon until its first page is drawn for
  // it (the thumbnail notice then brings the picture).
  if (!icon_ && !is_directory_ && FileOpenUtils::shared().isPDFFile(path_))
    FileThumbnailMaker::shared().request(path_);
  // The full path is passed, not just the name, because a locked PDF is recorded by its full path
  // and gets its lock icon through that.
  if (!icon_) icon_ = PKNFileInfoUtils::fileBrowserImageForFileWithName(path_);
}

// Needs an object already owned by a shared_ptr, since shared_from_this throws otherwise; it
// therefore cannot be called from a constructor. The handler receives the object as an argument
// and captures nothing, so the lambda does not keep it alive.
void PKNLocalFileInfo::observeThumbnails() {
  if (is_directory_ || !FileOpenUtils::shared().isPDFFile(path_)) return;
  auto self = std::static_pointer_cast<PKNLocalFileInfo>(shared_from_this());
  thumbnails_ = platform::dispatch::NotificationCenter::Default().AddObserver<PKNLocalFileInfo>(
      self, FileOpenUtilsConstants::notificationThumbnailForFileBrowserUpdated, nullptr, nullptr,
      [](PKNLocalFileInfo& info, const platform::dispatch::Notification& note) {
        const auto it = note.user_info.find(FileOpenUtilsConstants::thumbnailForFileBrowserUpdatedFilename);
        if (it == note.user_info.end()) return;
        // The pointer form of any_cast gives null for a value of another type instead of throwing.
        // The comparison uses path_ as it is when the notice arrives, so a renamed object answers
        // to its new path.
        const std::string* path = std::any_cast<std::string>(&it->second);
        if (!path || *path != info.path_) return;
        info.updateIcon();
        // Sent after the icon is replaced, so that an observer that calls icon() in response gets
        // the new picture.
        info.DidChange(kIconKey);
      });
}

std::shared_ptr<KNRecentFilesHandlerProtocol> PKNLocalFileInfo::recents() const {
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId());
  return file_system ? file_system->recentFilesHandler() : nullptr;
}

// False for the folder that holds the item already, because the item finds itself there.
// moveToPath does not ask this; it replaces what is in the way.
bool PKNLocalFileInfo::canMoveToPath(const std::string& folder) const {
  return !pods::itemExistsAtPath(pods::stringByAppendingPathComponent(folder, pods::lastPathComponent(path_)));
}

bool PKNLocalFileInfo::canPrint() const { return !is_directory_ && FileOpenUtils::shared().isPDFFile(path_); }

bool PKNLocalFileInfo::fileTypeSupportedForService(KNFileServiceType service) const {
  return !is_directory_ && PKNFileInfoUtils::fileWithNameSupportsService(path_, service);
}

bool PKNLocalFileInfo::filenameHasValidCharacters(const std::string& name) const {
  return FileOpenUtils::shared().filenameHasValidCharacters(name);
}

// Judges the whole path that the item would have in its present folder, so a name can be refused
// for its own length or for that of the path it completes.
bool PKNLocalFileInfo::filenameIsValidLength(const std::string& name) const {
  return FileOpenUtils::shared().pathIsValidLength(pods::stringByReplacingLastPathComponentWithComponent(path_, name));
}

bool PKNLocalFileInfo::filenameExists(const std::string& name) const {
  return pods::itemExistsAtPath(pods::stringByReplacingLastPathComponentWithComponent(path_, name));
}

// The recents entry and the thumbnail go only once the item is in the trash. On failure the code
// is ENOTSUP for a place without a trash and EIO for the rest, which is how the caller knows
// whether to offer deleting for good.
void PKNLocalFileInfo::deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) {
  const platform::files::TrashResult trashed = KNLocalFileOperations::trashItem(path_);
  if (!trashed.trashed) {
    platform::Error error(kPosixErrorDomain, trashed.notSupported ? ENOTSUP : EIO,
                          {{folivo::utils::kLocalizedDescriptionKey, Quoted(name_) + " could not be moved to the trash."},
                           {folivo::utils::kLocalizedFailureReasonKey,
                            trashed.notSupported ? std::string("This place keeps no trash.") : trashed.message}});
    // A place without a trash is the caller's to explain when it takes
    // the failure: it may offer to delete for good instead.
    if (trashed.notSupported && failure) failure(error);
    else Fail(error, failure);
    return;
  }
  if (auto handler = recents()) handler->removeFileInfo(shared_from_this(), nullptr);
  FileOpenUtils::shared().removeThumbnailForPath(path_);
  if (success) success();
}

// Returns true on failure as well as on success; the outcome reaches the caller through the
// blocks.
bool PKNLocalFileInfo::deleteForGoodWithSuccess(KNSuccessBlock success, KNFailureBlock failure) {
  if (const int failed = KNLocalFileOperations::removeItem(path_)) {
    Fail(ErrorFor(failed, Quoted(name_) + " could not be deleted."), failure);
    return true;
  }
  if (auto handler = recents()) handler->removeFileInfo(shared_from_this(), nullptr);
  FileOpenUtils::shared().removeThumbnailForPath(path_);
  if (success) success();
  return true;
}

void PKNLocalFileInfo::renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock failure) {
  // Taken before path_ and name_ change, because the recents need the former path to find the
  // entry they are to replace.
  const std::shared_ptr<PKNFileInfo> former = copyWithoutTransientState();
  // Checked before the target is built: a name such as "../x" would put the target outside the
  // item's folder.
  if (!FileOpenUtils::shared().filenameHasValidCharacters(name)) {
    Fail(ErrorFor(EINVAL, Quoted(name) + " is not a name a file can have."), failure);
    return;
  }
  const std::string target = pods::stringByReplacingLastPathComponentWithComponent(path_, name);
  // Refuses a name already in use within the rename itself, so no separate look beforehand is
  // needed.
  if (const int failed = KNLocalFileOperations::renameNoReplace(path_, target)) {
    Fail(ErrorFor(failed, Quoted(name_) + " could not be renamed."), failure);
    return;
  }
  // Needs both paths, so path_ must still be the old one here.
  FileOpenUtils::shared().moveThumbnailForPath(path_, target);
  // Extended attributes travel with a renamed file, so the identifier of the old row has to be
  // taken off under the new path.
  KNAttributeStore::removeAttribute(target, kAccessibilityIdentifierAttribute);
  KNZFKAnalytics::Track(KNZFKAnalytics::MY_DOCUMENTS_LOCAL_RENAME_SINGLE());
  {
    const std::lock_guard lock(cloud_mutex);
    if (CloudAttributeRemover()) CloudAttributeRemover()(target);
  }
  // Set ahead of the observed name, so that whoever reacts to the new name finds path() already
  // matching it.
  path_ = target;
  SetObserved(kDisplayNameKey, name_, name);
  accessibility_identifier_.reset();
  TellRecentsOfChange(recents(), former, shared_from_this());
  if (success) success();
}

// The object goes on describing the source, and the recents are left alone. With Report.pdf and
// Report(1).pdf present, the copy becomes Report(2).pdf.
void PKNLocalFileInfo::duplicateWithSuccess(KNSuccessBlock success, KNFailureBlock failure) {
  const std::string folder = pods::stringByDeletingLastPathComponent(path_);
  const std::optional<std::string> target = FileOpenUtils::shared().availablePathInDirectory(folder, name_);
  const int failed = target ? KNLocalFileOperations::copyItem(path_, *target) : EEXIST;
  if (failed) {
    Fail(ErrorFor(failed, Quoted(name_) + " could not be duplicated."), failure);
    return;
  }
  FileOpenUtils::shared().copyThumbnailForPath(path_, *target);
  // The copy brings the source's attributes along. The reading position should stay, but two items
  // must not share one identifier.
  KNAttributeStore::removeAttribute(*target, kAccessibilityIdentifierAttribute);
  if (success) success();
}

// Reports a failure by alert and a false result, as there is no failure block. An item of the same
// name in the target folder is replaced, unlike in a rename.
bool PKNLocalFileInfo::moveToPath(const std::string& folder) {
  const std::shared_ptr<PKNFileInfo> former = copyWithoutTransientState();
  const std::string target = pods::stringByAppendingPathComponent(folder, pods::lastPathComponent(path_));
  // Moving an item to where it already is counts as done. Without this, the steps below would
  // remove the item's own thumbnail as that of a replaced file.
  if (pods::stringByStandardizingPath(target) == pods::stringByStandardizingPath(path_)) return true;
  if (const int failed = KNLocalFileOperations::moveReplacing(path_, target)) {
    folivo::utils::presentErrorAlert(ErrorFor(failed, Quoted(name_) + " could not be moved."));
    return false;
  }
  // The replaced item's thumbnail goes first. In the other order this call would delete the one
  // just moved in, and without it an item lacking a thumbnail would show the old item's picture.
  FileOpenUtils::shared().removeThumbnailForPath(target);
  FileOpenUtils::shared().moveThumbnailForPath(path_, target);
  path_ = target;
  name_ = pods::lastPathComponent(target);
  TellRecentsOfChange(recents(), former, shared_from_this());
  return true;
}

// A local file is already where it belongs, so success is reported at once, before the call
// returns; the other blocks are not used.
void PKNLocalFileInfo::storeWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock,
                                        const std::shared_ptr<const KNPersistentFileMetadata>&) {
  if (success) success();
}

bool PKNLocalFileInfo::loadWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock) {
  if (success) success();
  return true;
}

std::shared_ptr<folivo::PKNUserBookmarkManager> PKNLocalFileInfo::makeUserBookmarkManagerWithController(
    std::weak_ptr<folivo::PKNDocControllerProtocol> controller) {
  return std::make_shared<folivo::PKNLocalFileUserBookmarkManager>(std::move(controller), path_);
}

// Copies every field except thumbnails_, so a copy does not follow thumbnail updates. A new field
// has to be added here by hand. The icon is shared, not drawn again.
std::shared_ptr<PKNFileInfo> PKNLocalFileInfo::copy() const {
  auto copy = std::make_shared<PKNLocalFileInfo>();
  copy->icon_ = icon_;
  copy->accessibility_identifier_ = accessibility_identifier_;
  copy->name_ = name_;
  copy->parent_name_ = parent_name_;
  copy->path_ = path_;
  copy->display_date_ = display_date_;
  copy->size_ = size_;
  copy->is_directory_ = is_directory_;
  copy->level_ = level_;
  return copy;
}

bool PKNLocalFileInfo::returnToSourceAppWithPendingChanges(bool) {
  KNShellServices::shared().returnToSourceAppForFile(name_);
  return true;
}

}  // namespace app
