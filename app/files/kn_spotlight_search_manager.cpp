/*
 * Fills the search index from the Documents folder and turns a picked result back into an open
 * document. A rebuild request is parked in waiting_, and a single task on the indexing queue takes
 * requests from there until none is left, emptying the index and then walking the folder chunk by
 * chunk. mutex_ guards waiting_ and running_, and completion blocks are called outside it. The way
 * back needs no table: the identifier carries the file's archived information, which is decoded
 * and checked before the viewer gets it.
 */
#include "app/files/kn_spotlight_search_manager.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/files/file_open_utils.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "platform/files/files.h"
#include "platform/search/base64.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/keyed_archive.h"
#include "pods/emm/emm_application.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace {

namespace fs = std::filesystem;

const pods::BBPref<pods::PrefKind::kBoolean> kSpotlightEnabled{"spotlightEnabled", true};
const pods::BBPref<pods::PrefKind::kString> kSpotlightIndexingChunkSize{"spotlightIndexingChunkSize"};

constexpr char kSpotlightSearchFileOpen[] = "Spotlight Search:File Open";
// No identifier of ours comes near this; a longer one is refused unread.
constexpr std::size_t kMaxIdentifierSize = 64u << 10;

// The integer at the start of the text, as the stored size is read; 0 for none.
long long LeadingInteger(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // "120" gives 120, "-3" gives -3 and "none" gives 0; a number too large for the type gives 0
  // rather than the clamped maximum.
  return errno == ERANGE ? 0 : value;
}

// The path with its links resolved, when it exists.
std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

// Keeps its place between calls, so one walk can be spread over several chunks.
class KNSpotlightSearchManager::DirectoryEnumerator {
 public:
  explicit DirectoryEnumerator(const std::string& folder) {
    std::error_code error;
    walk_ = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
    // A folder that cannot be opened gives the end iterator, so the walk yields nothing instead of
    // failing.
    if (error) walk_ = fs::recursive_directory_iterator();
  }
  // The next regular file's standardized path; nothing at the end.
  std::optional<std::string> nextFile() {
    std::error_code error;
    for (; walk_ != fs::recursive_directory_iterator(); walk_.increment(error)) {
      if (error) {
        // An entry that vanished or cannot be read ends nothing but itself.
        error.clear();
        continue;
      }
      const fs::directory_entry& entry = *walk_;
      const std::string name = entry.path().filename().string();
      if (!name.empty() && name[0] == '.') {
        // Skipping the entry alone would still walk what a hidden folder holds. The call must come
        // before the next increment, which is what would descend.
        walk_.disable_recursion_pending();
        continue;
      }
      // Links are not followed: a link is no file of Documents of its own.
      const fs::file_status status = entry.symlink_status(error);
      if (error || !fs::is_regular_file(status)) {
        error.clear();
        continue;
      }
      std::string path = pods::stringByStandardizingPath(entry.path().string());
      // Steps past this file now, so the next call does not return it again. The path is copied
      // first because entry refers into the iterator.
      walk_.increment(error);
      return path;
    }
    return std::nullopt;
  }

 private:
  fs::recursive_directory_iterator walk_;
};

bool KNSpotlightSearchManager::get_spotlightEnabled() { return kSpotlightEnabled.get(); }
void KNSpotlightSearchManager::set_spotlightEnabled(bool enabled) { kSpotlightEnabled.set(enabled); }
std::string KNSpotlightSearchManager::get_spotlightIndexingChunkSize() {
  return kSpotlightIndexingChunkSize.get().value_or(defaultIndexingChunkSize);
}
void KNSpotlightSearchManager::set_spotlightIndexingChunkSize(const std::optional<std::string>& size) {
  kSpotlightIndexingChunkSize.set(size);
}

std::shared_ptr<KNSpotlightSearchManager> KNSpotlightSearchManager::shared() {
  // Decided once: a null result is kept as well, so turning the preference on later has no effect
  // until the next start. The index is opened last, after the preference and the managed switch
  // have allowed it.
  static const std::shared_ptr<KNSpotlightSearchManager> manager = []() -> std::shared_ptr<KNSpotlightSearchManager> {
    if (!get_spotlightEnabled()) return nullptr;
    const auto feature = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
    if (!feature || !feature->spotlightIsEnabled()) return nullptr;
    auto index = std::make_shared<platform::search::SearchIndex>(platform::search::SearchIndex::DefaultPath());
    if (!index->isOpen()) return nullptr;
    return std::make_shared<KNSpotlightSearchManager>(std::move(index));
  }();
  return manager;
}

KNSpotlightSearchManager::KNSpotlightSearchManager(std::shared_ptr<platform::search::SearchIndex> index)
    : index_(index ? std::move(index)
                   : std::make_shared<platform::search::SearchIndex>(platform::search::SearchIndex::DefaultPath())) {}

// Drops the waiting request first, so the task finds nothing more to do once its present rebuild
// ends. The queue member then waits for that task as it is destroyed.
KNSpotlightSearchManager::~KNSpotlightSearchManager() {
  std::optional<Request> dropped;
  {
    const std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
  }
  if (dropped && dropped->completion) dropped->completion(true);
}

void KNSpotlightSearchManager::resetAndBuildSpotlightIndexWithCompletion(std::function<void(bool)> completion) {
  std::optional<Request> dropped;
  bool start = false;
  {
    const std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
    waiting_ = Request{std::move(completion)};
    // Set when the task is queued, not when it starts, so requests arriving in between do not
    // queue a second task.
    if (!running_) running_ = start = true;
  }
  // Called on the caller's thread with the mutex released, since a block that asks for another
  // rebuild would otherwise lock it twice.
  if (dropped && dropped->completion) dropped->completion(true);
  if (!start) return;
  // The queue's task runs every waiting rebuild in turn; the manager lives
  // until its queue is done (its destructor waits for it).
  indexing_queue_.Async([this] { Rebuild(); }, "rebuild search index");
}

void KNSpotlightSearchManager::Rebuild() {
  for (;;) {
    std::optional<Request> request;
    {
      std::lock_guard lock(mutex_);
      request.swap(waiting_);
      if (!request) {
        // Cleared under the same lock that found nothing waiting. A request coming just after sees
        // false and queues a new task; with two separate locks it could be left with no task to
        // take it.
        running_ = false;
        idle_.notify_all();
        return;
      }
    }
    // Errors of the index leave it as it is; the walk goes on.
    index_->deleteAllSearchableItems();
    indexItemsAtDirectoryURL(pods::BBDocumentsDirectoryPath(), [] {});
    if (request->completion) request->completion(false);
  }
}

void KNSpotlightSearchManager::indexItemsAtDirectoryURL(const std::string& folder,
                                                        const std::function<void()>& completion) {
  DirectoryEnumerator enumerator(folder);
  indexChunkOfFilesFromEnumerator(enumerator, completion);
}

void KNSpotlightSearchManager::indexChunkOfFilesFromEnumerator(DirectoryEnumerator& enumerator,
                                                               const std::function<void()>& completion) {
  for (;;) {
    // With 250 files and a size of 100 the chunks hold 100, 100 and 50, then an empty one ends the
    // loop. A size of 0 or less makes the first chunk empty, so nothing is indexed and the block
    // still runs.
    std::vector<platform::search::SearchableItem> items;
    // The size is read again for every file, so a change applies at once.
    while (static_cast<long long>(items.size()) < LeadingInteger(get_spotlightIndexingChunkSize())) {
      const std::optional<std::string> path = enumerator.nextFile();
      if (!path) break;
      const auto info = PKNFileInfoUtils::fileInfoForPath(*path, std::nullopt);
      if (!info) continue;
      items.push_back(searchableItemForFileInfo(*info));
    }
    if (items.empty()) break;
    index_->indexSearchableItems(items);
  }
  if (completion) completion();
}

platform::search::SearchableItem KNSpotlightSearchManager::searchableItemForFileInfo(const PKNLocalFileInfo& info) {
  platform::search::SearchableItem item;
  // The whole archive serves as the identifier, so fileInfoForIdentifier can restore the file
  // without a lookup.
  item.uniqueIdentifier = platform::search::Base64Encode(pods::BBKeyedArchiver::archivedDataWithRootObject(info));
  item.domainIdentifier = info.archiveKind();
  const std::string extension = pods::pathExtension(info.path());
  item.contentType = platform::files::MediaTypeForExtension(extension).value_or("application/octet-stream");
  item.title = info.name();
  item.thumbnailData = FileOpenUtils::shared().pngThumnailForPath(info.path());
  item.contentModificationDate = info.displayDate().seconds;
  item.contentDescription = extension;
  // toupper needs a value in the unsigned char range, and a plain char may be negative for bytes
  // above 127. "pdf" becomes "PDF".
  std::transform(item.contentDescription.begin(), item.contentDescription.end(), item.contentDescription.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return item;
}

std::shared_ptr<PKNLocalFileInfo> KNSpotlightSearchManager::fileInfoForIdentifier(const std::string& identifier) {
  if (identifier.size() > kMaxIdentifierSize) return nullptr;
  const std::optional<std::string> archive = platform::search::Base64Decode(identifier);
  if (!archive) return nullptr;
  auto info = std::dynamic_pointer_cast<PKNLocalFileInfo>(pods::BBKeyedUnarchiver::unarchiveRootObject(*archive));
  if (!info || info->isDirectory()) return nullptr;
  // The archive's path is kept inside Documents by its reading; its links
  // resolved, the file must be a regular file there too.
  const std::optional<std::string> documents = RealPath(pods::BBDocumentsDirectoryPath());
  const std::optional<std::string> file = RealPath(info->path());
  // The slash after the prefix matters: with Documents at /home/u/Documents, the file
  // /home/u/Documents2/a.pdf has the same prefix but lies outside. The size test keeps that index
  // in range and refuses the folder itself.
  if (!documents || !file || file->size() <= documents->size() + 1 ||
      file->compare(0, documents->size(), *documents) != 0 || (*file)[documents->size()] != '/')
    return nullptr;
  struct stat st {};
  if (::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return info;
}

bool KNSpotlightSearchManager::continueUserActivity(const KNUserActivity& activity) {
  const auto found = activity.userInfo.find(searchableItemActivityIdentifier);
  if (found == activity.userInfo.end() || !found->second.string()) return false;
  const std::shared_ptr<PKNLocalFileInfo> info = fileInfoForIdentifier(*found->second.string());
  if (!info) return false;
  // Checked before the event is tracked, so only results that go on to the viewer are counted.
  if (KNShellServices::shared().shouldSuppressExternalOpenRequests()) return false;
  folivo::PVAnalytics::shared().trackEvent(kSpotlightSearchFileOpen);
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(info, 0);
  return true;
}

void KNSpotlightSearchManager::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  // running_ stays true until the last rebuild's block has returned, so that block's effects are
  // complete here.
  idle_.wait(lock, [this] { return !running_ && !waiting_; });
}

}  // namespace app
