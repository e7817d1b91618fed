// Pattern dictionaries and halftone regions coded here and decoded as pages:
// patterns cut from the collective bitmap, gray values of one and of several
// bit-planes, grid positions, skipped cells and the refusals.
#include "engine/codecs/jbig2/jbig2_halftone_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"

namespace jbig2 {
namespace {

using namespace testing;

// A pattern dictionary of patterns of one size, generic-coded.
std::string PatternDictionary(const std::vector<TestImage>& patterns) {
  const int w = patterns[0].width, h = patterns[0].height;
  const int count = static_cast<int>(patterns.size());
  TestImage collective(w * count, h);
  for (int g = 0; g < count; ++g)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) collective.set(g * w + x, y, patterns[g].at(x, y));
  ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  const std::int8_t at[8] = {static_cast<std::int8_t>(-w), 0, -3, -1, 2, -2, -2, -2};
  EncodeGeneric(encoder, cx, collective, at);
  return std::string(1, '\0') + static_cast<char>(w) + static_cast<char>(h) +
         Be(static_cast<std::uint32_t>(count - 1), 4) + encoder.Finish();
}

struct Grid {
  int columns, rows;
  std::vector<std::uint32_t> gray;  // row by row
  std::int32_t x = 0, y = 0;        // HGX, HGY
  int step_x = 256, step_y = 0;     // HRX, HRY
  bool skip = false;                // HENABLESKIP
};

// A halftone region's data over a region of the given size: its gray values
// coded plane by plane, most significant first, each plane below the top one
// as its XOR with the plane above.
std::string Halftone(int width, int height, const Grid& grid, int patterns, int pattern_width,
                     int pattern_height) {
  int planes = 0;
  while ((1 << planes) < patterns) ++planes;
  TestImage skip(grid.columns, grid.rows);
  for (int m = 0; m < grid.rows; ++m)
    for (int n = 0; n < grid.columns; ++n) {
      const int x = (grid.x + m * grid.step_y + n * grid.step_x) >> 8;
      const int y = (grid.y + m * grid.step_x - n * grid.step_y) >> 8;
      skip.set(n, m, grid.skip && (x + pattern_width <= 0 || x >= width ||
                                   y + pattern_height <= 0 || y >= height));
    }
  ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  auto bit = [&](int j, int n, int m) { return (grid.gray[m * grid.columns + n] >> j) & 1; };
  for (int j = planes - 1; j >= 0; --j) {
    TestImage plane(grid.columns, grid.rows);
    for (int m = 0; m < grid.rows; ++m)
      for (int n = 0; n < grid.columns; ++n)
        plane.set(n, m, bit(j, n, m) ^ (j + 1 < planes ? bit(j + 1, n, m) : 0));
    EncodeGeneric(encoder, cx, plane, kNominalAt, &skip);
  }
  const std::uint8_t flags = grid.skip ? 8 : 0;  // arithmetic, template 0, OR
  return RegionInfo(width, height, 0, 0) + static_cast<char>(flags) +
         Be(static_cast<std::uint32_t>(grid.columns), 4) +
         Be(static_cast<std::uint32_t>(grid.rows), 4) + Be(static_cast<std::uint32_t>(grid.x), 4) +
         Be(static_cast<std::uint32_t>(grid.y), 4) + Be(static_cast<std::uint32_t>(grid.step_x), 2) +
         Be(static_cast<std::uint32_t>(grid.step_y), 2) + encoder.Finish();
}

TestImage FromRows(const std::vector<std::string>& rows) {
  TestImage im(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) im.set(x, y, rows[y][x] == '#');
  return im;
}

DecodedPage Page(int width, int height, const std::vector<TestImage>& patterns,
                 const Grid& grid) {
  return DecodeWholePage(
      Segment(0, 48, {}, 1, PageInfo(width, height)) +
      Segment(1, 16, {}, 1, PatternDictionary(patterns)) +
      Segment(2, 22, {1}, 1,
              Halftone(width, height, grid, static_cast<int>(patterns.size()),
                       patterns[0].width, patterns[0].height)));
}

TEST(HalftoneRegion, CellsDrawTheirPatterns) {
  // Four 4 x 4 patterns (a 16 x 4 collective bitmap): gray values of two
  // planes, the lower one coded as its XOR with the upper.
  const std::vector<TestImage> four = {
      FromRows({"....", "....", "....", "...."}), FromRows({"#...", "....", "....", "...."}),
      FromRows({"##..", "##..", "....", "...."}), FromRows({"####", "####", "####", "###."})};
  // Two 2 x 1 patterns: one plane.
  const std::vector<TestImage> two = {FromRows({".."}), FromRows({".#"})};
  struct Case {
    const char* name;
    int width, height;
    std::vector<TestImage> patterns;
    Grid grid;
    std::string picture;
  };
  const Case cases[] = {
      {"four patterns in a row", 16, 4, four, {4, 1, {3, 2, 0, 1}, 0, 0, 4 << 8},
       "######......#...\n######..........\n####............\n###.............\n"},
      {"one plane", 6, 1, two, {3, 1, {1, 0, 1}, 0, 0, 2 << 8}, ".#...#\n"},
      // HGX -256 with HRX 256: cell (0, 0) at x -1, cell (0, 1) at x 0.
      {"grid from left of the region", 4, 1, two, {2, 1, {1, 1}, -256, 0, 256}, "##..\n"},
      // A cell wholly left of the region is not coded: its gray value is 0.
      {"skipped cell", 4, 1, two, {2, 1, {0, 1}, -8 << 8, 0, 8 << 8, 0, true}, ".#..\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPage page = Page(c.width, c.height, c.patterns, c.grid);
    ASSERT_EQ(page.result, 0) << page.status;
    EXPECT_EQ(Picture(page), c.picture);
  }
}

TEST(HalftoneRegion, GrayValueOfNoPatternIsRefused) {
  // Three patterns take two planes, which can code a fourth value.
  const std::vector<TestImage> three = {FromRows({".."}), FromRows({".#"}), FromRows({"##"})};
  const DecodedPage page = Page(4, 1, three, {2, 1, {1, 3}, 0, 0, 2 << 8});
  EXPECT_EQ(page.result, -1);
  EXPECT_EQ(page.status, kUnsupported);
}

TEST(HalftoneRegion, ARegionReferringToASymbolDictionaryIsRefused) {
  const std::string dictionary = Be(0, 2) + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                                 Be(0, 4) + Be(0, 4) + std::string("\x00\xFF\xAC", 3);
  const std::string page =
      Segment(0, 48, {}, 1, PageInfo(4, 1)) + Segment(1, 0, {}, 1, dictionary) +
      Segment(2, 22, {1}, 1,
              Halftone(4, 1, {2, 1, {0, 1}, 0, 0, 2 << 8}, 2, 2, 1));
  const DecodedPage decoded = DecodeWholePage(page);
  EXPECT_EQ(decoded.result, -1);
  EXPECT_EQ(decoded.status, kReferredWrongType);
}

}  // namespace
}  // namespace jbig2
