// Recently delivered page images in memory, each with the page edits it was
// rendered from, so a look-up can refuse an image that no longer matches its
// page. A byte budget, least recently used out first; a memory warning
// empties it. Each image is charged its real pixel bytes (4 × width ×
// height), and one larger than the whole budget is never kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/image/image.h"
#include "pods/building-blocks/managed_observers.h"
#include "pods/scan/scan_page.h"

namespace pods {

using ScanImage = std::shared_ptr<const platform::Image>;

// The platform's low-memory notification (the application posts it).
inline constexpr const char kScanMemoryWarningNotification[] = "ApplicationDidReceiveMemoryWarningNotification";

struct ZFKScanMemoryCacheEntry {
  std::string entryKey;
  std::shared_ptr<ZFKScanOperationPipelineData> operationData;
  ScanImage image;
  std::chrono::steady_clock::time_point lastAccess;
  std::uint64_t imageSize = 0;
  // Orders accesses within one clock tick.
  std::uint64_t accessOrder = 0;
};

class ZFKScanImageMemoryCache : public std::enable_shared_from_this<ZFKScanImageMemoryCache> {
 public:
  // A cache of that budget, emptied by memory warnings (on the main queue).
  static std::shared_ptr<ZFKScanImageMemoryCache> initWithSizeInBytes(std::uint64_t bytes);
  ~ZFKScanImageMemoryCache();

  static std::string memoryKeyForResolution(std::int32_t resolution, const ZFKScanPage& page);
  static std::uint64_t sizeOfImage(const platform::Image& image) { return image.ByteCount(); }

  // The image held for the page at that resolution; with validate only if
  // it was rendered from the page's current edits (an entry that fails is
  // removed).
  ScanImage imageForResolution(std::int32_t resolution, const ZFKScanPage& page, bool validate);
  // Holds image under the page's key (replacing what it held), with a copy
  // of the edits it was rendered from.
  void addImage(const ScanImage& image, std::int32_t resolution, const ZFKScanPage& page,
                const ZFKScanOperationPipelineData* renderedOperationData);
  void flush();

  std::uint64_t maxSize() const { return max_size_; }
  std::int64_t currentSize();
  std::size_t count();

 private:
  explicit ZFKScanImageMemoryCache(std::uint64_t bytes);
  // On the cache queue.
  void removeEntry(const std::string& key);
  void pruneCacheToFitNewEntrySize(std::uint64_t charge);

  std::uint64_t max_size_;
  std::int64_t current_size_ = 0;
  std::uint64_t accesses_ = 0;
  std::map<std::string, ZFKScanMemoryCacheEntry> entries_;
  platform::dispatch::DispatchQueue cache_queue_{"CACHE_QUEUE"};
  BBObserverManager observers_{this};

  friend class ScanImageCacheTestAccess;
};

}  // namespace pods
