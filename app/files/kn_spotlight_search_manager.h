// The documents of the Documents folder offered to the desktop's search
// box: the manager rebuilds the search index from scratch whenever asked
// (at launch and whenever Documents changes), a chunk of files at a time,
// on a background queue of its own, and opens the document the user picks
// among the results. It exists only while the user and the managed
// configuration allow indexing.
//
// A result's identifier is the Base64 of the keyed archive of the file's
// information. It comes back from outside the app, so it is decoded only
// as a local file's information whose file is a regular file inside
// Documents once its links are resolved; anything else opens nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/files/kn_search_index_rebuilder.h"
#include "app/files/pkn_local_file_info.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/search/search_index.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/prefs.h"

namespace app {

// An activity the desktop continues in the app: a picked search result.
struct KNUserActivity {
  std::string activityType;
  platform::settings::Dictionary userInfo;
};

class KNSpotlightSearchManager final : public KNSearchIndexRebuilder,
                                       public std::enable_shared_from_this<KNSpotlightSearchManager> {
 public:
  static constexpr const char* indexName = "TrevixSpotlightIndex";
  // The activity of a picked result, and the user-info key of its identifier.
  static constexpr const char* searchableItemActionType = "com.apple.corespotlightitem";
  static constexpr const char* searchableItemActivityIdentifier = "kCSSearchableItemActivityIdentifier";
  static constexpr const char* defaultIndexingChunkSize = "100";

  // The user allows the index (YES unless a number says otherwise).
  static bool get_spotlightEnabled();
  static void set_spotlightEnabled(bool enabled);
  // Files handed to the index at a time, as a string holding an integer;
  // nothing removes the key.
  static std::string get_spotlightIndexingChunkSize();
  static void set_spotlightIndexingChunkSize(const std::optional<std::string>& size);

  // The manager, made at the first call when indexing is allowed (the
  // preference, a caches folder for the index, the managed switch); else
  // null for the life of the process.
  static std::shared_ptr<KNSpotlightSearchManager> shared();

  // Over the index given (the caches folder's when null).
  explicit KNSpotlightSearchManager(std::shared_ptr<platform::search::SearchIndex> index = nullptr);
  // Waits for the running rebuild; a waiting one is dropped.
  ~KNSpotlightSearchManager() override;

  const std::shared_ptr<platform::search::SearchIndex>& spotlightIndex() const { return index_; }

  // ---- KNSearchIndexRebuilder
  void resetAndBuildSpotlightIndex() override { resetAndBuildSpotlightIndexWithCompletion(nullptr); }

  // Rebuilds the index from the Documents folder. At most one rebuild runs
  // and one waits: a request while one waits takes its place. The block
  // (on the indexing queue) gets true when its request was dropped before
  // it started, false once its rebuild is done.
  void resetAndBuildSpotlightIndexWithCompletion(std::function<void(bool dropped)> completion);

  // A walk of the regular files below a folder, hidden entries and what
  // lies below them left out, in chunks.
  class DirectoryEnumerator;
  // Indexes every regular file below the folder, then calls the block.
  void indexItemsAtDirectoryURL(const std::string& folder, const std::function<void()>& completion);
  // Chunk after chunk of the walk until one is empty, then the block.
  void indexChunkOfFilesFromEnumerator(DirectoryEnumerator& enumerator, const std::function<void()>& completion);

  // Opens the document of a picked result (main loop); whether it did.
  bool continueUserActivity(const KNUserActivity& activity);

  // The item describing a file, as the index holds it.
  static platform::search::SearchableItem searchableItemForFileInfo(const PKNLocalFileInfo& info);
  // The file a result's identifier names, when it decodes as described above.
  static std::shared_ptr<PKNLocalFileInfo> fileInfoForIdentifier(const std::string& identifier);

  // Waits until no rebuild runs or waits (tests).
  void waitUntilIdle();

 private:
  struct Request {
    std::function<void(bool)> completion;
  };
  void Rebuild();

  std::shared_ptr<platform::search::SearchIndex> index_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool running_ = false;
  std::optional<Request> waiting_;
  // Declared last: its destructor finishes the running rebuild while the
  // members above still exist.
  platform::dispatch::DispatchQueue indexing_queue_{"search index"};
};

}  // namespace app
