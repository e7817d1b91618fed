/*
 * Sends the outbox's files through the cloud facade and keeps the little state the app itself adds
 * to it: the connector list and the records of local files. make wires the object together:
 * conversion services first, then the outbox, then the activation observer. A transfer starts in a
 * KNOutboxTransfers method, passes through one or more asynchronous calls, and ends by reporting
 * to the entry and then to the entry's queue. Callbacks that touch the manager hold a weak copy of
 * alive_ and stop touching it once that has expired. connectors_ and its preference are written
 * together, and signOut depends on rescuing unsent files before the facade's own sign-out runs.
 */
#include "services/workflows/kn_services_manager.h"

#include <filesystem>
#include <mutex>

#include "platform/dispatch/notification_center.h"
#include "app/files/current_date.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_services_rfe_queue_manager.h"
#include "services/workflows/kn_workflows_log.h"

namespace folivo {

namespace {

namespace fs = std::filesystem;
using platform::settings::Dictionary;
using platform::settings::Value;

// The gate's discovery in the app: the file service's URLs through the
// shared manager, the conversion services' through its conversion
// manager. Held weakly: a manager that went answers that nothing is set up.
class SharedManagerDiscovery final : public SVBaseURLDiscovery {
 public:
  // The error is built in advance because it is needed exactly when there is no manager left to
  // ask.
  SharedManagerDiscovery(std::weak_ptr<KNServicesManager> manager, platform::Error gone)
      : manager_(std::move(manager)), gone_(std::move(gone)) {}
  void getLanthorBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    // The strong pointer lives for the whole call, so the manager cannot go away while it starts
    // the request. The callbacks are moved only in the branch taken, so failure is still intact
    // for the other one.
    if (const auto manager = manager_.lock()) manager->getLanthorBaseURLsWithSuccess(std::move(success), std::move(failure));
    else if (failure) failure(gone_);
  }
  void getDRVBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    const auto manager = manager_.lock();
    // Only conversion services that are also an SVDRVServicesManager can discover URLs. The cast
    // gives null for any other implementation, so that case ends in the same failure as a manager
    // that is gone.
    const auto conversions =
        manager ? std::dynamic_pointer_cast<SVDRVServicesManager>(manager->drvServicesManager()) : nullptr;
    if (conversions) conversions->getBaseURLsWithSuccess(std::move(success), std::move(failure));
    else if (failure) failure(gone_);
  }

 private:
  std::weak_ptr<KNServicesManager> manager_;
  platform::Error gone_;
};

// The archived connector list: one object holding the records by name.
class KNCachedConnectors : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "KNCachedConnectors";
  Dictionary connectors;
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override { coder.encodeValue("connectors", Value(connectors)); }
};

// The decoder has to be known before an archive is read, so restoreConnectors calls this first.
// The once flag lets every new manager call it while the kind is registered a single time per
// process.
void RegisterConnectorKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    pods::BBArchiveKinds::shared().registerKind(KNCachedConnectors::kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      auto list = std::make_shared<KNCachedConnectors>();
      const Value* stored = coder.decodeValue("connectors");
      const auto* records = stored ? stored->dictionary() : nullptr;
      // A value of the wrong shape rejects the whole list, while a wrong record inside a
      // dictionary is only dropped. So [1] gives no list at all, and {"a": 1, "b": {}} gives a
      // list holding just b.
      if (!records) return nullptr;
      // Only records (dictionaries) under a name are kept.
      for (const auto& [name, record] : **records)
        if (record.dictionary()) list->connectors[name] = record;
      return list;
    });
  });
}

// Passes the sign-in manager's requests on to the services manager. The reference is weak, so
// holding the hooks does not keep the manager alive.
class ManagerHooks : public SVServicesHooks {
 public:
  explicit ManagerHooks(std::weak_ptr<KNServicesManager> manager) : manager_(std::move(manager)) {}
  void signOutOfServices() override {
    if (auto manager = manager_.lock()) manager->signOut();
  }
  void updateRFEInfo(SVSuccess completion) override {
    auto manager = manager_.lock();
    // With no manager there is nothing to fetch, but the caller is still told, so it does not wait
    // for an answer that cannot come.
    if (!manager) {
      if (completion) completion();
      return;
    }
    // The hook's completion has no parameter, so success and failure look the same to its caller.
    // When signed out, the manager returns without calling back and this completion does not run
    // either.
    manager->updateRFEInfoWithCompletion([completion](const std::optional<platform::Error>&) {
      if (completion) completion();
    });
  }

 private:
  std::weak_ptr<KNServicesManager> manager_;
};

// Everything but completed and failed counts as unfinished, so an entry parked for lack of a
// network is included along with a pending or running one.
bool Unfinished(std::int64_t status) {
  return status != KNFileTransferStatusCompleted && status != KNFileTransferStatusFailed;
}

}  // namespace

// Construction takes two steps because self_, the default conversion services and the observer all
// need a finished object owned by a shared_ptr, which the constructor cannot offer.
std::shared_ptr<KNServicesManager> KNServicesManager::make(SVServicesAuthManager& auth, SVLanthorCacheManager& cache,
                                                           std::string master_uri, Options options) {
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<KNServicesManager> manager(
      new KNServicesManager(auth, cache, std::move(master_uri), std::move(options)));
  // Needed before anyone calls hooks(), which hands out this pointer.
  manager->self_ = manager;
  if (!manager->options_.conversions) {
    // The app's conversion workflow, over this manager as its facade.
    KNDRVServicesManager::Options conversions;
    conversions.manager.rest.completion_queue = manager->options_.facade.completion_queue;
    conversions.outbox = manager->options_.outbox;
    conversions.cache = &cache;
    // The manager owns the conversion services through options_, so a strong pointer in here would
    // form a cycle and neither would be freed.
    conversions.active_connectors = [weak = std::weak_ptr<KNServicesManager>(manager)] {
      const auto strong = weak.lock();
      return strong ? strong->activeConnectors() : std::vector<std::string>{};
    };
    // From here on options_.conversions is not null. Fetching the preferences, starting a
    // conversion and signing out all dereference it without a check.
    manager->options_.conversions =
        std::make_shared<KNDRVServicesManager>(auth, *manager, SVDRVServicesManager::drvMasterBaseURI(), conversions);
  }
  // Comes after the conversion services are in place, because the outbox may hold entries that
  // have to go to them.
  if (manager->options_.outbox) manager->options_.outbox->setTransfers(manager);
  std::weak_ptr<KNServicesManager> weak = manager;
  // The observation is kept in a member so that the subscription lasts as long as the manager. The
  // weak capture keeps the notification center from extending the manager's life.
  manager->activation_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kDidBecomeActiveNotification, nullptr, nullptr, [weak](const auto&) {
        if (auto strong = weak.lock()) strong->applicationBecameActive();
      });
  return manager;
}

// Nothing is built here: the lambda runs when the facade is first asked for its shared manager. An
// empty options function gives default options, which means no outbox and the default conversion
// workflow.
void KNServicesManager::installAsShared(std::function<Options()> options) {
  SVServicesManager::installSharedFactory([options = std::move(options)]() -> std::shared_ptr<SVServicesManager> {
    SVServicesAuthManager& auth = SVServicesAuthManager::shared();
    auto manager = make(auth, SVLanthorCacheManager::shared(), lanthorMasterBaseURI(),
                        options ? options() : Options{});
    auth.setServicesHooks(manager->hooks());
    // Every service call passes the gate, which discovers the URLs first.
    auth.setBaseURLDiscovery(std::make_shared<SharedManagerDiscovery>(
        manager, platform::Error(SVServicesConstants::servicesNetworkErrorDomain,
                                 SVServicesConstants::servicesErrorCode_networkFailure)));
    return manager;
  });
}

// Null both when the facade has no manager and when its manager is of another class.
std::shared_ptr<KNServicesManager> KNServicesManager::shared() {
  return std::dynamic_pointer_cast<KNServicesManager>(SVServicesManager::shared());
}

// The base class reads options.facade before options is moved into options_; bases are initialised
// before members, so the order holds. Restoring the connectors here lets activeConnectors answer
// before any request has been made.
KNServicesManager::KNServicesManager(SVServicesAuthManager& auth, SVLanthorCacheManager& cache, std::string master_uri,
                                     Options options)
    : SVServicesManager(auth, cache, std::move(master_uri), options.facade),
      auth_(auth),
      cache_(cache),
      options_(std::move(options)) {
  restoreConnectors();
}

KNServicesManager::~KNServicesManager() = default;

std::shared_ptr<SVServicesHooks> KNServicesManager::hooks() {
  return std::make_shared<ManagerHooks>(self_);
}

// The list is cleared first, so a missing or unreadable preference leaves it empty. An unreadable
// value stays stored until the next answer with connectors, or a sign-out, replaces it.
void KNServicesManager::restoreConnectors() {
  RegisterConnectorKind();
  connectors_.clear();
  const std::optional<platform::settings::Bytes> stored = kCachedConnectorList.get();
  if (!stored) return;
  // The view only borrows the bytes, so stored has to outlive the call. The cast also turns an
  // archive whose root is of another kind into null.
  auto list = std::dynamic_pointer_cast<KNCachedConnectors>(pods::BBKeyedUnarchiver::unarchiveRootObject(
      std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size())));
  if (!list) {
    KNWorkflowsLog("Services: the stored connector list could not be read");
    return;
  }
  connectors_ = list->connectors;
}

void KNServicesManager::storeConnectors() {
  KNCachedConnectors list;
  list.connectors = connectors_;
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObject(list);
  kCachedConnectorList.set(platform::settings::Bytes(archive.begin(), archive.end()));
}

// An answer without a connector array leaves the remembered list alone, while an empty array
// empties it. The list is updated and stored before success runs, so a caller that reads
// activeConnectors there sees the new names.
void KNServicesManager::getSystemFolders(SystemFolders success, Failure failure) {
  // alive_ is owned by the manager alone, so this weak copy expires with it. The callback may
  // outlive the manager and has to check it before using this; the caller's success runs either
  // way.
  std::weak_ptr<bool> alive = alive_;
  getSystemFoldersWithSuccess(
      [this, alive, success](const Dictionary& folders, const std::optional<platform::settings::Array>& connectors) {
        if (!alive.expired() && connectors) {
          connectors_.clear();
          for (const Value& record : *connectors) {
            const auto* fields = record.dictionary();
            if (!fields) continue;
            auto name = (*fields)->find("name");
            // Records without a non-empty text name are skipped. If two share a name, the later
            // one replaces the earlier.
            if (name != (*fields)->end() && name->second.string() && !name->second.string()->empty())
              connectors_[*name->second.string()] = record;
          }
          storeConnectors();
        }
        if (success) success(folders, connectors);
      },
      std::move(failure));
}

std::vector<std::string> KNServicesManager::activeConnectors() const {
  std::vector<std::string> names;
  for (const auto& [name, record] : connectors_) names.push_back(name);
  return names;
}

// Returns a copy, so the caller is unaffected when the next answer rebuilds the list. dictionary()
// gives a pointer to a shared pointer, hence the two stars.
std::optional<Dictionary> KNServicesManager::connectorInfoForName(const std::string& name) const {
  auto it = connectors_.find(name);
  if (it == connectors_.end() || !it->second.dictionary()) return std::nullopt;
  return **it->second.dictionary();
}

void KNServicesManager::updateRFEInfoWithCompletion(std::function<void(const std::optional<platform::Error>&)> completion) {
  if (!auth_.isSignedIn()) return;
  // The callbacks use only completion and not this, so they need no check that the manager still
  // exists.
  options_.conversions->fetchUsersRFEPrefs(
      [completion] {
        if (completion) completion(std::nullopt);
      },
      [completion](const platform::Error& error) {
        if (completion) completion(error);
      });
}

// Sends the file as a new asset in two steps: first the id of the store's root folder, then the
// upload into it. Both steps share one failure path, so the entry hears of a failure the same way
// whichever step it came from.
void KNServicesManager::uploadFileWithFileInfo(const KNOutboxEntryPtr& entry) {
  if (!entry) return;
  std::weak_ptr<bool> alive = alive_;
  auto fail = [this, alive, entry](const platform::Error& error) {
    if (alive.expired()) return;
    trackUploadFailure();
    entry->uploadFailedWithError(error);
  };
  ensureLanthorRootIDWithSuccess(
      [this, alive, entry, fail] {
        if (alive.expired()) return;
        const auto& record = entry->metadata();
        // Progress holds the entry weakly, so reporting does not keep it alive. The success and
        // failure callbacks hold it strongly, because they must still be able to record the
        // result.
        std::weak_ptr<KNServicesOutboxQueueFileInfo> weak = entry;
        // Without metadata, -1 stands for no last page and no bookmarks are sent.
        uploadFile(
            entry->path(), rootID().value_or(""), record ? record->lastPageIndex : -1,
            record ? record->userBookmarksJSONString : std::nullopt, entry->uploadTaskDescription(),
            [weak](std::int64_t, std::int64_t sent, std::int64_t expected) {
              // An unknown or zero total is skipped, which also avoids dividing by zero. With 50
              // of 200 bytes sent the fraction becomes 0.25.
              if (auto e = weak.lock(); e && expected > 0) {
                e->setFileTransferProgressFractionCompleted(static_cast<double>(sent) / static_cast<double>(expected));
                e->transferProgress->setTotalUnitCount(expected);
                e->transferProgress->setCompletedUnitCount(sent);
              }
            },
            [this, alive, entry](const std::optional<std::string>& asset_id, const std::string& cached) {
              if (alive.expired()) return;
              // The id and the path are set before the queue is told, so whoever reacts to the
              // finished transfer can already read them from the entry.
              entry->uploadedAssetID = asset_id;
              entry->uploadedPath = cached;
              trackUploadSuccess();
              if (auto queue = entry->queue()) queue->successfulTransferForFile(entry);
            },
            fail);
      },
      fail);
}

// Sends the file as a new version of an asset that exists already. asset_id is copied up front
// because the success callback needs it later, to find the cached copy.
void KNServicesManager::putAssetWithFileInfo(const KNOutboxEntryPtr& entry, bool auto_promote, Progress progress) {
  if (!entry) return;
  std::weak_ptr<bool> alive = alive_;
  const auto& record = entry->metadata();
  const std::string asset_id = entry->assetID();
  putAsset(
      asset_id, record ? std::optional(record->source) : std::nullopt, entry->path(), auto_promote,
      record ? record->lastPageIndex : -1, record ? record->userBookmarksJSONString : std::nullopt, std::move(progress),
      [this, alive, entry, asset_id](const std::optional<std::string>& new_name) {
        if (alive.expired()) return;
        auto queue = entry->queue();
        // A new name from the service: the cached copy follows it, and so
        // does the outbox.
        if (new_name && *new_name != entry->name() && pods::isSinglePathComponent(*new_name)) {
          cache_.duplicateFileWithAssetID(asset_id, *new_name);
          // The outbox is moved on only if the renamed copy has a cached path. The new path is the
          // first argument and the old one the second.
          if (const auto path = SVServices::lanthorCachedPathForAssetID(asset_id, *new_name, false); path && queue)
            queue->updateFilepathForOldFilepath(*path, entry->path());
        }
        if (queue) queue->successfulTransferForFile(entry);
      },
      [this, alive, entry](const platform::Error& error) {
        if (alive.expired()) return;
        auto queue = entry->queue();
        entry->saveFailedWithError(error);
        // A failed promotion takes the entry out of the queue once it has recorded its error. The
        // domain is compared too, since a code has meaning only within its domain.
        if (queue && error.domain() == SVServicesConstants::servicesErrorDomain &&
            error.code() == SVServicesConstants::servicesErrorCode_promotionFailure)
          queue->dequeueFile(*entry);
      });
}

void KNServicesManager::startConversionForFileInfo(const KNOutboxEntryPtr& entry) {
  options_.conversions->startConversionForFileInfo(entry);
}

void KNServicesManager::finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) {
  if (!entry) return;
  const std::int64_t type = entry->fileTransferType();
  // Only exports and creations belong to the conversion services; every other type is handled
  // below as an upload.
  if (type == KNFileTransferTypeExport || type == KNFileTransferTypeCreate) {
    options_.conversions->finishInterruptedConversionForFileInfo(entry);
    return;
  }
  // An upload has nothing to finish: it waits to be sent again.
  entry->setFileTransferStatus(KNFileTransferStatusPending);
  // The attempts start again from zero, so the interruption does not count against the entry.
  // commit comes last so that it sees both changes.
  entry->resetRetryAttempts();
  if (auto queue = entry->queue()) queue->commit();
}

// Called for new assets only; new versions sent by putAssetWithFileInfo are not counted.
void KNServicesManager::trackUploadSuccess() {
  if (options_.track_upload) options_.track_upload(true);
}

void KNServicesManager::trackUploadFailure() {
  if (options_.track_upload) options_.track_upload(false);
}

// The refresh runs only if both functions are set and the migration check answers true at this
// moment.
void KNServicesManager::applicationBecameActive() {
  if (options_.outbox) options_.outbox->executePendingQueue();
  if (options_.cache_migrated && options_.refresh_cache && options_.cache_migrated()) options_.refresh_cache();
}

// Moves files and changes no entry, so it has to run while the queue is still filled and the
// cached copies still exist. One file that cannot be kept does not stop the others.
std::vector<std::string> KNServicesManager::keepUnsentFiles() {
  std::vector<std::string> kept;
  if (!options_.outbox) return kept;
  const std::string documents = platform::files::DocumentsFolder();
  for (const auto& entry : options_.outbox->filesInQueue()) {
    const std::string path = entry->path();
    if (!Unfinished(entry->fileTransferStatus()) || !SVServices::isLanthorFile(path)) continue;
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link is passed over like a missing file.
    // The error_code overload keeps a failing lookup from throwing.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
    // Finds a free name, so nothing of the user's is replaced: with report.pdf already there, the
    // copy becomes report(1).pdf.
    const std::optional<std::string> target = pods::uniquePathInDirectoryPath(documents, pods::lastPathComponent(path));
    if (!target) continue;
    fs::create_directories(documents, error);
    fs::rename(path, *target, error);
    if (error) {
      // Another file system: a copy, then the cached one goes with the cache.
      error.clear();
      // copy_options::none reports an error if the target exists, rather than overwriting it.
      fs::copy_file(path, *target, fs::copy_options::none, error);
    }
    if (error) {
      KNWorkflowsLog("Services: an unsent file could not be kept in the documents folder");
      continue;
    }
    kept.push_back(*target);
  }
  return kept;
}

platform::settings::Dictionary KNServicesManager::localRoamlinkFiles() {
  const std::optional<platform::settings::Value> stored =
      platform::settings::UserDefaults::Standard().ObjectForKey(kLocalRoamlinkFilesKey);
  // Points into stored, which therefore has to live until the copy is returned. No value, or one
  // of another type, gives an empty dictionary.
  const std::shared_ptr<platform::settings::Dictionary>* files = stored ? stored->dictionary() : nullptr;
  return files && *files ? **files : platform::settings::Dictionary{};
}

namespace {

// The recorded entry of a local file, if there is one.
std::optional<platform::settings::Dictionary> LocalRoamlinkRecord(const platform::settings::Dictionary& files,
                                                                  const std::string& path) {
  auto it = files.find(path);
  if (it == files.end() || !it->second.dictionary() || !*it->second.dictionary()) return std::nullopt;
  return **it->second.dictionary();
}

// Takes the dictionary by value, changes one path in that copy and writes the whole of it back, so
// the other files' records stay as they were read.
void StoreLocalRoamlinkRecord(platform::settings::Dictionary files, const std::string& path,
                              platform::settings::Dictionary record) {
  files[path] = platform::settings::Value(std::move(record));
  platform::settings::UserDefaults::Standard().SetObject(kLocalRoamlinkFilesKey, platform::settings::Value(files));
}

}  // namespace

void KNServicesManager::saveLocalRoamlinkFile(const std::string& path) {
  if (path.empty()) return;
  const platform::settings::Dictionary files = localRoamlinkFiles();
  // Starts from the existing record, so closing a file again replaces the date and keeps a
  // recorded asset id.
  platform::settings::Dictionary record = LocalRoamlinkRecord(files, path).value_or(platform::settings::Dictionary{});
  record["closed"] = platform::settings::Value(app::KNCurrentDate());
  StoreLocalRoamlinkRecord(files, path, std::move(record));
}

void KNServicesManager::openLocalRoamlinkFile(const std::string& path) {
  const platform::settings::Dictionary files = localRoamlinkFiles();
  std::optional<platform::settings::Dictionary> record = LocalRoamlinkRecord(files, path);
  // erase answers how many fields it removed. With 0 nothing has changed and nothing is written; a
  // file without a record does not gain one by being opened.
  if (!record || record->erase("assetID") == 0) return;
  StoreLocalRoamlinkRecord(files, path, std::move(*record));
}

// The order matters. Unsent files are moved out first, because the facade's sign-out empties the
// cache and clearQueue drops the entries that say which files are unsent. The user is told last,
// when everything has been cleared.
void KNServicesManager::signOut() {
  const std::vector<std::string> kept = keepUnsentFiles();
  platform::settings::UserDefaults::Standard().RemoveObject(kLocalRoamlinkFilesKey);
  SVServicesManager::signOut();
  options_.conversions->signOut();
  connectors_.clear();
  kCachedConnectorList.set(std::nullopt);
  if (options_.outbox) options_.outbox->clearQueue();
  if (options_.rfe_queue) options_.rfe_queue->clearQueue();
  // Neither the callback nor the notification runs when nothing was kept; otherwise both get the
  // same paths.
  if (kept.empty()) return;
  if (options_.tell_user_kept_files) options_.tell_user_kept_files(kept);
  platform::dispatch::NotificationCenter::Default().Post(KNServicesManagerConstants::notificationUnsentFilesKept(),
                                                         nullptr, {{"paths", kept}});
}

}  // namespace folivo
