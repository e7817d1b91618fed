// The generic and refinement decoders against bitmaps coded here pixel by
// pixel with contexts built by coordinates from the templates' tables: every
// fast path must give what the tables define.
#include "engine/codecs/jbig2/jbig2_generic_region.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_refinement_region.h"
#include "engine/codecs/jbig2/testing/jbig2_arith_encoder.h"

namespace jbig2 {
namespace {

using Image = std::vector<std::vector<int>>;  // [y][x]

// Gives 0 outside the image, the same border rule the decoders follow. The row test comes first,
// so an empty image never reaches image[0].
int At(const Image& image, int x, int y) {
  if (y < 0 || y >= static_cast<int>(image.size()) || x < 0 ||
      x >= static_cast<int>(image[0].size()))
    return 0;
  return image[y][x];
}

// The density is the percentage of 1 pixels in freshly drawn rows. A fixed seed gives the same
// image on each run, so a failure can be reproduced.
Image RandomImage(int width, int height, unsigned seed, int density) {
  std::mt19937 random(seed);
  Image image(height, std::vector<int>(width));
  for (int y = 0; y < height; ++y) {
    // Some rows repeat the one above, for typical prediction.
    if (y > 0 && random() % 4 == 0) {
      image[y] = image[y - 1];
      continue;
    }
    for (int x = 0; x < width; ++x) image[y][x] = static_cast<int>(random() % 100) < density;
  }
  return image;
}

// The generic context of (x, y), straight from the templates' table.
std::uint32_t GenericContext(const Image& im, int t, const int ax[4], const int ay[4], int x,
                             int y) {
  struct P {
    int dx, dy, bit;
  };
  // Each entry pairs an offset from (x, y) with its context bit. This spells out one pixel at a
  // time what FixedContext obtains by shifting whole windows, so a wrong shift or mask there shows
  // up as a mismatch.
  std::vector<P> pixels;
  auto at = [&](int i, int bit) { pixels.push_back({ax[i], ay[i], bit}); };
  if (t == 0) {
    pixels = {{-1, 0, 0}, {-2, 0, 1},  {-3, 0, 2},  {-4, 0, 3},  {2, -1, 5},  {1, -1, 6},
              {0, -1, 7}, {-1, -1, 8}, {-2, -1, 9}, {1, -2, 12}, {0, -2, 13}, {-1, -2, 14}};
    // The adaptive pixels must be appended after the assignment above, which replaces the vector's
    // contents.
    at(0, 4), at(1, 10), at(2, 11), at(3, 15);
  } else if (t == 1) {
    pixels = {{-1, 0, 0},  {-2, 0, 1},  {-3, 0, 2}, {2, -1, 4},  {1, -1, 5},  {0, -1, 6},
              {-1, -1, 7}, {-2, -1, 8}, {2, -2, 9}, {1, -2, 10}, {0, -2, 11}, {-1, -2, 12}};
    at(0, 3);
  } else if (t == 2) {
    pixels = {{-1, 0, 0},  {-2, 0, 1}, {1, -1, 3}, {0, -1, 4}, {-1, -1, 5},
              {-2, -1, 6}, {1, -2, 7}, {0, -2, 8}, {-1, -2, 9}};
    at(0, 2);
  } else {
    pixels = {{-1, 0, 0}, {-2, 0, 1},  {-3, 0, 2},  {-4, 0, 3}, {1, -1, 5},
              {0, -1, 6}, {-1, -1, 7}, {-2, -1, 8}, {-3, -1, 9}};
    at(0, 4);
  }
  std::uint32_t context = 0;
  for (const P& p : pixels)
    context |= static_cast<std::uint32_t>(At(im, x + p.dx, y + p.dy)) << p.bit;
  return context;
}

constexpr std::uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Mirrors DecodeRows decision for decision: the same contexts in the same order, or the two coders
// drift apart. The encoder sees the complete image, so adaptive offsets must point to pixels coded
// earlier; a later one would be 0 for the decoder but perhaps 1 here.
std::string EncodeGeneric(const Image& im, int t, const int ax[4], const int ay[4], bool tpgdon,
                          const Image* skip) {
  testing::ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  int ltp = 0;
  for (int y = 0; y < static_cast<int>(im.size()); ++y) {
    if (tpgdon) {
      // The row above the first counts as all 0, so a blank first row is typical.
      const bool same = im[y] == (y ? im[y - 1] : std::vector<int>(im[0].size()));
      // Codes the change of ltp, not ltp itself: rows that are same, same, different give the bits
      // 1, 0, 1.
      encoder.Encode(cx[kSltp[t]], same != static_cast<bool>(ltp));
      ltp = same;
      if (ltp) continue;
    }
    for (int x = 0; x < static_cast<int>(im[0].size()); ++x) {
      // Nothing is coded here, which works only because the caller has already cleared the skipped
      // pixels in the image.
      if (skip && (*skip)[y][x]) continue;
      encoder.Encode(cx[GenericContext(im, t, ax, ay, x, y)], im[y][x]);
    }
  }
  return encoder.Finish();
}

Image ToImage(const JBIG2Bitmap& b) {
  Image image(b.height, std::vector<int>(b.width));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) image[y][x] = b.pixel(x, y);
  return image;
}

struct GenericCase {
  int gb_template;
  bool nominal;
  bool tpgdon;
  bool skip;
  int width;
};

// Each case encodes a random image by the table and expects DecodeRows to return it exactly.
class GenericPaths : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericPaths, MatchTheTemplateTable) {
  const GenericCase c = GetParam();
  const int nominal_x[4][4] = {{3, -3, 2, -2}, {3}, {2}, {2}};
  const int nominal_y[4][4] = {{-1, -1, -2, -2}, {-1}, {-1}, {-1}};
  // Templates 1 to 3 use only the first entry. For template 0 the offset -7 is served from the
  // running row bits, while -40 exceeds their 32-pixel history and is read by coordinates.
  const int odd_x[4] = {-128, 5, -7, -40};  // far, right of x, left, beyond 32
  const int odd_y[4] = {-128, -1, 0, 0};
  const int* ax = c.nominal ? nominal_x[c.gb_template] : odd_x;
  const int* ay = c.nominal ? nominal_y[c.gb_template] : odd_y;
  const int height = 23;
  Image image = RandomImage(c.width, height, 11 + c.width + c.gb_template, 30);
  Image skip_image;
  JBIG2BitmapPtr skip;
  if (c.skip) {
    skip_image = RandomImage(c.width, height, 5, 20);
    ASSERT_EQ(JBIG2BitmapInit(skip, c.width, height, 0), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        skip->set_pixel(x, y, skip_image[y][x]);
        // The decoder yields 0 for a skipped pixel and uses that 0 in later contexts, so the
        // expected image must hold it before encoding begins.
        if (skip_image[y][x]) image[y][x] = 0;
      }
  }
  const std::string coded =
      EncodeGeneric(image, c.gb_template, ax, ay, c.tpgdon, c.skip ? &skip_image : nullptr);

  JBIG2GenericParams params;
  params.gb_template = c.gb_template;
  params.tpgdon = c.tpgdon;
  params.useskip = c.skip;
  // Null when the case has no mask, matching useskip.
  params.skip = skip.get();
  params.width = c.width;
  params.height = height;
  for (int i = 0; i < 4; ++i) params.at_x[i] = ax[i], params.at_y[i] = ay[i];
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(reinterpret_cast<const std::uint8_t*>(coded.data()), coded.size());
  // 16 context bits give the 65536 entries that JBIG2DecodeGenericBitmap demands.
  ASSERT_EQ(decoder.allocateContexts(16), 0);
  JBIG2BitmapPtr bitmap;
  ASSERT_EQ(JBIG2BitmapInit(bitmap, c.width, height, 0), 0);
  ASSERT_EQ(JBIG2DecodeGenericBitmap(decoder, params, *bitmap), 0);
  EXPECT_EQ(ToImage(*bitmap), image);
  // The bits after the last pixel of each row stay 0.
  for (int y = 0; y < height; ++y) {
    if (c.width % 8 == 0) break;
    // The mask covers the unused low bits: width 17 leaves one pixel in the last byte and checks
    // 0x7F, width 45 leaves five and checks 0x07. A multiple of 8 has no such bits, hence the
    // break above.
    EXPECT_EQ(bitmap->row(y)[bitmap->pixel_bytes - 1] & (0xFF >> (c.width % 8)), 0);
  }
}

// Crosses the templates with nominal places, typical prediction and skip, which reaches every
// DecodeRows instantiation. Widths 17 and 45 end in a partial byte; the two extra cases cover a
// single pixel and exactly one full byte.
std::vector<GenericCase> GenericCases() {
  std::vector<GenericCase> cases;
  for (int t = 0; t < 4; ++t)
    for (bool nominal : {true, false})
      for (bool tpgdon : {false, true})
        for (bool skip : {false, true})
          cases.push_back({t, nominal, tpgdon, skip, t == 0 ? 17 : 45});
  cases.push_back({0, true, false, false, 1});
  cases.push_back({2, true, true, false, 8});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Jbig2, GenericPaths, ::testing::ValuesIn(GenericCases()));

// The refinement context of (x, y), from the templates' table.
std::uint32_t RefinementContext(const Image& im, const Image& ref, int t, const int ax[2],
                                const int ay[2], int dx, int dy, int x, int y) {
  // The reference is shifted by (dx, dy) against the image: with dx = 3, image column 5 looks at
  // reference column 2.
  auto r = [&](int ddx, int ddy) { return At(ref, x - dx + ddx, y - dy + ddy); };
  auto c = [&](int ddx, int ddy) { return At(im, x + ddx, y + ddy); };
  if (t == 0)
    return c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(ax[0], ay[0]) << 3 | r(1, 1) << 4 |
           r(0, 1) << 5 | r(-1, 1) << 6 | r(1, 0) << 7 | r(0, 0) << 8 | r(-1, 0) << 9 |
           r(1, -1) << 10 | r(0, -1) << 11 | r(ax[1], ay[1]) << 12;
  // Template 1 keeps the bit positions of template 0 and leaves bits 6, 10 and 12 at 0.
  return c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(-1, -1) << 3 | r(1, 1) << 4 | r(0, 1) << 5 |
         r(1, 0) << 7 | r(0, 0) << 8 | r(-1, 0) << 9 | r(0, -1) << 11;
}

struct RefinementCase {
  int gr_template;
  bool tpgron;
  int dx, dy;
};

class RefinementPaths : public ::testing::TestWithParam<RefinementCase> {};

TEST_P(RefinementPaths, MatchTheTemplateTable) {
  const RefinementCase c = GetParam();
  const int width = 19, height = 14;
  // Two columns wider and one row shorter than the image, so reads near the edges fall inside one
  // bitmap and outside the other.
  const Image reference = RandomImage(width + 2, height - 1, 3, 50);
  // Drawn from another seed, so the fifth of the pixels that the loop below does not overwrite is
  // independent of the reference.
  Image image = RandomImage(width, height, 4, 50);
  // Mostly like the reference, as refinements are.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x * 7 + y * 3) % 5) image[y][x] = At(reference, x - c.dx, y - c.dy);
  const int ax[2] = {-1, -1}, ay[2] = {-1, 1};
  testing::ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  int ltp = 0;
  for (int y = 0; y < height; ++y) {
    if (c.tpgron) {
      // Rows 0, 3, 6, 9 and 12 toggle, which makes rows 0 to 2, 6 to 8 and 12 to 13 typical and
      // leaves the others fully coded.
      const int sltp = y % 3 == 0;  // toggles typical prediction now and then
      encoder.Encode(cx[c.gr_template == 0 ? 0x0100 : 0x0080], sltp);
      ltp ^= sltp;
    }
    for (int x = 0; x < width; ++x) {
      if (ltp) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += At(reference, x - c.dx + i, y - c.dy + j);
        // When the nine reference pixels around the position agree, the pixel is implied and no
        // bit is coded. The image is changed to that value at once, because later contexts and the
        // final comparison must see what the decoder will produce.
        if (sum == 0 || sum == 9) {
          image[y][x] = sum == 9;
          continue;
        }
      }
      encoder.Encode(
          cx[RefinementContext(image, reference, c.gr_template, ax, ay, c.dx, c.dy, x, y)],
          image[y][x]);
    }
  }
  const std::string coded = encoder.Finish();

  JBIG2BitmapPtr ref_bitmap, bitmap;
  ASSERT_EQ(JBIG2BitmapInit(ref_bitmap, width + 2, height - 1, 0), 0);
  for (int y = 0; y < height - 1; ++y)
    for (int x = 0; x < width + 2; ++x) ref_bitmap->set_pixel(x, y, reference[y][x]);
  ASSERT_EQ(JBIG2BitmapInit(bitmap, width, height, 0), 0);
  JBIG2RefinementParams params;
  params.width = width;
  params.height = height;
  params.reference = ref_bitmap.get();
  params.dx = c.dx;
  params.dy = c.dy;
  params.tpgron = c.tpgron;
  params.gr_template = c.gr_template;
  for (int i = 0; i < 2; ++i) params.at_x[i] = ax[i], params.at_y[i] = ay[i];
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(reinterpret_cast<const std::uint8_t*>(coded.data()), coded.size());
  ASSERT_EQ(decoder.allocateContexts(16), 0);
  ASSERT_EQ(JBIG2DecodeRefinementBitmap(decoder, params, *bitmap), 0);
  EXPECT_EQ(ToImage(*bitmap), image);
}

// The offsets include both signs and both axes, and each template runs with typical prediction on
// and off.
INSTANTIATE_TEST_SUITE_P(Jbig2, RefinementPaths,
                         ::testing::Values(RefinementCase{0, false, 0, 0},
                                           RefinementCase{0, true, 1, 0},
                                           RefinementCase{1, false, -2, 1},
                                           RefinementCase{1, true, 0, -1},
                                           RefinementCase{0, false, 3, 2}));

}  // namespace
}  // namespace jbig2
