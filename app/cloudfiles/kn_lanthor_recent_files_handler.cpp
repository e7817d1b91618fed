/*
 * Keeps a cached copy of the service's recent files in step with the service and passes removals
 * on to it. Service answers are parsed by one filter, compared with the visible cache and stored
 * only when they differ. Reading the list returns the cached state and starts a refresh, and a
 * flag keeps refreshes from overlapping. Clearing alternates between asking for a page and
 * removing its files, while callers that join a running clear wait in a shared list. Service
 * callbacks hold the handler weakly and lock it before use, so a pending request does not keep it
 * alive.
 */
#include "app/cloudfiles/kn_lanthor_recent_files_handler.h"

#include <algorithm>

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/categories.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_manager.h"

namespace app {

namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// The user info entry that offlineError overwrites with its own text.
constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

// Gives null for a missing key, so callers must test the pointer before reading it.
const std::string* StringAt(const Dictionary& item, const char* key) {
  const auto it = item.find(key);
  return it == item.end() ? nullptr : it->second.string();
}

// A listed file: a dictionary with an id, a readable last access and the
// file kind. An empty or malformed date is no date.
struct RecentItem {
  // Borrowed from the answer being read, not owned: an item must not outlive the results array it
  // was made from.
  const Dictionary* attributes = nullptr;
  std::string id;
  platform::settings::Date last_access;
};

// Both entriesForResults and assetIDsForResults go through this filter, so the files shown and the
// files removed by a clear are chosen by the same rule. An element that is no dictionary, or lacks
// one of the needed strings, gives nullopt and is skipped without failing the rest of the answer.
// For example, of a file with id "a" and a valid date, the number 5 and a file with an empty last
// access, only the first remains.
std::optional<RecentItem> FileItem(const Value& element) {
  const auto* dictionary = element.dictionary();
  if (!dictionary) return std::nullopt;
  const Dictionary& item = **dictionary;
  const std::string* id = StringAt(item, "id");
  const std::string* last_access = StringAt(item, folivo::SVLanthorFileMetadataConstants::lastAccess);
  const std::string* type = StringAt(item, "object_type");
  if (!id || id->empty() || !last_access || last_access->empty() || !type || *type != "file") return std::nullopt;
  const std::optional<platform::settings::Date> date = pods::DateWithUTCDateString(*last_access);
  if (!date) return std::nullopt;
  return RecentItem{&item, *id, *date};
}

}  // namespace

std::shared_ptr<KNLanthorRecentFilesHandler> KNLanthorRecentFilesHandler::Make(Options options) {
  return Make(std::move(options), defaultFolder());
}

// The set-up runs after make_shared because startObserving calls shared_from_this, which needs an
// owning shared pointer and so cannot work inside the constructor. An object built through the
// constructor alone has neither loaded its entries nor begun to observe.
std::shared_ptr<KNLanthorRecentFilesHandler> KNLanthorRecentFilesHandler::Make(Options options,
                                                                               const std::string& folder) {
  auto handler = std::make_shared<KNLanthorRecentFilesHandler>(std::move(options), folder);
  handler->loadEntries();
  handler->validateEntries();
  handler->startObserving();
  return handler;
}

KNLanthorRecentFilesHandler::KNLanthorRecentFilesHandler(Options options, const std::string& folder)
    : KNStandardRecentFilesHandler(kIdentifier, folder), options_(std::move(options)) {}

bool KNLanthorRecentFilesHandler::signedIn() const {
  return options_.signed_in ? options_.signed_in() : folivo::SVServicesAuthManager::shared().isSignedIn();
}

void KNLanthorRecentFilesHandler::startObserving() {
  auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(shared_from_this());
  // Once the services are ready: refresh now and whenever the app becomes active.
  api_ready_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNLanthorRecentFilesHandler>(
      self, folivo::SVServicesManagerConstants::notificationAPIReady(), nullptr, nullptr,
      [](KNLanthorRecentFilesHandler& handler, const platform::dispatch::Notification&) {
        // The ready notification may come more than once. Later ones stop here, so there is one
        // became-active observer and one refresh for readiness.
        if (handler.became_active_) return;
        auto strong = std::static_pointer_cast<KNLanthorRecentFilesHandler>(handler.shared_from_this());
        handler.became_active_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNLanthorRecentFilesHandler>(
            strong, platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
            [](KNLanthorRecentFilesHandler& again, const platform::dispatch::Notification&) {
              again.validateEntries();
              again.updateCache();
            });
        handler.updateCache();
      });
}

bool KNLanthorRecentFilesHandler::roamlinkLocalCounterpartExists(const PKNLanthorFileInfo* info,
                                                                 const std::vector<KNRecentFilesEntryPtr>& local_entries) {
  // Accepts null, which counts as having no counterpart.
  if (!info || !info->isRoamlinkFile()) return false;
  for (const auto& entry : local_entries) {
    const PKNFileInfoPtr local = entry ? entry->fileInfo() : nullptr;
    if (!local) continue;
    // A local file without a recorded cloud name is compared by its own name. Name and asset id
    // must both match: a local file of the same name linked to another asset does not hide the
    // cloud entry.
    const std::string name = folivo::SVServices::cloudNameForFile(local->path()).value_or(local->name());
    if (name == info->name() && folivo::KNServices::roamlinkAssetIDForFilePath(local->path()) == info->assetID())
      return true;
  }
  return false;
}

// Filters the cached entries without starting a refresh, which lets installResults use it for its
// comparison. With no local file system or no recents handler for it, the local list stays empty
// and nothing is hidden.
std::vector<KNRecentFilesEntryPtr> KNLanthorRecentFilesHandler::visibleEntries() {
  std::vector<KNRecentFilesEntryPtr> local;
  if (const auto back_end = KNFileSystemRegistry::shared().fileSystemByUniqueId(KNLocalFileSystemManager::localFileInstanceId()))
    if (const auto handler = back_end->recentFilesHandler()) local = handler->recentEntries();
  std::vector<KNRecentFilesEntryPtr> kept;
  // The call names the base class on purpose: an unqualified recentEntries() would reach the
  // override below, which calls visibleEntries again and would never end.
  for (const auto& entry : KNStandardRecentFilesHandler::recentEntries()) {
    const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(entry->fileInfo().get());
    if (cloud && roamlinkLocalCounterpartExists(cloud, local)) continue;
    kept.push_back(entry);
  }
  return kept;
}

std::vector<KNRecentFilesEntryPtr> KNLanthorRecentFilesHandler::recentEntries() {
  // Taken before the refresh starts, so the caller gets the list as it was cached; a later answer
  // does not alter the returned vector.
  std::vector<KNRecentFilesEntryPtr> kept = visibleEntries();
  updateCache();
  return kept;
}

std::vector<std::shared_ptr<KNRecentFilesEntry>> KNLanthorRecentFilesHandler::entriesForResults(const Array& results) {
  std::vector<std::shared_ptr<KNRecentFilesEntry>> entries;
  // Read once, so that all records of one answer carry the same time.
  const double now = folivo::SVCurrentTime();
  for (const Value& element : results) {
    const std::optional<RecentItem> item = FileItem(element);
    if (!item) continue;
    const auto record = folivo::SVLanthorFileMetadata::initWithAttributes(*item->attributes, now);
    // A file with no cached path is still listed, with an empty path.
    const std::string path =
        folivo::SVServices::lanthorCachedPathForAssetID(record.assetID, record.name, false).value_or(std::string());
    auto info = std::make_shared<PKNLanthorFileInfo>(std::make_shared<folivo::SVLanthorFileMetadata>(record),
                                                     item->last_access, path);
    // The last access serves both the file information and the entry. installResults compares this
    // entry date, so opening a file on another device counts as a change even when the same files
    // are listed.
    entries.push_back(std::make_shared<KNRecentFilesEntry>(std::move(info), item->last_access));
  }
  return entries;
}

std::vector<std::string> KNLanthorRecentFilesHandler::assetIDsForResults(const Array& results) {
  std::vector<std::string> ids;
  for (const Value& element : results)
    if (const std::optional<RecentItem> item = FileItem(element)) ids.push_back(item->id);
  return ids;
}

void KNLanthorRecentFilesHandler::installResults(const Array& results) {
  const auto entries = entriesForResults(results);
  if (options_.update_cache_with_metadata) options_.update_cache_with_metadata(results);
  const std::vector<KNRecentFilesEntryPtr> current = visibleEntries();
  // The sizes are compared first, which also keeps current[i] in range below. The order matters
  // too: a cached a, b against an answer of b, a differs at index 0 and is replaced.
  bool same = current.size() == entries.size();
  for (std::size_t i = 0; same && i < entries.size(); ++i) {
    const PKNFileInfoPtr mine = current[i]->fileInfo();
    same = mine && mine->isSameFileAs(*entries[i]->fileInfo()) && current[i]->dateAdded() == entries[i]->dateAdded();
  }
  if (!same) setRecentEntries(entries);
}

void KNLanthorRecentFilesHandler::updateCache() {
  const auto manager = folivo::SVServicesManager::shared();
  // With a refresh under way this returns at once, so reading the list from within installResults
  // does not send another request.
  if (!manager || !signedIn() || update_active_) return;
  update_active_ = true;
  std::weak_ptr<KNStandardRecentFilesHandler> weak = weak_from_this();
  // Each way a request can end calls this: the list's answer, its failure and the failure to get
  // the root id. A path that missed it would leave update_active_ set and block later refreshes.
  const auto done = [weak] {
    if (const auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock())) self->update_active_ = false;
  };
  const auto sources = options_.active_connectors ? options_.active_connectors() : std::nullopt;
  manager->ensureLanthorRootIDWithSuccess(
      [weak, manager, sources, done] {
        manager->getMostRecentFiles(
            KNRecentFilesEntryProtocolConstants::maxRecentsSize, std::nullopt, sources,
            [weak, done](const Array& results, const std::optional<std::string>&) {
              if (const auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock()))
                self->installResults(results);
              // Comes after installResults, so the flag still holds while the new entries are
              // being stored.
              done();
            },
            [done](const platform::Error&) { done(); });
      },
      [done](const platform::Error&) { done(); });
}

platform::Error KNLanthorRecentFilesHandler::offlineError(const platform::Error& failure, const char* text_key) {
  const auto& entries = cachedEntries();
  if (entries.empty()) return failure;
  std::optional<std::string> connector;
  // The first cached entry alone decides the connector. A native source, or an entry without
  // metadata, leaves it unset.
  if (const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(entries.front()->fileInfo().get()))
    if (cloud->metadata() && cloud->metadata()->source != folivo::SVLanthorFileMetadataConstants::sourceNative)
      connector = cloud->metadata()->source;
  const std::string text = localizedAppString(text_key);
  platform::Error::UserInfo info = failure.user_info();
  info[kLocalizedDescriptionKey] =
      options_.label_for_connector ? options_.label_for_connector(text, connector) : text;
  // Domain, code and the other user info are kept, so callers can still tell failures apart by
  // them; only the description changes.
  return platform::Error(failure.domain(), failure.code(), std::move(info));
}

void KNLanthorRecentFilesHandler::removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) {
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(info.get());
  if (!cloud || cloud->assetID().empty()) return;
  removeAssetIDs({cloud->assetID()}, std::move(completion));
}

void KNLanthorRecentFilesHandler::removeAssetIDs(const std::vector<std::string>& asset_ids,
                                                 KNRecentsCompletion completion) {
  const auto manager = folivo::SVServicesManager::shared();
  if (!manager) {
    if (completion) completion(errorForUnsupportedFeature());
    return;
  }
  std::weak_ptr<KNStandardRecentFilesHandler> weak = weak_from_this();
  // Fewer than two ids choose the single-file text, two or more the clearing text. The pointer
  // refers to a string literal, so the failure callback may use it long after this call returns.
  const char* text = asset_ids.size() < 2 ? "IDS_CLOUD_REMOVE_RECENT_FILE_OFFLINE" : "IDS_CLOUD_CLEAR_RECENT_FILES_OFFLINE";
  manager->removeFilesFromRecentFilesWithAssetIDs(
      asset_ids,
      [weak, completion](const std::optional<Value>&) {
        // Listeners are told before the completion runs. During a clear this happens for each
        // removed page, ahead of the request for the next one.
        if (const auto self = weak.lock())
          platform::dispatch::NotificationCenter::Default().Post(
              KNRecentFilesEntryProtocolConstants::notificationRecentsChanged, self.get());
        if (completion) completion(std::nullopt);
      },
      [weak, completion, text](const platform::Error& failure) {
        if (!completion) return;
        const auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock());
        // If the handler is gone there are no entries to name a connector from, so the caller
        // receives the failure as it came.
        completion(self ? self->offlineError(failure, text) : failure);
      });
}

void KNLanthorRecentFilesHandler::clearRecentsWithCompletion(KNRecentsCompletion completion) {
  if (!signedIn() || !folivo::SVServicesManager::shared()) return;
  // A clear asked for while one is under way (the store's and each
  // connector's source ask together) joins it: one pass, one call each.
  clear_waiting_.push_back(std::move(completion));
  if (clear_active_) return;
  clear_active_ = true;
  clearPage(std::nullopt, 0, std::make_shared<std::vector<std::string>>());
}

// The service's keys count from the start of the list, which shrinks as
// files are removed: after each removal the first page is asked for again,
// until it holds no file. A page of no files goes on to its next key,
// once per key, and never more than kMaxClearPages pages in all.
void KNLanthorRecentFilesHandler::clearPage(std::optional<std::string> page_key, int pages,
                                            std::shared_ptr<std::vector<std::string>> seen_keys) {
  const auto manager = folivo::SVServicesManager::shared();
  // Calls with pages from 0 to 99 ask the service; the one with 100 ends the clear without an
  // error.
  if (!manager || pages >= kMaxClearPages) {
    finishClear(std::nullopt);
    return;
  }
  std::weak_ptr<KNStandardRecentFilesHandler> weak = weak_from_this();
  const auto sources = options_.active_connectors ? options_.active_connectors() : std::nullopt;
  manager->getMostRecentFiles(
      KNRecentFilesEntryProtocolConstants::maxRecentsSize, page_key, sources,
      [weak, pages, seen_keys](const Array& results, const std::optional<std::string>& next_key) {
        const auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock());
        if (!self) return;
        const std::vector<std::string> ids = assetIDsForResults(results);
        if (ids.empty()) {
          // Stops a service that keeps handing out the same key. If an empty page gives "k", "k"
          // is noted and asked for; if that page is empty and gives "k" again, the clear ends.
          const bool repeated =
              next_key && std::find(seen_keys->begin(), seen_keys->end(), *next_key) != seen_keys->end();
          if (!next_key || repeated) {
            self->finishClear(std::nullopt);
            return;
          }
          seen_keys->push_back(*next_key);
          self->clearPage(next_key, pages + 1, seen_keys);
          return;
        }
        self->removeAssetIDs(ids, [weak, pages, seen_keys](const std::optional<platform::Error>& error) {
          const auto again = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock());
          if (!again) return;
          if (error) {
            again->finishClear(error);
            return;
          }
          // Starts again without a key, since removal has shifted the list, but still counts the
          // page, so files that keep reappearing cannot prolong the clear past the limit.
          again->clearPage(std::nullopt, pages + 1, seen_keys);
        });
      },
      [weak](const platform::Error& failure) {
        const auto self = std::static_pointer_cast<KNLanthorRecentFilesHandler>(weak.lock());
        if (!self) return;
        self->finishClear(self->offlineError(failure, "IDS_CLOUD_CLEAR_RECENT_FILES_OFFLINE"));
      });
}

void KNLanthorRecentFilesHandler::finishClear(std::optional<platform::Error> error) {
  // The list is moved out and the flag reset before any completion runs. A completion that asks
  // for another clear therefore starts a new pass and does not alter the vector being walked here.
  std::vector<KNRecentsCompletion> waiting = std::move(clear_waiting_);
  clear_waiting_.clear();
  clear_active_ = false;
  for (const auto& completion : waiting)
    if (completion) completion(error);
}

}  // namespace app
