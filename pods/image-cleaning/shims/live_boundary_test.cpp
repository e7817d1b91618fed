/*
 * Checks the live boundary detection with drawn sheets, bare quads and a clock moved by hand. The
 * fixture feeds frames to one detector and reads back its answer, hint and count, so a test
 * controls the timer ticks by how far it advances the clock before each frame. The hint and
 * display tests skip detection and set the quad's measures directly. The last test compares a
 * search of the reduced frame with one of the whole frame and with the sheet as drawn.
 */
#include "pods/image-cleaning/shims/live_boundary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/snapwash.h"

namespace Brightwash {
namespace {

// A 320 × 240 frame (detected on its own pixels) of a sheet shifted by dx.
std::shared_ptr<const platform::Image> Frame(double dx, std::uint32_t seed = 1) {
  // The corners run clockwise from the top left. At dx = 0 the left top lies at 20 / 319 = 0.063
  // of the width, near enough to the full page for the first frame to pass a tolerance of 0.1.
  const double quad[4][2] = {{20 + dx, 14}, {300 + dx, 18}, {296 + dx, 226}, {16 + dx, 222}};
  const std::vector<std::uint8_t> rgb = test_support::SheetPhoto(320, 240, quad, seed);
  std::vector<std::uint8_t> rgba;
  // Three bytes a pixel become four, with an opaque alpha.
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return std::make_shared<const platform::Image>(320, 240, std::move(rgba));
}

// What one frame leaves behind: the return value, the hint given out and the detector's count
// after it.
struct Step {
  bool confident;
  std::int64_t hint;
  std::int64_t confidence;
};

class LiveBoundaryTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  // The clock must be declared before the detector, which takes it while the fixture is being
  // built.
  CSnapwashiOSLiveBoundary live{0.1, clock};

  Step Feed(std::shared_ptr<const platform::Image> frame, CSnapwashiOSLiveBoundaryOutput* out) {
    const bool confident = live.GetLiveCorners({std::move(frame)}, out);
    return {confident, out->mLiveBoundaryHint, live.mBoundaryConfidence};
  }
};

TEST_F(LiveBoundaryTest, StableFramesBecomeConfidentAtTheThreshold) {
  live.SetBoundaryConfidenceThreshold(3);
  auto frame = Frame(0);
  CSnapwashiOSLiveBoundaryOutput out[4];
  // The count starts at 1 because the first frame already passes against the full page. Frame 3
  // reaches the threshold and takes the pending hint flag; the count of 3 is short of the 9 that
  // ready needs, so the hint is none.
  const Step expected[4] = {{false, LiveHintSearching, 1},
                            {false, LiveHintSearching, 2},
                            {true, LiveHintNone, 3},
                            {true, LiveHintNone, 4}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    // Four steps of 0.1 s stay below the first corner tick at 0.75 s, so the flags set at the
    // start are the only ones in play.
    clock->Advance(0.1);
    const Step step = Feed(frame, &out[i]);
    EXPECT_EQ(step.confident, expected[i].confident);
    EXPECT_EQ(step.hint, expected[i].hint);
    EXPECT_EQ(step.confidence, expected[i].confidence);
  }
  // The first frame already holds its detection (not the full page).
  EXPECT_GT(out[0].mCornersInfo.mLeftTopX, 0.03);
  // Frame 3 took both flags: its own corners; frame 4 keeps them.
  EXPECT_EQ(live.mLiveBoundaryUpdateEnabled.load(), 0);
  // Exact equality is right here: frame 4 is given the stored corners, not newly found ones.
  EXPECT_EQ(out[3].mCornersInfo.mLeftTopX, out[2].mCornersInfo.mLeftTopX);

  // After a tick of the corners' timer a moved page's corners are drawn;
  // a move beyond the tolerance resets the count.
  CSnapwashiOSLiveBoundaryOutput moved;
  // This takes the clock to 1.15 s, past a tick of both timers. The shift of 8 pixels is 0.025 of
  // the width, well within the tolerance, so the run goes on and the new corners are drawn.
  clock->Advance(0.75);
  Step step = Feed(Frame(8), &moved);
  EXPECT_TRUE(step.confident);
  EXPECT_NEAR(moved.mCornersInfo.mLeftTopX - out[3].mCornersInfo.mLeftTopX, 8.0 / 319, 0.01);
  step = Feed(Frame(60), &moved);  // 0.19 of the width
  EXPECT_FALSE(step.confident);
  EXPECT_EQ(step.confidence, 0);
  EXPECT_EQ(step.hint, LiveHintSearching);
}

// The same image again (a still the camera repeats) is searched once, and
// counts towards confidence as fresh copies of it do: the same steps, the
// same corners.
TEST_F(LiveBoundaryTest, TheSameImageAgainStepsAsFreshCopiesOfItDo) {
  live.SetBoundaryConfidenceThreshold(3);
  // Both detectors share one clock, so their ticks fall on the same frames and differences can
  // only come from the search.
  CSnapwashiOSLiveBoundary fresh{0.1, clock};
  fresh.SetBoundaryConfidenceThreshold(3);
  const auto still = Frame(0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    clock->Advance(0.3);
    CSnapwashiOSLiveBoundaryOutput again, copied;
    const Step step = Feed(still, &again);
    // Frame(0) makes a new image with the same pixels each time, so this detector has to search
    // every frame.
    const bool confident = fresh.GetLiveCorners({Frame(0)}, &copied);
    EXPECT_EQ(step.confident, confident);
    EXPECT_EQ(step.hint, copied.mLiveBoundaryHint);
    EXPECT_EQ(step.confidence, fresh.mBoundaryConfidence);
    // The corners must match exactly, since the remembered search has to equal a repeated one.
    EXPECT_EQ(again.mCornersInfo.mLeftTopX, copied.mCornersInfo.mLeftTopX);
    EXPECT_EQ(again.mCornersInfo.mRightBottomY, copied.mCornersInfo.mRightBottomY);
  }
  // Another image is searched for itself.
  CSnapwashiOSLiveBoundaryOutput moved;
  clock->Advance(0.75);
  Feed(Frame(8), &moved);
  // The second detector was not given the moved frame, so its stored corners still mark the
  // unshifted sheet.
  EXPECT_NEAR(moved.mCornersInfo.mLeftTopX, fresh.mPrevCorners.mLeftTopX + 8.0 / 319, 0.01);
}

TEST_F(LiveBoundaryTest, TheHintIsChosenAgainOnlyAfterTheSecondsTick) {
  live.SetBoundaryConfidenceThreshold(2);
  auto frame = Frame(0);
  CSnapwashiOSLiveBoundaryOutput out;
  std::vector<std::int64_t> hints;
  for (int i = 1; i <= 6; ++i) {
    clock->Advance(0.1);
    // Frames 1 to 5 fall at 0.1 to 0.5 s, before the first hint tick. Without this step frame 6
    // would come at 0.6 s and keep the old hint; with it the count of 6 meets 3 x 2 and gives
    // ready.
    if (i == 6) clock->Advance(1.0);  // the hint timer ticks before frame 6
    hints.push_back(Feed(frame, &out).hint);
  }
  // Frame 2 is confident and takes the hint flag (not yet ready: 2 < 3 × 2);
  // frames 3 to 5 keep that hint although 6 good frames make ready.
  EXPECT_EQ(hints, (std::vector<std::int64_t>{1, 0, 0, 0, 0, 4}));
}

TEST_F(LiveBoundaryTest, AFrameThatCannotBeReadIsNeverConfident) {
  // At threshold 0 a count of 0 is enough by itself, so only the check that this frame was
  // detected can make the unread frames fail.
  live.SetBoundaryConfidenceThreshold(0);
  CSnapwashiOSLiveBoundaryOutput out;
  EXPECT_TRUE(Feed(Frame(0), &out).confident);
  const Step unread = Feed(nullptr, &out);
  EXPECT_FALSE(unread.confident);
  EXPECT_EQ(unread.hint, LiveHintSearching);
  const auto empty = std::make_shared<const platform::Image>();
  EXPECT_FALSE(Feed(empty, &out).confident);
}

// Sets only the measures that the hint and display tests read; the corner coordinates keep their
// defaults, which those tests do not look at. The strength of 0.9 keeps the lines well above the
// display limit.
CSnapwashiOSLiveBoundaryOutput Quad(double top, double bottom, double left, double right,
                                    double angle = 90) {
  CSnapwashiOSLiveBoundaryOutput out;
  _QuadInfo& q = out.mCornersInfo.mQuadInfo;
  q.mTopLineLength = top;
  q.mBottomLineLength = bottom;
  q.mLeftLineLength = left;
  q.mRightLineLength = right;
  q.mTopLeftAngle = q.mTopRightAngle = q.mBottomLeftAngle = q.mBottomRightAngle = angle;
  for (_LineInfo* l : {&q.mTopLine, &q.mBottomLine, &q.mLeftLine, &q.mRightLine}) l->strength = 0.9;
  return out;
}

TEST_F(LiveBoundaryTest, HintsKeepCorrectionsWhileTheHardLimitsCallForThem) {
  // With the threshold at 3, ready needs a count of 9 and a corrective hint puts the count back to
  // 3.
  live.SetBoundaryConfidenceThreshold(3);
  struct Case {
    const char* name;
    CSnapwashiOSLiveBoundaryOutput quad;
    std::int64_t previous, confidence, hint, confidence_after;
  };
  // The pairs with equal quads differ only in the previous hint or the count, which shows the gap
  // between the sets. Sides of 0.55 give an area of 0.3025: below the hard 0.35, so a shown hint
  // stays, but not below the soft 0.30, so a new one is not raised. Sides of 0.5 give 0.25 and
  // raise it.
  const Case cases[] = {
      {"top 0.5, bottom 0.3: hold straight", Quad(0.5, 0.3, 0.8, 0.8), 0, 7, 3, 3},
      {"slanted corner of 78 degrees, previous 3 (hard set)", Quad(0.8, 0.8, 0.8, 0.8, 78), 3, 5,
       3, 3},
      {"slanted corner of 78 degrees, fresh (soft set)", Quad(0.8, 0.8, 0.8, 0.8, 78), 0, 5, 0, 5},
      {"sides 0.55, previous 2: move closer kept", Quad(0.55, 0.55, 0.55, 0.55), 2, 9, 2, 3},
      {"sides 0.55, previous 0, ready", Quad(0.55, 0.55, 0.55, 0.55), 0, 9, 4, 9},
      {"sides 0.55, previous 0, not yet ready", Quad(0.55, 0.55, 0.55, 0.55), 0, 8, 0, 8},
      {"sides 0.5: move closer", Quad(0.5, 0.5, 0.5, 0.5), 0, 4, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSnapwashiOSLiveBoundaryOutput out = c.quad;
    out.mLiveBoundaryHint = c.previous;
    // Each case sets the count itself, so the shared detector carries nothing over from the case
    // before.
    live.mBoundaryConfidence = c.confidence;
    live.SetAppropriateHint(&out);
    EXPECT_EQ(out.mLiveBoundaryHint, c.hint);
    EXPECT_EQ(live.mBoundaryConfidence, c.confidence_after);
  }
  const CSnapwashiOSLiveBoundaryOutput square = Quad(0.55, 0.55, 0.55, 0.55);
  EXPECT_FALSE(CSnapwashiOSLiveBoundary::CanSetMoveCloserHint(square, true));  // 0.3025 ≥ 0.30
  EXPECT_TRUE(CSnapwashiOSLiveBoundary::CanSetMoveCloserHint(square, false));  // < 0.35
}

TEST_F(LiveBoundaryTest, OnlyPlausibleQuadsAreDrawn) {
  CSnapwashiOSLiveBoundaryOutput good = Quad(0.8, 0.8, 0.8, 0.8);
  EXPECT_TRUE(CSnapwashiOSLiveBoundary::AreCurrentCornersGoodForDisplay(good.mCornersInfo));
  // Each case spoils one property of a quad that has just passed, so a refusal can be put down to
  // that property.
  struct Case {
    const char* name;
    void (*spoil)(_QuadInfo&);
  };
  const Case cases[] = {
      {"two substitutes", [](_QuadInfo& q) { q.mTopLine.isDummy = q.mLeftLine.isDummy = 1; }},
      {"all strengths 0",
       [](_QuadInfo& q) {
         q.mTopLine.strength = q.mBottomLine.strength = q.mLeftLine.strength =
             q.mRightLine.strength = 0;
       }},
      {"weak lines", [](_QuadInfo& q) {
         // The mean is 0.325, below the limit of 0.4, although one line reaches it.
         q.mTopLine.strength = q.mBottomLine.strength = q.mLeftLine.strength = 0.3;
         q.mRightLine.strength = 0.4;
       }},
      {"a corner of 111 degrees", [](_QuadInfo& q) { q.mTopLeftAngle = 111; }},
      {"a negative side", [](_QuadInfo& q) { q.mLeftLineLength = -0.1; }},
  };
  for (const Case& c : cases) {
    CSnapwashiOSLiveBoundaryOutput out = good;
    c.spoil(out.mCornersInfo.mQuadInfo);
    EXPECT_FALSE(CSnapwashiOSLiveBoundary::AreCurrentCornersGoodForDisplay(out.mCornersInfo))
        << c.name;
  }
  // One substitute among strong lines is fine.
  good.mCornersInfo.mQuadInfo.mTopLine.isDummy = 1;
  // The substitute has strength 0; the other three, at 0.9, still carry the quad over the limit.
  good.mCornersInfo.mQuadInfo.mTopLine.strength = 0;
  EXPECT_TRUE(CSnapwashiOSLiveBoundary::AreCurrentCornersGoodForDisplay(good.mCornersInfo));
  // Tolerance: a coordinate that is not a number never passes.
  CCornersInfo c = CSnapwashiOSLiveBoundary::GetFullPageCorners();
  EXPECT_TRUE(live.AreCurrentCornersWithinTolerance(c, 0.1));
  // Any comparison with a value that is not a number is false, so the test has to ask for "within"
  // and not for "beyond".
  c.mLeftTopX = NAN;
  EXPECT_FALSE(live.AreCurrentCornersWithinTolerance(c, 0.1));
}

// Frames of camera sizes, each a sheet on a table (the last tilted and lit
// unevenly, darker towards the bottom right as under a lamp at the top
// left): the corners found on the reduced frame are those the library finds
// given the whole frame, within 1 % of each side, and both are the sheet's.
TEST(LiveFrameCorners, TheReducedFrameGivesTheWholeFramesCorners) {
  struct Case {
    std::uint32_t w, h;
    double quad[4][2];  // (x, y) clockwise from the top left
    bool lamp;
  };
  // At factor 5 the first frame is covered in full and nothing is stretched. In the 1280-wide ones
  // two columns are left out, so their x values test the stretching while 720 / 3 = 240 rows need
  // none.
  const Case cases[] = {
      {1920, 1080, {{420, 130}, {1500, 160}, {1460, 960}, {400, 930}}, false},  // factor 5 divides both
      {1280, 720, {{240, 70}, {1010, 95}, {990, 650}, {220, 630}}, false},     // 1280 % 3 = 2
      {640, 480, {{120, 70}, {530, 95}, {500, 420}, {95, 390}}, false},
      {1280, 720, {{330, 40}, {1060, 130}, {960, 690}, {210, 590}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.lamp ? ", lamp" : ""));
    std::vector<std::uint8_t> rgb = test_support::SheetPhoto(c.w, c.h, c.quad, c.w + c.h);
    // Starting at 255 leaves the alpha bytes opaque; the loop below writes only the three colours.
    std::vector<std::uint8_t> rgba(std::size_t{4} * c.w * c.h, 255);
    for (std::size_t i = 0, p = 0; p < rgba.size(); i += 3, p += 4) {
      const std::size_t pixel = p / 4;
      // The light falls evenly along both axes, from 1 at the top left through 0.775 in the middle
      // to about 0.55 at the bottom right.
      const double light = c.lamp ? 1 - 0.45 * (double(pixel % c.w) / c.w + double(pixel / c.w) / c.h) / 2 : 1;
      // Both copies are darkened alike, so the whole and the reduced search see the same picture.
      for (int k = 0; k < 3; ++k) rgba[p + k] = rgb[i + k] = static_cast<std::uint8_t>(rgb[i + k] * light);
    }
    CCornersInfo whole, reduced;
    CSnapwash snapwash(test_support::RgbBuffer(c.w, c.h, rgb), 0, nullptr);
    ASSERT_EQ(snapwash.GetCorners(&whole), 0);
    ASSERT_EQ(CSnapwashiOSLiveBoundary::GetFrameCorners(platform::Image(c.w, c.h, std::move(rgba)), &reduced), 0);
    const CCornersInfo* found[2] = {&whole, &reduced};
    for (int k = 0; k < 2; ++k) {
      const CCornersInfo& f = *found[k];
      // Listed clockwise to match quad, so the right bottom comes before the left bottom, unlike
      // the order the detector uses in its own arrays.
      const double xy[4][2] = {{f.mLeftTopX, f.mLeftTopY},
                               {f.mRightTopX, f.mRightTopY},
                               {f.mRightBottomX, f.mRightBottomY},
                               {f.mLeftBottomX, f.mLeftBottomY}};
      for (int i = 0; i < 4; ++i) {
        // The sheet's: within 1.5 % of the diagonal.
        const double dx = xy[i][0] * (c.w - 1) - c.quad[i][0], dy = xy[i][1] * (c.h - 1) - c.quad[i][1];
        // For 640 x 480 the diagonal is 800 pixels, so a corner may be up to 12 pixels off.
        EXPECT_LT(std::hypot(dx, dy), 0.015 * std::hypot(c.w, c.h)) << (k ? "reduced" : "whole") << " corner " << i;
      }
    }
    const double pairs[4][2] = {{reduced.mLeftTopX - whole.mLeftTopX, reduced.mLeftTopY - whole.mLeftTopY},
                                {reduced.mRightTopX - whole.mRightTopX, reduced.mRightTopY - whole.mRightTopY},
                                {reduced.mRightBottomX - whole.mRightBottomX, reduced.mRightBottomY - whole.mRightBottomY},
                                {reduced.mLeftBottomX - whole.mLeftBottomX, reduced.mLeftBottomY - whole.mLeftBottomY}};
    for (int i = 0; i < 4; ++i) {
      // These are fractions of the frame's sides: 0.01 is about 13 pixels across a width of 1280.
      EXPECT_LE(std::fabs(pairs[i][0]), 0.01) << "corner " << i;
      EXPECT_LE(std::fabs(pairs[i][1]), 0.01) << "corner " << i;
    }
  }
}

}  // namespace
}  // namespace Brightwash
