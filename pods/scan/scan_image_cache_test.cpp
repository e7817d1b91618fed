// The page image cache: least recently used out first, look-ups refresh,
// validation against the page's edits, one charge per key, memory
// warnings, and images charged their real bytes.
#include "pods/scan/scan_image_cache.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "pods/scan/scan_resolution.h"
#include "pods/scan/scan_test_support.h"

namespace pods {

class ScanImageCacheTestAccess {
 public:
  static void Remove(ZFKScanImageMemoryCache& cache, const std::string& key, std::uint64_t charge) {
    cache.cache_queue_.Sync([&] {
      cache.entries_[key] = ZFKScanMemoryCacheEntry{key, nullptr, nullptr, {}, charge, 0};
      cache.removeEntry(key);
    });
  }
};

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::shared_ptr<ZFKScanPage> CachePage(const std::string& name, std::uint64_t level = 0) {
  auto page = BBDictionaryBackedProperties::Make<ZFKScanPage>();
  page->assetName.set(BBObject(platform::settings::Value(name)));
  auto ops = BBDictionaryBackedProperties::Make<ZFKScanOperationPipelineData>();
  auto clean = BBDictionaryBackedProperties::Make<ZFKScanCleaningOperationData>();
  clean->cleaningLevel.set(level);
  ops->cleanData.set(BBModelPtr(clean));
  page->operationData.set(BBModelPtr(ops));
  return page;
}

// An image of exactly bytes bytes (4 × 256 × rows).
ScanImage ImageOfBytes(std::uint64_t bytes) {
  const auto rows = static_cast<std::uint32_t>(bytes / (4 * 256));
  return std::make_shared<const platform::Image>(scantest::PatternImage(256, rows));
}

class ScanImageCacheTest : public ::testing::Test {
 protected:
  void Add(const std::string& name, std::uint64_t bytes = 4 * kMiB) {
    auto page = CachePage(name);
    cache_->addImage(ImageOfBytes(bytes), kZFKScanResolutionPrint, *page, page->operations().get());
  }
  bool Holds(const std::string& name) {
    return cache_->imageForResolution(kZFKScanResolutionPrint, *CachePage(name), false) != nullptr;
  }
  // Before the cache: its memory-warning observer delivers on this loop.
  scantest::TestMainLoop main_;
  std::shared_ptr<ZFKScanImageMemoryCache> cache_ = ZFKScanImageMemoryCache::initWithSizeInBytes(26214400);
};

TEST_F(ScanImageCacheTest, TheLeastRecentlyUsedGoesFirstAndALookUpRefreshes) {
  for (const char* name : {"1", "2", "3", "4", "5", "6"}) Add(name);
  EXPECT_EQ(cache_->count(), 6u);
  EXPECT_EQ(cache_->currentSize(), static_cast<std::int64_t>(24 * kMiB));
  EXPECT_TRUE(Holds("1"));  // 1 is now the most recent
  Add("7");
  EXPECT_EQ(cache_->count(), 6u);
  EXPECT_TRUE(Holds("1"));
  EXPECT_FALSE(Holds("2"));
  EXPECT_TRUE(Holds("3"));
  // Replacing an image charges once.
  Add("7");
  Add("7");
  EXPECT_EQ(cache_->count(), 6u);
  EXPECT_EQ(cache_->currentSize(), static_cast<std::int64_t>(24 * kMiB));
}

TEST_F(ScanImageCacheTest, ImagesAreChargedTheirRealBytes) {
  // Six print renditions of 3500 × 2500 (35 MB each) once fitted a 25 MiB
  // budget; now none larger than the budget is kept, and smaller ones as
  // many as fit.
  Add("small-1", kMiB);
  auto big_page = CachePage("big");
  cache_->addImage(std::make_shared<const platform::Image>(scantest::PatternImage(3500, 2500)),
                   kZFKScanResolutionPrint, *big_page, nullptr);
  EXPECT_FALSE(Holds("big"));
  EXPECT_TRUE(Holds("small-1"));
  for (int i = 2; i <= 30; ++i) Add("small-" + std::to_string(i), kMiB);
  EXPECT_EQ(cache_->count(), 25u);
  EXPECT_LE(cache_->currentSize(), static_cast<std::int64_t>(cache_->maxSize()));
  Add("big-but-fits", 20 * kMiB);
  EXPECT_LE(cache_->currentSize(), static_cast<std::int64_t>(cache_->maxSize()));
  EXPECT_TRUE(Holds("big-but-fits"));
}

TEST_F(ScanImageCacheTest, ValidationAgainstThePagesEdits) {
  auto page = CachePage("p", 2);
  cache_->addImage(ImageOfBytes(kMiB), kZFKScanResolutionUI, *page, page->operations().get());
  EXPECT_NE(cache_->imageForResolution(kZFKScanResolutionUI, *page, true), nullptr);
  // Another resolution is another key.
  EXPECT_EQ(cache_->imageForResolution(kZFKScanResolutionThumbnail, *page, false), nullptr);
  page->operations()->clean()->cleaningLevel.set(6);
  EXPECT_NE(cache_->imageForResolution(kZFKScanResolutionUI, *page, false), nullptr);
  EXPECT_EQ(cache_->imageForResolution(kZFKScanResolutionUI, *page, true), nullptr);
  // The failed validation removed it.
  EXPECT_EQ(cache_->imageForResolution(kZFKScanResolutionUI, *page, false), nullptr);
  EXPECT_EQ(cache_->currentSize(), 0);
  // The key names the page and the resolution's size.
  EXPECT_EQ(ZFKScanImageMemoryCache::memoryKeyForResolution(kZFKScanResolutionPrint, *page), "p:{3500, 3500}");
}

TEST_F(ScanImageCacheTest, AMemoryWarningEmptiesIt) {
  Add("a");
  platform::dispatch::NotificationCenter::Default().Post(kScanMemoryWarningNotification);
  main_.loop().RunUntilIdle();
  EXPECT_FALSE(Holds("a"));
  EXPECT_EQ(cache_->currentSize(), 0);
}

TEST_F(ScanImageCacheTest, ARemovalBelowZeroStopsAtZero) {
  Add("a", kMiB);
  ScanImageCacheTestAccess::Remove(*cache_, "stray", 8 * kMiB);
  EXPECT_EQ(cache_->currentSize(), 0);
}

}  // namespace
}  // namespace pods
