#include "engine/authoring/page_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace morvane::pdf::authoring {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// A visible run of the given own-frame bounds and angle.
TextRun RecordRun(Rectangle bounds, double angle = 0, std::uint64_t entry = 0) {
  TextRun run;
  run.bounds = bounds;
  run.fontBoxBounds = {bounds.x, bounds.y - 2, bounds.width, bounds.height + 4};
  run.angle = angle;
  run.textLength = 10;
  run.hasVisibleText = 1;
  run.entryNumber = entry;
  run.members = {entry};
  return run;
}

// One layer per list of runs, each run a paragraph of its own when placed
// apart.
void Fill(PDFAuthoringPageRecord& record, const std::vector<std::vector<TextRun>>& layers) {
  for (const std::vector<TextRun>& runs : layers) {
    for (const TextRun& run : runs) record.currentRuns().push_back(run);
    record.FinishLayer();
  }
}

TEST(PageRecord, ParagraphsAreFoundUprightInTheView) {
  PDFAuthoringPageRecord record({}, nullptr);
  // Own frame of a 90° paragraph: x runs up the page, y to the left.
  Fill(record, {{RecordRun({100, -60, 50, 10}, 90 * kDegree)}});
  ASSERT_EQ(record.paragraphsByLayer[0].size(), 1u);
  // On the page it covers x 50..60, y 100..150.
  for (double rotation : {90.0, 450.0, -270.0, 89.6}) {
    EXPECT_TRUE(record.FindParagraphAt(55, 120, rotation).has_value()) << rotation;
    EXPECT_EQ(record.ParagraphBoxes(rotation).size(), 1u) << rotation;
  }
  for (double rotation : {0.0, 89.0, 270.0, 180.0}) {
    EXPECT_FALSE(record.FindParagraphAt(55, 120, rotation).has_value()) << rotation;
    EXPECT_TRUE(record.ParagraphBoxes(rotation).empty()) << rotation;
  }
  EXPECT_FALSE(record.FindParagraphAt(60.01, 120, 90).has_value());
  const Rectangle box = record.ParagraphBoxes(90)[0];
  EXPECT_NEAR(box.x, 50, 1e-9);
  EXPECT_NEAR(box.y, 100, 1e-9);
  EXPECT_NEAR(box.width, 10, 1e-9);
  EXPECT_NEAR(box.height, 50, 1e-9);
}

TEST(PageRecord, APointInTheBoxButOutsideATiltedParagraphMisses) {
  PDFAuthoringPageRecord record({}, nullptr);
  Fill(record, {{RecordRun({0, 0, 100, 10}, 45 * kDegree)}});
  // The page box spans about -7..71 by 0..78; its corner lies outside the
  // turned rectangle.
  EXPECT_FALSE(record.FindParagraphAt(-6, 77, 45).has_value());
  const double c = std::cos(45 * kDegree);
  EXPECT_TRUE(record.FindParagraphAt(c * 50 - c * 5, c * 50 + c * 5, 45).has_value());
  // A 1° tilt is not upright in an unturned view.
  PDFAuthoringPageRecord tilted({}, nullptr);
  Fill(tilted, {{RecordRun({0, 0, 100, 10}, 1 * kDegree)}});
  EXPECT_FALSE(tilted.FindParagraphAt(50, 5, 0).has_value());
  EXPECT_TRUE(tilted.ParagraphBoxes(0).empty());
}

TEST(PageRecord, SmallestBoxWinsAndBlankParagraphsAreNeverFound) {
  PDFAuthoringPageRecord record({}, nullptr);
  TextRun blank = RecordRun({300, 300, 100, 10});
  blank.hasVisibleText = 0;
  Fill(record, {{RecordRun({0, 0, 200, 100})}, {RecordRun({10, 10, 50, 20}), blank}});
  ASSERT_EQ(record.paragraphsByLayer.size(), 3u) << "two layers and the next, empty";
  EXPECT_TRUE(record.paragraphsByLayer[2].empty());
  EXPECT_EQ(record.FindParagraphAt(20, 20, 0), (ParagraphAddress{1, 1}));
  EXPECT_EQ(record.FindParagraphAt(150, 50, 0), (ParagraphAddress{0, 0}));
  EXPECT_FALSE(record.FindParagraphAt(350, 305, 0).has_value());
  // Edges belong to a paragraph. (The blank paragraph, read first, is 0.)
  EXPECT_EQ(record.FindParagraphAt(10, 10, 0), (ParagraphAddress{1, 1}));
  EXPECT_EQ(record.FindParagraphAt(60, 30, 0), (ParagraphAddress{1, 1}));
  EXPECT_EQ(record.FindParagraphAt(60.01, 30, 0), (ParagraphAddress{0, 0}));
  EXPECT_EQ(record.ParagraphBoxes(0).size(), 2u);

  ParagraphHit hit;
  ASSERT_TRUE(record.GetParagraphAt(20, 20, 0, hit));
  EXPECT_EQ(hit.layer, 1u);
  EXPECT_EQ(hit.runIndices, std::vector<std::uint64_t>{0}) << "the blank run is 1";
  EXPECT_EQ(hit.pageBox, (Rectangle{10, 10, 50, 20}));
  EXPECT_EQ(hit.extendedBox, (Rectangle{10, 8, 50, 24}));
  hit.layer = 7;
  EXPECT_FALSE(record.GetParagraphAt(500, 500, 0, hit));
  EXPECT_EQ(hit.layer, 7u) << "a miss leaves the outputs alone";

  // Different layers are never the same paragraph, nor are two misses.
  EXPECT_TRUE(record.PointsInSameParagraph({20, 20}, {55, 25}, 0));
  EXPECT_FALSE(record.PointsInSameParagraph({20, 20}, {150, 50}, 0));
  EXPECT_FALSE(record.PointsInSameParagraph({500, 500}, {501, 501}, 0));
}

TEST(PageRecord, AnEmptyRecordFindsNothingAndCountsItsMemory) {
  PDFAuthoringPageRecord empty({}, nullptr);
  empty.FinishLayer();
  EXPECT_EQ(empty.runsByLayer.size(), 2u);
  EXPECT_FALSE(empty.FindParagraphAt(0, 0, 0).has_value());
  EXPECT_TRUE(empty.ParagraphBoxes(0).empty());
  const std::uint64_t base = empty.MemorySize();

  PDFAuthoringPageRecord full({}, nullptr);
  std::vector<TextRun> runs;
  for (int i = 0; i < 500; ++i) {
    runs.push_back(RecordRun({0, 1000.0 - 40 * i, 300, 10}, 0, static_cast<std::uint64_t>(i)));
    runs.back().pieces = {{std::u32string(40, U'a'), 0}};
    full.entryToRun[static_cast<std::uint64_t>(i)] = static_cast<std::uint64_t>(i);
  }
  Fill(full, {runs});
  // Runs, their pieces, lines, paragraphs, the map and the index.
  EXPECT_GT(full.MemorySize(),
            base + 500 * (sizeof(TextRun) + sizeof(Line) + sizeof(Paragraph) + 40 * 4));
}

}  // namespace
}  // namespace morvane::pdf::authoring
