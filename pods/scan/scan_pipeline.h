// The page image pipeline: the captured photo through a fixed chain of
// stages (captured, rotated, cropped, cleaned), each keeping its image and
// the operation data it was made from in the page's renditions folder, so a
// changed edit recomputes only its stage and those after it. Reduced copies
// of a stage image for a named maximum size ("renditions") are kept beside
// it and reused until the stage image is newer.
//
// One pipeline serves one page for a delivery cycle: waiters register
// callbacks, a run brings every stage up to date on the processing queue,
// an interim result is delivered before the slow cleaning step, and one
// final delivery serves every waiter. A waiter that arrives after a final
// delivery starts a new run, so no wait is left unserved.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/image/image.h"
#include "pods/scan/scan_errors.h"
#include "pods/scan/scan_page.h"
#include "pods/scan/scan_queue.h"
#include "pods/scan/scan_resolution.h"

namespace pods {

using ScanImage = std::shared_ptr<const platform::Image>;
using OperationDataPtr = std::shared_ptr<ZFKScanOperationPipelineData>;

class ZFKScanImagePipeline;

// Brackets every final delivery.
class ZFKScanImagePipelineDelegate {
 public:
  virtual ~ZFKScanImagePipelineDelegate() = default;
  virtual void pipelineWillStartDeliverResults(ZFKScanImagePipeline& pipeline) = 0;
  virtual void pipelineDidEndDeliverResults(ZFKScanImagePipeline& pipeline) = 0;
};

// (stage up to date, operation data it was made from, error, final).
using ZFKScanPipelineCompletion =
    std::function<void(const std::string& stage, const OperationDataPtr& data, const ScanError& error, bool final)>;
// (image, operation data, error, final).
using ZFKScanImageCompletion =
    std::function<void(const ScanImage& image, const OperationDataPtr& data, const ScanError& error, bool final)>;
using ZFKScanInterimCallback = std::function<void(const std::string& stage)>;

// The process-wide serial queue every cleaning runs on, one image at a time.
platform::dispatch::DispatchQueue& ScanCleanQueue();

class ZFKScanPipelineStage {
 public:
  ZFKScanPipelineStage(std::string name, double jpeg_quality, const std::string& storage_path,
                       std::weak_ptr<ZFKScanPipelineStage> previous);
  virtual ~ZFKScanPipelineStage() = default;
  ZFKScanPipelineStage(const ZFKScanPipelineStage&) = delete;
  ZFKScanPipelineStage& operator=(const ZFKScanPipelineStage&) = delete;

  const std::string& name() const { return name_; }
  double jpegQuality() const { return jpeg_quality_; }
  const std::string& imagePath() const { return image_path_; }
  const std::string& dataPath() const { return data_path_; }
  std::shared_ptr<ZFKScanPipelineStage> previousStage() const { return previous_.lock(); }

  // The data file holds the same operation dictionary.
  virtual bool validForOperationData(const ZFKScanOperationPipelineData& data);
  virtual bool showInterimForData(const ZFKScanOperationPipelineData&) { return false; }
  // Deletes the image and data files.
  virtual void invalidate();
  // The stage image: read from its file, or made from the previous stage's
  // and stored.
  virtual ScanImage getImageForOperationData(const ZFKScanOperationPipelineData& data, ScanError* error,
                                             const ZFKScanInterimCallback& interim);
  // The stage image fitted into size (a rendition file when smaller);
  // null and a file-not-found error without a stage image.
  virtual ScanImage imageForResolution(ScanSize size, const std::string& resolution_name, ScanError* error);
  // The stage's edit on input; null or input itself: nothing to do.
  virtual ScanImage performOperationData(const ZFKScanOperationPipelineData& data, const ScanImage& input,
                                         ScanError* error) = 0;
  // The part of the data the stage depends on.
  virtual platform::settings::Value operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) = 0;

  std::string RenditionPath(ScanSize size, const std::string& resolution_name) const;

 protected:
  ZFKScanPipelineStage(std::string name, double jpeg_quality, std::string image_path);

 private:
  std::string name_;
  double jpeg_quality_;
  std::string image_path_;
  std::string data_path_;
  std::weak_ptr<ZFKScanPipelineStage> previous_;
};

class ZFKScanPipelineStageCaptured final : public ZFKScanPipelineStage {
 public:
  ZFKScanPipelineStageCaptured(std::string name, double jpeg_quality, std::string captured_image_path);
  bool validForOperationData(const ZFKScanOperationPipelineData&) override { return true; }
  void invalidate() override {}
  ScanImage getImageForOperationData(const ZFKScanOperationPipelineData& data, ScanError* error,
                                     const ZFKScanInterimCallback& interim) override;
  ScanImage performOperationData(const ZFKScanOperationPipelineData&, const ScanImage& input, ScanError*) override {
    return input;
  }
  platform::settings::Value operationDataDictFromOperationData(const ZFKScanOperationPipelineData&) override {
    return {};
  }
};

class ZFKScanPipelineStageRotate final : public ZFKScanPipelineStage {
 public:
  using ZFKScanPipelineStage::ZFKScanPipelineStage;
  ScanImage performOperationData(const ZFKScanOperationPipelineData& data, const ScanImage& input,
                                 ScanError* error) override;
  platform::settings::Value operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) override;
};

class ZFKScanPipelineStageCrop final : public ZFKScanPipelineStage {
 public:
  using ZFKScanPipelineStage::ZFKScanPipelineStage;
  ScanImage performOperationData(const ZFKScanOperationPipelineData& data, const ScanImage& input,
                                 ScanError* error) override;
  platform::settings::Value operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) override;
};

class ZFKScanPipelineStageClean final : public ZFKScanPipelineStage {
 public:
  using ZFKScanPipelineStage::ZFKScanPipelineStage;
  bool showInterimForData(const ZFKScanOperationPipelineData& data) override;
  ScanImage performOperationData(const ZFKScanOperationPipelineData& data, const ScanImage& input,
                                 ScanError* error) override;
  platform::settings::Value operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) override;
};

class ZFKScanImagePipeline : public std::enable_shared_from_this<ZFKScanImagePipeline> {
 public:
  static constexpr const char* CAPTURED_STAGE_NAME = "captured";
  static constexpr const char* ROTATE_STAGE_NAME = "rotated";
  static constexpr const char* CROP_STAGE_NAME = "cropped";
  static constexpr const char* CLEAN_STAGE_NAME = "cleaned";

  static std::shared_ptr<ZFKScanImagePipeline> initWithMaxResolutions(
      std::vector<ZFKScanNamedResolution> resolutions, double jpeg_quality, const std::string& captured_image_path,
      const ZFKScanPage& page, platform::dispatch::Executor& processing_queue,
      std::weak_ptr<ZFKScanImagePipelineDelegate> delegate);
  ~ZFKScanImagePipeline();

  const std::string& pageAssetName() const { return page_asset_name_; }
  // A copy of the data to render.
  OperationDataPtr operationData() const;
  // Stores a deep copy; starts no run.
  void setOperationData(const ZFKScanOperationPipelineData* data);
  const std::vector<std::shared_ptr<ZFKScanPipelineStage>>& stages() const { return stages_; }
  const std::vector<ZFKScanNamedResolution>& resolutions() const { return resolutions_; }

  void waitForUpToDateWithCompletion(ZFKScanPipelineCompletion completion);
  void fetchImageForStage(const std::string& stage, const std::string& resolution_name,
                          ZFKScanImageCompletion completion);
  void fetchFinalImageForResolutionName(const std::string& resolution_name, ZFKScanImageCompletion completion);
  ScanImage imageForStageName(const std::string& stage, const std::string& resolution_name, ScanError* error);

  std::shared_ptr<ZFKScanPipelineStage> stageForName(const std::string& name) const;
  std::optional<ZFKScanNamedResolution> resolutionForName(const std::string& name) const;
  std::int64_t indexForStageName(const std::string& name) const;

  // How many runs have started (for tests).
  int runCount() const;

 private:
  ZFKScanImagePipeline(platform::dispatch::Executor& processing_queue);
  // On the update queue.
  void performUpdateAndDeliverResults();
  void notifyPipelineUpToDateForStage(const std::string& stage, const OperationDataPtr& data, const ScanError& error,
                                      bool final);

  std::string page_asset_name_;
  std::vector<ZFKScanNamedResolution> resolutions_;
  std::vector<std::shared_ptr<ZFKScanPipelineStage>> stages_;
  std::weak_ptr<ZFKScanImagePipelineDelegate> delegate_;
  platform::dispatch::Executor& processing_queue_;

  mutable std::mutex data_mutex_;
  OperationDataPtr operation_data_;

  std::mutex delivery_mutex_;
  std::optional<std::map<std::string, ScanImage>> delivery_cache_;

  // Touched on the update queue only.
  std::optional<std::string> interim_stage_;
  std::optional<std::vector<ZFKScanPipelineCompletion>> update_completions_;
  bool running_ = false;
  std::atomic<int> runs_{0};
  OwnedQueue update_queue_{"pipeline update"};
};

}  // namespace pods
