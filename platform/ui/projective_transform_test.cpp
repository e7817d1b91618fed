/*
 * Tests the transform arithmetic first and then its use in drawing. RectToQuad is checked by its
 * corners, against OpenCV run in a Python script, and on shapes whose answer is known exactly or
 * is singular. Chaining and inversion are checked by sending a point forward and back. The last
 * two tests draw into a window without a screen and sample pixels: a warped view, and a camera
 * preview fed from a folder holding one picture.
 */
#include "platform/ui/projective_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/camera/camera.h"
#include "platform/image/image_encoders.h"
#include "platform/ui/camera_preview_view.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;
using testing::PixelAt;
using testing::Rgb;

struct QuadCase {
  Rect rect;
  Point tl, tr, bl, br;
};

class RectToQuadCase : public ::testing::TestWithParam<QuadCase> {};

TEST_P(RectToQuadCase, TheRectanglesCornersLandOnTheQuadrilateral) {
  const QuadCase& c = GetParam();
  const ProjectiveTransform t = ProjectiveTransform::RectToQuad(c.rect, c.tl, c.tr, c.bl, c.br);
  // Distance rather than equality, since the divisions by w and by the normalising coefficient
  // round.
  const auto near = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; };
  EXPECT_TRUE(near(t.Apply({c.rect.MinX(), c.rect.MinY()}), c.tl));
  EXPECT_TRUE(near(t.Apply({c.rect.MaxX(), c.rect.MinY()}), c.tr));
  EXPECT_TRUE(near(t.Apply({c.rect.MinX(), c.rect.MaxY()}), c.bl));
  EXPECT_TRUE(near(t.Apply({c.rect.MaxX(), c.rect.MaxY()}), c.br));
  // The plane's matrix must leave z alone: m33 stays 1 and the z terms 0, while m44 is the
  // coefficient normalised to 1.
  EXPECT_EQ(t.m44, 1);
  EXPECT_EQ(t.m33, 1);
  EXPECT_EQ(t.m13, 0);
  EXPECT_EQ(t.m43, 0);
}

// In order: a pure shift, a general quadrilateral, a rectangle whose origin is not 0 (which
// exercises the X and Y terms), and a unit square with fractional corners.
INSTANTIATE_TEST_SUITE_P(
    Quadrilaterals, RectToQuadCase,
    ::testing::Values(QuadCase{{0, 0, 100, 100}, {10, 10}, {110, 10}, {10, 110}, {110, 110}},
                      QuadCase{{0, 0, 320, 427}, {30, 40}, {300, 20}, {10, 400}, {310, 420}},
                      QuadCase{{5, 7, 50, 20}, {0, 0}, {80, 10}, {-5, 60}, {100, 90}},
                      QuadCase{{0, 0, 1, 1}, {0.2, 0.1}, {0.8, 0.1}, {0.2, 0.9}, {0.8, 0.9}}));

// OpenCV's getPerspectiveTransform of the same corners (normalised as
// ours, its last coefficient 1) is the same homography.
TEST(RectToQuad, AgreesWithOpenCv) {
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  const std::vector<QuadCase> cases = {
      {{0, 0, 100, 100}, {10, 10}, {110, 10}, {10, 110}, {110, 110}},
      {{0, 0, 320, 427}, {30, 40}, {300, 20}, {10, 400}, {310, 420}},
      {{5, 7, 50, 20}, {0, 0}, {80, 10}, {-5, 60}, {100, 90}},
      {{0, 0, 1280, 720}, {441.6, 24.1}, {976.3, 32.5}, {414.1, 694.3}, {920.2, 688.6}},
      {{0, 0, 1, 1}, {0.2, 0.1}, {0.8, 0.1}, {0.2, 0.9}, {0.8, 0.9}}};
  // One script handles all the cases, so Python starts once. It prints nine numbers per case, in
  // the order of the list, and the loop below reads them back in that order.
  std::string script = "import cv2, numpy as np\n";
  for (const QuadCase& c : cases) {
    const Rect& r = c.rect;
    char line[1024];
    // %.17g writes enough digits to give back the same double. Source and target corners both go
    // in as top left, top right, bottom left, bottom right; a different order in one of them would
    // describe another warp.
    std::snprintf(line, sizeof line,
                  "m = cv2.getPerspectiveTransform(np.float32([[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g]]),"
                  " np.float32([[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g]]))\n"
                  "print(' '.join(repr(float(v)) for v in (m / m[2][2]).flatten()))\n",
                  r.MinX(), r.MinY(), r.MaxX(), r.MinY(), r.MinX(), r.MaxY(), r.MaxX(), r.MaxY(), c.tl.x, c.tl.y,
                  c.tr.x, c.tr.y, c.bl.x, c.bl.y, c.br.x, c.br.y);
    script += line;
  }
  folivo::testing::TemporaryDirectory dir;
  const auto path = dir.path() / "quads.py";
  ASSERT_TRUE(platform::WriteFileBytes(path, std::vector<std::uint8_t>(script.begin(), script.end())));
  const auto result = folivo::testing::RunCommand(python + " " + folivo::testing::ShellQuote(path.string()));
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream out(result.out);
  for (const QuadCase& c : cases) {
    double cv[9];
    for (double& v : cv) ASSERT_TRUE(out >> v);
    // float32 inputs: the corners are exact in single precision here but
    // for the photo's, whose rounding is below 1e-6 of the coefficients.
    const auto ours = PlaneHomography(ProjectiveTransform::RectToQuad(c.rect, c.tl, c.tr, c.bl, c.br));
    // The tolerance is relative for coefficients above 1 and absolute below, so a coefficient near
    // 0 does not demand an impossibly small difference.
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(ours[i], cv[i], 1e-6 * std::max(1.0, std::fabs(cv[i]))) << "coefficient " << i;
  }
}

// Exact comparison works here because the values are whole numbers. For the first quadrilateral
// den is -10000 and m11 comes from 100 × -10000 / 100 / -10000 = 1.
TEST(RectToQuad, ItsOwnCornersGiveTheIdentityAndAShiftATranslation) {
  const Rect r(0, 0, 100, 100);
  EXPECT_TRUE(ProjectiveTransform::RectToQuad(r, {0, 0}, {100, 0}, {0, 100}, {100, 100}).IsIdentity());
  const ProjectiveTransform t = ProjectiveTransform::RectToQuad(r, {10, 10}, {110, 10}, {10, 110}, {110, 110});
  EXPECT_EQ(t, ProjectiveTransform::Translation(10, 10));
}

TEST(RectToQuad, ADegenerateQuadrilateralStaysFinite) {
  // All four corners on one line: the normalising coefficient is 0.
  const ProjectiveTransform t =
      ProjectiveTransform::RectToQuad({0, 0, 10, 10}, {0, 0}, {10, 0}, {20, 0}, {30, 0});
  // Every y is 0, so den, g and h are all 0 and so are the nine coefficients. Without the floor on
  // the divisor each would be 0 / 0, a NaN; with it they are 0 / -0.0001.
  for (double v : {t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44}) EXPECT_TRUE(std::isfinite(v));
}

TEST(ProjectiveTransform, ThenAppliesInOrderAndTheHomographyInverts) {
  // Opposite sides are not parallel, so w varies from point to point and a mistake in the
  // perspective terms would show.
  const ProjectiveTransform a = ProjectiveTransform::RectToQuad({0, 0, 10, 10}, {1, 2}, {12, 0}, {0, 9}, {14, 13});
  // The shift comes after the warp, so it moves the finished point by exactly (5, -3). Applied
  // before the warp, it would move the point by some other amount.
  const ProjectiveTransform both = a.Then(ProjectiveTransform::Translation(5, -3));
  const Point p = a.Apply({3, 4}), q = both.Apply({3, 4});
  EXPECT_NEAR(q.x, p.x + 5, 1e-9);
  EXPECT_NEAR(q.y, p.y - 3, 1e-9);
  std::array<double, 9> inverse;
  ASSERT_TRUE(InvertHomography(PlaneHomography(a), inverse));
  // The inverse also works in homogeneous form: its result must be divided by its own w before it
  // gives (3, 4) again.
  const double w = inverse[6] * p.x + inverse[7] * p.y + inverse[8];
  EXPECT_NEAR((inverse[0] * p.x + inverse[1] * p.y + inverse[2]) / w, 3, 1e-9);
  EXPECT_NEAR((inverse[3] * p.x + inverse[4] * p.y + inverse[5]) / w, 4, 1e-9);
  EXPECT_FALSE(InvertHomography({0, 0, 0, 0, 0, 0, 0, 0, 0}, inverse));
}

TEST(ProjectiveView, AWarpedViewIsDrawnOntoItsQuadrilateral) {
  ManualMainLoop m;
  RecordingBackEnd screen({100, 100});
  auto red = std::make_shared<View>(Rect(0, 0, 40, 40));
  red->set_background_color(Color::Rgb(1, 0, 0));
  screen.window()->AddSubview(red);
  // The 40 × 40 square onto a trapezoid in the lower right: about the centre
  // (20, 20), as the view's bounds are.
  const Point tl{50, 50}, tr{90, 50}, bl{40, 95}, br{99, 95};
  const Point o{20, 20};
  const ProjectiveTransform quad = ProjectiveTransform::RectToQuad(red->bounds(), tl - o, tr - o, bl - o, br - o);
  // The transform acts on points measured from the view's centre. The corner (0, 0) is (-20, -20)
  // there; the translation brings it back to (0, 0), quad takes it to tl - o = (30, 30), and
  // adding the centre again gives (50, 50), which is tl.
  red->set_projective_transform(ProjectiveTransform::Translation(o.x, o.y).Then(quad));
  const platform::Image image = screen.Snapshot();
  EXPECT_EQ(PixelAt(image, 70, 70), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 10, 10), (Rgb{255, 255, 255}));  // no longer where it was
  // At y = 52 the left edge is at 50 - 10 × 2/45, about 49.6, so x = 42 is outside the trapezoid
  // though inside its bounding box. A view merely stretched to that box would fail here.
  EXPECT_EQ(PixelAt(image, 42, 52), (Rgb{255, 255, 255}));  // outside the slanted left edge
}

TEST(CameraPreview, ShowsTheNewestFrameAndMapsPointsThroughTheFill) {
  ManualMainLoop m;
  folivo::testing::TemporaryDirectory folder;
  std::vector<std::uint8_t> rgb;
  // One flat colour lets any pixel of the preview prove that the frame arrived, whatever the
  // scaling.
  for (int i = 0; i < 40 * 30; ++i) rgb.insert(rgb.end(), {0, 200, 0});
  ASSERT_TRUE(platform::WriteFileBytes(folder.path() / "a.png",
                                       platform::EncodePng(40, 30, platform::PixelLayout::kRgb, rgb.data())));
  RecordingBackEnd screen({30, 30});
  auto preview = std::make_shared<CameraPreviewView>(Rect(0, 0, 30, 30));
  screen.window()->AddSubview(preview);
  auto camera = camera::Camera::ForStills(camera::StillsInFolder(folder.path()));
  std::atomic<int> observed{0};
  preview->set_camera(camera, [&](const std::shared_ptr<const platform::Image>&) { ++observed; });
  camera->Start();
  // Each round moves the manual clock on and also sleeps for a real millisecond, so work on either
  // clock can progress. The round limit makes a frame that never comes end in the failed assertion
  // below, not in a hang.
  for (int i = 0; i < 20000 && preview->frame_size().width == 0; ++i) {
    m.loop.AdvanceBy(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(preview->frame_size(), (Size{40, 30}));
  EXPECT_GT(observed.load(), 0);
  EXPECT_EQ(PixelAt(screen.Snapshot(), 15, 15), (Rgb{0, 200, 0}));
  // A 40 × 30 frame filling a square shows its middle three quarters across.
  const Rect r = preview->RectOfInterest();
  // Filling 30 × 30 keeps the frame at scale 1 and cuts 5 columns from each side: 5/40 = 0.125 is
  // the left edge and 30/40 = 0.75 the width. The view's left edge therefore maps to 0.125, not 0.
  EXPECT_NEAR(r.x(), 0.125, 1e-9);
  EXPECT_NEAR(r.width(), 0.75, 1e-9);
  EXPECT_NEAR(r.height(), 1, 1e-9);
  EXPECT_EQ(preview->CameraPointOfInterest({15, 15}), (Point{0.5, 0.5}));
  EXPECT_NEAR(preview->CameraPointOfInterest({0, 0}).x, 0.125, 1e-9);
  preview->set_preview_hidden(true);
  // Hidden, the preview is black: neither the last frame nor the window behind it shows.
  EXPECT_EQ(PixelAt(screen.Snapshot(), 15, 15), (Rgb{0, 0, 0}));
  camera->Stop();
}

}  // namespace
}  // namespace platform::ui
