/*
 * Keeps rendered images in memory within a byte budget, each with a copy of the operations it was
 * rendered from, so that a look-up can tell whether the image still fits its page. The entries,
 * their total size and the access counter are touched only in blocks run on cache_queue_.
 * removeEntry and pruneCacheToFitNewEntrySize do not enter that queue themselves, so they must be
 * called from inside such a block.
 */
#include "pods/scan/scan_image_cache.h"

#include <algorithm>
#include <vector>

#include "pods/scan/scan_resolution.h"

namespace pods {

std::shared_ptr<ZFKScanImageMemoryCache> ZFKScanImageMemoryCache::initWithSizeInBytes(std::uint64_t bytes) {
  std::shared_ptr<ZFKScanImageMemoryCache> cache(new ZFKScanImageMemoryCache(bytes));
  // The cache owns this observer; a strong reference in its block would keep the cache alive for
  // ever.
  std::weak_ptr<ZFKScanImageMemoryCache> weak = cache;
  cache->observers_.addManagedObserverForName(kScanMemoryWarningNotification,
                                              [weak](const platform::dispatch::Notification&) {
                                                if (auto strong = weak.lock()) strong->flush();
                                              });
  return cache;
}

ZFKScanImageMemoryCache::ZFKScanImageMemoryCache(std::uint64_t bytes) : max_size_(bytes) {}
ZFKScanImageMemoryCache::~ZFKScanImageMemoryCache() = default;

std::string ZFKScanImageMemoryCache::memoryKeyForResolution(std::int32_t resolution, const ZFKScanPage& page) {
  // The size, not the resolution number, is in the key, so resolutions of equal size share an
  // entry.
  return page.asset() + ":" + SizeText(sizeForResolution(resolution));
}

ScanImage ZFKScanImageMemoryCache::imageForResolution(std::int32_t resolution, const ZFKScanPage& page,
                                                      bool validate) {
  const std::string key = memoryKeyForResolution(resolution, page);
  const auto current = page.operations();
  ScanImage image;
  cache_queue_.Sync([&] {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    // Without validation an image is returned even if the page has been edited since.
    if (!validate || RecordsEqual(it->second.operationData.get(), current.get())) {
      image = it->second.image;
      it->second.lastAccess = std::chrono::steady_clock::now();
      it->second.accessOrder = ++accesses_;
    }
    // The entry is out of date, so it is dropped now and its bytes are freed.
    if (!image) removeEntry(key);
  }, "cache look-up");
  return image;
}

void ZFKScanImageMemoryCache::addImage(const ScanImage& image, std::int32_t resolution, const ZFKScanPage& page,
                                       const ZFKScanOperationPipelineData* rendered) {
  if (!image) return;
  const std::string key = memoryKeyForResolution(resolution, page);
  auto copy = rendered ? CopyRecord(*rendered) : nullptr;
  const std::uint64_t charge = sizeOfImage(*image);
  cache_queue_.Sync([&] {
    // The old image goes first, even if the new one turns out too large to keep: it must not be
    // served again, nor its size counted twice.
    removeEntry(key);
    // An image larger than the whole budget would push everything out and
    // still not fit: it is not kept.
    if (charge > max_size_) return;
    ZFKScanMemoryCacheEntry entry{key, std::move(copy), image, std::chrono::steady_clock::now(), charge,
                                  ++accesses_};
    pruneCacheToFitNewEntrySize(charge);
    current_size_ += static_cast<std::int64_t>(charge);
    entries_[key] = std::move(entry);
  }, "cache store");
}

void ZFKScanImageMemoryCache::removeEntry(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  current_size_ -= static_cast<std::int64_t>(it->second.imageSize);
  if (current_size_ < 0) current_size_ = 0;
  entries_.erase(it);
}

// Removes the least recently used entries until they free at least the new charge. The total was
// within the budget before, so the new image then fits: with a budget of 100, 90 in use and a
// charge of 30, at most 60 stay, and the total is at most 90.
void ZFKScanImageMemoryCache::pruneCacheToFitNewEntrySize(std::uint64_t charge) {
  if (static_cast<std::uint64_t>(current_size_) + charge <= max_size_) return;
  std::vector<const ZFKScanMemoryCacheEntry*> oldest_first;
  for (const auto& [key, entry] : entries_) oldest_first.push_back(&entry);
  std::sort(oldest_first.begin(), oldest_first.end(),
            [](const auto* a, const auto* b) {
              // Two accesses can carry the same clock time; the counter then decides.
              return a->lastAccess != b->lastAccess ? a->lastAccess < b->lastAccess
                                                    : a->accessOrder < b->accessOrder;
            });
  // The keys are copied because removeEntry destroys the entry that holds the original.
  std::vector<std::string> doomed;
  std::uint64_t removed = 0;
  for (const auto* entry : oldest_first) {
    if (removed >= charge) break;
    removed += entry->imageSize;
    doomed.push_back(entry->entryKey);
  }
  for (const std::string& key : doomed) removeEntry(key);
}

void ZFKScanImageMemoryCache::flush() {
  cache_queue_.Sync([&] {
    entries_.clear();
    current_size_ = 0;
  }, "cache flush");
}

std::int64_t ZFKScanImageMemoryCache::currentSize() {
  std::int64_t size = 0;
  cache_queue_.Sync([&] { size = current_size_; }, "cache size");
  return size;
}

std::size_t ZFKScanImageMemoryCache::count() {
  std::size_t n = 0;
  cache_queue_.Sync([&] { n = entries_.size(); }, "cache count");
  return n;
}

}  // namespace pods
