// Where a camera preview draws its frame and what part of the frame a
// still keeps: a frame fitted in the preview shows whole (bars where the
// shapes differ) and is kept whole; a frame filling it shows its middle,
// which is all a still then keeps. Frames coming faster than the display
// takes them: only the newest is shown, at the next display frame.
#include "platform/ui/camera_preview_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/image/image_encoders.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

namespace platform::ui {
namespace {

struct PlacementCase {
  const char* name;
  Size frame;
  ContentMode mode;
  Rect drawn;  // in the 480 x 640 preview
  Rect kept;   // fractions of the frame
};

class CameraPreviewPlacement : public ::testing::TestWithParam<PlacementCase> {};

void ExpectNear(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
  EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
  EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
  EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

TEST_P(CameraPreviewPlacement, TheFrameIsDrawnAndKeptByTheMode) {
  const PlacementCase& c = GetParam();
  const Rect bounds(0, 0, 480, 640);
  ExpectNear(CameraPreviewView::FrameRectIn(c.frame, bounds, c.mode), c.drawn, "drawn");
  ExpectNear(CameraPreviewView::RectOfInterestIn(c.frame, bounds, c.mode), c.kept, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CameraPreviewPlacement,
    ::testing::Values(
        // A 4:3 landscape frame fitted: the preview's width, bars above and
        // below; all of it kept.
        PlacementCase{"landscape_fit", {640, 480}, ContentMode::kScaleAspectFit, {0, 140, 480, 360}, {0, 0, 1, 1}},
        // Filling, it would lose 44 % of its width.
        PlacementCase{"landscape_fill", {640, 480}, ContentMode::kScaleAspectFill, {-560 / 3.0, 0, 2560 / 3.0, 640},
                      {0.21875, 0, 0.5625, 1}},
        // A tall 9:16 frame fitted: bars at the sides.
        PlacementCase{"portrait_fit", {720, 1280}, ContentMode::kScaleAspectFit, {60, 0, 360, 640}, {0, 0, 1, 1}},
        PlacementCase{"portrait_fill", {720, 1280}, ContentMode::kScaleAspectFill, {0, -320 / 3.0, 480, 2560 / 3.0},
                      {0, 0.125, 1, 0.75}},
        // The preview's own shape: the same either way, no bars.
        PlacementCase{"preview_shape_fit", {960, 1280}, ContentMode::kScaleAspectFit, {0, 0, 480, 640}, {0, 0, 1, 1}},
        PlacementCase{"square_fit", {600, 600}, ContentMode::kScaleAspectFit, {0, 80, 480, 480}, {0, 0, 1, 1}},
        PlacementCase{"square_fill", {600, 600}, ContentMode::kScaleAspectFill, {-80, 0, 640, 640},
                      {0.125, 0, 0.75, 1}},
        // Before the first frame: the bounds, the whole frame.
        PlacementCase{"no_frame", {0, 0}, ContentMode::kScaleAspectFit, {0, 0, 480, 640}, {0, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// A 40 x 30 frame fitted in a 30 x 30 preview: drawn 30 x 22.5 between
// black bars, taps on a bar go to the frame's edge, the frame's corners
// map to the fitted rectangle's, frames come scaled to the pixels they are
// drawn in, and a still keeps the whole frame; with
// the preview's foot covered, all of that within the rest.
TEST(CameraPreviewFitted, ShowsTheWholeFrameBetweenBars) {
  testing::ManualMainLoop m;
  folivo::testing::TemporaryDirectory folder;
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 40 * 30; ++i) rgb.insert(rgb.end(), {0, 200, 0});
  ASSERT_TRUE(platform::WriteFileBytes(folder.path() / "a.png",
                                       platform::EncodePng(40, 30, platform::PixelLayout::kRgb, rgb.data())));
  RecordingBackEnd screen({30, 30});
  auto preview = std::make_shared<CameraPreviewView>(Rect(0, 0, 30, 30));
  preview->set_content_mode(ContentMode::kScaleAspectFit);
  screen.window()->AddSubview(preview);
  auto camera = camera::Camera::ForStills(camera::StillsInFolder(folder.path()));
  preview->set_camera(camera);
  camera->Start();
  for (int i = 0; i < 20000 && preview->frame_size().width == 0; ++i) {
    m.loop.AdvanceBy(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(preview->frame_size(), (Size{40, 30}));
  // Later frames come scaled on the camera's thread to the 30 x 23 pixels
  // they are drawn in; the frame's size stays the camera's.
  for (int i = 0; i < 20000 && preview->contents().pixels().width() != 30; ++i) {
    m.loop.AdvanceBy(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(preview->contents().pixels().width(), 30u);
  EXPECT_EQ(preview->contents().pixels().height(), 23u);
  EXPECT_EQ(preview->frame_size(), (Size{40, 30}));
  const platform::Image shot = screen.Snapshot();
  EXPECT_EQ(testing::PixelAt(shot, 15, 15), (testing::Rgb{0, 200, 0}));
  EXPECT_EQ(testing::PixelAt(shot, 15, 1), (testing::Rgb{0, 0, 0}));
  EXPECT_EQ(testing::PixelAt(shot, 15, 28), (testing::Rgb{0, 0, 0}));
  ExpectNear(preview->FrameRect(), {0, 3.75, 30, 22.5}, "frame");
  ExpectNear(preview->ShownFrameRect(), {0, 3.75, 30, 22.5}, "shown");
  ExpectNear(preview->RectOfInterest(), {0, 0, 1, 1}, "kept");
  EXPECT_EQ(preview->CameraPointOfInterest({15, 0}), (Point{0.5, 0}));
  EXPECT_EQ(preview->CameraPointOfInterest({15, 15}), (Point{0.5, 0.5}));
  EXPECT_EQ(preview->ViewPointForCameraPoint({1, 1}), (Point{30, 26.25}));
  // Its lowest 10 covered (a bar it reaches under): fitted into the 30 x 20
  // above, where the corners and the shown part follow it.
  preview->set_covered_insets({0, 0, 10, 0});
  const platform::Image covered = screen.Snapshot();
  EXPECT_EQ(testing::PixelAt(covered, 15, 19), (testing::Rgb{0, 200, 0}));
  EXPECT_EQ(testing::PixelAt(covered, 15, 21), (testing::Rgb{0, 0, 0}));
  EXPECT_EQ(testing::PixelAt(covered, 0, 10), (testing::Rgb{0, 0, 0}));
  ExpectNear(preview->FrameRect(), {5 / 3.0, 0, 80 / 3.0, 20}, "frame above the cover");
  ExpectNear(preview->ShownFrameRect(), {5 / 3.0, 0, 80 / 3.0, 20}, "shown above the cover");
  ExpectNear(preview->RectOfInterest(), {0, 0, 1, 1}, "kept above the cover");
  EXPECT_EQ(preview->ViewPointForCameraPoint({1, 1}), (Point{85 / 3.0, 20}));
  camera->Stop();
}

// A folder of two stills of one size played as the camera: the preview
// names the still it shows, the one it draws, and tells each frame it
// shows on the main thread; after Advance it comes to the second.
TEST(CameraPreviewStills, TheStillShownIsTheOneDrawnAndEachFrameShownIsTold) {
  testing::ManualMainLoop m;
  folivo::testing::TemporaryDirectory folder;
  for (const auto& [name, green] : {std::pair<const char*, std::uint8_t>{"a.png", 200}, {"b.png", 40}}) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 40 * 30; ++i) rgb.insert(rgb.end(), {0, green, 0});
    ASSERT_TRUE(platform::WriteFileBytes(folder.path() / name,
                                         platform::EncodePng(40, 30, platform::PixelLayout::kRgb, rgb.data())));
  }
  RecordingBackEnd screen({40, 30});
  auto preview = std::make_shared<CameraPreviewView>(Rect(0, 0, 40, 30));
  screen.window()->AddSubview(preview);
  int told = 0;
  preview->set_frame_shown_handler([&] { ++told; });
  auto camera = camera::Camera::ForStills(camera::StillsInFolder(folder.path()));
  preview->set_camera(camera);
  EXPECT_EQ(preview->shown_still(), std::nullopt);
  camera->Start();
  const auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      m.loop.AdvanceBy(0.01);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return preview->shown_still().has_value(); }));
  EXPECT_EQ(preview->shown_still(), std::optional<std::size_t>(0));
  EXPECT_EQ(testing::PixelAt(screen.Snapshot(), 20, 15).g, 200);
  EXPECT_GT(told, 0);
  // A still repeated is shown once: the next telling is the second still's.
  const int before = told;
  ASSERT_TRUE(camera->Advance());
  ASSERT_TRUE(until([&] { return preview->shown_still() == std::optional<std::size_t>(1); }));
  EXPECT_EQ(testing::PixelAt(screen.Snapshot(), 20, 15).g, 40) << "the second still named, the first drawn";
  EXPECT_TRUE(until([&] { return told > before; })) << "the second still shown, not told";
  camera->Stop();
}

// A frame source of our own: the frames the test gives, on the thread it
// gives them.
class FakeCamera final : public camera::Camera {
 public:
  void set_frame_handler(FrameHandler handler) override { handler_ = std::move(handler); }
  // Frame n is n + 10 pixels wide, so that the one shown names itself.
  void Give(int n) {
    handler_(std::make_shared<const platform::Image>(
        static_cast<std::uint32_t>(n + 10), 10u, std::vector<std::uint8_t>(std::size_t{40} * (n + 10), 255)));
  }
  // The same image again, as a camera of stills hands its still.
  void GiveImage(const std::shared_ptr<const platform::Image>& image) { handler_(image); }

 private:
  FrameHandler handler_;
};

CameraFrameHandoff::Frame Numbered(int n) { return {nullptr, {static_cast<double>(n), 1}}; }

// Frames given faster than they are taken: each replaces the one waiting,
// the taker is woken once for them all and takes the newest, once.
TEST(CameraFrameHandoff, AFrameGivenBeforeTheLastWasTakenReplacesIt) {
  CameraFrameHandoff handoff;
  EXPECT_FALSE(handoff.Take());
  EXPECT_TRUE(handoff.Give(Numbered(1)));
  EXPECT_FALSE(handoff.Give(Numbered(2)));
  EXPECT_FALSE(handoff.Give(Numbered(3)));
  auto taken = handoff.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->camera_size.width, 3);
  EXPECT_FALSE(handoff.Take());
  EXPECT_TRUE(handoff.Give(Numbered(4)));
  taken = handoff.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->camera_size.width, 4);
}

// A source on its own thread giving 20,000 frames as fast as it can while
// this one takes them: each take is newer than the one before, one take
// for each wake, and the last frame is taken.
TEST(CameraFrameHandoff, AFastSourceOnAnotherThreadEndsOnItsLastFrame) {
  constexpr int kFrames = 20000;
  CameraFrameHandoff handoff;
  std::atomic<int> wakes{0};
  std::thread source([&] {
    for (int n = 1; n <= kFrames; ++n)
      if (handoff.Give(Numbered(n))) ++wakes;
  });
  int last = 0, takes = 0;
  while (last < kFrames) {
    if (auto taken = handoff.Take()) {
      const int n = static_cast<int>(taken->camera_size.width);
      ASSERT_GT(n, last);
      last = n;
      ++takes;
    } else {
      std::this_thread::yield();
    }
  }
  source.join();
  EXPECT_EQ(last, kFrames);
  EXPECT_FALSE(handoff.Take());
  EXPECT_EQ(takes, wakes.load());
}

// Five frames from the camera's thread before the display's next frame:
// none is shown on the main loop's turn, the fifth at the display frame;
// no frame coming, nothing is asked of the display; frames coming while
// the preview is out of the window wait for it to come back.
TEST(CameraPreviewFrames, TheNewestFrameIsShownAtTheNextDisplayFrame) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen({30, 30});
  auto preview = std::make_shared<CameraPreviewView>(Rect(0, 0, 30, 30));
  screen.window()->AddSubview(preview);
  auto camera = std::make_shared<FakeCamera>();
  preview->set_camera(camera);
  m.loop.AdvanceBy(1);
  const auto give = [&](int from, int to) {
    std::thread source([&] {
      for (int n = from; n <= to; ++n) camera->Give(n);
    });
    source.join();
  };
  give(1, 5);
  m.loop.RunUntilIdle();
  EXPECT_EQ(preview->frame_size(), (Size{})) << "shown before the display frame";
  EXPECT_TRUE(screen.window()->display_frame_requested());
  m.loop.AdvanceBy(1 / RecordingBackEnd::kFramesPerSecond);
  EXPECT_EQ(preview->frame_size(), (Size{15, 10}));
  EXPECT_EQ(preview->contents().pixels().width(), 15u);
  EXPECT_FALSE(screen.window()->display_frame_requested());

  m.loop.AdvanceBy(1);
  const int drawn = screen.display_requests();
  m.loop.AdvanceBy(1);
  EXPECT_EQ(screen.display_requests(), drawn) << "drawn again with no new frame";
  EXPECT_FALSE(screen.window()->display_frame_requested());

  preview->RemoveFromSuperview();
  give(6, 7);
  m.loop.AdvanceBy(1);
  EXPECT_EQ(preview->frame_size(), (Size{15, 10}));
  screen.window()->AddSubview(preview);
  m.loop.AdvanceBy(1 / RecordingBackEnd::kFramesPerSecond);
  EXPECT_EQ(preview->frame_size(), (Size{17, 10}));
}

// A camera that hands the same image as each frame (a still): it is scaled
// to the pixels it is drawn in once and shown once, not again at each
// frame, until the preview's size changes; the frames still reach the
// observer, each.
TEST(CameraPreviewFrames, TheSameImageAgainIsScaledOnceAndNotShownAgain) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen({40, 30});
  auto preview = std::make_shared<CameraPreviewView>(Rect(0, 0, 40, 30));
  screen.window()->AddSubview(preview);
  auto camera = std::make_shared<FakeCamera>();
  int observed = 0;
  preview->set_camera(camera, [&](const std::shared_ptr<const platform::Image>&) { ++observed; });
  const auto still = std::make_shared<const platform::Image>(400u, 300u, std::vector<std::uint8_t>(480000, 128));
  const auto frame_time = 1 / RecordingBackEnd::kFramesPerSecond;
  camera->GiveImage(still);
  m.loop.AdvanceBy(frame_time);
  camera->GiveImage(still);  // now at the size drawn
  m.loop.AdvanceBy(frame_time);
  const platform::Image* scaled = &preview->contents().pixels();
  EXPECT_EQ(scaled->width(), 40u);
  const int drawn = screen.display_requests();
  for (int n = 0; n < 5; ++n) {
    camera->GiveImage(still);
    m.loop.AdvanceBy(frame_time);
  }
  EXPECT_EQ(observed, 7);
  EXPECT_EQ(&preview->contents().pixels(), scaled) << "scaled again";
  EXPECT_EQ(screen.display_requests(), drawn) << "drawn again with nothing new";
  EXPECT_FALSE(screen.window()->display_frame_requested());
  // A larger preview: the same still is scaled to it, once.
  preview->set_frame({0, 0, 80, 60});
  screen.window()->LayoutIfNeeded();
  camera->GiveImage(still);
  m.loop.AdvanceBy(frame_time);
  EXPECT_EQ(preview->contents().pixels().width(), 80u);
}

}  // namespace
}  // namespace platform::ui
