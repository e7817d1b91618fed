#include "engine/gpu/image_tile_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using KeptCacheTest = GpuTest;

// Caches a document keeps from one paint to the next hold GL names of the
// context they were filled in: in another context (or after a purge
// request) they start empty, and names of a context not current are
// forgotten, never deleted there.
TEST_F(KeptCacheTest, KeptCachesStartEmptyInAnotherContextAndAfterAPurge) {
  const std::vector<std::uint8_t> pixels(8 * 8, 200);
  const ImageTileKey key{{0, 5, 0, 0, kGray8Format}, 0, 0, 0};
  ImageTileSetCache tiles;
  GlyphTextureCache glyphs;
  tiles.UseCurrentContext();
  glyphs.UseCurrentContext();
  ASSERT_TRUE(tiles.PlaceTile(*tiles.Find(key, false), 8, 8, kGray8Format, pixels.data(), 1));
  GlyphTextureCache::GlyphSet& set = glyphs.FindOrAddSet({});
  ASSERT_NE(glyphs.AddGlyph(set, {}, {0, 0, 8, 8}, pixels.data()), nullptr);
  const GLuint name = tiles.Texture(*tiles.Find(key, true))->GetName();

  // The same context: kept.
  tiles.UseCurrentContext();
  glyphs.UseCurrentContext();
  EXPECT_EQ(tiles.TileCount(), 1u);
  EXPECT_NE(glyphs.FindGlyph(glyphs.FindOrAddSet({}), {}), nullptr);

  // A purge request empties both at their next attachment.
  RequestGpuCachePurge();
  tiles.UseCurrentContext();
  glyphs.UseCurrentContext();
  EXPECT_EQ(tiles.TileCount(), 0u);
  EXPECT_EQ(glyphs.FindGlyph(glyphs.FindOrAddSet({}), {}), nullptr);
  ASSERT_TRUE(tiles.PlaceTile(*tiles.Find(key, false), 8, 8, kGray8Format, pixels.data(), 1));
  tiles.FlushUploads();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Another context: the names of the first are left alone.
  std::unique_ptr<platform::gles::EglContext> other = platform::gles::EglContext::create();
  ASSERT_NE(other, nullptr);
  tiles.UseCurrentContext();
  glyphs.UseCurrentContext();
  EXPECT_EQ(tiles.TileCount(), 0u);
  EXPECT_FALSE(glyphs.HasAtlas());
  other.reset();
  ASSERT_TRUE(context_->makeCurrent());
  // The first context still has its texture (it was not deleted).
  EXPECT_EQ(glIsTexture(name), GL_TRUE);
}

}  // namespace
}  // namespace gpu
