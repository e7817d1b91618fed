// The one interface of every file or folder the app lists, opens, renames,
// moves, uploads or saves, whatever storage holds it (the Documents
// folder, temporary files, the cloud store, a Dropbox account, a picked
// file). File lists, the viewer, the recents, the outbox and the storage
// back ends deal only with PKNFileInfo. An implementation is a plain model
// object: archived into the recents and outbox archives under its own
// kind (pods::BBCoding), copied with copy(), compared with isSameFileAs.
//
// Optional members answer whether the object offers them: the default
// answers "not offered" (false, nothing), as an object that does not
// respond to the message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/kn_progress.h"
#include "platform/dispatch/observable.h"
#include "platform/error.h"
#include "platform/net/net_error.h"
#include "platform/settings/value.h"
#include "platform/ui/image.h"
#include "pods/building-blocks/keyed_archive.h"

namespace folivo {
class PKNDocControllerProtocol;
class PKNUserBookmarkManager;
class PVFile;
}
namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

namespace app {

class KNFileSystemProtocol;
class KNPersistentFileMetadata;

// The conversion service asked of files and back ends; any other value is
// no service, for which every test answers no.
enum KNFileServiceType : std::int64_t { KNFileServiceTypeOlvex = 1, KNFileServiceTypeDravo = 2 };

// The platform's codes of the file operations' errors, in its Cocoa domain.
inline constexpr long kFeatureUnsupportedErrorCode = 3328;
inline constexpr long kUserCancelledErrorCode = 3072;
inline constexpr const char* kURLErrorDomain = platform::net::kNetErrorDomain;
inline constexpr long kURLErrorCancelled = platform::net::kNetCancelled;
platform::Error errorForUnsupportedFeature();
platform::Error errorForUserCancelled();
// The Cocoa domain's 3072 and the URL domain's -999: never shown to the user.
bool isUserCancelled(const platform::Error& error);
// A delete refused because the item's place keeps no trash (the item
// stays): the caller may offer deleteForGoodWithSuccess instead.
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
bool isNoTrashError(const platform::Error& error);

using KNSuccessBlock = std::function<void()>;
using KNFailureBlock = std::function<void(const platform::Error&)>;
using KNProgressBlock = std::function<void(const std::shared_ptr<KNProgress>&)>;

// File informations whose local copy may be purged while unused (Dropbox,
// picked files) and outbox tasks: holders reference them while they need
// the local copy.
class PKNFileInfoRefCounting {
 public:
  virtual ~PKNFileInfoRefCounting() = default;
  virtual void addReference() = 0;
  virtual void removeReference() = 0;
  virtual bool isReferenced() const = 0;
};

// Observable: the file lists' cells follow "icon", "displayName",
// "displayDate" and "size" (announced by the object when they change).
class PKNFileInfo : public pods::BBCoding,
                    public std::enable_shared_from_this<PKNFileInfo>,
                    public platform::dispatch::Observable {
 public:
  static constexpr const char* kIconKey = "icon";
  static constexpr const char* kDisplayNameKey = "displayName";
  static constexpr const char* kDisplayDateKey = "displayDate";
  static constexpr const char* kSizeKey = "size";

  // ---- What the file is
  // The unique id of the back-end instance that owns the file ("local",
  // "temp-file", ...); KNFileSystemRegistry::fileSystemByUniqueId finds it.
  virtual std::string fileSystemUniqueId() const = 0;
  virtual std::string name() const = 0;
  virtual void setName(const std::string& name) = 0;
  virtual std::string displayName() const { return name(); }
  // The absolute local path of the file, or of the copy the viewer opens.
  virtual std::string path() const = 0;
  virtual void setPath(const std::string& path) = 0;
  virtual platform::settings::Date displayDate() const = 0;
  virtual std::uint64_t size() const = 0;
  virtual bool isDirectory() const = 0;
  // The document's thumbnail when one exists, else the file type's icon.
  virtual std::shared_ptr<const platform::ui::Image> icon() const = 0;
  // The storage source's mark on a list row; none for local and temporary files.
  virtual std::shared_ptr<const platform::ui::Image> badge() const { return nullptr; }
  virtual std::string searchableText() const { return displayName(); }
  virtual std::string sourceDisplayName() const = 0;
  virtual std::optional<std::string> userDisplayName() const { return std::nullopt; }
  virtual std::optional<std::string> analyticsFileSourceType() const { return std::nullopt; }
  // The account behind the file is signed in; true without accounts.
  virtual bool credentialsAreValid() const { return true; }

  // ---- What may be done with it
  virtual bool isReadOnly() const = 0;
  virtual bool canAddToRecents() const = 0;
  virtual bool shouldAddToRoamlink() const { return false; }
  virtual void setShouldAddToRoamlink(bool) {}
  virtual bool canSharePublicLink() const { return false; }
  // Saving back goes through the persistent outbox queue.
  virtual bool usesOutbox() const { return false; }
  virtual bool canMail() const = 0;
  virtual bool canPrint() const = 0;
  virtual bool canDelete() const = 0;
  virtual bool canRename() const = 0;
  virtual bool canDuplicate() const = 0;
  virtual bool canMove() const = 0;
  virtual bool canMoveToPath(const std::string& folder) const = 0;
  virtual bool canUploadToFileSystem(const KNFileSystemProtocol& file_system) const = 0;
  virtual bool fileTypeSupportedForService(KNFileServiceType service) const = 0;
  virtual bool filenameHasValidCharacters(const std::string& name) const = 0;
  virtual bool filenameIsValidLength(const std::string& name) const = 0;
  virtual bool filenameExists(const std::string& name) const = 0;

  // ---- Operations (an operation not offered fails at once with
  // errorForUnsupportedFeature)
  virtual void deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) = 0;
  // Optional: removes the item without a trash, for places that keep none
  // and only once the user said so; false when not offered.
  virtual bool deleteForGoodWithSuccess(KNSuccessBlock success, KNFailureBlock failure) { return false; }
  // Renames in place: the object takes the new name and path.
  virtual void renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock failure) = 0;
  virtual void duplicateWithSuccess(KNSuccessBlock success, KNFailureBlock failure) = 0;
  // Synchronous; on success the object describes the moved file.
  virtual bool moveToPath(const std::string& folder) = 0;
  // Writes the local copy back with the viewer's state; without a remote
  // side it succeeds at once.
  virtual void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                                const std::shared_ptr<const KNPersistentFileMetadata>& metadata) = 0;
  // Optional: makes the local copy ready before opening; false when the
  // object does not offer it (the viewer then opens at once).
  virtual bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress) {
    return false;
  }

  // ---- Copies and identity
  virtual std::shared_ptr<PKNFileInfo> copy() const = 0;
  // A copy without what lives only while the file is open.
  virtual std::shared_ptr<PKNFileInfo> copyWithoutTransientState() const { return copy(); }
  virtual bool isSameFileAs(const PKNFileInfo& other) const = 0;
  // A new viewer file around this object.
  virtual std::shared_ptr<folivo::PVFile> pvFile();
  // The manager that keeps the open document's user bookmarks where this
  // storage keeps them; none when the storage keeps none (the screen then
  // keeps them with the file's path).
  virtual std::shared_ptr<folivo::PKNUserBookmarkManager> makeUserBookmarkManagerWithController(
      std::weak_ptr<folivo::PKNDocControllerProtocol> controller) {
    return nullptr;
  }

  // ---- Optional members
  virtual bool returnToSourceAppWithPendingChanges(bool pending_changes) { return false; }
  // The document screen saved the file while it waited, with the upload
  // card up, for the store of it that was running; only storages that
  // report how a save went back keep it.
  virtual void setDidModalSave(bool saved) {}
  virtual bool selectFolderWithController(platform::ui::NavigationController& controller) { return false; }
  virtual bool selectWithDestination(platform::ui::NavigationController& controller) { return false; }
  virtual std::optional<bool> opened() const { return std::nullopt; }
  // False when the object keeps no open state.
  virtual bool setOpened(bool opened) { return false; }
  virtual std::optional<std::string> accessibilityIdentifier() const { return std::nullopt; }
  virtual std::optional<bool> isAttachment() const { return std::nullopt; }
  virtual bool updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>& metadata,
                              std::function<void(std::optional<platform::Error>)> completion) {
    return false;
  }
  // The file's conversion-source description, when it has one.
  virtual std::optional<platform::settings::Dictionary> vrcAssetSpec() const { return std::nullopt; }
  virtual std::optional<std::string> vrcParentFolderURI() const { return std::nullopt; }
  virtual bool createPublicLinkWithCompletion(std::function<void(std::optional<std::string>, std::optional<platform::Error>)>,
                                              KNProgressBlock progress) {
    return false;
  }
};

using PKNFileInfoPtr = std::shared_ptr<PKNFileInfo>;

}  // namespace app
