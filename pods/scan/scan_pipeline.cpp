/*
 * Takes a page's captured image through rotate, crop and clean, keeping for these stages a JPEG
 * and the settings that made it, so that a run redoes only what a changed setting affects. A fetch
 * joins the waiters on the update queue and, if no run is going, starts one on the processing
 * queue, where the last stage asks the one before it for input, back to the captured file. At the
 * end of a run the settings used are compared with the current ones: a difference starts another
 * run, otherwise the waiters get their final result. Waiters, interim stage and running flag are
 * touched on the update queue; settings and delivery cache each have a mutex.
 */
#include "pods/scan/scan_pipeline.h"

#include <filesystem>
#include <limits>

#include "platform/files/files.h"
#include "platform/image/image_transforms.h"
#include "pods/scan/scan_bridges.h"
#include "pods/scan/scan_files.h"

namespace pods {

namespace fs = std::filesystem;
using platform::settings::Value;

// One queue for the whole process, shared by the clean stages of all pipelines. It is made on
// first use and never deleted, so a clean still going at exit does not lose its queue.
platform::dispatch::DispatchQueue& ScanCleanQueue() {
  static auto* queue = new platform::dispatch::DispatchQueue("CLEAN QUEUE");
  return *queue;
}

namespace {

// A record's dictionary as a value; a missing record reads as an empty one.
Value DictionaryValue(const BBDictionaryBackedProperties* record) {
  // The deep copy cuts the value loose from the record. An absent record becomes an empty
  // dictionary, so it can be stored and compared like any other settings.
  return record ? Value(record->dict()).DeepCopy() : Value(platform::settings::Dictionary{});
}

}  // namespace

// --- stages

ZFKScanPipelineStage::ZFKScanPipelineStage(std::string name, double jpeg_quality, const std::string& storage_path,
                                           std::weak_ptr<ZFKScanPipelineStage> previous)
    : name_(std::move(name)),
      jpeg_quality_(jpeg_quality),
      image_path_((fs::path(storage_path) / (name_ + ".jpeg")).string()),
      data_path_((fs::path(storage_path) / (name_ + ".data")).string()),
      previous_(std::move(previous)) {}

// For a stage that reads an existing file: it takes the image path as given and has no previous
// stage.
ZFKScanPipelineStage::ZFKScanPipelineStage(std::string name, double jpeg_quality, std::string image_path)
    : name_(std::move(name)), jpeg_quality_(jpeg_quality), image_path_(std::move(image_path)) {}

// True when the settings stored beside the image equal this stage's part of the data. A record
// that is absent, unreadable or not a JSON object counts as invalid, so the stage is made again.
// Only its own settings are compared; a change in an earlier stage is carried forward by the loop
// in performUpdateAndDeliverResults.
bool ZFKScanPipelineStage::validForOperationData(const ZFKScanOperationPipelineData& data) {
  ScanError ignored;
  const std::optional<std::string> text = ReadWholeFile(data_path_, &ignored);
  if (!text) return false;
  const std::optional<Value> stored = platform::settings::ParseJson(*text);
  if (!stored || !stored->dictionary()) return false;
  return *stored == operationDataDictFromOperationData(data);
}

// Errors are ignored because either file may well be absent. Reduced renditions stay behind;
// imageForResolution finds them out by their dates.
void ZFKScanPipelineStage::invalidate() {
  std::error_code ignored;
  fs::remove(image_path_, ignored);
  fs::remove(data_path_, ignored);
}

// Works backwards by recursion: a stage without a file asks the previous one for its image,
// performs its own step on it and stores the outcome. With rotate and crop on disk and clean
// invalidated, only the clean step is performed.
ScanImage ZFKScanPipelineStage::getImageForOperationData(const ZFKScanOperationPipelineData& data, ScanError* error,
                                                         const ZFKScanInterimCallback& interim) {
  if (error) error->reset();
  // An existing file is taken without a look at data, so stale stages must have been invalidated
  // before this call.
  if (FileExists(image_path_)) return ReadImageFile(image_path_);
  const auto previous = previousStage();
  if (!previous) return nullptr;
  const ScanImage input = previous->getImageForOperationData(data, error, interim);
  // Without input nothing is written, so the next run tries this stage again.
  if (!input) return nullptr;
  // The interim bears the previous stage's name, because that stage's file is ready to show while
  // this one works.
  if (interim && showInterimForData(data)) interim(previous->name());
  ScanImage result = performOperationData(data, input, error);
  bool written = false;
  // A step that has nothing to do returns the input pointer itself. That case, a null result and
  // an empty one all skip the encoding and use the copy below.
  if (result && result != input && !result->empty()) {
    try {
      // WriteFileAtomically returns an error that is unset on success, hence the negation.
      written = !WriteFileAtomically(image_path_, platform::EncodeImageJpeg(*result, jpeg_quality_), false);
    } catch (const std::exception&) {
      written = false;
    }
  }
  if (!written) {
    // Nothing done (or nothing stored): this stage's image is its input's,
    // with a fresh date so that renditions of an older file count as stale.
    CopyFileFreshly(previous->imagePath(), image_path_);
    result = input;
  }
  // Written after the image: if work stops in between, the image has no matching record and is
  // made again. The record is also written when the input was copied, so the step is not repeated
  // until the settings change.
  const std::string recorded = platform::settings::ToJson(operationDataDictFromOperationData(data));
  WriteFileAtomically(data_path_, recorded.data(), recorded.size(), false);
  return result;
}

// The file lies beside the stage's image, with resolution and size in its name: cleaned.jpeg at a
// resolution named print becomes cleaned-print-, the size text and .jpeg. Two sizes therefore
// never share a file.
std::string ZFKScanPipelineStage::RenditionPath(ScanSize size, const std::string& resolution_name) const {
  const fs::path image(image_path_);
  return (image.parent_path() / (image.stem().string() + "-" + resolution_name + "-" + SizeText(size) + ".jpeg"))
      .string();
}

// Gives the stage's image reduced to fit size, from a kept rendition if that is newer than the
// stage's file, else freshly made and kept for next time.
ScanImage ZFKScanPipelineStage::imageForResolution(ScanSize size, const std::string& resolution_name,
                                                   ScanError* error) {
  if (!FileExists(image_path_)) {
    if (error) *error = platform::Error(platform::kCocoaErrorDomain, platform::kFileNoSuchFileError);
    return nullptr;
  }
  const std::string rendition = RenditionPath(size, resolution_name);
  if (FileExists(rendition)) {
    const auto stage_time = ModificationTime(image_path_), rendition_time = ModificationTime(rendition);
    // Strictly newer: with equal times the order of writing is unknown, so the rendition is made
    // again.
    if (stage_time && rendition_time && *stage_time < *rendition_time) {
      // A rendition that cannot be read falls through, is removed and made anew.
      if (ScanImage kept = ReadImageFile(rendition)) return kept;
    }
    std::error_code ignored;
    fs::remove(rendition, ignored);
  }
  ScanImage image = ReadImageFile(image_path_);
  if (!image) return nullptr;
  // Sizes are those of the image as seen.
  const bool turned = image->orientation() >= 5 && image->orientation() <= 8;
  // Orientations 5 to 8 swap the sides: 4000 by 3000 stored with orientation 6 is seen as 3000 by
  // 4000.
  const std::uint32_t w = turned ? image->height() : image->width();
  const std::uint32_t h = turned ? image->width() : image->height();
  // An image that already fits is returned as it is, neither enlarged nor stored a second time.
  if (w <= size.width && h <= size.height) return image;
  std::uint32_t fw, fh;
  platform::AspectFitPixels(w, h, size.width, size.height, &fw, &fh);
  // Turned upright before resizing, because fw and fh are sides of the image as seen; the other
  // way round a turned image would be squeezed.
  auto reduced = std::make_shared<const platform::Image>(
      platform::ResizeImage(platform::OrientationUpImage(*image), fw, fh));
  // Lets go of the full image before the JPEG is encoded, to keep peak memory down.
  image.reset();
  try {
    // Failure to store is ignored, as the caller has the reduced image anyway and a later call can
    // make it again.
    WriteFileAtomically(rendition, platform::EncodeImageJpeg(*reduced, jpeg_quality_), false);
  } catch (const std::exception&) {
  }
  return reduced;
}

ZFKScanPipelineStageCaptured::ZFKScanPipelineStageCaptured(std::string name, double jpeg_quality,
                                                           std::string captured_image_path)
    : ZFKScanPipelineStage(std::move(name), jpeg_quality, std::move(captured_image_path)) {}

// The end of the recursion: the captured file is read whatever the settings are.
ScanImage ZFKScanPipelineStageCaptured::getImageForOperationData(const ZFKScanOperationPipelineData&,
                                                                 ScanError* error, const ZFKScanInterimCallback&) {
  if (error) error->reset();
  return ReadImageFile(imagePath());
}

Value ZFKScanPipelineStageRotate::operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) {
  return DictionaryValue(data.rotation().get());
}

ScanImage ZFKScanPipelineStageRotate::performOperationData(const ZFKScanOperationPipelineData& data,
                                                           const ScanImage& input, ScanError* error) {
  if (error) error->reset();
  const auto rotation = data.rotation();
  const unsigned long long turns = rotation ? rotation->quarterTurnsCW.get() : 0;
  // Four quarter turns are none, so 4 returns the input and 5 turns once. Returning the same
  // pointer tells getImageForOperationData that nothing was done.
  if (turns % 4 == 0) return input;
  return std::make_shared<const platform::Image>(
      platform::RotateImageQuarterTurnsCW(*input, static_cast<int>(turns % 4)));
}

Value ZFKScanPipelineStageCrop::operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) {
  return DictionaryValue(data.crop().get());
}

ScanImage ZFKScanPipelineStageCrop::performOperationData(const ZFKScanOperationPipelineData& data,
                                                         const ScanImage& input, ScanError* error) {
  if (error) error->reset();
  const auto crop = data.crop();
  const auto points = crop ? crop->points() : nullptr;
  if (!points || !points->isCropped()) return input;
  Brightwash::CCornersInfo corners;
  const auto at = [&](const BBProperty<BBObject>& which, double* x, double* y) {
    // A corner without a record is taken as 0, 0.
    const auto point = points->corner(which);
    *x = point ? point->x.get() : 0;
    *y = point ? point->y.get() : 0;
  };
  at(points->topLeft, &corners.mLeftTopX, &corners.mLeftTopY);
  at(points->topRight, &corners.mRightTopX, &corners.mRightTopY);
  at(points->bottomLeft, &corners.mLeftBottomX, &corners.mLeftBottomY);
  at(points->bottomRight, &corners.mRightBottomX, &corners.mRightBottomY);
  // The orientation is worked into the pixels first, so that the corners apply to the picture as
  // seen.
  auto upright = std::make_shared<const platform::Image>(platform::OrientationUpImage(*input));
  // Level 0 leaves cleaning to the next stage, which in turn passes the corners of the whole image
  // and so does not crop again.
  platform::Image cropped = CurrentScanImageBridge()->autoCleanImage(upright, 0, corners);
  // Null makes getImageForOperationData go on with the uncropped input.
  if (cropped.empty()) return nullptr;
  return std::make_shared<const platform::Image>(std::move(cropped));
}

Value ZFKScanPipelineStageClean::operationDataDictFromOperationData(const ZFKScanOperationPipelineData& data) {
  return DictionaryValue(data.clean().get());
}

// At level 0 the clean stage returns its input, so an interim would only show the same picture
// that follows as the final one.
bool ZFKScanPipelineStageClean::showInterimForData(const ZFKScanOperationPipelineData& data) {
  const auto clean = data.clean();
  return clean && clean->cleaningLevel.get() != 0;
}

ScanImage ZFKScanPipelineStageClean::performOperationData(const ZFKScanOperationPipelineData& data,
                                                          const ScanImage& input, ScanError* error) {
  if (error) error->reset();
  const auto clean = data.clean();
  // Level 0 returns here, before grayscale is looked at; gray applies only to a cleaned image.
  if (!clean || clean->cleaningLevel.get() == 0) return input;
  const std::uint64_t level = clean->cleaningLevel.get();
  const bool gray = clean->grayscale.get();
  ScanImage result;
  // Sync waits for the block, which is why it may capture result and the other locals by
  // reference.
  ScanCleanQueue().Sync([&] {
    auto upright = std::make_shared<const platform::Image>(platform::OrientationUpImage(*input));
    platform::Image cleaned = CurrentScanImageBridge()->autoCleanImage(upright, level, UnitSquareCorners());
    // Leaves result null, and the stage then falls back to the cropped image.
    if (cleaned.empty()) return;
    if (gray) cleaned = platform::GrayImage(cleaned);
    result = std::make_shared<const platform::Image>(std::move(cleaned));
  }, "clean a page");
  return result;
}

// --- the pipeline

ZFKScanImagePipeline::ZFKScanImagePipeline(platform::dispatch::Executor& processing_queue)
    : processing_queue_(processing_queue) {}

ZFKScanImagePipeline::~ZFKScanImagePipeline() = default;

// Builds the chain of stages for one page. The stages know their predecessors only through weak
// pointers, so stages_ is what keeps them alive.
std::shared_ptr<ZFKScanImagePipeline> ZFKScanImagePipeline::initWithMaxResolutions(
    std::vector<ZFKScanNamedResolution> resolutions, double jpeg_quality, const std::string& captured_image_path,
    const ZFKScanPage& page, platform::dispatch::Executor& processing_queue,
    std::weak_ptr<ZFKScanImagePipelineDelegate> delegate) {
  std::shared_ptr<ZFKScanImagePipeline> pipeline(new ZFKScanImagePipeline(processing_queue));
  pipeline->page_asset_name_ = page.asset();
  pipeline->resolutions_ = std::move(resolutions);
  pipeline->setOperationData(page.operations().get());
  pipeline->delegate_ = std::move(delegate);
  const std::string storage = captured_image_path + ".renditions";
  if (!FileExists(storage)) {
    platform::files::PrivateFolder(storage);
  }
  auto captured = std::make_shared<ZFKScanPipelineStageCaptured>(CAPTURED_STAGE_NAME, jpeg_quality, captured_image_path);
  auto rotate = std::make_shared<ZFKScanPipelineStageRotate>(ROTATE_STAGE_NAME, jpeg_quality, storage, captured);
  auto crop = std::make_shared<ZFKScanPipelineStageCrop>(CROP_STAGE_NAME, jpeg_quality, storage, rotate);
  auto clean = std::make_shared<ZFKScanPipelineStageClean>(CLEAN_STAGE_NAME, jpeg_quality, storage, crop);
  // The order must match the chain: a run invalidates from the first stale stage onwards, and the
  // last entry is taken as the final stage.
  pipeline->stages_ = {captured, rotate, crop, clean};
  return pipeline;
}

// Hands out a copy, so the caller can read or change it without the lock.
OperationDataPtr ZFKScanImagePipeline::operationData() const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  return operation_data_ ? CopyRecord(*operation_data_) : nullptr;
}

// Stores a copy; null becomes an empty record, which lets a run dereference its data. Setting data
// starts nothing by itself: a run in progress notices the change at its end, otherwise the next
// wait does.
void ZFKScanImagePipeline::setOperationData(const ZFKScanOperationPipelineData* data) {
  OperationDataPtr copy = data ? CopyRecord(*data) : BBDictionaryBackedProperties::Make<ZFKScanOperationPipelineData>();
  std::lock_guard<std::mutex> lock(data_mutex_);
  operation_data_ = std::move(copy);
}

int ZFKScanImagePipeline::runCount() const { return runs_.load(); }

void ZFKScanImagePipeline::waitForUpToDateWithCompletion(ZFKScanPipelineCompletion completion) {
  update_queue_->Async(platform::dispatch::Weakly(shared_from_this(), [completion = std::move(completion)](
                                                                          ZFKScanImagePipeline& self) {
    if (!self.update_completions_) self.update_completions_.emplace();
    self.update_completions_->push_back(completion);
    // The first wait, or one that came after the last final delivery,
    // starts a run.
    if (!self.running_) self.performUpdateAndDeliverResults();
    // Set once the current run has announced an interim stage, which a waiter joining now has
    // missed.
    if (self.interim_stage_) {
      // Asynchronously: the update queue never waits for the processing
      // queue (whose tasks wait for it). A late interim is dropped by the
      // fetch once a final result has come.
      self.processing_queue_.Async([completion, stage = *self.interim_stage_] {
        completion(stage, nullptr, std::nullopt, false);
      }, "interim for a late wait");
    }
  }), "wait for up to date");
}

// Called on the update queue, which guards the flags set here. The run works on a snapshot of the
// settings, so a change made meanwhile cannot mix two settings in one result.
void ZFKScanImagePipeline::performUpdateAndDeliverResults() {
  const OperationDataPtr data = operationData();
  interim_stage_.reset();
  running_ = true;
  ++runs_;
  processing_queue_.Async(platform::dispatch::Weakly(shared_from_this(), [data](ZFKScanImagePipeline& self) {
    bool invalid = false;
    for (const auto& stage : self.stages_) {
      // Once one stage is stale, those after it are too, since they were made from its image.
      // After a new crop, the captured and rotated images stay while crop and clean are deleted.
      if (!invalid && !stage->validForOperationData(*data)) invalid = true;
      if (invalid) stage->invalidate();
    }
    ScanError error;
    std::weak_ptr<ZFKScanImagePipeline> weak = self.shared_from_this();
    // The returned image is not used; fetches read it back from the stage's file at the resolution
    // they want.
    self.stages_.back()->getImageForOperationData(*data, &error, [weak, data](const std::string& stage) {
      if (auto strong = weak.lock()) strong->notifyPipelineUpToDateForStage(stage, data, std::nullopt, false);
    });
    self.update_queue_->Async(platform::dispatch::Weakly(self.shared_from_this(), [data, error](ZFKScanImagePipeline& me) {
      const OperationDataPtr current = me.operationData();
      // If the level went from 6 to 2 during the run, the result is out of date and another run
      // starts. running_ stays true and the waiters stay listed, so they get only the newer result
      // as final.
      if (!RecordsEqual(data.get(), current.get())) {
        me.performUpdateAndDeliverResults();
        return;
      }
      me.notifyPipelineUpToDateForStage(me.stages_.back()->name(), data, error, true);
    }), "end of run");
  }), "pipeline run");
}

void ZFKScanImagePipeline::notifyPipelineUpToDateForStage(const std::string& stage, const OperationDataPtr& data,
                                                          const ScanError& error, bool final) {
  if (!final) {
    std::vector<ZFKScanPipelineCompletion> waiting;
    update_queue_->Sync([&] {
      // Copied, not taken, because the same waiters must still get the final result.
      if (update_completions_) waiting = *update_completions_;
      interim_stage_ = stage;
    }, "interim delivery");
    // Called after the Sync has ended, so a completion that waits again does not run on the update
    // queue.
    for (const auto& completion : waiting) completion(stage, data, std::nullopt, false);
    return;
  }
  processing_queue_.Async(platform::dispatch::Weakly(shared_from_this(), [stage, data, error](
                                                                             ZFKScanImagePipeline& self) {
    const auto delegate = self.delegate_.lock();
    if (delegate) delegate->pipelineWillStartDeliverResults(self);
    {
      std::lock_guard<std::mutex> lock(self.delivery_mutex_);
      self.delivery_cache_.emplace();
    }
    // A completion may ask for another image; that wait joins the list and is served by the next
    // turn of the loop, within the same delivery and with the same cache.
    for (;;) {
      std::vector<ZFKScanPipelineCompletion> taken;
      // Taking the waiters and clearing running_ happen in one task, so a new wait is either taken
      // here or finds running_ false and starts a run.
      self.update_queue_->Sync([&] {
        if (self.update_completions_) taken.swap(*self.update_completions_);
        self.update_completions_.emplace();
        self.interim_stage_.reset();
        // Nothing left: the run is over, and a later wait starts another.
        if (taken.empty()) self.running_ = false;
      }, "take waiters");
      if (taken.empty()) break;
      for (const auto& completion : taken) completion(stage, data, error, true);
    }
    if (delegate) delegate->pipelineDidEndDeliverResults(self);
    std::lock_guard<std::mutex> lock(self.delivery_mutex_);
    // The cache lives for one delivery only, so the images do not stay in memory and a later run
    // cannot hand out old ones.
    self.delivery_cache_.reset();
  }), "final delivery");
}

// Waits for the pipeline, then loads the stage's image at the named resolution. The completion may
// first get an interim image of an earlier stage, and then gets one final call, with an error or a
// null image if there is nothing to show.
void ZFKScanImagePipeline::fetchImageForStage(const std::string& stage, const std::string& resolution_name,
                                              ZFKScanImageCompletion completion) {
  // Shared, because the waiter is copied into lists and tasks, and all copies must see that the
  // final call has been made.
  auto done = std::make_shared<std::atomic<bool>>(false);
  waitForUpToDateWithCompletion([self = shared_from_this(), stage, resolution_name, completion, done](
                                    const std::string& delivered, const OperationDataPtr& data, const ScanError& error,
                                    bool final) {
    if (done->load()) return;
    ScanImage image;
    ScanError image_error = error;
    if (!error) {
      if (final) {
        // The key joins both names, as in print:cleaned, so several waiters for the same image in
        // one delivery read the file once.
        const std::string key = resolution_name + ":" + stage;
        {
          std::lock_guard<std::mutex> lock(self->delivery_mutex_);
          if (self->delivery_cache_) {
            auto it = self->delivery_cache_->find(key);
            if (it != self->delivery_cache_->end()) image = it->second;
          }
        }
        if (!image) {
          // Read without the lock, as decoding can take long; the cache is therefore checked again
          // before the image is put in.
          image = self->imageForStageName(stage, resolution_name, &image_error);
          std::lock_guard<std::mutex> lock(self->delivery_mutex_);
          if (image && self->delivery_cache_) (*self->delivery_cache_)[key] = image;
        }
      } else {
        ScanError ignored;
        // Uses the stage that was delivered, not the one asked for, whose file is not ready yet.
        image = self->imageForStageName(delivered, resolution_name, &ignored);
      }
    }
    // An interim without an image is dropped, while a final call goes through even with null, so
    // the caller is not left waiting.
    if (!image && !final) return;
    if (final) done->store(true);
    completion(image, data, image_error, final);
  });
}

void ZFKScanImagePipeline::fetchFinalImageForResolutionName(const std::string& resolution_name,
                                                            ZFKScanImageCompletion completion) {
  fetchImageForStage(stages_.back()->name(), resolution_name, std::move(completion));
}

ScanImage ZFKScanImagePipeline::imageForStageName(const std::string& stage, const std::string& resolution_name,
                                                  ScanError* error) {
  const auto found = stageForName(stage);
  const auto resolution = resolutionForName(resolution_name);
  // An unknown stage or resolution name gives null and leaves error as it was.
  if (!found || !resolution) return nullptr;
  return found->imageForResolution(resolution->size, resolution->name, error);
}

std::shared_ptr<ZFKScanPipelineStage> ZFKScanImagePipeline::stageForName(const std::string& name) const {
  for (const auto& stage : stages_)
    if (stage->name() == name) return stage;
  return nullptr;
}

std::optional<ZFKScanNamedResolution> ZFKScanImagePipeline::resolutionForName(const std::string& name) const {
  for (const auto& resolution : resolutions_)
    if (resolution.name == name) return resolution;
  return std::nullopt;
}

// An unknown name gives the largest value, so it compares as later than the real stages.
std::int64_t ZFKScanImagePipeline::indexForStageName(const std::string& name) const {
  for (std::size_t i = 0; i < stages_.size(); ++i)
    if (stages_[i]->name() == name) return static_cast<std::int64_t>(i);
  return std::numeric_limits<std::int64_t>::max();
}

}  // namespace pods
