// Generic refinement regions with typical prediction, under both templates:
// coded here against a reference drawn on the page, decoded by us and, when
// installed, by jbig2dec. No real file of the corpus refines with template 1
// and typical prediction, and the context that carries the prediction bit is
// one the two templates do not place alike.
#include "engine/codecs/jbig2/jbig2_refinement_region.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(folivo::testing::RunCommand("jbig2dec -q -t pbm -o " +
                                          ShellQuote(output.path().string()) + " " +
                                          ShellQuote(input.path().string()) + " 2>/dev/null")
                  .exit_code,
              0);
    const auto theirs = ReadPbm(folivo::testing::ReadFile(output.path()));
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(*theirs == Packed(images.target));
  }
}

}  // namespace
}  // namespace jbig2
