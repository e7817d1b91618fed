/*
 * Renders small bitmaps and checks them by plane sizes, by alpha and colour values and by the
 * columns that carry ink, never against stored images. Most tests use 72 dpi, where a point is one
 * pixel, so positions can be worked out from the settings. A new generator is made for each
 * rendering, because an instance draws just once.
 */
#include "platform/text/kn_bitmap_appearance_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Columns of a plane whose pixels are not white (opaque bitmaps).
std::vector<int> inkedColumns(const folivo::KNBitmapAppearanceGenerator& g, int width, int height) {
  std::vector<int> columns;
  const std::uint8_t* p = g.getImageData();
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      // Three bytes to a pixel and no padding between rows, as the RGB plane is packed.
      const std::uint8_t* px = p + (static_cast<std::size_t>(y) * width + x) * 3;
      // Looks at red alone, which is enough for black text on white; faint edge pixels of 128 and
      // above do not count as ink.
      if (px[0] < 128) {
        columns.push_back(x);
        // One dark pixel settles the column, so each column is listed once and the list ascends.
        break;
      }
    }
  }
  return columns;
}

TEST(KNBitmapAppearanceGenerator, PlaneSizesAndTheOneRendering) {
  folivo::KNBitmapAppearanceGenerator g;
  g.setText("Ab 12");
  g.setFont(std::string("Helvetica"), 12);
  ASSERT_TRUE(g.generateBitmap(409, 75, 300, false, true));
  // 409 * 75 pixels * 3 bytes = 92025. An opaque bitmap gets no alpha plane, hence size 0 and a
  // null pointer.
  EXPECT_EQ(g.getImageDataSize(), 92025u);
  EXPECT_EQ(g.getAlphaDataSize(), 0u);
  EXPECT_EQ(g.getAlphaData(), nullptr);
  EXPECT_FALSE(inkedColumns(g, 409, 75).empty());
  const std::uint8_t* before = g.getImageData();
  // These arguments would be accepted on a new generator, so the refusal comes from the planes
  // that already exist. The equal pointer shows that the buffer was not replaced.
  EXPECT_FALSE(g.generateBitmap(10, 10, 72, true, true));  // renders once
  EXPECT_EQ(g.getImageData(), before);
  EXPECT_EQ(g.getImageDataSize(), 92025u);

  folivo::KNBitmapAppearanceGenerator t;
  t.setText("Ab");
  ASSERT_TRUE(t.generateBitmap(409, 75, 300, true, false));
  EXPECT_EQ(t.getImageDataSize(), 92025u);
  // One byte per pixel: 409 * 75 = 30675. No font was set, so this one draws with the default name
  // and size.
  EXPECT_EQ(t.getAlphaDataSize(), 30675u);

  // One bad value per case: a side just above the limit in each direction, a side of 0, and a
  // resolution of 0 or below.
  for (const auto& [w, h, dpi] : {std::tuple<std::uint64_t, std::uint64_t, double>{4097, 10, 72},
                                  {10, 4097, 72}, {0, 10, 72}, {10, 10, 0}, {10, 10, -1}}) {
    folivo::KNBitmapAppearanceGenerator n;
    n.setText("x");
    EXPECT_FALSE(n.generateBitmap(w, h, dpi, true, true));
    EXPECT_EQ(n.getImageData(), nullptr);
    EXPECT_EQ(n.getImageDataSize() + n.getAlphaDataSize(), 0u);
  }
  folivo::KNBitmapAppearanceGenerator largest;
  // The limit itself is allowed. No text was set either, and the call still makes a bitmap.
  EXPECT_TRUE(largest.generateBitmap(4096, 1, 72, false, true));
}

TEST(KNBitmapAppearanceGenerator, AlphaIsCoverageAndColourIsUnpremultiplied) {
  folivo::KNBitmapAppearanceGenerator g;
  g.setText("W");
  g.setFont(std::string("Helvetica-Bold"), 40);
  g.setTextColor(1, 0, 2);  // clamped to 1, 0, 1
  ASSERT_TRUE(g.generateBitmap(60, 60, 72, true, false));
  const std::uint8_t* rgb = g.getImageData();
  const std::uint8_t* alpha = g.getAlphaData();
  int full = 0, partial = 0, clear = 0;
  // 60 * 60 = 3600 pixels; i counts pixels in the alpha plane and 3 * i finds the same pixel in
  // the RGB plane.
  for (std::size_t i = 0; i < 3600; ++i) {
    if (alpha[i] == 0) {
      ++clear;
      continue;
    }
    alpha[i] == 255 ? ++full : ++partial;
    // Edges keep the text's own colour; only their coverage is lower.
    if (alpha[i] >= 16) {
      // Stored colours are whole numbers, so dividing by a small alpha magnifies the rounding. At
      // alpha 16 a value one too low, 15, still gives (3825 + 8) / 16 = 239, within the bound; at
      // alpha 12 the same error would give 234.
      EXPECT_GE(rgb[3 * i], 235) << i;
      EXPECT_LE(rgb[3 * i + 1], 20) << i;
      EXPECT_GE(rgb[3 * i + 2], 235) << i;
    }
  }
  // The counts make sure that solid strokes, soft edges and empty background all occur, so the
  // colour checks above had pixels to look at.
  EXPECT_GT(full, 50);
  EXPECT_GT(partial, 10);
  EXPECT_GT(clear, 1000);
}

TEST(KNBitmapAppearanceGenerator, CombCellsAndAlignment) {
  folivo::KNBitmapAppearanceGenerator comb;
  comb.setText("12");
  comb.setFont(std::string("Helvetica"), 20);
  comb.setCombCount(4);
  // singleLine is true here as well, and the comb still decides the layout. The 200 pixels give
  // four cells of 50, and the two characters fill the first two.
  ASSERT_TRUE(comb.generateBitmap(200, 40, 72, false, true));
  const std::vector<int> columns = inkedColumns(comb, 200, 40);
  ASSERT_FALSE(columns.empty());
  double first = 0, second = 0;
  int n1 = 0, n2 = 0;
  for (const int x : columns) {
    // Cells 0 and 1 end at column 100, so ink from there on would mean a character in the wrong
    // cell.
    ASSERT_LT(x, 100) << "ink beyond the second cell";
    if (x < 50) first += x, ++n1;
    else second += x, ++n2;
  }
  // Both counts are divisors below and must not be 0.
  ASSERT_GT(n1, 0);
  ASSERT_GT(n2, 0);
  // The mean inked column stands for the middle of the glyph; the tolerance allows for a shape
  // that is not symmetric within its advance.
  EXPECT_NEAR(first / n1, 25, 3);   // "1" centred in cell 0 (0..50)
  EXPECT_NEAR(second / n2, 75, 3);  // "2" in cell 1

  for (const auto& [alignment, low, high] :
       {std::tuple<int, int, int>{0, 0, 40}, {1, 70, 130}, {2, 160, 200}, {3, 160, 200}}) {
    folivo::KNBitmapAppearanceGenerator g;
    g.setText("12");
    g.setFont(std::string("Helvetica"), 20);
    // Set first so that the ignored value 3 can be told apart: from the default alignment it would
    // land in the range expected for 0.
    g.setAlignment(2);
    g.setAlignment(alignment);  // 3 keeps the right alignment
    ASSERT_TRUE(g.generateBitmap(180, 40, 72, false, true));
    // The single-line box is the free width plus the font size wide.
    for (const int x : inkedColumns(g, 180, 40)) {
      EXPECT_GE(x, low) << alignment;
      EXPECT_LE(x, high) << alignment;
    }
  }
}

TEST(KNBitmapAppearanceGenerator, ScriptsTheFontLacksAreDrawn) {
  for (const char* text : {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",          // Japanese
                           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"}) {  // Arabic
    folivo::KNBitmapAppearanceGenerator g;
    g.setText(text);
    g.setFont(std::string("Helvetica"), 20);
    ASSERT_TRUE(g.generateBitmap(200, 40, 72, false, true));
    // Counts distinct columns out of 200, so a stray mark or two would not pass as drawn text.
    EXPECT_GT(inkedColumns(g, 200, 40).size(), 20u) << text;
  }
}

}  // namespace
