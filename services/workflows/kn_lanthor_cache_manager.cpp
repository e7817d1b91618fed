/*
 * Keeps the cached cloud files in step with the upload outbox, the disk and the server's records.
 * A removal first has the outbox drop the asset's entries, then goes through the purge override,
 * which asks the outbox again before the base class acts. A refresh makes sure a root ID is known,
 * gathers the answer pages in one shared array and hands them to updateCacheWithMetadata, which in
 * turn uses the rename and removal overrides. Outbox and services are held weakly: without an
 * outbox its checks are skipped, and without services no refresh runs.
 */
#include "services/workflows/kn_lanthor_cache_manager.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/files/file_open_utils.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/pkn_lanthor_cache_entry.h"
#include "services/cloud/sv_services.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_workflows_log.h"

namespace folivo {

namespace {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using Keys = SVLanthorFileMetadataConstants;

// A refresh follows at most this many pages of answers.
constexpr int kMaxRefreshPages = 1000;

// Null stands for both a missing key and a value that is not a string. The pointer refers into the
// record and must not outlive it.
const std::string* StringField(const Dictionary& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() ? nullptr : it->second.string();
}

}  // namespace

// A field that updateCacheWithMetadata starts to read has to be added here too, or the refresh
// will not ask for it.
Array KNLanthorCacheManager::refreshFields() {
  return Array{Keys::lastPageIndex, Keys::modified, Keys::name, Keys::source, Keys::parentID};
}

KNLanthorCacheManager::KNLanthorCacheManager(Options options, platform::settings::UserDefaults& defaults,
                                             std::function<double()> now)
    : SVLanthorCacheManager(defaults, std::move(now)), options_(std::move(options)) {}

void KNLanthorCacheManager::migrateOldCacheToNewCache(platform::settings::UserDefaults& defaults,
                                                      const std::shared_ptr<KNServicesOutboxQueueManager>& outbox) {
  // Comes before the early return, so the archive kinds are registered even when the migration was
  // done long ago.
  SVRegisterServicesArchiveKinds();
  const auto migrated = defaults.ObjectForKey(kCacheMigratedKey);
  if (migrated && migrated->is_number() && migrated->AsBool()) return;
  bool kept_legacy_file = false;
  const std::optional<Value> stored = defaults.ObjectForKey(kCachedFileListKey);
  if (const platform::settings::Bytes* data = stored ? stored->bytes() : nullptr) {
    // A cache manager made earlier reads the legacy kind as a current
    // entry; the migration reads it as what it is, whenever it runs.
    auto& kinds = pods::BBArchiveKinds::shared();
    // The registry is shared by the whole process, so the decoder found here is put back right
    // after the unarchiving; otherwise later readers would get legacy objects where they expect
    // current entries.
    const auto mapped = kinds.decoderForKind(PKNLanthorCacheEntry::kKind);
    kinds.registerKind(PKNLanthorCacheEntry::kKind,
                       [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr { return PKNLanthorCacheEntry::initWithCoder(coder); });
    const auto roots = pods::BBKeyedUnarchiver::unarchiveRootObjects(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (mapped) kinds.registerKind(PKNLanthorCacheEntry::kKind, *mapped);
    std::vector<std::shared_ptr<const pods::BBCoding>> list;
    for (const pods::BBCodingPtr& root : roots ? *roots : std::vector<pods::BBCodingPtr>{}) {
      if (auto current = std::dynamic_pointer_cast<SVLanthorCacheEntry>(root)) {
        list.push_back(current);
        continue;
      }
      auto legacy = std::dynamic_pointer_cast<PKNLanthorCacheEntry>(root);
      if (!legacy) continue;  // neither form: skipped
      // Trimming and rebuilding moves a path stored under another home to today's Documents:
      // /home/earlier/Documents/TrevixCloud/a.pdf becomes TrevixCloud/a.pdf inside the current
      // folder.
      const std::string old_path = pods::fullPathFromTrimmedPath(pods::trimmedPathFromFullPath(legacy->path));
      // An entry whose copy is gone leaves the list, and does not count as a kept file.
      if (!pods::itemExistsAtPath(old_path)) continue;
      const std::optional<std::string> new_path =
          SVServices::lanthorCachedPathForAssetID(legacy->assetID, pods::lastPathComponent(old_path), true);
      // The move reports success as 0. No new path is given for an asset ID that cannot name a
      // folder, such as ../x, and that case is handled like a failed move.
      if (!new_path || app::FileOpenUtils::shared().moveItemAndThumbnailAtPath(old_path, *new_path) != 0) {
        // The file stays where it is, with its outbox entries.
        KNWorkflowsLog("Cache: a cached file of an earlier version could not be moved and was kept");
        kept_legacy_file = true;
        continue;
      }
      // Both dirty flags are carried over, because they are what later stops a refresh from
      // overwriting the page or removing the copy.
      list.push_back(std::make_shared<SVLanthorCacheEntry>(
          pods::lastPathComponent(*new_path), legacy->assetID, legacy->modifiedDate, legacy->isDirtyForPageIndexUpdate,
          legacy->isDirtyForBookmarksUpdate, false, false, true, std::nullopt));
      if (legacy->modifiedDate) SVServices::setCloudModifiedDateForFile(legacy->modifiedDate->seconds, *new_path, true);
      // The new path is the first argument and the old one the second.
      if (outbox) outbox->updateFilepathForOldFilepath(*new_path, old_path);
    }
    const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(list);
    if (list.empty())
      defaults.RemoveObject(kCachedFileListKey);
    else
      defaults.SetObject(kCachedFileListKey, Value(platform::settings::Bytes(archive.begin(), archive.end())));
  }
  const std::string legacy_folder = pods::BBDocumentsDirectoryPath() + "/" + kLegacyFolderName;
  // symlink_status does not follow links, so a symbolic link with this name is not taken for the
  // folder and stays.
  std::error_code error;
  // Kept while it holds a file that could not be moved.
  if (!kept_legacy_file && fs::is_directory(fs::symlink_status(legacy_folder, error))) fs::remove_all(legacy_folder, error);
  // Set even when a file was kept, so a failed move is not tried again at the next start.
  defaults.SetObject(kCacheMigratedKey, Value(true));
  defaults.Synchronize();
}

// Returns false for an index outside the list and for an asset with a pending or running transfer.
// Removal by asset ID ends here as well, so the outbox rule holds on both ways in.
bool KNLanthorCacheManager::purgeFromCacheFileWithIndex(std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cachedFilesList().size()) return false;
  const EntryPtr entry = cachedFilesList()[static_cast<std::size_t>(index)];
  if (auto queue = outbox(); queue && queue->isTransferInProgressOrPendingForFileWithAssetID(entry->assetID))
    return false;
  return SVLanthorCacheManager::purgeFromCacheFileWithIndex(index);
}

bool KNLanthorCacheManager::removeFromCacheFileWithAssetID(const std::string& asset_id, bool force_remove) {
  const auto& list = cachedFilesList();
  auto it = std::find_if(list.begin(), list.end(), [&](const EntryPtr& e) { return e->assetID == asset_id; });
  if (it == list.end()) return false;
  // Kept as an index rather than an iterator across the outbox call; it is right only while
  // dequeuing leaves the cached list as it is.
  const std::int64_t index = it - list.begin();
  // The entries have to go first, since the purge below would refuse an asset that is still
  // pending. If the outbox declines, as it does for a pending file without force, nothing is
  // changed.
  if (auto queue = outbox(); queue && !queue->dequeueFileWithAssetID(asset_id, force_remove)) return false;
  return purgeFromCacheFileWithIndex(index);
}

void KNLanthorCacheManager::renameFileWithAssetID(const std::string& asset_id, const std::string& new_filename) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return;
  // Copied, because the base class changes the name in this same entry object; comparing the two
  // afterwards is how a refused rename is noticed, and then the thumbnail must not move.
  const std::string old_name = entry->name;
  SVLanthorCacheManager::renameFileWithAssetID(asset_id, new_filename);
  if (entry->name == old_name) return;  // not renamed
  const auto from = SVServices::lanthorCachedPathForAssetID(asset_id, old_name, false);
  const auto to = SVServices::lanthorCachedPathForAssetID(asset_id, entry->name, false);
  if (from && to) app::FileOpenUtils::shared().moveThumbnailForPath(*from, *to);
}

void KNLanthorCacheManager::updateCacheWithMetadata(const Array& metadata,
                                                    const std::optional<std::vector<std::string>>& requested) {
  auto services = options_.services.lock();
  const std::optional<std::string> auto_upload = services ? services->autoUploadID() : std::nullopt;
  std::set<std::string> handled;
  for (const Value& element : metadata) {
    const auto* fields = element.dictionary();
    if (!fields) continue;
    const Dictionary& record = **fields;
    const std::string* asset_id = StringField(record, Keys::Id);
    if (!asset_id) continue;
    EntryPtr entry = entryWithAssetID(*asset_id);
    if (!entry) continue;
    // An empty or unreadable date leaves the stored one in place.
    if (const std::string* modified = StringField(record, Keys::modified); modified && !modified->empty())
      if (const auto date = pods::DateWithUTCDateString(*modified)) setModifiedDate(*date, *asset_id, false);
    if (const std::string* name = StringField(record, Keys::name); name && *name != entry->name) {
      // Only a name that can be one local file name is taken.
      if (const auto path = SVServices::lanthorCachedPathForAssetID(*asset_id, *name, false)) {
        // The outbox is pointed at the new path before the rename, using the path just checked, so
        // a waiting upload follows its file.
        if (auto queue = outbox()) queue->updateFilepathForAssetID(*path, *asset_id);
        renameFileWithAssetID(*asset_id, *name);
      }
    }
    handled.insert(*asset_id);
    auto page = record.find(Keys::lastPageIndex);
    // A locally changed page wins over the server's. This runs after the rename, so entry->name
    // already gives the path under which the page has to be stored.
    if (!entry->isPageIndexDirty && page != record.end() && page->second.is_number() && !page->second.is_null())
      if (const auto path = SVServices::lanthorCachedPathForAssetID(*asset_id, entry->name, false))
        app::FileOpenUtils::shared().setLastViewedPageIndex(static_cast<std::int32_t>(page->second.AsInteger()), *path);
    const std::string* parent = StringField(record, Keys::parentID);
    // Rooted means having a parent other than the auto-upload folder. No parent gives false, and
    // with no auto-upload ID known every parent counts.
    setIsRooted(parent && (!auto_upload || *parent != *auto_upload), *asset_id, false);
  }
  // Without requested IDs nothing is removed, which is how a partial answer is applied.
  if (requested) {
    for (const std::string& id : *requested) {
      if (handled.count(id)) continue;
      const EntryPtr entry = entryWithAssetID(id);
      // Unsent changes keep their copy.
      if (!entry || entry->isPageIndexDirty || entry->isBookmarksDirty) continue;
      // Not forced, so the outbox can still refuse, and an asset with a transfer under way keeps
      // its copy though the server did not return it.
      removeFromCacheFileWithAssetID(id, false);
    }
  }
  commit();
}

void KNLanthorCacheManager::refreshMetadataInCachedFiles() {
  auto services = options_.services.lock();
  if (!services) return;
  if (services->rootID()) {
    refreshBody();
    return;
  }
  // The callbacks capture a bare this, so the weak flag tells them whether the manager still
  // exists. The check is enough only if they run on the thread that destroys it.
  std::weak_ptr<bool> alive = alive_;
  services->ensureLanthorRootIDWithSuccess(
      [this, alive] {
        if (!alive.expired()) refreshBody();
      },
      {});
}

void KNLanthorCacheManager::refreshBody() {
  auto services = options_.services.lock();
  if (!services) return;
  // Connector root folders are recognised by the id in their connector records and left out of the
  // query.
  std::set<std::string> roots;
  const std::vector<std::string> connectors = services->activeConnectors();
  for (const std::string& name : connectors)
    if (const auto record = services->connectorInfoForName(name))
      if (auto it = record->find("id"); it != record->end() && it->second.string()) roots.insert(*it->second.string());
  std::vector<std::string> ids;
  for (const EntryPtr& entry : cachedFilesList())
    if (!roots.count(entry->assetID)) ids.push_back(entry->assetID);
  // With nothing to ask about, no search is sent.
  if (ids.empty()) return;
  fetchPage(std::move(ids), connectors, std::nullopt, std::make_shared<Array>(), 0);
}

// Each call asks for one page and repeats the full query with the next key. All pages share one
// results array, and the cache is touched only after the last; if a page fails, the gathered
// records are dropped and the cache stays as it was.
void KNLanthorCacheManager::fetchPage(std::vector<std::string> ids, std::vector<std::string> sources,
                                      std::optional<std::string> page_key, std::shared_ptr<Array> results, int pages) {
  auto services = options_.services.lock();
  if (!services) return;
  Dictionary query{{"metadata", Value(refreshFields())},
                   {"q", Value(Dictionary{{"object_id", Value(Dictionary{{"$in", Value(Array(ids.begin(), ids.end()))}})}})}};
  if (!sources.empty()) query["sources"] = Value(Array(sources.begin(), sources.end()));
  if (options_.metadata_page_size > 0) query["page_size"] = Value(static_cast<std::int64_t>(options_.metadata_page_size));
  if (page_key) query["page_key"] = Value(*page_key);
  std::weak_ptr<bool> alive = alive_;
  services->searchWithJSONQuery(
      Value(std::move(query)),
      [this, alive, ids, sources, results, pages](const Array& page, const std::optional<std::string>& next) {
        if (alive.expired()) return;
        results->insert(results->end(), page.begin(), page.end());
        // pages counts from 0, so the call with pages 999 fetches the 1000th page and stops, since
        // 1000 < 1000 is false. An empty key means the same as no key.
        if (next && !next->empty() && pages + 1 < kMaxRefreshPages) {
          fetchPage(ids, sources, *next, results, pages + 1);
          return;
        }
        // Only a whole answer may remove copies.
        updateCacheWithMetadata(*results, next && !next->empty() ? std::nullopt : std::optional(ids));
      },
      {});
}

}  // namespace folivo
