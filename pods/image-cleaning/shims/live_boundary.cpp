/*
 * Turns a run of camera frames into a drawn page outline and a guidance hint. GetLiveCorners
 * drives it: it polls the timers, starts its output from the last result, searches the frame
 * through GetFrameCorners, and lets the tolerance and display tests raise the confidence count or
 * drop it to zero. Once the count reaches the threshold, the two timer flags decide whether a new
 * hint and new corners get through. What goes out is stored as the start for the next frame, so
 * frames must come in order and one at a time.
 */
#include "pods/image-cleaning/shims/live_boundary.h"

#include <algorithm>
#include <cmath>

#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/shims/still_image_shim.h"
#include "pods/image-cleaning/snapwash.h"

namespace Brightwash {
namespace live_detail {

constexpr double kBoundaryUpdateSeconds = 0.75;
constexpr double kHintUpdateSeconds = 1.0;

// Limits of the hint tests: index 0 the hard set (keeping a hint), 1 the
// soft set (choosing a new one).
struct HintLimits {
  double sideDifference;
  double minAngle, maxAngle;
  double area;
  double side;
};
// The hard set is the stricter one on the page, so a hint already shown goes away only when the
// page is clearly better than what would newly raise it. At a corner of 78 degrees a shown
// hold-straight hint is kept (78 < 80), but a new one is not raised (78 >= 75).
constexpr HintLimits kHintLimits[2] = {{0.15, 80, 100, 0.35, 0.65}, {0.17, 75, 105, 0.30, 0.60}};

// The display test's fixed limits.
constexpr double kDisplayMinAngle = 70, kDisplayMaxAngle = 110;
constexpr double kDisplayMinStrength = 0.4;

// The order is left top, right top, left bottom, right bottom, x before y. SetCornerValues reads
// the same order, so the two must change together.
const double* CornerValues(const CCornersInfo& c, double out[8]) {
  const double v[8] = {c.mLeftTopX,    c.mLeftTopY,    c.mRightTopX,    c.mRightTopY,
                       c.mLeftBottomX, c.mLeftBottomY, c.mRightBottomX, c.mRightBottomY};
  for (int i = 0; i < 8; ++i) out[i] = v[i];
  return out;
}

// Writes the eight coordinates only; the quad measures in the record stay as they were.
void SetCornerValues(CCornersInfo* c, const double v[8]) {
  c->mLeftTopX = v[0];
  c->mLeftTopY = v[1];
  c->mRightTopX = v[2];
  c->mRightTopY = v[3];
  c->mLeftBottomX = v[4];
  c->mLeftBottomY = v[5];
  c->mRightBottomX = v[6];
  c->mRightBottomY = v[7];
}

}  // namespace live_detail

using namespace live_detail;

// The first frame is compared with the full page, so a page near the frame's edges counts at once:
// with a tolerance of 0.1, a left edge at 0.06 passes. A null clock is replaced by the steady
// clock, and the timers are made in the body because they need mClock.
CSnapwashiOSLiveBoundary::CSnapwashiOSLiveBoundary(
    double corner_tolerance, std::shared_ptr<platform::MonotonicClock> clock)
    : mPrevCorners(GetFullPageCorners()),
      mCornerToleranceLimit(corner_tolerance),
      mClock(clock ? std::move(clock) : platform::SteadyClock()) {
  SetDisplayedBoundaryUpdateInterval(kBoundaryUpdateSeconds);
  SetLiveBoundaryHintUpdateInterval(kHintUpdateSeconds);
}

CSnapwashiOSLiveBoundary::~CSnapwashiOSLiveBoundary() { CleanUp(); }

// The callback holds a bare this, so the timer must not outlive the object. A flag that is already
// set stays set, so a new interval does not hold back an update that is due.
void CSnapwashiOSLiveBoundary::SetDisplayedBoundaryUpdateInterval(double seconds) {
  if (mLiveBoundaryUpdateTimeKeeper) mLiveBoundaryUpdateTimeKeeper->Invalidate();
  mLiveBoundaryUpdateTimeKeeper = std::make_unique<platform::RepeatingTimer>(
      seconds, [this] { enableLiveBoundaryUpdate(); }, mClock);
}

void CSnapwashiOSLiveBoundary::SetLiveBoundaryHintUpdateInterval(double seconds) {
  if (mLiveBoundaryHintUpdateTimeKeeper) mLiveBoundaryHintUpdateTimeKeeper->Invalidate();
  mLiveBoundaryHintUpdateTimeKeeper = std::make_unique<platform::RepeatingTimer>(
      seconds, [this] { enableLiveBoundaryHintUpdate(); }, mClock);
}

// Once the timers are stopped no tick sets the flags again, so after any pending flag is used up
// the corners and hint of a confident run stand still until an interval is set anew.
void CSnapwashiOSLiveBoundary::CleanUp() {
  if (mLiveBoundaryUpdateTimeKeeper) mLiveBoundaryUpdateTimeKeeper->Invalidate();
  if (mLiveBoundaryHintUpdateTimeKeeper) mLiveBoundaryHintUpdateTimeKeeper->Invalidate();
}

void CSnapwashiOSLiveBoundary::PollTimers() {
  if (mLiveBoundaryUpdateTimeKeeper) mLiveBoundaryUpdateTimeKeeper->Poll();
  if (mLiveBoundaryHintUpdateTimeKeeper) mLiveBoundaryHintUpdateTimeKeeper->Poll();
}

void CSnapwashiOSLiveBoundary::ConfigureCameraImageBufferUsingUIImage(const platform::Image& image,
                                                                     CameraImageBuffer* buffer) {
  buffer->mWidth = image.width();
  buffer->mHeight = image.height();
  buffer->mImageLen = image.ByteCount();
  buffer->mFormat = kCameraImageRGBA;
  // Mode 1 leaves the bytes to the library object that the buffer is passed to; whoever calls this
  // must hand the buffer on and not free it as well.
  buffer->mBufferMode = 1;
  buffer->mImageDataBuffer = SnapwashiOSShimUtils::GetRawRGBABytesFromUIImage(&image);
}

// Sets only the coordinates that are 1 and relies on the others starting at 0, which gives the
// corners (0, 0), (1, 0), (0, 1) and (1, 1).
CCornersInfo CSnapwashiOSLiveBoundary::GetFullPageCorners() {
  CCornersInfo c;
  c.mRightTopX = 1;
  c.mLeftBottomY = 1;
  c.mRightBottomX = 1;
  c.mRightBottomY = 1;
  return c;
}

std::int32_t CSnapwashiOSLiveBoundary::GetFrameCorners(const platform::Image& frame,
                                                      CCornersInfo* corners) {
  if (corners == nullptr || frame.empty()) return kPublicInvalidInput;
  // Capping the factor at both sides leaves at least one pixel each way: a frame of 2000 x 3 is
  // reduced by 3 at most.
  const std::uint32_t factor = std::min(
      {DetectionFactor(std::uint64_t{frame.width()} * frame.height()), frame.width(), frame.height()});
  const platform::Image small = platform::BoxReduceImage(frame, factor);
  CameraImageBuffer buffer;
  ConfigureCameraImageBufferUsingUIImage(small, &buffer);
  if (buffer.mImageDataBuffer == nullptr) return kPublicNoMemory;
  CSnapwash snapwash(buffer, 1, nullptr);  // takes the bytes over
  // The search works on a copy, so a failure leaves the caller's corners as they were.
  CCornersInfo found = *corners;
  if (const std::int32_t status = snapwash.GetCorners(&found)) return status;
  // The reduction leaves out the frame's last width % factor columns and
  // height % factor rows: its span is stretched over the part it covers
  // (nothing moves when the factor divides both sides).
  const auto stretch = [factor](std::uint32_t reduced, std::uint32_t whole) {
    // Fractions count from 0 at the first pixel to 1 at the last, hence the minus ones. A width of
    // 1280 at factor 3 gives 426 columns covering 1278, so x is scaled by 1277 / 1279, about
    // 0.998. Equal spans return early, which also avoids 0 / 0 for a side of one pixel.
    const std::uint64_t covered = std::uint64_t{reduced} * factor;
    return covered == whole ? 1.0 : (covered - 1.0) / (whole - 1.0);
  };
  const double sx = stretch(small.width(), frame.width());
  const double sy = stretch(small.height(), frame.height());
  if (sx != 1 || sy != 1) {
    for (double* x : {&found.mLeftTopX, &found.mRightTopX, &found.mLeftBottomX, &found.mRightBottomX})
      *x *= sx;
    for (double* y : {&found.mLeftTopY, &found.mRightTopY, &found.mLeftBottomY, &found.mRightBottomY})
      *y *= sy;
    // Side lengths and angles follow from the corners, so they are worked out again once the
    // corners have moved. The copy keeps the lines passed in apart from the record being filled.
    const _QuadInfo q = found.mQuadInfo;
    FillQuadMeasures(&found, q.mTopLine, q.mBottomLine, q.mLeftLine, q.mRightLine);
  }
  *corners = found;
  return kPublicOk;
}

bool CSnapwashiOSLiveBoundary::AreCurrentCornersWithinTolerance(const CCornersInfo& corners,
                                                                double limit) const {
  double now[8], before[8];
  CornerValues(corners, now);
  CornerValues(mPrevCorners, before);
  // The largest shift of a single coordinate decides. The test is written as a negated "within" so
  // that a coordinate that is not a number fails it.
  for (int i = 0; i < 8; ++i)
    if (!(std::fabs(now[i] - before[i]) <= limit)) return false;
  return true;
}

bool CSnapwashiOSLiveBoundary::AreCurrentCornersGoodForDisplay(const CCornersInfo& corners) {
  const _QuadInfo& q = corners.mQuadInfo;
  const _LineInfo* lines[4] = {&q.mTopLine, &q.mBottomLine, &q.mLeftLine, &q.mRightLine};
  int dummies = 0;
  double strengths[4];
  for (int i = 0; i < 4; ++i) {
    dummies += lines[i]->isDummy != 0;
    strengths[i] = lines[i]->strength;
  }
  // One substitute line among the four is accepted; two leave too little of the outline actually
  // seen.
  if (dummies > 1) return false;
  for (double length :
       {q.mTopLineLength, q.mBottomLineLength, q.mLeftLineLength, q.mRightLineLength})
    if (length < 0) return false;
  for (double angle : {q.mTopLeftAngle, q.mTopRightAngle, q.mBottomLeftAngle, q.mBottomRightAngle})
    if (!(angle >= kDisplayMinAngle && angle <= kDisplayMaxAngle)) return false;
  // Four lines of strength 0.3, 0.3, 0.3 and 0.4 average 0.325 and are turned down.
  return MeanOfPresentStrengths(strengths, 4) >= kDisplayMinStrength;
}

bool CSnapwashiOSLiveBoundary::CanSetHoldCameraStraightHint(
    const CSnapwashiOSLiveBoundaryOutput& output, bool use_soft_limits) {
  const HintLimits& l = kHintLimits[use_soft_limits ? 1 : 0];
  const _QuadInfo& q = output.mCornersInfo.mQuadInfo;
  // A slanted view shows as opposite sides of unequal length or as corners off the right angle. A
  // top of 0.5 over a bottom of 0.3 differs by 0.2, beyond both sets.
  if (std::fabs(q.mTopLineLength - q.mBottomLineLength) > l.sideDifference ||
      std::fabs(q.mLeftLineLength - q.mRightLineLength) > l.sideDifference)
    return true;
  for (double angle : {q.mTopLeftAngle, q.mTopRightAngle, q.mBottomLeftAngle, q.mBottomRightAngle})
    if (angle < l.minAngle || angle > l.maxAngle) return true;
  return false;
}

bool CSnapwashiOSLiveBoundary::CanSetMoveCloserHint(const CSnapwashiOSLiveBoundaryOutput& output,
                                                    bool use_soft_limits) {
  const HintLimits& l = kHintLimits[use_soft_limits ? 1 : 0];
  const _QuadInfo& q = output.mCornersInfo.mQuadInfo;
  const double width = (q.mTopLineLength + q.mBottomLineLength) / 2;
  const double height = (q.mLeftLineLength + q.mRightLineLength) / 2;
  // All three must be small. A page 0.7 wide and 0.4 high has an area of only 0.28, yet gets no
  // such hint because its width already spans enough of the frame.
  return width * height < l.area && width < l.side && height < l.side;
}

bool CSnapwashiOSLiveBoundary::CanSetReadyForCaptureHint(const CSnapwashiOSLiveBoundaryOutput&,
                                                         bool) const {
  // With the threshold at 5 this takes a count of 15, and every corrective hint that is chosen
  // puts the count back to 5.
  return mBoundaryConfidence >= 3 * mBoundaryConfidenceThreshold;
}

// The order of the branches is the priority: the corrective hint already shown is tried first
// against the hard set, then new ones against the soft set, with slant before distance, and ready
// only when neither applies. The count goes back to the threshold and not to zero, so the boundary
// itself stays confident.
void CSnapwashiOSLiveBoundary::SetAppropriateHint(CSnapwashiOSLiveBoundaryOutput* output) {
  const std::int64_t previous = output->mLiveBoundaryHint;
  std::int64_t hint;
  if (previous == LiveHintMoveCloser && CanSetMoveCloserHint(*output, false))
    hint = LiveHintMoveCloser;
  else if (previous == LiveHintHoldStraight && CanSetHoldCameraStraightHint(*output, false))
    hint = LiveHintHoldStraight;
  else if (CanSetHoldCameraStraightHint(*output, true))
    hint = LiveHintHoldStraight;
  else if (CanSetMoveCloserHint(*output, true))
    hint = LiveHintMoveCloser;
  else if (CanSetReadyForCaptureHint(*output, true))
    hint = LiveHintReadyForCapture;
  else
    hint = LiveHintNone;
  output->mLiveBoundaryHint = hint;
  // A corrective hint restarts the count towards ready-for-capture.
  if (hint == LiveHintMoveCloser || hint == LiveHintHoldStraight)
    mBoundaryConfidence = mBoundaryConfidenceThreshold;
}

CCornersInfo CSnapwashiOSLiveBoundary::GetAverageOfCurrentCornersAndPrevCorners(
    const CCornersInfo& corners) const {
  double now[8], before[8], mean[8];
  CornerValues(corners, now);
  CornerValues(mPrevCorners, before);
  for (int i = 0; i < 8; ++i) mean[i] = (now[i] + before[i]) / 2;
  CCornersInfo result;
  SetCornerValues(&result, mean);
  return result;
}

bool CSnapwashiOSLiveBoundary::GetLiveCorners(const CSnapwashiOSLiveBoundaryInput& input,
                                              CSnapwashiOSLiveBoundaryOutput* output) {
  if (output == nullptr) return false;
  // Ticks due by now must set their flags before this frame reads them.
  PollTimers();
  // If nothing is found these corners go out unchanged, and SetAppropriateHint takes the hint as
  // the previous one.
  output->mCornersInfo = mPrevCorners;
  output->mLiveBoundaryHint = mPrevLiveBoundaryHint;

  bool found = false;
  if (input.mUIImage && !input.mUIImage->empty()) {
    // A weak pointer does not keep the frame alive, and once the frame is gone it yields null, so
    // a new image at the same address is not mistaken for the old one. A failed search is
    // remembered too.
    if (mSearchedFrame.lock() != input.mUIImage) {
      mSearchedCorners = output->mCornersInfo;
      mSearchedResult = GetFrameCorners(*input.mUIImage, &mSearchedCorners);
      mSearchedFrame = input.mUIImage;
    }
    found = mSearchedResult == kPublicOk;
    if (found) output->mCornersInfo = mSearchedCorners;
  }
  // The corners are compared with those last sent out, which during a confident run are the drawn
  // ones; a slow drift thus adds up until a tick redraws them or the tolerance is passed.
  const bool detected = found && AreCurrentCornersWithinTolerance(output->mCornersInfo, mCornerToleranceLimit) &&
                        AreCurrentCornersGoodForDisplay(output->mCornersInfo);

  if (detected) {
    ++mBoundaryConfidence;
    if (mBoundaryConfidence >= mBoundaryConfidenceThreshold) {
      // The hint is chosen before the corners may be put back, so it judges this frame's own quad.
      // Flags are taken only in a confident frame; a tick that comes while searching waits for the
      // first one.
      if (mLiveBoundaryHintUpdateEnabled.exchange(0) != 0) SetAppropriateHint(output);
      // The drawn corners stay still until the next tick.
      if (mLiveBoundaryUpdateEnabled.exchange(0) == 0) output->mCornersInfo = mPrevCorners;
    }
  } else {
    mBoundaryConfidence = 0;
  }
  // A frame that could not be read is never confident, whatever the
  // threshold.
  const bool confident = detected && mBoundaryConfidence >= mBoundaryConfidenceThreshold;
  if (!confident) output->mLiveBoundaryHint = LiveHintSearching;
  // Corners that failed the tolerance are stored as well, so a page that jumps to a new place
  // resets the count once and can start counting from the next frame.
  mPrevCorners = output->mCornersInfo;
  mPrevDetectionResult = confident ? 1 : 0;
  mPrevLiveBoundaryHint = output->mLiveBoundaryHint;
  return confident;
}

}  // namespace Brightwash
