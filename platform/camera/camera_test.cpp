/*
 * Drives the camera from generated PNG stills and from device paths that cannot be opened, so the
 * tests need no real camera. Most tests write stills into a temporary folder, pass them through
 * StillsInFolder to a Camera, set handlers, call Start and check what arrives. Frames and notices
 * can come on other threads, so handlers record into state guarded by a mutex or held in an
 * atomic, and the test thread polls it through WaitFor. Where a handler captures locals of a
 * running camera, Stop comes before they go out of scope, because it waits for the source to end.
 */
#include "platform/camera/camera.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <thread>

#include "platform/image/image_encoders.h"
#include "tests/support/testing.h"

namespace platform::camera {
namespace {

// A still of one colour.
void WriteStill(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  // Three bytes a pixel with no row padding, as kRgb is passed below: a 2 by 2 still makes 12
  // bytes.
  for (std::uint32_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  // A fatal assertion returns from the function it stands in, which is why this helper must return
  // void.
  ASSERT_TRUE(platform::WriteFileBytes(path, platform::EncodePng(w, h, platform::PixelLayout::kRgb, rgb.data())));
}

// Waits (bounded) until done holds.
bool WaitFor(const std::function<bool()>& done) {
  // At least 1 ms a round, so a condition that never holds gives up after 20 seconds or somewhat
  // more. One already true costs no sleep.
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Notices told so far, in order of arrival. None is removed, so once Has is true for a notice it
// stays true, and polling cannot miss a short-lived state.
struct Notices {
  std::mutex mutex;
  std::vector<CameraNotice> seen;
  void Add(CameraNotice n) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(n);
  }
  bool Has(CameraNotice n) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(seen.begin(), seen.end(), n) != seen.end();
  }
};

class StillsCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before a.png, so that name order differs from the order of creation.
    WriteStill(folder.path() / "b.png", 64, 48, 0, 0, 255);
    WriteStill(folder.path() / "a.png", 32, 24, 255, 0, 0);
    // Holds valid PNG bytes under another extension, so leaving it out has to go by the name and
    // not by the content.
    WriteStill(folder.path() / "notes.txt", 2, 2, 0, 0, 0);
  }
  folivo::testing::TemporaryDirectory folder;
};

TEST_F(StillsCamera, FolderStillsInNameOrder) {
  const auto stills = StillsInFolder(folder.path());
  ASSERT_EQ(stills.size(), 2u);
  EXPECT_EQ(stills[0].filename(), "a.png");
  EXPECT_EQ(stills[1].filename(), "b.png");
}

TEST_F(StillsCamera, FramesFollowTheStillsAndStillsAreJpegs) {
  auto camera = Camera::ForStills(StillsInFolder(folder.path()));
  Notices notices;
  camera->set_notice_handler([&](CameraNotice n, const std::string&) { notices.Add(n); });
  // Atomic because the handler counts on the source's thread while the test reads it here.
  std::atomic<int> handed{0};
  camera->set_frame_handler([&](const std::shared_ptr<const platform::Image>& frame) {
    if (frame && !frame->empty()) ++handed;
  });
  EXPECT_TRUE(camera->CaptureStill(0.8).empty());
  camera->Start();
  ASSERT_TRUE(WaitFor([&] { return camera->frame_count() > 2; }));
  // Waited for separately, since the first frames may come before the started notice.
  EXPECT_TRUE(WaitFor([&] { return notices.Has(CameraNotice::kStarted); }));
  auto frame = camera->LatestFrame();
  ASSERT_EQ(frame->width(), 32u);
  EXPECT_EQ(frame->rgba()[0], 255);
  EXPECT_EQ(frame->rgba()[2], 0);
  EXPECT_GT(handed.load(), 0);

  EXPECT_TRUE(camera->Advance());
  // The stills differ in width, 32 against 64, so the width alone tells when the second one's
  // frames have come.
  ASSERT_TRUE(WaitFor([&] { return camera->LatestFrame()->width() == 64; }));
  frame = camera->LatestFrame();
  EXPECT_EQ(frame->rgba()[0], 0);
  EXPECT_EQ(frame->rgba()[2], 255);
  EXPECT_FALSE(camera->Advance());  // the last still stays

  const auto jpeg = camera->CaptureStill(0.8);
  ASSERT_GT(jpeg.size(), 2u);
  // FF D8 is the marker that opens a JPEG stream.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  const auto decoded = platform::Image::Decode(jpeg.data(), jpeg.size());
  EXPECT_EQ(decoded.width(), 64u);
  EXPECT_EQ(decoded.height(), 48u);

  camera->Stop();
  EXPECT_FALSE(camera->running());
  EXPECT_TRUE(notices.Has(CameraNotice::kStopped));
}

// Two stills of one size: each frame handed over names the still it came
// from, as its colour shows, before and after Advance, and never the still
// asked for before its first frame has come.
TEST(Camera, EachFrameNamesTheStillItCameFrom) {
  folivo::testing::TemporaryDirectory folder;
  WriteStill(folder.path() / "a.png", 32, 24, 255, 0, 0);
  WriteStill(folder.path() / "b.png", 32, 24, 0, 0, 255);
  auto camera = Camera::ForStills(StillsInFolder(folder.path()));
  EXPECT_EQ(camera->LatestStill(), std::nullopt);
  std::mutex mutex;
  std::vector<std::pair<std::size_t, bool>> seen;  // the still named, and whether the frame was red
  bool unnamed = false;
  camera->set_frame_handler([&](const std::shared_ptr<const platform::Image>& frame) {
    // Read inside the handler, where it belongs to the frame handed over; read later, it could
    // already name another still.
    const std::optional<std::size_t> still = camera->LatestStill();
    std::lock_guard<std::mutex> lock(mutex);
    if (!still) unnamed = true;
    // Red is 255 in the first still and 0 in the second, so any threshold between tells them
    // apart.
    if (still && frame && !frame->empty()) seen.emplace_back(*still, frame->rgba()[0] > 128);
  });
  const auto seen_still = [&](std::size_t still) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == still; });
  };
  camera->Start();
  ASSERT_TRUE(WaitFor([&] { return seen_still(0); }));
  ASSERT_TRUE(camera->Advance());
  // The index moves at once with Advance, while LatestStill follows when a frame of that still
  // comes.
  EXPECT_EQ(camera->still_index(), 1u);
  ASSERT_TRUE(WaitFor([&] { return seen_still(1); }));
  ASSERT_TRUE(WaitFor([&] { return camera->LatestStill() == std::optional<std::size_t>(1); }));
  camera->Stop();
  EXPECT_EQ(camera->LatestStill(), std::nullopt) << "a stopped camera has no newest frame";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_FALSE(unnamed);
  for (const auto& [still, red] : seen) EXPECT_EQ(red, still == 0) << "a frame of still " << still;
}

TEST_F(StillsCamera, ZoomCropsAboutTheCentreWithinTheLimit) {
  auto camera = Camera::ForStills(StillsInFolder(folder.path()));
  // Set before SetZoom, which clamps to this maximum: 16 becomes 2, and 0.5 becomes 1.
  camera->set_capabilities({false, false, 2});
  camera->SetZoom(16);
  EXPECT_EQ(camera->zoom(), 2);
  camera->SetZoom(0.5);
  EXPECT_EQ(camera->zoom(), 1);
  camera->SetZoom(2);
  camera->Start();
  ASSERT_TRUE(WaitFor([&] { return camera->frame_count() > 1; }));
  // The first still is 32 by 24, so a zoom of 2 leaves a crop of 16 by 12.
  EXPECT_EQ(camera->LatestFrame()->width(), 16u);
  EXPECT_EQ(camera->LatestFrame()->height(), 12u);
  EXPECT_EQ(camera->capabilities(), (CameraCapabilities{false, false, 2}));
}

// A still's frames are the still itself, the same image each time, never
// copied; at a zoom, the same cut image each time.
TEST_F(StillsCamera, AStillsFramesAreTheSameImageEachTime) {
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    auto camera = Camera::ForStills(StillsInFolder(folder.path()), 30);
    camera->set_capabilities({false, false, 2});
    camera->SetZoom(zoom);
    std::mutex mutex;
    // Holding the frames keeps them alive, so a new image cannot reuse the address of an old one
    // and pass for it below.
    std::vector<std::shared_ptr<const platform::Image>> frames;
    camera->set_frame_handler([&](const std::shared_ptr<const platform::Image>& frame) {
      std::lock_guard<std::mutex> lock(mutex);
      frames.push_back(frame);
    });
    camera->Start();
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return frames.size() >= 3;
    }));
    camera->Stop();
    std::lock_guard<std::mutex> lock(mutex);
    // Compares the pointers, not the pixels.
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_EQ(frames[0]->width(), zoom > 1 ? 16u : 32u);
  }
}

TEST(Camera, MissingDeviceAndNoStillsAreNoCamera) {
  for (auto camera : {Camera::ForDevice("/dev/video9-missing"), Camera::ForStills({})}) {
    Notices notices;
    camera->set_notice_handler([&](CameraNotice n, const std::string&) { notices.Add(n); });
    camera->Start();
    // Checked without waiting: this notice must have been told by the time Start returns.
    EXPECT_TRUE(notices.Has(CameraNotice::kNoCamera));
    EXPECT_FALSE(camera->running());
    EXPECT_EQ(camera->LatestFrame(), nullptr);
  }
}

TEST(Camera, StillsNoneOfWhichCanBeReadSaySo) {
  folivo::testing::TemporaryDirectory folder;
  ASSERT_TRUE(platform::WriteFileBytes(folder.path() / "a.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}));
  // Just the first four bytes of the eight-byte PNG signature. Both names pass the folder's
  // filter, so the camera is given two stills and can decode neither, which must be told apart
  // from being given none.
  ASSERT_TRUE(platform::WriteFileBytes(folder.path() / "b.png", {0x89, 'P', 'N', 'G'}));
  auto camera = Camera::ForStills(StillsInFolder(folder.path()));
  Notices notices;
  camera->set_notice_handler([&](CameraNotice n, const std::string&) { notices.Add(n); });
  camera->Start();
  EXPECT_TRUE(notices.Has(CameraNotice::kUnreadableStills));
  EXPECT_FALSE(notices.Has(CameraNotice::kNoCamera));
  EXPECT_FALSE(camera->running());
}

TEST(Camera, NodeTheUserMayNotOpenIsNotAuthorised) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open every node";
  folivo::testing::TemporaryDirectory folder;
  const auto node = folder.path() / "video0";
  // An ordinary file stands in for the node: it exists, so the refusal must come from its
  // permissions and not from a missing path.
  ASSERT_TRUE(platform::WriteFileBytes(node, {1}));
  std::filesystem::permissions(node, std::filesystem::perms::none);
  auto camera = Camera::ForDevice(node.string());
  Notices notices;
  camera->set_notice_handler([&](CameraNotice n, const std::string&) { notices.Add(n); });
  camera->Start();
  EXPECT_TRUE(notices.Has(CameraNotice::kNotAuthorized));
}

TEST(Camera, StillsSourceHasNoFlashOrFocusUnlessSet) {
  auto camera = Camera::ForStills({});
  EXPECT_FALSE(camera->capabilities().flash);
  EXPECT_FALSE(camera->capabilities().focus_point);
  // The default maximum zoom, as no capabilities were set.
  EXPECT_EQ(camera->capabilities().max_zoom, 5);
}

TEST(Camera, ListingSourcesDoesNotFail) {
  // With no camera attached the loop may run zero times; the test then shows that listing returns
  // normally.
  for (const auto& device : VideoSources()) EXPECT_FALSE(device.path.empty());
}

}  // namespace
}  // namespace platform::camera
