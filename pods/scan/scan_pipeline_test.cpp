// The page image pipeline with a scripted library: stages kept and reused,
// recomputed from the first changed one, the interim result before
// cleaning, runs restarted by new data, late waits served, renditions.
#include "pods/scan/scan_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/image/image_transforms.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::DispatchQueue;
using platform::dispatch::Semaphore;
using platform::settings::Value;

// What one waiter was handed, in order.
struct Delivery {
  std::string stage;
  // An interim handed over on registering, after the run has already passed that point, carries no
  // data; a final delivery carries the data it was rendered from.
  OperationDataPtr data;
  ScanError error;
  bool final;
};

// Records what a pipeline delivers to one registered callback. The callback holds a bare pointer
// to the waiter, so a waiter must live until its last delivery has been made.
class Waiter {
 public:
  ZFKScanPipelineCompletion Callback() {
    return [this](const std::string& stage, const OperationDataPtr& data, const ScanError& error, bool final) {
      {
        // Deliveries arrive on the pipeline's threads while the test may be reading the list, so
        // both sides take the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back({stage, data, error, final});
      }
      (final ? finals_ : interims_).Signal();
    };
  }
  // Each wait uses up one signal. The signal follows the push, so once this returns the final
  // delivery is already in the list.
  void WaitFinal() { finals_.Wait(); }
  void WaitInterim() { interims_.Wait(); }
  std::vector<Delivery> deliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
  }

 private:
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  Semaphore finals_, interims_;
};

class RecordingDelegate : public ZFKScanImagePipelineDelegate {
 public:
  // Started and ended are atomic because the pipeline calls the delegate from its own threads
  // while the test reads them.
  void pipelineWillStartDeliverResults(ZFKScanImagePipeline&) override { ++started; }
  void pipelineDidEndDeliverResults(ZFKScanImagePipeline&) override {
    ++ended;
    // Signalled after the count is raised, so a test that waited here reads the finished value of
    // ended.
    delivered.Signal();
  }
  std::atomic<int> started{0}, ended{0};
  Semaphore delivered;
};

// Builds a page with all three edit records. Zero turns and no grayscale leave their keys out
// instead of storing 0 or false, which matters because stages compare dictionaries: a missing key
// and a stored 0 are different data. The cleaning level is written even when it is 0.
std::shared_ptr<ZFKScanPage> PipelinePage(std::uint64_t turns, bool cropped, std::uint64_t level, bool gray = false) {
  auto page = BBDictionaryBackedProperties::Make<ZFKScanPage>();
  page->assetName.set(BBObject(Value("X.jpeg")));
  auto ops = BBDictionaryBackedProperties::Make<ZFKScanOperationPipelineData>();
  auto rotation = BBDictionaryBackedProperties::Make<ZFKScanRotationOperationData>();
  if (turns) rotation->quarterTurnsCW.set(turns);
  ops->rotationData.set(BBModelPtr(rotation));
  auto crop = BBDictionaryBackedProperties::Make<ZFKScanCropOperationData>();
  // The rectangle is x, y, width, height in fractions of the image: a cropped page loses a tenth
  // at the left and at the right and keeps its full height, any other page keeps the whole unit
  // square.
  crop->cropPoints.set(BBModelPtr(ZFKScanCropPoints::initWithCGRect(cropped ? 0.1 : 0, 0, cropped ? 0.8 : 1, 1)));
  ops->cropData.set(BBModelPtr(crop));
  auto clean = BBDictionaryBackedProperties::Make<ZFKScanCleaningOperationData>();
  clean->cleaningLevel.set(level);
  if (gray) clean->grayscale.set(true);
  ops->cleanData.set(BBModelPtr(clean));
  page->operationData.set(BBModelPtr(ops));
  return page;
}

class ScanPipelineTest : public ::testing::Test {
 protected:
  // Writes the capture that the tests start from, 120 wide and 80 high, encoded at 0.9. Pipelines
  // here encode at 0.6.
  ScanPipelineTest() {
    fs::create_directories(assets_);
    const auto jpeg = platform::EncodeImageJpeg(scantest::PatternImage(120, 80, 40), 0.9);
    EXPECT_FALSE(WriteFileAtomically(Captured(), jpeg));
  }
  std::string Captured() const { return (assets_ / "X.jpeg").string(); }
  // Stage files lie in a folder named after the capture, such as X.jpeg.renditions/rotated.jpeg.
  std::string Stage(const std::string& file) const { return Captured() + ".renditions/" + file; }
  std::shared_ptr<ZFKScanImagePipeline> Pipeline(const ZFKScanPage& page) {
    // The print size exceeds the 120 by 80 capture, so it asks for no reduction; ui and thumb lie
    // below it and force a rendition.
    return ZFKScanImagePipeline::initWithMaxResolutions(
        {{"print", {3500, 3500}}, {"ui", {60, 60}}, {"thumb", {30, 30}}}, 0.6, Captured(), page, queue_, delegate_);
  }
  // Waits for one final delivery of a fresh pipeline, to its end (the
  // delegate hears it after the waiters); its deliveries.
  std::vector<Delivery> Run(const ZFKScanPage& page, std::shared_ptr<ZFKScanImagePipeline>* kept = nullptr) {
    // A new pipeline for each call keeps nothing in memory from the last one, so whatever a second
    // call reuses must come from the files on disk.
    auto pipeline = Pipeline(page);
    Waiter waiter;
    pipeline->waitForUpToDateWithCompletion(waiter.Callback());
    waiter.WaitFinal();
    // Without this wait a test could read the ended count before the delegate has been told. It
    // also uses up the signal, leaving none over for the next call on the shared delegate.
    delegate_->delivered.Wait();
    if (kept) *kept = pipeline;
    return waiter.deliveries();
  }

  // Members are destroyed in reverse order, so the delegate and the queue go before the scripted
  // bridge and the folder that their work uses. The assets path below is built from this member
  // and must stay after it.
  folivo::testing::TemporaryDirectory dir_;
  fs::path assets_ = dir_.path() / "assets";
  scantest::ScopedScriptedBridge bridge_;
  DispatchQueue queue_{"SCAN_IMAGE_PROCESSING", DispatchQueue::Kind::kConcurrent, 4};
  // The pipeline keeps only a weak pointer to its delegate, so the fixture has to own it.
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

// With no turn, a full crop and level 0 no stage has anything to do, yet each must still leave its
// own image and data file.
TEST_F(ScanPipelineTest, ANeutralPageIsCopiedWithFreshDatesAndNoInterim) {
  const auto deliveries = Run(*PipelinePage(0, false, 0));
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].stage, "cleaned");
  EXPECT_TRUE(deliveries[0].final);
  EXPECT_FALSE(deliveries[0].error);
  const std::string captured = folivo::testing::ReadFile(Captured());
  for (const char* stage : {"rotated.jpeg", "cropped.jpeg", "cleaned.jpeg"}) {
    SCOPED_TRACE(stage);
    // Equal bytes show that the file was copied along the chain and not decoded and encoded again
    // at the lower quality.
    EXPECT_EQ(folivo::testing::ReadFile(Stage(stage)), captured);
    // Equal times are accepted, since the capture and the stage files may be written within one
    // tick of the file clock.
    EXPECT_GE(*ModificationTime(Stage(stage)), *ModificationTime(Captured()));
  }
  EXPECT_EQ(bridge_->crops() + bridge_->cleans(), 0);
  EXPECT_EQ(delegate_->started.load(), 1);
  EXPECT_EQ(delegate_->ended.load(), 1);
  // The data files hold each stage's part of the edits.
  EXPECT_EQ(platform::settings::ParseJson(folivo::testing::ReadFile(Stage("cleaned.data"))),
            Value(platform::settings::Dictionary{{"cleaningLevel", Value(0)}}));
}

// Four runs over the same folder, each with other edits or the same ones; the call counts and file
// dates tell which stages did work.
TEST_F(ScanPipelineTest, OnlyTheFirstChangedStageAndThoseAfterItAreRecomputed) {
  const auto first = Run(*PipelinePage(1, true, 2));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].stage, "cropped");  // the interim before cleaning
  EXPECT_FALSE(first[0].final);
  EXPECT_EQ(bridge_->crops(), 1);
  EXPECT_EQ(bridge_->cleans(), 1);
  // Dates of the first run's files, compared after later runs to tell a kept file from a rewritten
  // one.
  const auto rotated = *ModificationTime(Stage("rotated.jpeg"));
  const auto cropped = *ModificationTime(Stage("cropped.jpeg"));
  const auto rotated_image = ReadImageFile(Stage("rotated.jpeg"));
  // The 120 by 80 capture stands 80 by 120 after one turn; the scripted crop then brings the width
  // from 80 to 40.
  EXPECT_EQ(rotated_image->width(), 80u);  // a quarter turn
  EXPECT_EQ(ReadImageFile(Stage("cropped.jpeg"))->width(), 40u);  // the scripted crop halves

  // The same data again: every stage valid, no image work.
  Run(*PipelinePage(1, true, 2));
  EXPECT_EQ(bridge_->crops(), 1);
  EXPECT_EQ(bridge_->cleans(), 1);

  // Only the cleaning changed.
  Run(*PipelinePage(1, true, 6, true));
  // Level 2 became 6 and grayscale was added. Rotation and crop data are as before, so their files
  // keep their dates and only the clean count rises.
  EXPECT_EQ(bridge_->crops(), 1);
  EXPECT_EQ(bridge_->cleans(), 2);
  EXPECT_EQ(*ModificationTime(Stage("rotated.jpeg")), rotated);
  EXPECT_EQ(*ModificationTime(Stage("cropped.jpeg")), cropped);
  EXPECT_TRUE(ReadImageFile(Stage("cleaned.jpeg"))->is_gray());

  // The rotation changed: rotated, cropped and cleaned again.
  Run(*PipelinePage(2, true, 6, true));
  // The crop data is unchanged, but its input is not, so the crop has to be repeated as well.
  EXPECT_EQ(bridge_->crops(), 2);
  EXPECT_EQ(bridge_->cleans(), 3);
  EXPECT_NE(*ModificationTime(Stage("rotated.jpeg")), rotated);
  // Two quarter turns bring the width back to 120.
  EXPECT_EQ(ReadImageFile(Stage("rotated.jpeg"))->width(), 120u);
}

TEST_F(ScanPipelineTest, DataChangedDuringARunGivesOneFinalDeliveryOfTheNewData) {
  // With the gate on, each scripted library call stops on entry until it is released. It is set
  // before the run starts, so the crop cannot slip through.
  bridge_->Gate(true);
  auto page = PipelinePage(0, true, 2);
  auto pipeline = Pipeline(*page);
  Waiter waiter;
  pipeline->waitForUpToDateWithCompletion(waiter.Callback());
  bridge_->WaitEntered();  // the crop of the first run is under way
  // Setting data starts no run by itself; the run under way has to notice the change and go on
  // with level 6 before it delivers a final result.
  pipeline->setOperationData(PipelinePage(0, true, 6)->operations().get());
  // The gate is opened before the held crop is released, so the cleaning that follows is not
  // stopped with nobody left to release it.
  bridge_->Gate(false);
  bridge_->Release();
  waiter.WaitFinal();
  int finals = 0;
  for (const Delivery& d : waiter.deliveries())
    if (d.final) {
      ++finals;
      EXPECT_EQ(d.data->clean()->cleaningLevel.get(), 6u);
    }
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(platform::settings::ParseJson(folivo::testing::ReadFile(Stage("cleaned.data"))),
            Value(platform::settings::Dictionary{{"cleaningLevel", Value(6)}}));
}

// Holds the run between its interim and final deliveries and registers a second waiter there.
TEST_F(ScanPipelineTest, AWaitAfterTheInterimHearsItAtOnce) {
  bridge_->Gate(true);
  auto pipeline = Pipeline(*PipelinePage(0, true, 2));
  Waiter early, late;
  pipeline->waitForUpToDateWithCompletion(early.Callback());
  bridge_->WaitEntered();  // crop
  bridge_->Release();
  early.WaitInterim();
  // While the cleaning is held no final delivery can come, so the late waiter's list can hold
  // nothing but the interim.
  bridge_->WaitEntered();  // clean, held
  pipeline->waitForUpToDateWithCompletion(late.Callback());
  late.WaitInterim();
  const auto heard = late.deliveries();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].stage, "cropped");
  EXPECT_EQ(heard[0].data, nullptr);
  EXPECT_FALSE(heard[0].final);
  bridge_->Gate(false);
  bridge_->Release();
  early.WaitFinal();
  late.WaitFinal();
  // The late waiter joined the run under way instead of starting another.
  EXPECT_EQ(pipeline->runCount(), 1);
}

TEST_F(ScanPipelineTest, AWaitAfterTheFinalDeliveryStartsARunAndIsServed) {
  std::shared_ptr<ZFKScanImagePipeline> pipeline;
  Run(*PipelinePage(0, false, 2), &pipeline);
  EXPECT_EQ(pipeline->runCount(), 1);
  Waiter late;
  pipeline->waitForUpToDateWithCompletion(late.Callback());
  late.WaitFinal();
  EXPECT_EQ(pipeline->runCount(), 2);
  // The second run found the stage files valid and delivered without cleaning again.
  EXPECT_EQ(bridge_->cleans(), 1);  // the stages were valid
}

TEST_F(ScanPipelineTest, FetchesTurnDeliveriesIntoImages) {
  auto pipeline = Pipeline(*PipelinePage(0, true, 2));
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, bool>> seen;
  Semaphore done;
  pipeline->fetchImageForStage("rotated", "print", [&](const ScanImage& image, const OperationDataPtr&,
                                                       const ScanError& error, bool final) {
    EXPECT_FALSE(error);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A width of 0 stands for a missing image, so a failed fetch shows up in the comparison
      // below.
      seen.push_back({image ? image->width() : 0, final});
    }
    // Last: the test's locals go once it is signalled.
    if (final) done.Signal();
  });
  done.Wait();
  // The interim brings the cropped image (60 wide), the final the rotated.
  ASSERT_EQ(seen.size(), 2u);
  // An interim delivers the image of the stage just reached, not the one asked for; only the final
  // delivery brings the rotated stage, 120 wide as the page has no turn.
  EXPECT_EQ(seen[0], (std::pair<std::uint32_t, bool>{60, false}));
  EXPECT_EQ(seen[1], (std::pair<std::uint32_t, bool>{120, true}));
}

TEST_F(ScanPipelineTest, RenditionsOnlyBelowTheImagesSizeReusedUntilItChanges) {
  Run(*PipelinePage(0, false, 2));
  // This pipeline is never run: images are read from the files that the run above left behind.
  auto pipeline = Pipeline(*PipelinePage(0, false, 2));
  ScanError error;
  // Not smaller than the image: the stage image, no file.
  const ScanImage print = pipeline->imageForStageName("cleaned", "print", &error);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->width(), 120u);
  EXPECT_FALSE(FileExists(Stage("cleaned-print-{3500, 3500}.jpeg")));
  // Smaller: written, fitted, and read back the next time.
  const ScanImage ui = pipeline->imageForStageName("cleaned", "ui", &error);
  ASSERT_NE(ui, nullptr);
  // 120 by 80 fitted into 60 by 60 is halved by its longer side, giving 60 by 40.
  EXPECT_EQ(ui->width(), 60u);
  EXPECT_EQ(ui->height(), 40u);
  const std::string rendition = Stage("cleaned-ui-{60, 60}.jpeg");
  ASSERT_TRUE(FileExists(rendition));
  const auto written = *ModificationTime(rendition);
  pipeline->imageForStageName("cleaned", "ui", &error);
  EXPECT_EQ(*ModificationTime(rendition), written);
  // The stage image changes: the rendition is made again.
  Run(*PipelinePage(0, false, 6));
  pipeline->imageForStageName("cleaned", "ui", &error);
  // The new level rewrote the cleaned image, which made the old rendition older than its source.
  EXPECT_GT(*ModificationTime(rendition), written);
  // The captured stage's renditions lie beside the captured file.
  pipeline->imageForStageName("captured", "thumb", &error);
  EXPECT_TRUE(FileExists((assets_ / "X-thumb-{30, 30}.jpeg").string()));
  // Names that match nothing: null and no error; a missing stage image:
  // file not found.
  error.reset();
  EXPECT_EQ(pipeline->imageForStageName("scanned", "ui", &error), nullptr);
  EXPECT_EQ(pipeline->imageForStageName("cleaned", "poster", &error), nullptr);
  EXPECT_FALSE(error);
  // Only the image goes and its data file stays, so the error comes from the missing image itself.
  fs::remove(Stage("cropped.jpeg"));
  EXPECT_EQ(pipeline->imageForStageName("cropped", "ui", &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), platform::kCocoaErrorDomain);
  EXPECT_EQ(error->code(), platform::kFileNoSuchFileError);
  EXPECT_EQ(pipeline->indexForStageName("cropped"), 2);
  // An unknown name gets the largest index, which orders it after every real stage.
  EXPECT_EQ(pipeline->indexForStageName("none"), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace pods
