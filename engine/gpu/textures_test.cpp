/*
 * Runs textures, the recycle pool, framebuffers, clears and error checks against a live GL context
 * and compares sizes, names and pixels read back. The pool is a singleton shared by the tests, and
 * the exact counts they expect hold only if it is empty when a test starts. A texture reaches the
 * pool when its owner destroys it, so reset(), clear() and the end of a scope are the steps under
 * test.
 */
#include "engine/gpu/textures.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using Pixel = std::vector<std::uint8_t>;

// Filters, wrap modes and format are fixed, so two calls with the same size give the same pool
// key; the recycling tests depend on that.
std::unique_ptr<gpuTexture2D> MakeRGBA(std::int32_t w, std::int32_t h,
                                       const void* pixels = nullptr) {
  return std::make_unique<gpuTexture2D>(w, h, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                        GL_CLAMP_TO_EDGE, GL_RGBA, GL_RGBA, pixels);
}

using TextureTest = GpuTest;

// At 1 bit per pixel, 13 pixels round up to (13 + 7) / 8 = 2 bytes. Both the reported width and
// the key hold that byte width, while the height stays 5.
TEST_F(TextureTest, BitPackedMaskIsAnEighthAsWideAndKeyedSo) {
  gpuTexture2D mask(13, 5, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_ALPHA,
                    GL_ALPHA, nullptr, 1);
  EXPECT_EQ(mask.GetWidth(), 2);
  EXPECT_EQ(mask.GetKey().width, 2);
  EXPECT_EQ(mask.GetKey().height, 5);
}

TEST_F(TextureTest, PoolKeepsTwelveAndDeletesTheOldest) {
  auto& pool = TextureRecyclePool::instance();
  std::vector<std::unique_ptr<gpuTexture2D>> textures;
  // All 13 are alive together, so none can be built from the pooled name of another.
  for (int i = 0; i < 13; ++i) textures.push_back(MakeRGBA(64, 64));
  const GLuint first = textures.front()->GetName();
  const GLuint last = textures.back()->GetName();
  textures.clear();  // front first
  EXPECT_EQ(pool.count(), 12u);
  EXPECT_EQ(pool.bytes(), 12u * 64 * 64 * 4);
  EXPECT_FALSE(pool.holds(first));
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_TRUE(pool.holds(last));
}

TEST_F(TextureTest, EntryLimitIsSixteenMebibytes) {
  auto& pool = TextureRecyclePool::instance();
  // 2048 × 2048 × 4 bytes is exactly 16 MiB and is still kept. The 2049-wide texture below is 8192
  // bytes over, so its name is deleted at once and the pooled entry stays.
  MakeRGBA(2048, 2048).reset();
  EXPECT_EQ(pool.count(), 1u);
  EXPECT_EQ(pool.bytes(), 16u << 20);
  auto tooBig = MakeRGBA(2049, 2048);
  const GLuint name = tooBig->GetName();
  tooBig.reset();
  EXPECT_EQ(pool.count(), 1u);
  EXPECT_FALSE(pool.holds(name));
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, TotalLimitIsThirtyTwoMebibytes) {
  auto& pool = TextureRecyclePool::instance();
  MakeRGBA(2048, 2048).reset();
  // The key has to differ: with the same one this texture would take the pooled name back out and
  // the total would never reach 32 MiB.
  auto second = std::make_unique<gpuTexture2D>(4096, 4096, GL_NEAREST, GL_NEAREST,
                                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_ALPHA,
                                               GL_ALPHA, nullptr);  // another key, 16 MiB
  second.reset();
  EXPECT_EQ(pool.bytes(), 32u << 20);  // exactly the limit: both kept
  MakeRGBA(16, 16).reset();            // 32 MiB would be passed: the oldest goes
  EXPECT_EQ(pool.count(), 2u);
  EXPECT_EQ(pool.bytes(), (16u << 20) + 16 * 16 * 4);
}

TEST_F(TextureTest, PooledNameOfTheKeyIsReusedWithItsPixelsUploaded) {
  auto a = MakeRGBA(4, 4);
  // Made before a is released, so that it gets a name of its own and the pool then holds two
  // entries for one key.
  auto b = MakeRGBA(4, 4);
  const GLuint older = a->GetName();
  a.reset();
  b.reset();
  std::vector<std::uint8_t> red(4 * 4 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255;
    red[i + 3] = 255;
  }
  auto reused = MakeRGBA(4, 4, red.data());
  // The entry released first is handed out first, which leaves only b's name in the pool.
  EXPECT_EQ(reused->GetName(), older);
  EXPECT_TRUE(reused->IsRecycled());
  EXPECT_EQ(TextureRecyclePool::instance().count(), 1u);
  gpuFrameBuffer framebuffer(reused.get());
  EXPECT_EQ(PixelAt(3, 3), (Pixel{255, 0, 0, 255}));
  // Another key gets a fresh name.
  auto other = std::make_unique<gpuTexture2D>(4, 4, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                              GL_CLAMP_TO_EDGE, GL_ALPHA, GL_ALPHA, nullptr);
  EXPECT_FALSE(other->IsRecycled());
}

TEST_F(TextureTest, SizesTheDriverCannotHoldAreRefused) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // One texel over the driver's limit, then a negative height. Both must throw without leaving a
  // pool entry or a pending GL error.
  EXPECT_THROW(MakeRGBA(limit + 1, 1), GLES2UnimplementedException);
  EXPECT_THROW(MakeRGBA(1, -1), GLES2UnimplementedException);
  EXPECT_EQ(TextureRecyclePool::instance().count(), 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, CpuAddressableTextureRoundTripsAndIsNeverPooled) {
  GLuint name = 0;
  {
    // The inner scope destroys texture and framebuffer before the name and the pool are checked.
    gpuCVTexture2D texture(3, 2, GL_RGBA);
    name = texture.GetName();
    EXPECT_EQ(texture.BytesPerRow(), 12u);
    std::uint8_t* pixels = texture.MapPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0);
    // A row is 3 × 4 = 12 bytes, so row 1, column 1 begins at 12 + 4 = 16.
    pixels[4 * 4 + 0] = 10;  // row 1, column 1
    pixels[4 * 4 + 1] = 20;
    pixels[4 * 4 + 2] = 30;
    pixels[4 * 4 + 3] = 255;
    texture.UnmapPixels();
    gpuFrameBuffer framebuffer(&texture);
    EXPECT_EQ(PixelAt(1, 1), (Pixel{10, 20, 30, 255}));
    // What the GPU draws, the CPU reads.
    ClearRect({2, 0, 3, 1}, 1, 1, 1, 1);
    pixels = texture.MapPixels();
    // Byte 8 is column 2 of row 0, the single texel cleared above, since the rectangle's far edges
    // are exclusive. The next check shows that the earlier CPU write survived.
    EXPECT_EQ(pixels[8], 255);
    EXPECT_EQ(pixels[4 * 4], 10);
    texture.UnmapPixels();
  }
  EXPECT_EQ(TextureRecyclePool::instance().count(), 0u);
  EXPECT_FALSE(glIsTexture(name));
  gpuCVTexture2D alpha(5, 1, GL_ALPHA);
  EXPECT_EQ(alpha.BytesPerRow(), 5u);
  ASSERT_NE(alpha.MapPixels(), nullptr);
  alpha.UnmapPixels();
}

TEST_F(TextureTest, FramebufferOnAnAlphaTextureIsIncompleteAndRefused) {
  gpuTexture2D alpha(8, 8, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_ALPHA,
                     GL_ALPHA, nullptr);
  EXPECT_THROW(gpuFrameBuffer framebuffer(&alpha), framebuffer_incomplete);
  // The second attempt shows that framebuffer_incomplete can also be caught as
  // GLES2UnimplementedException; an unrelated type would escape and fail the test.
  try {
    gpuFrameBuffer framebuffer(&alpha);
  } catch (const GLES2UnimplementedException&) {
    SUCCEED();  // the page goes to the CPU when nobody copies another way
  }
}

TEST_F(TextureTest, ClearsWholeRectangleAndAlphaOnly) {
  auto texture = MakeRGBA(8, 8);
  gpuFrameBuffer framebuffer(texture.get());
  framebuffer.Bind(0, 0, 8, 8);
  Clear(0, 0, 1, 0.5f);
  // Covers texels 2 and 3 on both axes, so (3, 3) is inside and (4, 4) still shows the first
  // clear, with alpha 0.5 stored as 128.
  ClearRect({2, 2, 4, 4}, 1, 0, 0, 0);
  EXPECT_EQ(PixelAt(3, 3), (Pixel{255, 0, 0, 0}));
  EXPECT_EQ(PixelAt(4, 4), (Pixel{0, 0, 255, 128}));
  MakeOpaque();
  EXPECT_EQ(PixelAt(3, 3), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(0, 7), (Pixel{0, 0, 255, 255}));
  // The scissor test is off again.
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(TextureTest, RedefinedPaletteTakesTheNewSize) {
  // Starts with no size at all; Redefine has to supply both the dimensions and the texels.
  gpuTexture2D palette(0, 0, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGB,
                       GL_RGB, nullptr);
  const std::uint8_t texels[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  palette.Redefine(2, 2, texels);
  EXPECT_EQ(palette.GetWidth(), 2);
  EXPECT_EQ(palette.GetHeight(), 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, GLErrorsMapToExceptionKinds) {
  glEnable(0x1234);
  EXPECT_THROW(CheckGLError(), std::out_of_range);
  // The throw above consumed the GL error, so a second check finds nothing. ThrowOnGLError reports
  // the same error as another exception type.
  EXPECT_NO_THROW(CheckGLError());
  glEnable(0x1234);
  EXPECT_THROW(ThrowOnGLError("EndPage"), GLES2UnimplementedException);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, FramebufferFetchProbeIsStableAndSwitchable) {
  const bool first = HasFramebufferFetch();
  // Compared with the first answer, not with a fixed value, so the test passes on drivers with and
  // without the extension.
  EXPECT_EQ(HasFramebufferFetch(), first);
  setFramebufferFetchProbeEnabled(false);
  EXPECT_FALSE(HasFramebufferFetch());
  setFramebufferFetchProbeEnabled(true);
  EXPECT_EQ(HasFramebufferFetch(), first);
}

TEST_F(TextureTest, PoolForgetsNamesOfAnotherContext) {
  MakeRGBA(4, 4).reset();
  EXPECT_EQ(TextureRecyclePool::instance().count(), 1u);
  auto other = platform::gles::EglContext::create();
  ASSERT_TRUE(other);
  // Same key as the pooled texture, but a texture name means nothing in a context that does not
  // share it, so a fresh one is needed.
  auto fresh = MakeRGBA(4, 4);
  EXPECT_FALSE(fresh->IsRecycled());
  // Released while its own context still exists; only then is the fixture's context made current
  // again.
  fresh.reset();
  other.reset();
  ASSERT_TRUE(context_->makeCurrent());
}

// Needs no fixture: 7 is just a number handed from a to b and then to the caller, leaving 0 behind
// each time.
TEST(GLNameTest, MovingMovesOwnership) {
  GLTextureName a(7, false);
  GLTextureName b(std::move(a));
  EXPECT_EQ(a.get(), 0u);
  EXPECT_FALSE(a.owned());
  EXPECT_EQ(b.get(), 7u);
  EXPECT_EQ(b.release(), 7u);
  EXPECT_EQ(b.get(), 0u);
}

}  // namespace
}  // namespace gpu
