#include "engine/gpu/render_context.h"

#include <gtest/gtest.h>

#include "engine/gpu/gpu_test_support.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/texture_atlas.h"
#include "tests/support/gpu_leak_check.h"

namespace gpu {
namespace {

using TemporaryContextTest = GpuPageTest;

// A drawing into a texture of its own in the middle of a page: the page's
// queued path is drawn first, the temporary context shares the caches but
// not the queue or the groups, and the page's group is bound again after.
TEST_F(TemporaryContextTest, ATemporaryContextSharesTheCachesAndGivesThePageBack) {
  BeginPage();
  BTESS::TessPathHandle square = MakeRectPath(4, 4, 20, 20);
  Compositor().AddPathElement(BTESS::kIdentityMatrix, *square, 0, Colored(255, 0, 0));
  gpuRenderContext* owner = &Context();
  GlyphTextureCache& glyphs = Context().GetGlyphCache();
  ImageTileSetCache& tiles = Context().GetImageTileCache();
  {
    TemporaryRenderContextScope scope(owner);
    EXPECT_TRUE(Compositor().Batch().IsEmpty());  // flushed
    ASSERT_NE(owner, &Context());
    EXPECT_EQ(owner->GetBounds(), Context().GetBounds());
    EXPECT_EQ(owner->GetGlobals(), Context().GetGlobals());
    EXPECT_EQ(owner->GetFrameBuffer(), nullptr);
    EXPECT_NE(owner->GetCompositor(), Context().GetCompositor());
    EXPECT_EQ(owner->GetTransparencyStack()->Size(), 0u);
    EXPECT_EQ(&owner->GetGlyphCache(), &glyphs);
    EXPECT_EQ(&owner->GetImageTileCache(), &tiles);
    // A group of its own, drawn and left.
    gpuTransparencyGroup mask(*owner, nullptr, 0, 0, 8, 8, true);
    owner->GetTransparencyStack()->Push(*owner, &mask);
    owner->GetTransparencyStack()->Pop();
  }
  EXPECT_EQ(owner, &Context());
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), page_->FrameBuffer()->GetName());
  const std::vector<std::uint8_t> rgba = EndPage();
  EXPECT_EQ(PixelOf(rgba, kWidth, 10, 10), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace gpu
