// Generic refinement regions with typical prediction, under both templates:
// coded here against a reference drawn on the page, decoded by us and, when
// installed, by jbig2dec. No real file of the corpus refines with template 1
// and typical prediction, and the context that carries the prediction bit is
// one the two templates do not place alike.
#include "engine/codecs/jbig2/jbig2_refinement_region.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"
#include "tests/support/testing.h"

namespace jbig2 {
namespace {

using namespace testing;

// A reference with a filled shape and isolated dots (whose contexts are those
// the prediction bit's context shares), and a target that differs from it in
// a few rows, so that some rows are predicted and others are not.
struct Images {
  TestImage reference{40, 24};
  TestImage target{40, 24};
  Images() {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const double dx = x - 20, dy = y - 12;
        reference.set(x, y, dx * dx / 100 + dy * dy / 30 < 1 || (x % 9 == 0 && y % 5 < 3));
      }
    for (int y = 1; y < 23; y += 3)
      for (int x : {2, 37}) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) reference.set(x + dx, y + dy, 0);
        reference.set(x, y, 1);
      }
    target = reference;
    for (int y : {3, 4, 10, 17})
      for (int x = 5; x < 35; x += 4) target.set(x, y, 1 - target.at(x, y));
  }
};

PackedImage Packed(const TestImage& im) {
  PackedImage p;
  p.width = im.width;
  p.height = im.height;
  const int row_bytes = (im.width + 7) / 8;
  p.rows.assign(static_cast<std::size_t>(row_bytes) * im.height, 0);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (im.at(x, y)) p.rows[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return p;
}

TEST(RefinementRegion, TypicalPredictionUnderEachTemplate) {
  const Images images;
  for (int gr_template : {0, 1}) {
    SCOPED_TRACE(gr_template);
    // The reference is drawn on the page, then the page is refined.
    const std::string page =
        Segment(0, 48, {}, 1, PageInfo(40, 24)) +
        Segment(1, 38, {}, 1, GenericRegion(images.reference, 0, 0)) +
        Segment(2, 42, {}, 1,
                RefinementRegion(images.target, images.reference, 0, 0, gr_template, true));
    JBIG2Segment** segments = nullptr;
    std::uint32_t count = 0;
    std::uint8_t* bitmap = nullptr;
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(JBIG2DecodePage(nullptr, 0, reinterpret_cast<const std::uint8_t*>(page.data()),
                              page.size(), 0, &segments, &count, &bitmap, &width, &height),
              0)
        << JBIG2LastStatus();
    EXPECT_TRUE(FromDecoderOutput(bitmap, width, height) == Packed(images.target));
    Deallocate(bitmap);
    JBIG2FreeSegments(segments, count);

    if (!folivo::testing::HaveProgram("jbig2dec")) continue;
    // The same segments in a file of the sequential organisation.
    const std::string file = std::string("\x97JB2\r\n\x1A\n\x01", 9) + Be(1, 4) + page +
                             Segment(3, 49, {}, 1, "") + Segment(4, 51, {}, 0, "");
    const folivo::testing::TemporaryFile input(".jb2", file);
    const folivo::testing::TemporaryFile output(".pbm", "");
    using folivo::testing::ShellQuote;
    ASSERT_EQ(
        folivo::testing::RunCommand("jbig2dec -q -t pbm -o " + ShellQuote(output.path().string()) +
                                    " " + ShellQuote(input.path().string()) + " 2>/dev/null")
            .exit_code,
        0);
    const auto theirs = ReadPbm(folivo::testing::ReadFile(output.path()));
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(*theirs == Packed(images.target));
  }
}

// The decoder as first written, a pixel at a time with every read bounds
// checked: the oracle the row-wise decoder must match bit for bit.
int OracleRefinedPixel(const JBIG2Bitmap& b, std::int64_t x, std::int64_t y) {
  return b.pixel_or_zero(x, y);
}

void OracleRefinementDecode(JBIG2ArithDecoder& decoder, const JBIG2RefinementParams& p,
                            JBIG2Bitmap& bitmap) {
  std::uint8_t* cx = decoder.contexts();
  const JBIG2Bitmap& ref = *p.reference;
  const auto& px = OracleRefinedPixel;
  int ltp = 0;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (p.tpgron) ltp ^= decoder.decode(cx[p.gr_template == 0 ? 0x0100 : 0x0080]);
    const std::int64_t ry = static_cast<std::int64_t>(y) - p.dy;
    for (std::int32_t x = 0; x < bitmap.width; ++x) {
      const std::int64_t rx = static_cast<std::int64_t>(x) - p.dx;
      if (ltp) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += px(ref, rx + dx, ry + dy);
        if (sum == 0) continue;
        if (sum == 9) {
          bitmap.set_pixel(x, y, 1);
          continue;
        }
      }
      std::uint32_t c;
      if (p.gr_template == 0) {
        const int at1 =
            p.at_y[0] == 0 && p.at_x[0] >= 0 ? 0 : px(bitmap, x + p.at_x[0], y + p.at_y[0]);
        c = px(bitmap, x - 1, y) | px(bitmap, x + 1, y - 1) << 1 | px(bitmap, x, y - 1) << 2 |
            at1 << 3 | px(ref, rx + 1, ry + 1) << 4 | px(ref, rx, ry + 1) << 5 |
            px(ref, rx - 1, ry + 1) << 6 | px(ref, rx + 1, ry) << 7 | px(ref, rx, ry) << 8 |
            px(ref, rx - 1, ry) << 9 | px(ref, rx + 1, ry - 1) << 10 | px(ref, rx, ry - 1) << 11 |
            px(ref, rx + p.at_x[1], ry + p.at_y[1]) << 12;
      } else {
        c = px(bitmap, x - 1, y) | px(bitmap, x + 1, y - 1) << 1 | px(bitmap, x, y - 1) << 2 |
            px(bitmap, x - 1, y - 1) << 3 | px(ref, rx + 1, ry + 1) << 4 |
            px(ref, rx, ry + 1) << 5 | px(ref, rx + 1, ry) << 7 | px(ref, rx, ry) << 8 |
            px(ref, rx - 1, ry) << 9 | px(ref, rx, ry - 1) << 11;
      }
      if (decoder.decode(cx[c])) bitmap.set_pixel(x, y, 1);
    }
  }
}

// Row-wise decoding against the oracle over seeded random references and
// coded data: both templates, with and without typical prediction, nominal
// and custom adaptive pixels (this row, rows above and below, far left),
// offsets that move the reference partly or wholly off the region, widths
// around byte edges, and a compacted reference (rows without padding).
TEST(RefinementRegion, RowWiseDecodingMatchesThePixelOracle) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  const std::int32_t widths[] = {1, 5, 8, 9, 16, 23, 33, 70};
  const std::int8_t custom_at[][4] = {{-1, -1, -1, -1}, {-2, 0, 1, 1},  {-40, 0, -3, -2},
                                      {2, 0, 0, 2},     {3, -2, -4, 0}, {-1, 1, 2, -1}};
  const std::int32_t offsets[][2] = {{0, 0}, {1, -1}, {-3, 2}, {7, 0}, {-9, -5}, {200, 3}};
  int cases = 0;
  for (std::int32_t width : widths)
    for (int t = 0; t < 2; ++t)
      for (bool tpgron : {false, true})
        for (std::size_t a = 0; a < std::size(custom_at); ++a)
          for (const auto& off : offsets) {
            if (t == 1 && a != 0) continue;
            const std::int8_t* at = custom_at[a];
            const std::int32_t height = 1 + static_cast<std::int32_t>(next() % 13);
            const std::uint32_t rw = static_cast<std::uint32_t>(width + next() % 5);
            const std::uint32_t rh = static_cast<std::uint32_t>(height + next() % 3);
            JBIG2BitmapPtr ref;
            ASSERT_EQ(JBIG2BitmapInit(ref, rw, rh, 0), kOk);
            // Blobs, so that typical prediction finds uniform neighbourhoods.
            const std::uint32_t density = next() % 3;
            for (std::int32_t y = 0; y < ref->height; ++y)
              for (std::int32_t x = 0; x < ref->width; ++x)
                ref->set_pixel(x, y, density == 0 ? (x / 4 + y / 3) % 2 : next() % 4 < density);
            const bool compact = next() % 3 == 0;
            if (compact) {
              ASSERT_EQ(JBIG2BitmapCompact(*ref), kOk);
            }
            std::string data;
            for (int i = 0; i < 64 + width * height / 4; ++i)
              data += static_cast<char>(next() & 0xFF);
            JBIG2RefinementParams p;
            p.width = width;
            p.height = height;
            p.reference = ref.get();
            p.dx = off[0];
            p.dy = off[1];
            p.tpgron = tpgron;
            p.gr_template = t;
            p.at_x[0] = at[0], p.at_y[0] = at[1], p.at_x[1] = at[2], p.at_y[1] = at[3];
            JBIG2BitmapPtr ours, oracle;
            ASSERT_EQ(JBIG2BitmapInit(ours, static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height), 0),
                      kOk);
            ASSERT_EQ(JBIG2BitmapInit(oracle, static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height), 0),
                      kOk);
            JBIG2ArithDecoder d1, d2;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
            d1.initDecoder(bytes, data.size());
            d2.initDecoder(bytes, data.size());
            ASSERT_EQ(d1.allocateContexts(16), kOk);
            ASSERT_EQ(d2.allocateContexts(16), kOk);
            ASSERT_EQ(JBIG2DecodeRefinementBitmap(d1, p, *ours), kOk);
            OracleRefinementDecode(d2, p, *oracle);
            bool same = true;
            for (std::int32_t y = -2; y < height && same; ++y)
              for (std::uint32_t i = 0; i < ours->stride; ++i)
                if (ours->row(y)[i] != oracle->row(y)[i]) same = false;
            EXPECT_TRUE(same) << "width " << width << " height " << height << " template " << t
                              << " tpgron " << tpgron << " at " << int{at[0]} << "," << int{at[1]}
                              << "," << int{at[2]} << "," << int{at[3]} << " offset " << off[0]
                              << "," << off[1] << " compact " << compact;
            // Both decoders took the same number of decisions.
            EXPECT_EQ(d1.decode(d1.contexts()[7]), d2.decode(d2.contexts()[7]));
            ++cases;
          }
  EXPECT_GT(cases, 400);
}

}  // namespace
}  // namespace jbig2
