// The store of one scan: a folder holding document.json (the page list) and
// assets/ with one JPEG per page, each page's renditions folder beside its
// JPEG. Turns photos into page records, keeps the page order, announces
// added and reordered pages and the deletion of the document, and hands out
// page images at the three named resolutions through at most five live
// page pipelines and a memory cache.
//
// Asset names read from document.json are checked ([A-Za-z0-9-]+.jpeg,
// inside assets/): a document naming any other file is refused, so no
// crafted name reads, writes or deletes outside the scan. document.json is
// written to a temporary file and renamed, so a save that is cut short
// leaves the old file or the new one, never part of either.
//
// Threads: the page list, transactions and reports belong to the main
// thread; the pipeline table to the serial "PIPELINE_ACCESS" queue; image
// work runs on the concurrent "SCAN_IMAGE_PROCESSING" queue. Asynchronous
// fetches complete on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "pods/scan/scan_image_cache.h"
#include "pods/scan/scan_pipeline.h"
#include "pods/scan/scan_queue.h"
#include "pods/scan/scan_resolution.h"

namespace pods {

// A page's place in the pages-added notification: item = page index.
struct ScanIndexPath {
  std::size_t item = 0;
  std::size_t section = 0;
  bool operator==(const ScanIndexPath&) const = default;
};

struct ZFKScanPipelineEntry {
  std::shared_ptr<ZFKScanImagePipeline> pipeline;
  // Set while the pipeline delivers its final results.
  std::shared_ptr<platform::dispatch::DispatchGroup> shutdownGroup;
};

using ScanPagePtr = std::shared_ptr<ZFKScanPage>;
// (image, error, final).
using ScanFetchCompletion = std::function<void(const ScanImage& image, const ScanError& error, bool final)>;

class ZFKScanDocument : public BBDictionaryBackedProperties,
                        public ZFKScanImagePipelineDelegate,
                        public std::enable_shared_from_this<ZFKScanDocument> {
 public:
  static constexpr double MAX_PRINT_RESOLUTION = 3500;
  static constexpr double MAX_THUMBNAIL_RESOLUTION = 250;
  static constexpr std::uint64_t MAX_MEMORY_CACHE_SIZE_BYTES = 26214400;
  static constexpr std::size_t MAX_ACTIVE_PIPELINES = 5;
  static constexpr const char* RESOLUTION_NAME_PRINT = "print";
  static constexpr const char* RESOLUTION_NAME_UI = "ui";
  static constexpr const char* RESOLUTION_NAME_THUMBNAIL = "thumb";
  static constexpr const char* USERINFO_PAGE_INDEXES = "page_indexes";
  static constexpr const char* USERINFO_UPDATE_PAGE_INDEX = "update_index";
  static constexpr const char* NOTIFICATION_PAGES_ADDED = "ZFKScanDocument.NOTIFICATION_PAGES_ADDED";
  static constexpr const char* NOTIFICATION_PAGES_REORDERED = "ZFKScanDocument.NOTIFICATION_PAGES_REORDERED";
  static constexpr const char* NOTIFICATION_PAGES_UPDATED = "ZFKScanDocument.NOTIFICATION_PAGES_UPDATED";
  static constexpr const char* NOTIFICATION_DOCUMENT_DELETED = "ZFKScanDocument.NOTIFICATION_DOCUMENT_DELETED";

  // Sets the folder, quality, cache and queues; touches no file. threads:
  // of the processing queue (0: the machine's).
  static std::shared_ptr<ZFKScanDocument> initWithURL(const std::string& url, double jpeg_quality,
                                                      int threads = 0);
  explicit ZFKScanDocument(int threads = 0);
  ~ZFKScanDocument() override;

  BBProperty<BBObject> pageStorage{this, "pageStorage"};
  WrapperTable registerArrayWrappers() const override;

  const std::string& url() const { return url_; }
  std::string assetsUrl() const;
  std::string documentJsonUrl() const;
  double jpegQuality() const { return jpeg_quality_; }
  const std::shared_ptr<ZFKScanImageMemoryCache>& memoryCache() const { return memory_cache_; }

  // A name of the form assets are given: [A-Za-z0-9-]+ followed by ".jpeg".
  static bool IsValidAssetName(const std::string& name);
  // assets/NAME for a valid name that resolves inside assets/ (and is no
  // link); nothing otherwise.
  std::optional<std::string> AssetPath(const std::string& name) const;

  ScanError createDocument();
  ScanError openDocument();
  ScanError saveDocument();
  void deleteDocumentWithCompletion(std::function<void(const ScanError&)> completion);
  void shutdownDocumentWithCompletion(std::function<void()> completion);

  // The page for a photo, its JPEG written to assets/; not added.
  ScanPagePtr createPageWithImage(const platform::Image& image, bool calculateCropPoints, bool clean,
                                  ScanError* error);
  std::vector<ScanPagePtr> pages();
  void addPage(const ScanPagePtr& page);
  void removePage(const ScanPagePtr& page);
  void removePageAtIndex(std::size_t index);
  void movePage(const ScanPagePtr& page, const ScanPagePtr& before);
  ScanError deletePage(const ScanPagePtr& page);
  void beginTransaction();
  void commitTransaction();
  void cancelTransaction();
  bool inTransaction() const { return pages_transaction_.has_value(); }
  static std::string createImageName();

  // The page's pipeline (the completion runs on the pipeline-access queue).
  void pipelineForPage(const ScanPagePtr& page,
                       std::function<void(const std::shared_ptr<ZFKScanImagePipeline>&, const ScanError&)> completion);
  void fetchFinalizedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                         ScanFetchCompletion completion);
  // Waits for the final image; never on the pipeline-access or processing
  // queues.
  ScanImage fetchFinalizedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page, ScanError* error);
  void fetchImageForCroppingWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                           ScanFetchCompletion completion);
  ScanImage fetchImageForCroppingWithResolution(std::int32_t resolution, const ScanPagePtr& page, ScanError* error);
  ScanImage fetchCachedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page, bool validate);

  void pipelineWillStartDeliverResults(ZFKScanImagePipeline& pipeline) override;
  void pipelineDidEndDeliverResults(ZFKScanImagePipeline& pipeline) override;

  // Live pipelines (for tests).
  std::size_t activePipelineCount();
  platform::dispatch::Executor& imageProcessingQueue() { return *image_processing_queue_; }

 private:
  std::shared_ptr<BBDPWrappyArrayProxy> Storage();
  void ReportReorder();
  void ReportAdded();
  void ReportUpdated();
  // On the pipeline-access queue.
  void AcquirePipeline(const std::string& asset, const OperationDataPtr& data,
                       std::function<void(const std::shared_ptr<ZFKScanImagePipeline>&, const ScanError&)> completion);
  void FetchStage(std::int32_t resolution, const ScanPagePtr& page, bool final_stage, ScanFetchCompletion completion);
  ScanImage FetchStageAndWait(std::int32_t resolution, const ScanPagePtr& page, bool final_stage, ScanError* error);

  std::string url_;
  double jpeg_quality_ = 0;
  std::optional<std::vector<ScanPagePtr>> pages_transaction_;
  bool page_was_moved_ = false;
  std::optional<std::vector<ScanIndexPath>> pages_added_;
  std::optional<std::vector<std::size_t>> page_was_updated_;
  std::shared_ptr<ZFKScanImageMemoryCache> memory_cache_;

  // Touched on the pipeline-access queue only.
  std::map<std::string, ZFKScanPipelineEntry> active_pipelines_;
  bool shutting_down_ = false;
  platform::dispatch::DispatchGroup max_pipeline_group_;
  platform::dispatch::DispatchGroup active_pipeline_group_;

  // Last, so that they go first: their tasks finish before the rest goes.
  OwnedQueue image_processing_queue_;
  OwnedQueue pipeline_access_queue_{"PIPELINE_ACCESS"};
};

}  // namespace pods
