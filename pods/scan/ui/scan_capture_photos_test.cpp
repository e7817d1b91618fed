// Synthetic photos of a page (scripts/scan-photos.py, OpenCV) streamed as a
// camera through GStreamer: the live finder's outline settles on the true
// page, and shots of them become pages whose JPEGs jpeginfo and ImageMagick
// accept at the document's quality within the print limit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/camera/camera.h"
#include "platform/settings/value.h"
#include "pods/image-cleaning/shims/live_boundary.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
namespace camera = platform::camera;

// What the generator says about one photo. The corner order matters: the live test compares corner
// by corner, without looking for the best match.
struct Truth {
  std::string name;
  double width = 0, height = 0;
  double corners[4][2] = {};  // clockwise from the top left, pixels
};

// A manifest that does not parse to a dictionary gives an empty list, which the size check in Make
// then turns into a failure.
std::vector<Truth> ReadManifest(const fs::path& dir) {
  std::vector<Truth> truths;
  const auto manifest = platform::settings::ParseJson(folivo::testing::ReadFile(dir / "manifest.json"));
  if (!manifest || !manifest->dictionary()) return truths;
  for (const auto& entry : **(**manifest->dictionary()).at("photos").array()) {
    const auto& p = **entry.dictionary();
    Truth t;
    t.name = *p.at("name").string();
    t.width = p.at("width").AsReal();
    t.height = p.at("height").AsReal();
    const auto& corners = **p.at("corners").array();
    for (int i = 0; i < 4; ++i)
      for (int axis = 0; axis < 2; ++axis) t.corners[i][axis] = (**corners.at(i).array()).at(axis).AsReal();
    truths.push_back(t);
  }
  return truths;
}

class CapturePhotos : public ::testing::Test {
 protected:
  // Generates the photos and starts the camera on them. A skip or a failed assertion here leaves
  // only this helper, not the test that called it; camera_ is set last, so the tests look at it to
  // learn whether to go on.
  void Make(int count) {
    auto python = folivo::testing::PythonWith("cv2, numpy");
    if (!python || !folivo::testing::HaveProgram("convert")) GTEST_SKIP() << "no OpenCV or ImageMagick";
    const std::string script = folivo::testing::ShellQuote((folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
    ASSERT_EQ(folivo::testing::RunCommand(*python + " " + script + " make " +
                                          folivo::testing::ShellQuote(dir_.path().string()) + " --count " +
                                          std::to_string(count) + " --seed 11 --width 1280 --height 720")
                  .exit_code,
              0);
    truths_ = ReadManifest(dir_.path());
    ASSERT_EQ(truths_.size(), static_cast<std::size_t>(count));
    fs::create_directories(dir_.path() / "stills");
    // The camera gets a folder of its own holding just the photos, apart from the manifest and
    // from the document that a test writes beside it. The tests pair truths_[k] with the still
    // reached after k advances, so the folder's order has to agree with the manifest's.
    for (const Truth& t : truths_) fs::copy_file(dir_.path() / (t.name + ".jpg"), dir_.path() / "stills" / (t.name + ".jpg"));
    camera_ = camera::Camera::ForStills(camera::StillsInFolder(dir_.path() / "stills"));
    camera_->Start();
  }
  // The camera is still null when Make skipped or failed early. Stopping happens before the
  // members go, so the folder of stills outlives the running pipeline.
  ~CapturePhotos() override {
    if (camera_) camera_->Stop();
  }
  // The next frame of the pipeline after the last one taken.
  std::shared_ptr<const platform::Image> NextFrame() {
    // The count is read first and then polled until it changes, for at least 20000 waits of a
    // millisecond, about 20 seconds. After that the latest frame is returned even if it is not a
    // new one, so a stalled pipeline cannot hang the test.
    const std::uint64_t seen = camera_->frame_count();
    for (int i = 0; i < 20000 && camera_->frame_count() == seen; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return camera_->LatestFrame();
  }
  // Frames of the current still only: a few pass first.
  void SkipFrames(int n) {
    for (int i = 0; i < n; ++i) NextFrame();
  }

  folivo::testing::TemporaryDirectory dir_;
  std::vector<Truth> truths_;
  std::shared_ptr<camera::Camera> camera_;
};

TEST_F(CapturePhotos, TheLiveOutlineSettlesOnThePage) {
  Make(10);
  if (!camera_) return;
  const auto clock = std::make_shared<platform::ManualClock>();
  const ZFKScanConfiguration configuration = ZFKScanConfiguration::defaultConfiguration();
  // The finder runs on the manual clock, so its intervals pass by Advance alone and do not depend
  // on how fast frames really arrive.
  Brightwash::CSnapwashiOSLiveBoundary finder(configuration.liveCornerTolerance, clock);
  finder.SetBoundaryConfidenceThreshold(configuration.liveConfidenceThreshold);
  int settled = 0;
  for (std::size_t k = 0; k < truths_.size(); ++k) {
    const Truth& t = truths_[k];
    SCOPED_TRACE(t.name);
    if (k > 0) {
      ASSERT_TRUE(camera_->Advance());
    }
    SkipFrames(3);
    // As the screen feeds it: a frame at a time, the corners' update
    // interval passing between them.
    bool found = false;
    Brightwash::CSnapwashiOSLiveBoundaryOutput output;
    int confident = 0;
    // Stops once the page was found in threshold + 2 frames in a row, or after 12 frames. One miss
    // sets the run back to 0: with a threshold of 3, five hits on end are needed to stop early.
    for (int frame = 0; frame < 12 && confident < configuration.liveConfidenceThreshold + 2; ++frame) {
      clock->Advance(0.8);
      Brightwash::CSnapwashiOSLiveBoundaryOutput out;
      found = finder.GetLiveCorners({NextFrame()}, &out);
      confident = found ? confident + 1 : 0;
      output = out;
    }
    // Both found and output belong to the last frame fed, so an earlier hit does not count. A
    // photo without a page at the end is not a failure by itself; it just leaves settled as it
    // was.
    if (!found) continue;
    const auto& c = output.mCornersInfo;
    // The finder's corners are fractions of the frame. They are scaled to pixels and listed
    // clockwise from the top left, as in Truth.
    const double got[4][2] = {{c.mLeftTopX * t.width, c.mLeftTopY * t.height},
                              {c.mRightTopX * t.width, c.mRightTopY * t.height},
                              {c.mRightBottomX * t.width, c.mRightBottomY * t.height},
                              {c.mLeftBottomX * t.width, c.mLeftBottomY * t.height}};
    // The tolerance grows with the picture: 1280 by 720 has a diagonal of about 1469, so each
    // corner may be off by about 22 pixels.
    const double diagonal = std::hypot(t.width, t.height);
    bool within = true;
    for (int i = 0; i < 4; ++i)
      within = within && std::hypot(got[i][0] - t.corners[i][0], got[i][1] - t.corners[i][1]) <= 0.015 * diagonal;
    settled += within;
  }
  RecordProperty("settled", settled);
  // Nine in ten must settle, compared in whole numbers: of 10 photos, 9 give 90 >= 90 and pass,
  // while 8 give 80 and fail.
  EXPECT_GE(settled * 10, static_cast<int>(truths_.size()) * 9) << settled << " of " << truths_.size();
}

TEST_F(CapturePhotos, ShotsBecomePagesOfGoodJpegs) {
  // Checked before Make, so no photos are generated for a test that cannot run. Here the skip ends
  // the test itself.
  if (!folivo::testing::HaveProgram("jpeginfo") || !folivo::testing::HaveProgram("identify"))
    GTEST_SKIP() << "jpeginfo or identify not installed";
  Make(3);
  if (!camera_) return;
  scantest::TestMainLoop main;
  ZFKScanConfiguration configuration = ZFKScanConfiguration::defaultConfiguration();
  configuration.jpegQuality = 0.6;
  // The document and the configuration get the same quality, which the 60 expected of the files
  // below depends on.
  auto document = ZFKScanDocument::initWithURL((dir_.path() / "scan").string(), configuration.jpegQuality);
  ASSERT_FALSE(document->createDocument());
  for (std::size_t k = 0; k < truths_.size(); ++k) {
    if (k > 0) {
      ASSERT_TRUE(camera_->Advance());
    }
    SkipFrames(3);
    // A still, as the shutter takes it.
    const auto jpeg = camera_->CaptureStill(configuration.jpegQuality);
    ASSERT_FALSE(jpeg.empty());
    // The callback writes to these locals by reference, so the loop waits for it before this round
    // ends. Waiting also keeps the pages being added one at a time.
    bool added = false;
    ScanError error;
    ZFKSAddPhotosAsPages(document, configuration, {platform::Image::Decode(jpeg.data(), jpeg.size())},
                         [&](std::size_t, std::size_t, const ScanError& e) {
                           error = e;
                           added = true;
                           main.Wake();
                         });
    main.RunUntil([&] { return added; });
    ASSERT_TRUE(added);
    ASSERT_FALSE(error);
  }
  ASSERT_EQ(document->pages().size(), truths_.size());
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(document->assetsUrl())) {
    // Anything else in the assets folder is passed over. The count after the loop makes sure that
    // the filter found exactly one file per photo, so the checks cannot pass by checking nothing.
    if (entry.path().extension() != ".jpeg") continue;
    const std::string file = folivo::testing::ShellQuote(entry.path().string());
    const auto info = folivo::testing::RunCommand("jpeginfo -c " + file);
    EXPECT_EQ(info.exit_code, 0) << info.out;
    EXPECT_NE(info.out.find(" OK"), std::string::npos) << info.out;
    // ImageMagick's %Q is the quality it estimates from the file's quantization tables, so this
    // tests what was really encoded: 0.6 must come out as 60.
    const auto identified = folivo::testing::RunCommand("identify -format '%w %h %Q' " + file);
    int w = 0, h = 0, q = 0;
    ASSERT_EQ(std::sscanf(identified.out.c_str(), "%d %d %d", &w, &h, &q), 3) << identified.out;
    // The shot must keep the size asked for in Make; being under the limit on both sides, it is
    // not to be scaled.
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_LE(w, 3500);
    EXPECT_LE(h, 3500);
    EXPECT_EQ(q, 60);
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(truths_.size()));
}

}  // namespace
}  // namespace pods
