#include "engine/gpu/texture_atlas.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using Position = std::pair<std::int32_t, std::int32_t>;

TEST(ShelfPackerTest, HeightClassesShareShelves) {
  ShelfPacker packer(256, 256);
  // 3 rounds up to a 4-pixel shelf, which a 4-pixel glyph then shares.
  EXPECT_EQ(packer.Place(10, 3), (Position{0, 0}));
  EXPECT_EQ(packer.Place(10, 4), (Position{10, 0}));
  EXPECT_EQ(packer.UsedHeight(), 4);
  // Height 1 opens a 2-pixel shelf below it.
  EXPECT_EQ(packer.Place(5, 1), (Position{0, 4}));
  EXPECT_EQ(packer.UsedHeight(), 6);
  EXPECT_EQ(packer.UsedArea(), 4 * 10 + 4 * 10 + 2 * 5);
  // A full shelf is abandoned for a new one of its class.
  EXPECT_EQ(packer.Place(250, 4), (Position{0, 6}));
  EXPECT_FALSE(packer.Place(257, 1));
  EXPECT_FALSE(packer.Place(1, 257));
  EXPECT_FALSE(packer.Place(0, 4));
}

TEST(ShelfPackerTest, ACellFillsUp) {
  ShelfPacker packer(16, 16);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(packer.Place(16, 4)) << i;
  EXPECT_FALSE(packer.Place(1, 1));
}

// The staging region, without GL (no texture: the upload only closes).
TEST(TextureAtlasRegionTest, WritesGrowTheDirtyArea) {
  TextureAtlasRegion region(0, 0, 16, 8, nullptr, kAlpha8Format);
  EXPECT_EQ(region.Dirty(), (mvk::int_rectangle{16, 8, 0, 0}));
  // Nothing written: the upload does nothing and the region stays open.
  region.Upload();
  EXPECT_TRUE(region.IsOpen());
  const std::vector<std::uint8_t> a(16, 1), b(16, 2);
  region.Write(0, 0, 4, 4, a.data(), 1);
  region.Write(4, 0, 8, 2, b.data(), 1);
  EXPECT_EQ(region.Dirty(), (mvk::int_rectangle{0, 0, 12, 4}));
  EXPECT_EQ(region.Staging()[3 * 16 + 3], 1);
  EXPECT_EQ(region.Staging()[1 * 16 + 11], 2);
  region.Upload();
  EXPECT_FALSE(region.IsOpen());
  EXPECT_EQ(region.Staging(), nullptr);
  EXPECT_THROW(region.Write(0, 0, 1, 1, a.data(), 1), std::logic_error);
}

TEST(TextureAtlasRegionTest, WritesOutsideTheRegionAreRefused) {
  TextureAtlasRegion region(0, 0, 16, 8, nullptr, kRGB8Format);
  const std::vector<std::uint8_t> pixels(16 * 8 * 4, 7);
  for (const mvk::int_rectangle r : {mvk::int_rectangle{-1, 0, 1, 1}, {0, -1, 1, 1},
                                     {15, 0, 2, 1}, {0, 7, 1, 2}, {0, 0, 17, 1}}) {
    EXPECT_THROW(region.Write(r.x0, r.y0, r.x1, r.y1, pixels.data(), 1), std::out_of_range);
  }
  EXPECT_EQ(region.Staging(), nullptr);
  // Rows padded to 4 bytes: 3 pixels of 3 bytes read 12 bytes a row.
  std::vector<std::uint8_t> padded(24, 0);
  for (int i = 0; i < 9; ++i) padded[i] = 1, padded[12 + i] = 2;
  region.Write(2, 3, 3, 2, padded.data(), 4);
  EXPECT_EQ(region.Staging()[(3 * 16 + 4) * 3 + 2], 1);
  EXPECT_EQ(region.Staging()[(4 * 16 + 2) * 3], 2);
}

TEST(TextureAtlasRegionTest, OneBitRowsAreBitExact) {
  TextureAtlasRegion region(0, 0, 32, 2, nullptr, kAlpha1Format);
  // Ten samples a row with alignment 1: rows 16 bits apart.
  const std::uint8_t ten[4] = {0xFF, 0xC0, 0x80, 0x40};
  region.Write(3, 0, 10, 2, ten, 1);
  const std::uint8_t* s = region.Staging();
  // The staging copy is not cleared: only the bits written are read.
  // Row 0: bits 3..12 set.
  EXPECT_EQ(s[0] & 0x1F, 0x1F);
  EXPECT_EQ(s[1] & 0xF8, 0xF8);
  // Row 1: bit 3 and bit 12 (sample 9) set.
  EXPECT_EQ(s[4] & 0x1F, 0x10);
  EXPECT_EQ(s[5] & 0xF8, 0x08);
  // Sixteen samples: 16 bits apart too.
  const std::uint8_t sixteen[4] = {0x00, 0x01, 0x80, 0x00};
  region.Write(16, 0, 16, 2, sixteen, 1);
  EXPECT_EQ(s[2], 0x00);
  EXPECT_EQ(s[3], 0x01);
  EXPECT_EQ(s[6], 0x80);
  EXPECT_EQ(s[7], 0x00);
  EXPECT_THROW(TextureAtlasRegion(0, 0, 10, 2, nullptr, kAlpha1Format), std::invalid_argument);
}

class TextureAtlasTest : public GpuTest {};

TEST_F(TextureAtlasTest, GlyphAtlasCellsAndResizing) {
  if (IsSkipped()) return;
  TextureAtlas atlas(2304, 2304, 256, 256, GL_NEAREST, GL_NEAREST);
  EXPECT_EQ(atlas.Columns() * atlas.Rows(), 81);
  const std::vector<std::uint8_t> pixels(300 * 20, 255);
  EXPECT_FALSE(atlas.Allocate(nullptr, 300, 20, pixels.data(), kAlpha8Format, 1));
  EXPECT_EQ(atlas.CellsInUse(0), 0);  // the refused cell is free again
  atlas.ResizeCells(300, 20);
  EXPECT_EQ(atlas.CellWidth(), 512);
  EXPECT_EQ(atlas.CellHeight(), 512);
  const auto placed = atlas.Allocate(nullptr, 300, 20, pixels.data(), kAlpha8Format, 1);
  ASSERT_TRUE(placed);
  EXPECT_EQ(atlas.CellsInUse(0), 1);
  // A second glyph joins the same entry through the slot's current entry.
  const auto second = atlas.Allocate(nullptr, 10, 20, pixels.data(), kAlpha8Format, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->entry, placed->entry);
  EXPECT_EQ(second->x, 300);
  // Uploaded, the entry takes nothing more: the next glyph opens a cell.
  atlas.FlushUploads();
  EXPECT_EQ(atlas.Uploads(), 1u);
  EXPECT_FALSE(placed->entry->IsOpen());
  const auto third = atlas.Allocate(placed->entry, 10, 20, pixels.data(), kAlpha8Format, 1);
  ASSERT_TRUE(third);
  EXPECT_NE(third->entry, placed->entry);
  EXPECT_EQ(third->entry->next, placed->entry);
  EXPECT_EQ(atlas.CellsInUse(0), 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureAtlasTest, TheImageAtlasHasOneCellASlot) {
  if (IsSkipped()) return;
  auto atlas = TextureAtlas::MakeImageAtlas();
  const std::vector<std::uint8_t> tile(64 * 64 * 3, 9);
  auto first = atlas->Allocate(nullptr, 64, 64, tile.data(), kRGB8Format, 1);
  ASSERT_TRUE(first);
  atlas->FlushUploads();
  // The cell's entry is closed and there is no other cell: refused until
  // the slot is reset, which frees the cell.
  EXPECT_FALSE(atlas->Allocate(nullptr, 64, 64, tile.data(), kRGB8Format, 1));
  // Another format has a cell of its own.
  EXPECT_TRUE(atlas->Allocate(nullptr, 8, 8, tile.data(), kAlpha8Format, 1));
  atlas->ResetSlot(AtlasSlotOfFormat(kRGB8Format));
  EXPECT_TRUE(atlas->Allocate(nullptr, 64, 64, tile.data(), kRGB8Format, 1));
  first.reset();  // an entry dropped after its reset gives back nothing twice
  EXPECT_EQ(atlas->CellsInUse(AtlasSlotOfFormat(kRGB8Format)), 1);
}

TEST_F(TextureAtlasTest, GlyphsKeyOnTheWholeGlyphAndPhase) {
  if (IsSkipped()) return;
  GlyphTextureCache cache;
  GlyphTextureCache::GlyphSet& set = cache.FindOrAddSet({1, 0, {1, 0, 0, 1, 0, 0}});
  const std::vector<std::uint8_t> a(4, 10), b(4, 20);
  // Glyph codes that agree in their low 16 bits are different glyphs.
  const GlyphTextureCache::GlyphKey low{5, 0}, high{5 + 65536, 0}, phased{5, 1 + 65536};
  ASSERT_TRUE(cache.AddGlyph(set, low, {0, 0, 2, 2}, a.data()));
  EXPECT_EQ(cache.FindGlyph(set, high), nullptr);
  EXPECT_EQ(cache.FindGlyph(set, phased), nullptr);
  ASSERT_TRUE(cache.AddGlyph(set, high, {0, 0, 2, 2}, b.data()));
  EXPECT_NE(cache.FindGlyph(set, low)->placement.x, cache.FindGlyph(set, high)->placement.x);
  cache.Clear();
  EXPECT_EQ(cache.Atlas().CellsInUse(0), 0);
  // Larger than the whole atlas: refused even with the largest cells (the
  // text painter then hands the page to the CPU).
  const std::int32_t side = cache.Atlas().Width() + 1;
  const std::vector<std::uint8_t> huge(static_cast<std::size_t>(side) * 2, 1);
  cache.ClearAndResize(side, 2);
  EXPECT_EQ(cache.Atlas().CellWidth(), cache.Atlas().Width());
  GlyphTextureCache::GlyphSet& again = cache.FindOrAddSet({1, 0, {1, 0, 0, 1, 0, 0}});
  EXPECT_EQ(cache.AddGlyph(again, low, {0, 0, side, 2}, huge.data()), nullptr);
}

}  // namespace
}  // namespace gpu
