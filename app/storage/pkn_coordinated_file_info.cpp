/*
 * Opens, copies in, writes back and watches one picked file by its URI. The slow work (transfers,
 * metadata, attributes) is queued on presenterQueue(), and the tasks hold the object weakly, so it
 * can go while they wait. Results then go through OnMain, where the blocks are called and the
 * fetched properties stored. Three locks guard the state: one for the URI, one for the properties,
 * one in the slot that copies share. initWithURL must be the way in, since setUp needs an object
 * already owned by a shared_ptr.
 */
#include "app/storage/pkn_coordinated_file_info.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/files/attribute_store.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/pkn_doc_loader_manager_reader_notifications.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/storage/kn_document_picker_analytics.h"
#include "app/storage/kn_gio_file_locations.h"
#include "app/storage/pkn_security_scoped_url_accessor.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace {

using Analytics = KNDocumentPickerAnalytics;

// The mutex and the two queues below are allocated once and never destroyed, so a task or a
// destructor that runs while the process exits can still use them.
std::mutex& QueueMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<platform::dispatch::Executor>& InstalledQueue() {
  static auto* queue = new std::shared_ptr<platform::dispatch::Executor>;
  return *queue;
}

platform::dispatch::Executor& SharedSerialQueue() {
  static auto* queue = new platform::dispatch::DispatchQueue("picked files");
  return *queue;
}

void OnMain(std::function<void()> task, const char* name) { platform::dispatch::MainQueue().Async(std::move(task), name); }

// One call's outcome: the first to claim it reports, no one after.
struct CallState {
  // Read on the presenter queue, so that a task can stop early; it does not decide who reports.
  std::atomic<bool> cancelled{false};
  // Set through claim(), by the cancellation handler or by the main loop task, whichever comes
  // first.
  std::atomic<bool> reported{false};
  // Used by stores alone: it guards the slot reference that the store took.
  std::atomic<bool> released{false};
  // exchange returns the old value: the first caller gets false and so wins, a later one gets true
  // and must call no block.
  bool claim() { return !reported.exchange(true); }
};

// The thumbnail files the desktop keeps are small; a larger file is not one.
constexpr std::uint64_t kMaxThumbnailBytes = 4 * 1024 * 1024;

// The first character that is not blank decides: " yes" and "1" are true, while "0", "01", "no"
// and an empty or blank text are false.
bool TextIsTrue(const std::string& text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

// A location that keeps no attributes (a share) has its reading position
// in the store of refused attributes, by URI: the copy takes it from there.
void RestorePosition(const std::string& uri, const std::string& copy) {
  const char* name = FileOpenUtils::kLastViewedPositionAttribute;
  // A position already on the copy wins; the kept one only fills the gap.
  if (platform::files::GetAttribute(copy, name)) return;
  if (const std::optional<std::string> kept = KNAttributeStore::shared().valueForKey(uri, name))
    platform::files::SetAttribute(copy, name, *kept);
}

std::vector<std::string> Components(const std::string& uri) { return pods::pathComponents(KNURIPath(uri)); }

// A random (version 4) UUID in its standard form: each slot folder's name.
std::string NewUUIDString() {
  unsigned char bytes[16] = {};
  std::size_t have = 0;
  // getrandom may give fewer bytes than asked for, so the loop goes on from where the last call
  // ended.
  while (have < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  // The high half of byte 6 becomes the version, 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  // The two top bits of byte 8 become 10, the variant: 0xFF turns into 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the closing NUL make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace

void PKNCoordinatedFileInfo::registerKind() {
  // Until this has run, the archive has no function from here to turn a stored entry of this kind
  // back into an object.
  pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
    return initWithCoder(coder);
  });
}

platform::dispatch::Executor& PKNCoordinatedFileInfo::presenterQueue() {
  {
    const std::lock_guard lock(QueueMutex());
    // The reference is used after the lock is gone, so whoever installs a queue must keep it alive
    // until the calls that got it are done.
    if (InstalledQueue()) return *InstalledQueue();
  }
  return SharedSerialQueue();
}

void PKNCoordinatedFileInfo::setPresenterQueue(std::shared_ptr<platform::dispatch::Executor> queue) {
  const std::lock_guard lock(QueueMutex());
  InstalledQueue() = std::move(queue);
}

// The tests run in order and the first match wins: a path with the Box identifier counts as Box
// even if its fragment is the read-only one. The first two look anywhere in the path, the third
// wants the whole fragment to be equal.
std::string PKNCoordinatedFileInfo::providerForURL(const std::string& uri) {
  const std::string path = KNURIPath(uri);
  if (path.find(iCloudIdentifier) != std::string::npos) return Analytics::PROVIDER_ICLOUD;
  if (path.find(boxIdentifier) != std::string::npos) return Analytics::PROVIDER_BOX;
  if (KNURIFragment(uri) == std::string(oneDriveReadOnlyFragment)) return Analytics::PROVIDER_ONEDRIVE;
  return Analytics::PROVIDER_UNKNOWN;
}

// Construction and setUp are two steps because setUp calls shared_from_this, which works only once
// a shared_ptr owns the object.
std::shared_ptr<PKNCoordinatedFileInfo> PKNCoordinatedFileInfo::initWithURL(const std::string& uri) {
  std::shared_ptr<PKNCoordinatedFileInfo> info(new PKNCoordinatedFileInfo(uri));
  info->setUp();
  return info;
}

std::shared_ptr<PKNCoordinatedFileInfo> PKNCoordinatedFileInfo::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  const std::optional<std::string> uri = coder.decodeString(bookmarkDataKey);
  // An entry without the key gives no object and no analytics event; a text that is present but
  // malformed is reported below.
  if (!uri) return nullptr;
  // A location is "scheme:rest" without NUL; anything else names nothing.
  const std::size_t colon = uri->find(':');
  // "file:/a.pdf" passes, with its colon at 4. ":/a.pdf" has an empty scheme and "a.pdf" has none,
  // so both are refused, as is a text of more than 8192 bytes.
  if (colon == std::string::npos || colon == 0 || uri->find('\0') != std::string::npos || uri->size() > 8192) {
    Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_BOOKMARK_RETRIEVAL_ERROR, std::nullopt,
                                        platform::Error(platform::kCocoaErrorDomain, 259));
    return nullptr;
  }
  return initWithURL(*uri);
}

// Access to the location comes first, since the watch and the metadata request that follow both
// use it. The start made here is paired with the stop in the destructor, so this must run once per
// object.
void PKNCoordinatedFileInfo::setUp() {
  const std::string uri = securityScopedURL();
  PKNSecurityScopedURLAccessor::shared().startAccessingURL(uri);
  handler_ = std::make_shared<PKNCoordinatedFilePresenterHandler>(
      std::static_pointer_cast<KNFilePresenter>(std::static_pointer_cast<PKNCoordinatedFileInfo>(shared_from_this())));
  handler_->addFilePresenter();
  // Written only here; loads and stores copy the value into their tasks, so that they can still
  // report after the object has gone.
  provider_type_ = providerForURL(uri);
  updateProperties();
}

// Takes setUp back in reverse: the watch ends first, then the access. The URI is read now, not
// remembered from setUp, because a move may have replaced it and passed the access on to the new
// one.
PKNCoordinatedFileInfo::~PKNCoordinatedFileInfo() {
  if (handler_) handler_->removeFilePresenter();
  const std::string uri = securityScopedURL();
  if (!uri.empty()) PKNSecurityScopedURLAccessor::shared().stopAccessingURL(uri);
}

// shared_from_this on a const object gives a pointer to const, hence the const cast. It must not
// be called from the constructor or the destructor, where no shared_ptr owns the object.
std::shared_ptr<PKNCoordinatedFileInfo> PKNCoordinatedFileInfo::self() const {
  return std::static_pointer_cast<PKNCoordinatedFileInfo>(std::const_pointer_cast<PKNFileInfo>(shared_from_this()));
}

std::weak_ptr<PKNCoordinatedFileInfo> PKNCoordinatedFileInfo::weakSelf() const { return self(); }

// Returns a copy made under the lock, because a move report can replace url_ on another thread.
std::string PKNCoordinatedFileInfo::securityScopedURL() const {
  const std::lock_guard lock(url_mutex_);
  return url_;
}

// Picks the path once and then keeps it, even if the file is later moved or the folder removed, so
// copies that share the slot agree on it. The result has the form root/UUID/report.pdf. The URI's
// lock is taken inside the slot's lock here; code that needs both must keep that order, or two
// threads can block each other.
std::string PKNCoordinatedFileInfo::cachedFilePath() const {
  const std::lock_guard lock(slot_->mutex);
  if (slot_->path.empty()) {
    const std::string root = FileOpenUtils::shared().tempDirectoryForCoordinatedFileCache();
    // Nothing is stored in this case, so the next call tries again.
    if (root.empty()) return "";
    const std::string folder = root + "/" + NewUUIDString();
    platform::files::PrivateFolder(root);
    platform::files::PrivateFolder(folder);
    std::string name = KNURILastPathComponent(securityScopedURL());
    // The name comes from outside and becomes part of a local path: ".." or a name with a slash
    // would lead out of the slot folder, so a fixed name takes its place.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "document";
    slot_->path = folder + "/" + name.substr(0, FileOpenUtils::kMaxNameLength);
  }
  return slot_->path;
}

std::uint64_t PKNCoordinatedFileInfo::refCount() const {
  const std::lock_guard lock(slot_->mutex);
  return slot_->refCount;
}

void PKNCoordinatedFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  const std::string uri = securityScopedURL();
  // Without a URI no key is written, and initWithCoder then gives no object for such an entry.
  if (uri.empty()) {
    Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_BOOKMARK_GENERATION_ERROR, std::nullopt,
                                        platform::Error(platform::kCocoaErrorDomain, 259));
    return;
  }
  coder.encodeString(bookmarkDataKey, uri);
}

// Also the key under which removeFromRecents and updateRecents look up the file system in the
// registry.
std::string PKNCoordinatedFileInfo::fileSystemUniqueId() const { return "coordinated"; }

std::string PKNCoordinatedFileInfo::name() const {
  const std::lock_guard lock(properties_mutex_);
  return properties_.name;
}

void PKNCoordinatedFileInfo::setName(const std::string& name) {
  const std::lock_guard lock(properties_mutex_);
  properties_.name = name;
}

std::string PKNCoordinatedFileInfo::displayName() const { return name(); }

platform::settings::Date PKNCoordinatedFileInfo::displayDate() const {
  const std::lock_guard lock(properties_mutex_);
  return properties_.displayDate;
}

std::uint64_t PKNCoordinatedFileInfo::size() const {
  const std::lock_guard lock(properties_mutex_);
  return properties_.size;
}

// The type's icon is built between two locked sections, because name() takes the same mutex, which
// is not recursive. The second section looks again: a thumbnail that arrived in the meantime is
// kept and the type's icon dropped.
std::shared_ptr<const platform::ui::Image> PKNCoordinatedFileInfo::icon() const {
  {
    const std::lock_guard lock(properties_mutex_);
    if (properties_.icon) return properties_.icon;
  }
  // The type's icon needs only the name: no slot folder is made for it.
  auto icon = PKNFileInfoUtils::fileBrowserImageForFileWithName(name());
  const std::lock_guard lock(properties_mutex_);
  if (!properties_.icon) properties_.icon = std::move(icon);
  return properties_.icon;
}

// "report.pdf" is found by "report", not by its extension.
std::string PKNCoordinatedFileInfo::searchableText() const { return pods::stringByDeletingPathExtension(name()); }

std::string PKNCoordinatedFileInfo::sourceDisplayName() const { return KNString::IDS_DOCUMENT_PICKER_LABEL(); }

std::optional<std::string> PKNCoordinatedFileInfo::analyticsFileSourceType() const {
  return Analytics::DOCUMENT_SOURCE_TYPE_DOCUMENT_PICKER;
}

// The marks that come with the location are asked first, then the private copy. A copy that does
// not exist fails the access test, so the file counts as read-only until a load has filled the
// slot.
bool PKNCoordinatedFileInfo::isReadOnly() const {
  const std::string uri = securityScopedURL();
  if (KNURIFragment(uri) == std::string(oneDriveReadOnlyFragment)) return true;
  if (KNURIPath(uri).find(boxIdentifier) != std::string::npos) {
    const auto attributes = KNFileLocations::shared().userAttributes(uri);
    // The provider's mark, kept as a user attribute of the file.
    if (const auto mark = attributes.find(boxReadOnlyFileAttr); mark != attributes.end() && TextIsTrue(mark->second))
      return true;
  }
  // The copy's own mode counts, also for a user whom access() lets write anything.
  const std::string copy = cachedFilePath();
  struct stat status {};
  // 0222 are the write bits of owner, group and others: mode 0444 leaves 0 and is read-only, 0644
  // leaves 0200 and is not.
  return ::access(copy.c_str(), W_OK) != 0 || ::stat(copy.c_str(), &status) != 0 || (status.st_mode & 0222) == 0;
}

bool PKNCoordinatedFileInfo::canPrint() const {
  const std::string path = cachedFilePath();
  return FileOpenUtils::shared().pathExists(path) && FileOpenUtils::shared().isPDFFile(path);
}

// The two named services split the files between them: one takes PDFs, the other takes what is not
// a PDF; a further service gets nothing.
bool PKNCoordinatedFileInfo::fileTypeSupportedForService(KNFileServiceType service) const {
  const bool pdf = FileOpenUtils::shared().isPDFFile(cachedFilePath());
  if (service == KNFileServiceTypeOlvex) return pdf;
  if (service == KNFileServiceTypeDravo) return !pdf;
  return false;
}

// Queues the copy and returns at once. The cancellation handler, the presenter queue task and the
// main loop task share one CallState, and claim() settles which of them may call a block.
bool PKNCoordinatedFileInfo::loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress_block) {
  auto progress = std::make_shared<KNProgress>();
  if (progress_block) progress_block(progress);
  auto state = std::make_shared<CallState>();
  const std::string provider = provider_type_;
  progress->setCancellationHandler([state, failure, provider] {
    state->cancelled = true;
    // claim() comes first in the test, so a cancellation without a failure block still takes the
    // outcome and success is not called later.
    if (!state->claim() || !failure) return;
    Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_COPY, provider, errorForUserCancelled());
    failure(errorForUserCancelled());
  });
  presenterQueue().Async(
      [weak = weakSelf(), state, success, failure, provider] {
        const auto info = weak.lock();
        if (!info || state->cancelled) return;
        const std::string local = info->cachedFilePath();
        // A slot whose last reference went has no folder: make it again.
        platform::files::PrivateFolder(pods::stringByDeletingLastPathComponent(local));
        const std::string uri = info->securityScopedURL();
        // The folder must exist by now, and the position is restored only after a copy that
        // succeeded, as it is set on the new local file.
        const KNTransferResult copied = KNFileLocations::shared().copyIn(uri, local);
        if (copied.ok()) RestorePosition(uri, local);
        // Only spares a needless trip to the main loop: a cancellation can still come after this
        // line, and the claim there catches it.
        if (state->cancelled) return;
        OnMain(
            [state, copied, success, failure, provider] {
              if (!state->claim()) return;
              if (copied.ok()) {
                if (success) success();
                return;
              }
              // A transfer can fail without giving an error; the failure block still gets one.
              const platform::Error error = copied.error.value_or(errorForUnsupportedFeature());
              Analytics::trackDocumentPickerEvent(copied.failed == KNTransferResult::Failed::kLocation
                                                      ? Analytics::DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_LOAD
                                                      : Analytics::DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_COPY,
                                                  provider, error);
              if (failure) failure(error);
            },
            "picked file loaded");
      },
      "picked file load");
  // True says that the load was queued, not that it succeeded.
  return true;
}

void PKNCoordinatedFileInfo::storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress_block,
                                              const std::shared_ptr<const KNPersistentFileMetadata>&) {
  auto progress = std::make_shared<KNProgress>();
  if (progress_block) progress_block(progress);
  // Taken before the task is queued, so that another holder's removeReference cannot delete the
  // slot folder while the store waits its turn.
  addReference();
  auto state = std::make_shared<CallState>();
  const std::string provider = provider_type_;
  // The store's reference goes back once, whichever comes first: the
  // cancellation or the end of the transfer. The object is held weakly: a
  // store never keeps the file information alive.
  auto release = [state, weak = weakSelf()] {
    // Both the cancellation and the task call this; the flag lets one of them through, as a second
    // decrement would take away a reference that someone else holds.
    if (state->released.exchange(true)) return;
    if (const auto info = weak.lock()) info->removeReference();
  };
  progress->setCancellationHandler([state, failure, provider, release] {
    state->cancelled = true;
    if (state->claim() && failure) {
      Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_FILE_SAVE_CANCEL, provider, errorForUserCancelled());
      failure(errorForUserCancelled());
    }
    // Stands outside the claim test: the reference has to go back whoever reports the outcome, and
    // with or without a failure block.
    release();
  });
  presenterQueue().Async(
      [weak = weakSelf(), state, success, failure, provider, release] {
        const auto info = weak.lock();
        if (!info) return;
        if (state->cancelled) {
          // The handler may have released already; the flag makes this call do nothing then.
          release();
          return;
        }
        const std::string uri = info->securityScopedURL();
        const std::string local = info->cachedFilePath();
        const KNTransferResult stored = KNFileLocations::shared().replace(uri, local);
        if (stored.ok()) {
          // The reading position and the other marks of the copy go with it.
          for (const auto& [name, value] : KNGioFileLocations::localUserAttributes(local))
            KNFileLocations::shared().setUserAttribute(uri, name, value);
          // Read after the attributes are set, so that the metadata given to the handler describe
          // the location as this store left it.
          if (auto written = KNFileLocations::shared().metadata(uri, nullptr)) info->handler_->expectOwnChange(*written);
        }
        // The reference goes back before the outcome is reported. If it was the last one, the slot
        // folder is gone when success runs, so that block must not count on the local copy.
        release();
        OnMain(
            [state, stored, success, failure, provider] {
              if (!state->claim()) return;
              if (stored.ok()) {
                if (success) success();
                return;
              }
              const platform::Error error = stored.error.value_or(errorForUnsupportedFeature());
              // The event tells where the transfer stopped: at the local copy, at the write, or at
              // a step other than these two.
              const char* event = stored.failed == KNTransferResult::Failed::kLocal ? Analytics::DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_READ
                                  : stored.failed == KNTransferResult::Failed::kWrite
                                      ? Analytics::DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_WRITE
                                      : Analytics::DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_SAVE;
              Analytics::trackDocumentPickerEvent(event, provider, error);
              if (failure) failure(error);
            },
            "picked file stored");
      },
      "picked file store");
}

bool PKNCoordinatedFileInfo::updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>&,
                                            std::function<void(std::optional<platform::Error>)> completion) {
  presenterQueue().Async(
      [weak = weakSelf(), completion] {
        // Stays empty, and completion hears of no error, if the copy has no position or the object
        // has gone before the task runs.
        std::optional<platform::Error> error;
        if (const auto info = weak.lock()) {
          const std::string uri = info->securityScopedURL();
          const std::string local = info->cachedFilePath();
          const auto attributes = KNGioFileLocations::localUserAttributes(local);
          const auto position = attributes.find(FileOpenUtils::kLastViewedPositionAttribute);
          // The tests run from left to right: the location's attribute is tried first, the store
          // by URI only if that is refused, and the error is set only if both refuse.
          if (position != attributes.end() &&
              !KNFileLocations::shared().setUserAttribute(uri, position->first, position->second) &&
              !KNAttributeStore::shared().setValueForKey(uri, position->first, position->second))
            error = platform::Error(platform::kCocoaErrorDomain, 512);
        }
        if (completion) OnMain([completion, error] { completion(error); }, "picked file position saved");
      },
      "picked file position");
  return true;
}

// The copy has its own access and its own watch, both from setUp, but shares the slot and so the
// local file and its count. opened_ is not carried over: the copy starts as not opened.
std::shared_ptr<PKNFileInfo> PKNCoordinatedFileInfo::copy() const {
  std::shared_ptr<PKNCoordinatedFileInfo> made(new PKNCoordinatedFileInfo(securityScopedURL()));
  // The constructor made a fresh slot; it is replaced before setUp, while no one else knows the
  // object.
  made->slot_ = slot_;
  {
    const std::lock_guard lock(properties_mutex_);
    made->properties_ = properties_;
  }
  made->setUp();
  return made;
}

std::shared_ptr<PKNFileInfo> PKNCoordinatedFileInfo::copyWithoutTransientState() const {
  auto made = std::static_pointer_cast<PKNCoordinatedFileInfo>(copy());
  // The new slot has no path and a count of 0: the first cachedFilePath makes a separate folder,
  // and references to this object leave the original's count alone.
  made->slot_ = std::make_shared<Slot>();
  return made;
}

// Equal URIs settle it. Otherwise both paths must name a checksum and end in the same name, and
// their other components must match one by one.
bool PKNCoordinatedFileInfo::isSameFileAs(const PKNFileInfo& other) const {
  const auto* picked = dynamic_cast<const PKNCoordinatedFileInfo*>(&other);
  if (!picked) return false;
  const std::string mine = securityScopedURL();
  const std::string theirs = picked->securityScopedURL();
  if (mine == theirs) return true;
  // A Box file's location names a checksum that changes with its content.
  if (KNURIPath(mine).find(boxChecksumPrefix) == std::string::npos ||
      KNURIPath(theirs).find(boxChecksumPrefix) == std::string::npos)
    return false;
  if (KNURILastPathComponent(mine) != KNURILastPathComponent(theirs)) return false;
  const std::vector<std::string> a = Components(mine);
  const std::vector<std::string> b = Components(theirs);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The component with the checksum may differ: /x/box_file_checksum_1/a.pdf and
    // /x/box_file_checksum_2/a.pdf are the same file, while /y/box_file_checksum_1/a.pdf is
    // another.
    if (a[i].find(boxChecksumPrefix) != std::string::npos) continue;
    if (i >= b.size() || a[i] != b[i]) return false;
  }
  return true;
}

void PKNCoordinatedFileInfo::addReference() {
  const std::lock_guard lock(slot_->mutex);
  ++slot_->refCount;
}

// The folder is chosen under the lock but deleted after it, so that slow disk work does not hold
// up other users of the slot. The path stays in the slot, and a later load makes the same folder
// again.
void PKNCoordinatedFileInfo::removeReference() {
  std::string folder;
  {
    const std::lock_guard lock(slot_->mutex);
    // The count is unsigned: a removal too many would wrap from 0 to a huge number and the folder
    // would then stay.
    if (slot_->refCount == 0) return;
    if (--slot_->refCount == 0 && !slot_->path.empty()) folder = pods::stringByDeletingLastPathComponent(slot_->path);
  }
  std::error_code ignored;
  // With an error_code the call reports a failed removal instead of throwing; the result is
  // ignored, so a leftover folder stops nothing.
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

// The access passes from the old URI to the new one before url_ changes, because afterwards the
// old URI could no longer be read here. The destructor then stops the access for the new one.
void PKNCoordinatedFileInfo::presentedItemDidMoveToURL(const std::string& uri) {
  PKNSecurityScopedURLAccessor::shared().swapOldURL(securityScopedURL(), uri);
  {
    const std::lock_guard lock(url_mutex_);
    url_ = uri;
  }
  // Recents and properties follow on the main loop, after url_ is set, so both see the new
  // location.
  OnMain(
      [weak = weakSelf()] {
        if (const auto info = weak.lock()) {
          info->updateRecents();
          info->updateProperties();
        }
      },
      "picked file moved");
}

// An open document is told only if the modification date really differs from the known one. The
// properties are refreshed whether the document is open or not.
void PKNCoordinatedFileInfo::presentedItemDidChange() {
  OnMain(
      [weak = weakSelf()] {
        const auto info = weak.lock();
        if (!info) return;
        if (info->opened_) {
          Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_FILE_OPEN_FILE_MODIFIED_EXTERNALLY,
                                              info->provider_type_, std::nullopt);
          // Must be read before updateProperties below, whose result overwrites the date and would
          // leave nothing to compare with.
          const platform::settings::Date before = info->displayDate();
          info->fetchPropertiesWithCompletion([weak, before](const KNLocationMetadata& now) {
            const auto still = weak.lock();
            // If the known date is 10:00 and the location says 10:00, nothing is posted; if it
            // says 10:05 or gives no date, the document counts as modified.
            if (!still || (now.modified && *now.modified == before)) return;
            platform::dispatch::NotificationCenter::Default().Post(
                PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyModified, still.get());
          });
        }
        info->updateProperties();
      },
      "picked file changed");
}

// The caller gets its answer at once, without an error, and does not wait for the main loop task.
// That task tells an open document first and then drops the file from the recents.
void PKNCoordinatedFileInfo::accommodatePresentedItemDeletion(
    std::function<void(const std::optional<platform::Error>&)> completion) {
  OnMain(
      [weak = weakSelf()] {
        const auto info = weak.lock();
        if (!info) return;
        if (info->opened_) {
          Analytics::trackDocumentPickerEvent(Analytics::DOCUMENT_PICKER_FILE_OPEN_FILE_DELETED_EXTERNALLY,
                                              info->provider_type_, std::nullopt);
          platform::dispatch::NotificationCenter::Default().Post(
              PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyDeleted, info.get());
        }
        info->removeFromRecents();
      },
      "picked file deleted");
  if (completion) completion(std::nullopt);
}

void PKNCoordinatedFileInfo::removeFromRecents() {
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId());
  // The file system may be unregistered or have no recents handler; the removal is then skipped
  // without a report.
  const auto recents = file_system ? file_system->recentFilesHandler() : nullptr;
  if (recents) recents->removeFileInfo(self(), nullptr);
}

void PKNCoordinatedFileInfo::updateRecents() {
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId());
  const auto recents = file_system ? file_system->recentFilesHandler() : nullptr;
  if (recents) recents->updateFileInfo(self());
}

void PKNCoordinatedFileInfo::updateProperties() {
  // The name follows from the URI alone and is set at once, so it is there even if the metadata
  // never arrive; date, size and icon come later.
  setName(KNURILastPathComponent(securityScopedURL()));
  fetchPropertiesWithCompletion([weak = weakSelf()](const KNLocationMetadata& fetched) {
    std::shared_ptr<const platform::ui::Image> thumbnail;
    // The size is checked before the file is opened, and the read has the same limit, since the
    // file may grow between the two. A file of exactly 4194304 bytes is still accepted.
    if (fetched.thumbnailPath && pods::fileSizeForPath(*fetched.thumbnailPath) <= kMaxThumbnailBytes) {
      if (auto png = pods::BBReadFileLimited(*fetched.thumbnailPath, kMaxThumbnailBytes, nullptr))
        thumbnail = PKNFileInfoUtils::imageFromPNG(*png);
    }
    // The thumbnail is read and decoded on the presenter queue; the main loop only stores the
    // results.
    OnMain(
        [weak, fetched, thumbnail] {
          const auto info = weak.lock();
          if (!info) return;
          const std::lock_guard lock(info->properties_mutex_);
          // A value the location does not give is reset to its default, so no date or size from an
          // earlier state of the file stays behind.
          info->properties_.displayDate = fetched.modified.value_or(platform::settings::Date{});
          info->properties_.size = fetched.size.value_or(0);
          // Without a thumbnail this clears the cached icon, and the next icon() call builds the
          // one for the file's type again, which also fits a name changed by a move.
          info->properties_.icon = thumbnail;
        },
        "picked file properties");
  });
}

// The completion runs on the presenter queue, and not at all if the object has gone or the
// metadata cannot be had. A caller must not wait for it, and has to go to the main loop itself if
// it needs to.
void PKNCoordinatedFileInfo::fetchPropertiesWithCompletion(std::function<void(const KNLocationMetadata&)> completion) {
  presenterQueue().Async(
      [weak = weakSelf(), completion = std::move(completion)] {
        const auto info = weak.lock();
        if (!info) return;
        const std::optional<KNLocationMetadata> fetched = KNFileLocations::shared().metadata(info->securityScopedURL(), nullptr);
        if (fetched && completion) completion(*fetched);
      },
      "picked file properties");
}

}  // namespace app
