/*
 * Checks how the compositor groups elements into batches and which pixels result, on a live GL
 * context. Each test opens a page group with the fixture's BeginPage, queues elements, then looks
 * at the observers, at uniforms left in the path program, or at pixels read back. Kind, strategy
 * and palette counts describe the pending batch and start over with a Flush or Reset, while
 * BatchesDrawn keeps counting across batches. Tests of presented pixels finish with the fixture's
 * EndPage, which also pops the group off the stack.
 */
#include "engine/gpu/compositor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using Pixel = std::vector<std::uint8_t>;
using CompositorTest = GpuPageTest;

// Runs the callback and hands back the refusal's message, so a test can tell which check refused.
// Other exception types pass through and fail the test.
std::string RefusalOf(const std::function<void()>& queue) {
  try {
    queue();
  } catch (const GLES2UnimplementedException& e) {
    return e.what();
  }
  return "";
}

TEST_F(CompositorTest, RefusesWhatTheGpuPathCannotDraw) {
  BeginPage();
  gpuQuadElement quad;
  quad.SetRect(0, 0, 4, 4);
  gpuElementAttributes noColor;
  EXPECT_EQ(RefusalOf([&] { Compositor().AddGlyphElements(&quad, 1, noColor); }),
            "AddElementPrologue - Text/Shape without color");
  auto path = MakeRectPath(1, 1, 5, 5);
  EXPECT_EQ(RefusalOf([&] { Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, noColor); }),
            "AddElementPrologue - Path without color/pattern");
  gpuElementAttributes masked = Colored(0, 0, 0);
  // The mask only has to be non-null: the element is refused before anything samples it.
  masked.mask = page_->Texture();
  EXPECT_EQ(RefusalOf([&] { Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, masked); }),
            "AddElementPrologue - Mask on text or path");
  // Colored leaves the raster field null, which a group raster element may not do.
  EXPECT_EQ(RefusalOf([&] { Compositor().AddQuadElements(&quad, 1, kRasterKind, Colored(0, 0, 0)); }),
            "AddElementPrologue - Transparency group raster missing or invalid raster");
  // None of the four refusals may leave vertices behind, or the next accepted element would be
  // drawn along with them.
  EXPECT_TRUE(Compositor().Batch().IsEmpty());
  // In clip mode a path needs no colour.
  Compositor().BeginClip(true);
  EXPECT_NO_THROW(Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, noColor));
  Compositor().EndClip();
}

TEST_F(CompositorTest, HardClipMissingTheGroupMarksNothing) {
  BeginPage();
  auto path = MakeRectPath(1, 1, 5, 5);
  gpuElementAttributes a = Colored(0, 0, 0);
  a.hasHardClip = true;
  // The page group spans 64 by 48, so a clip starting at (100, 100) shares no pixel with it.
  const std::int32_t outside[4] = {100, 100, 120, 120};
  std::copy(outside, outside + 4, a.hardClip);
  // This exception type is not a GLES2UnimplementedException, so a painter can skip the one
  // element without giving up the page.
  EXPECT_THROW(Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, a),
               GLES2NonMarkingObjectException);
  EXPECT_TRUE(Compositor().Batch().IsEmpty());
  EXPECT_EQ(Compositor().Kind(), kNoKind);
}

TEST_F(CompositorTest, OpaqueFillsShareABatchUntilAnOpacityPaletteIsNeeded) {
  BeginPage();
  auto a = MakeRectPath(1, 1, 5, 5);
  auto b = MakeRectPath(10, 1, 15, 5);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *a, 0, Colored(0, 0, 0));
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *b, 0, Colored(0, 0, 0));
  EXPECT_EQ(Compositor().BatchesDrawn(), 0u);
  EXPECT_EQ(Compositor().ColorCount(), 1u);
  // Opacity 128 needs an opacity index in each vertex, which the pending format lacks, so the two
  // opaque fills are drawn first. The new batch then knows one opacity, 128.
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *b, 0, Colored(0, 0, 0, 128));
  EXPECT_EQ(Compositor().BatchesDrawn(), 1u);
  EXPECT_EQ(Compositor().OpacityCount(), 1u);
  Compositor().Flush();
  EXPECT_EQ(Compositor().BatchesDrawn(), 2u);
}

TEST_F(CompositorTest, OverlappingMultipliesGoToSeparateDeferredLayers) {
  BeginPage();
  auto a = MakeRectPath(1, 1, 10, 10);
  auto overlapping = MakeRectPath(5, 5, 15, 15);
  auto apart = MakeRectPath(30, 30, 40, 40);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *a, 0, Colored(255, 0, 0, 200, 1));
  EXPECT_EQ(Compositor().Strategy(), kDeferredBlend);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *apart, 0, Colored(0, 255, 0, 200, 1));
  EXPECT_EQ(Compositor().BatchesDrawn(), 0u);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *overlapping, 0, Colored(0, 0, 255, 200, 1));
  // Only a lower bound, because drawing one deferred batch can take more than one draw.
  EXPECT_GE(Compositor().BatchesDrawn(), 1u);
}

TEST_F(CompositorTest, ScreenImagesBlendFixedAndTranslucentScreenPathsDefer) {
  BeginPage();
  gpuQuadElement quad;
  quad.SetRect(0, 0, 8, 8);
  quad.texture = page_->Texture();
  gpuElementAttributes image;
  image.blendMode = 2;
  Compositor().AddQuadElements(&quad, 1, kImageKind, image);
  EXPECT_EQ(Compositor().Strategy(), kFixedBlend);
  // Drops the queued image undrawn, so the path chooses its strategy from an empty batch.
  Compositor().Reset();
  auto path = MakeRectPath(1, 1, 5, 5);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, Colored(10, 20, 30, 128, 2));
  EXPECT_EQ(Compositor().Strategy(), kDeferredBlend);
  Compositor().Reset();
}

TEST_F(CompositorTest, EmptyFlushAfterAResetDoesNothing) {
  BeginPage();
  Compositor().Reset();
  Compositor().Flush();
  EXPECT_EQ(Compositor().BatchesDrawn(), 0u);
  EXPECT_EQ(Compositor().Kind(), kNoKind);
  EXPECT_EQ(Compositor().Strategy(), kUndecided);
}

TEST_F(CompositorTest, FortyColoursMakeASixtyFourByFourPalette) {
  BeginPage();
  for (int i = 0; i < 40; ++i) {
    auto path = MakeRectPath(i, 0, i + 1, 1);
    // The step of 5 keeps all 40 reds distinct and within a byte: the last is 39 * 5 = 195.
    Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0,
                                Colored(static_cast<std::uint8_t>(i * 5), 7, 9));
  }
  EXPECT_EQ(Compositor().ColorCount(), 40u);
  Compositor().Flush();
  // The fixture makes new resources for each test, so the first palette uploaded is in slot 0.
  gpuTexture2D& palette = *resources_.mMultiColorTextures[0];
  EXPECT_EQ(palette.GetWidth(), 64);
  EXPECT_EQ(palette.GetHeight(), 4);
  // Colour 35 sits at texel (6, 2): read through a framebuffer on the
  // palette.
  gpuFrameBuffer reader(&palette);
  // Each colour covers 2 by 2 texels, 32 colours to a row. Colour 35 is column 3 of row 1, so x is
  // 6..7 and y is 2..3, with red 35 * 5 = 175.
  EXPECT_EQ(PixelAt(6, 2), (Pixel{175, 7, 9, 255}));
  EXPECT_EQ(PixelAt(7, 3), (Pixel{175, 7, 9, 255}));
  EXPECT_EQ(PixelAt(16, 2), (Pixel{0, 0, 0, 255}));  // no colour 40
}

TEST_F(CompositorTest, LoneOpaqueOpacityUploadsNoPalette) {
  BeginPage();
  auto path = MakeRectPath(1, 1, 5, 5);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, Colored(1, 2, 3));
  EXPECT_FALSE(Compositor().Batch().Format() & kOpacityIndexBit);
  Compositor().Flush();
  // Starts at -1 so that a query that fails and writes nothing cannot pass for the expected 0.
  GLint value = -1;
  glGetUniformiv(globals_.mPathProgram->GetName(),
                 globals_.mPathProgram->UniformLocation("normalizeOpacityTexture"), &value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(resources_.mMultiOpacityTextures[0]->GetWidth(), 0);
}

TEST_F(CompositorTest, HardClipAtTheTexturesRightEdgeIsSentOnePast) {
  BeginPage();  // a 64-texel page texture
  // The path runs to x = 70, past the clip, so the clip's right edge is what limits it.
  auto path = MakeRectPath(1, 1, 70, 5);
  gpuElementAttributes a = Colored(0, 0, 0);
  a.hasHardClip = true;
  const std::int32_t clip[4] = {10, 0, 64, 40};
  std::copy(clip, clip + 4, a.hardClip);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, a);
  Compositor().Flush();
  GLint sent[4] = {};
  glGetUniformiv(globals_.mPathProgram->GetName(),
                 globals_.mPathProgram->UniformLocation("hardClip"), sent);
  EXPECT_EQ(sent[0], 10);
  // The right edge 64 equals the texture width and goes out as 65; the bottom edge 40 is short of
  // the height 48 and is sent unchanged.
  EXPECT_EQ(sent[2], 65);
  EXPECT_EQ(sent[3], 40);
}

TEST_F(CompositorTest, FillsLandOnTheirPixels) {
  BeginPage();
  auto red = MakeRectPath(4, 4, 20, 12);
  auto translucent = MakeRectPath(30, 4, 40, 12);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *red, 0, Colored(255, 0, 0));
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *translucent, 0, Colored(0, 0, 255, 128));
  const std::vector<std::uint8_t> pixels = EndPage();
  EXPECT_EQ(PixelOf(pixels, kWidth, 10, 8), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(PixelOf(pixels, kWidth, 2, 2), (Pixel{255, 255, 255, 255}));
  const Pixel blue = PixelOf(pixels, kWidth, 35, 8);
  // Opacity 128 over white leaves 255 - 128 = 127 of red, while blue is full in both colours.
  EXPECT_NEAR(blue[0], 127, 1);
  EXPECT_NEAR(blue[2], 255, 1);
  EXPECT_EQ(blue[3], 255);
}

TEST_F(CompositorTest, NightModeGivesOneMinusTheMean) {
  for (bool blend : {true, false}) {
    SCOPED_TRACE(blend ? "blended" : "copied");
    Context().SetNightMode(true);
    BeginPage();
    auto path = MakeRectPath(0, 0, 32, 48);
    Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, Colored(200, 100, 30));
    const std::vector<std::uint8_t> pixels = EndPage(blend);
    // The mean of 200, 100 and 30 is 110, so each channel should come out as 145.
    const int night = 255 - (200 + 100 + 30) / 3;
    const Pixel shape = PixelOf(pixels, kWidth, 10, 10);
    EXPECT_NEAR(shape[0], night, 1);
    EXPECT_NEAR(shape[1], night, 1);
    // The paper (white where the page is empty when blended).
    const Pixel paper = PixelOf(pixels, kWidth, 50, 10);
    if (blend) {
      EXPECT_NEAR(paper[0], 0, 1);
    }
    // EndPage has already popped this group, so it can be destroyed before the next round builds
    // its own.
    page_.reset();
  }
}

// A quad element larger than the shared index buffer is split, and a run
// that would pass it flushes first: every batch draws, none is refused.
TEST_F(CompositorTest, QuadRunsNeverPassTheSharedIndexBuffer) {
  BeginPage();
  // 12000 quads pass kMaxQuads (10240) once, so one batch is drawn while queuing and the Flush
  // draws the rest.
  std::vector<gpuQuadElement> quads(12000);
  for (std::size_t i = 0; i < quads.size(); ++i) {
    const float x = static_cast<float>(i % 64), y = static_cast<float>(i / 64 % 48);
    quads[i].SetRect(x, y, x + 1, y + 1);
    quads[i].texture = page_->Texture();
  }
  EXPECT_NO_THROW(Compositor().AddQuadElements(quads.data(), quads.size(), kImageKind,
                                               gpuElementAttributes()));
  EXPECT_NO_THROW(Compositor().Flush());
  EXPECT_EQ(Compositor().BatchesDrawn(), 2u);
}

TEST_F(CompositorTest, GLErrorsOfAPageSendItToTheCpu) {
  BeginPage();
  auto path = MakeRectPath(1, 1, 5, 5);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, 0, Colored(0, 0, 0));
  glEnable(0x1234);  // a call GL refuses, as a failed draw would leave
  EXPECT_THROW(Context().CompositeQueue(true), GLES2UnimplementedException);
  // The refusal must also have cleared the error flags, or the next page would be refused for this
  // page's error.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gpu
