// Live document boundary detection over camera frames: each frame's page
// corners are found on a box-reduced copy (the detection's own size, made
// once a frame; a frame that is the same image as the last searched, a
// repeated still, takes that search's corners) and stretched back over the
// frame; a boundary counts as
// confident after a run of consecutive stable, plausible frames; the drawn
// corners change at most every 0.75 s and the guidance hint (move closer,
// hold straight, ready) at most every second, with hysteresis between a
// hard and a soft set of limits.
//
// Frames are handed over one at a time (the camera screen drops frames
// while one is processed, and passes at most ten a second). The two update timers only set atomic flags that
// GetLiveCorners reads and clears.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "platform/repeating_timer.h"
#include "pods/image-cleaning/cleaning_records.h"

namespace Brightwash {

enum LiveBoundaryHint : std::int64_t {
  LiveHintNone = 0,             // confident boundary, no advice
  LiveHintSearching = 1,        // no confident boundary in this frame
  LiveHintMoveCloser = 2,       // the page fills too little of the frame
  LiveHintHoldStraight = 3,     // the page is seen at a slant
  LiveHintReadyForCapture = 4,  // stable and good
};

struct CSnapwashiOSLiveBoundaryInput {
  std::shared_ptr<const platform::Image> mUIImage;
};

struct CSnapwashiOSLiveBoundaryOutput {
  CCornersInfo mCornersInfo;
  std::int64_t mLiveBoundaryHint = 0;
};

class CSnapwashiOSLiveBoundary {
 public:
  // Starts with the full-page corners, confidence 0, threshold 5, both
  // update flags set, and the two timers (0.75 s corners, 1 s hint) on
  // the clock.
  explicit CSnapwashiOSLiveBoundary(
      double corner_tolerance,
      std::shared_ptr<platform::MonotonicClock> clock = platform::SteadyClock());
  ~CSnapwashiOSLiveBoundary();
  CSnapwashiOSLiveBoundary(const CSnapwashiOSLiveBoundary&) = delete;
  CSnapwashiOSLiveBoundary& operator=(const CSnapwashiOSLiveBoundary&) = delete;

  // One frame: true when it ends with a confident boundary.
  bool GetLiveCorners(const CSnapwashiOSLiveBoundaryInput& input,
                      CSnapwashiOSLiveBoundaryOutput* output);
  void ResetLiveBoundary() { mBoundaryConfidence = 0; }
  void SetCornerToleranceLimit(double limit) { mCornerToleranceLimit = limit; }
  void SetBoundaryConfidenceThreshold(std::int64_t threshold) {
    mBoundaryConfidenceThreshold = threshold;
  }
  void SetDisplayedBoundaryUpdateInterval(double seconds);
  void SetLiveBoundaryHintUpdateInterval(double seconds);
  // Stops both timers.
  void CleanUp();

  // Fills buffer from the image: RGBA, format 2, buffer mode 1 (the bytes
  // may be null when they cannot be had).
  static void ConfigureCameraImageBufferUsingUIImage(const platform::Image& image,
                                                     CameraImageBuffer* buffer);
  static CCornersInfo GetFullPageCorners();
  // The page's corners in a frame, as fractions of the whole frame, found
  // on its reduction by DetectionFactor; corners untouched unless kPublicOk.
  static std::int32_t GetFrameCorners(const platform::Image& frame, CCornersInfo* corners);
  bool AreCurrentCornersWithinTolerance(const CCornersInfo& corners, double limit) const;
  static bool AreCurrentCornersGoodForDisplay(const CCornersInfo& corners);
  static bool CanSetHoldCameraStraightHint(const CSnapwashiOSLiveBoundaryOutput& output,
                                           bool use_soft_limits);
  static bool CanSetMoveCloserHint(const CSnapwashiOSLiveBoundaryOutput& output,
                                   bool use_soft_limits);
  bool CanSetReadyForCaptureHint(const CSnapwashiOSLiveBoundaryOutput& output,
                                 bool use_soft_limits) const;
  void SetAppropriateHint(CSnapwashiOSLiveBoundaryOutput* output);
  CCornersInfo GetAverageOfCurrentCornersAndPrevCorners(const CCornersInfo& corners) const;

  void enableLiveBoundaryUpdate() { mLiveBoundaryUpdateEnabled.store(1); }
  void enableLiveBoundaryHintUpdate() { mLiveBoundaryHintUpdateEnabled.store(1); }

  CCornersInfo mPrevCorners;
  std::int64_t mPrevLiveBoundaryHint = 0;
  std::uint16_t mPrevDetectionResult = 0;
  double mCornerToleranceLimit = 0;
  std::int64_t mBoundaryConfidence = 0;
  std::int64_t mBoundaryConfidenceThreshold = 5;
  std::atomic<std::uint16_t> mLiveBoundaryUpdateEnabled{1};
  std::atomic<std::uint16_t> mLiveBoundaryHintUpdateEnabled{1};

 private:
  // The timers' fires due by now set their flags.
  void PollTimers();

  // The frame whose corners were found last, and what was found: the same
  // image again (a still the camera repeats) is not searched again.
  std::weak_ptr<const platform::Image> mSearchedFrame;
  CCornersInfo mSearchedCorners;
  std::int32_t mSearchedResult = 0;

  std::shared_ptr<platform::MonotonicClock> mClock;
  std::unique_ptr<platform::RepeatingTimer> mLiveBoundaryUpdateTimeKeeper;
  std::unique_ptr<platform::RepeatingTimer> mLiveBoundaryHintUpdateTimeKeeper;
};

}  // namespace Brightwash
