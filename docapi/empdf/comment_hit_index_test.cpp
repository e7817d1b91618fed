// The grid of comment rectangles: the entry found at a point is the one a
// scan of every entry in the summaries' order finds, for boxes in one cell,
// over many cells, as wide as the page, touching at edges, or unreadable.
#include "docapi/empdf/comment_hit_index.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "docapi/nq/comment.h"

namespace empdf {
namespace {

using Entry = CommentHitIndex::Entry;

// What a scan of every entry answers: the first in the summaries' order
// (higher top, higher bottom, earlier in /Annots) holding the point.
const Entry* Scan(const std::vector<Entry>& entries, double x, double y, std::span<const std::int32_t> subtypes) {
  const Entry* best = nullptr;
  for (const Entry& e : entries) {
    if (!(x >= e.box[0] && x <= e.box[2] && y >= e.box[1] && y <= e.box[3])) continue;
    if (std::find(subtypes.begin(), subtypes.end(), e.subtype) == subtypes.end()) continue;
    if (!best || e.box[3] > best->box[3] || (e.box[3] == best->box[3] && e.box[1] > best->box[1])) best = &e;
  }
  return best;
}

TEST(CommentHitIndex, FindsWhatAScanOfEveryCommentFinds) {
  constexpr std::int32_t kNotes[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText};
  constexpr std::int32_t kAll[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText, nqdoc::kCommentInk,
                                   nqdoc::kCommentHighlight};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> along(0, 600), size(0, 40);
  std::vector<Entry> entries;
  const std::int32_t kinds[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText, nqdoc::kCommentInk,
                                nqdoc::kCommentHighlight};
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const double x = along(random), y = along(random);
    entries.push_back({{x, y, x + size(random), y + size(random)}, kinds[i % 4], i});
  }
  // Wider than the grid keeps in its cells, a page-sized one among them.
  entries.push_back({{0, 0, 600, 600}, nqdoc::kCommentInk, 3000});
  entries.push_back({{100, 0, 400, 640}, nqdoc::kCommentText, 3001});
  // Two that touch at an edge, the same box twice (the earlier wins), one
  // of no area, one unreadable.
  entries.push_back({{700, 100, 710, 110}, nqdoc::kCommentText, 3002});
  entries.push_back({{710, 100, 720, 110}, nqdoc::kCommentText, 3003});
  entries.push_back({{700, 200, 710, 210}, nqdoc::kCommentFreeText, 3004});
  entries.push_back({{700, 200, 710, 210}, nqdoc::kCommentFreeText, 3005});
  entries.push_back({{705, 300, 705, 300}, nqdoc::kCommentText, 3006});
  entries.push_back({{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}, nqdoc::kCommentText, 3007});
  const CommentHitIndex index(entries);
  EXPECT_EQ(index.size(), entries.size() - 1) << "the unreadable box is left out";
  const auto same = [&](double x, double y, std::span<const std::int32_t> subtypes) {
    const Entry* a = index.at(x, y, subtypes);
    const Entry* b = Scan(entries, x, y, subtypes);
    return (a ? static_cast<std::int64_t>(a->position) : -1) == (b ? static_cast<std::int64_t>(b->position) : -1);
  };
  std::uniform_real_distribution<double> point(-20, 740);
  for (int i = 0; i < 20000; ++i) {
    const double x = point(random), y = point(random);
    ASSERT_TRUE(same(x, y, kNotes)) << x << "," << y;
    ASSERT_TRUE(same(x, y, kAll)) << x << "," << y;
  }
  // Points on the entries' own corners and edges.
  for (const Entry& e : entries)
    for (const double x : {e.box[0], e.box[2]})
      for (const double y : {e.box[1], e.box[3]}) ASSERT_TRUE(same(x, y, kAll)) << e.position;
  EXPECT_EQ(index.at(710, 105, kNotes)->position, 3002u) << "on the shared edge the earlier";
  EXPECT_EQ(index.at(705, 205, kNotes)->position, 3004u);
  EXPECT_EQ(index.at(705, 300, kNotes)->position, 3006u);
  EXPECT_EQ(index.at(std::nan(""), 1, kAll), nullptr);
  EXPECT_EQ(CommentHitIndex({}).at(1, 1, kAll), nullptr);
}

TEST(CommentHitIndex, BoxesMeetingAPartOfThePageAreWhatAScanFinds) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> along(0, 600), size(0, 40);
  std::vector<Entry> entries;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const double x = along(random), y = along(random);
    entries.push_back({{x, y, x + size(random), y + size(random)}, 0, i});
  }
  entries.push_back({{0, 0, 600, 600}, 0, 3000});
  entries.push_back({{700, 100, 710, 110}, 0, 3001});
  entries.push_back({{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}, 0, 3002});
  const CommentHitIndex index(entries);
  std::uniform_real_distribution<double> corner(-50, 750), extent(0, 300);
  for (int i = 0; i < 500; ++i) {
    const double x = corner(random), y = corner(random);
    const std::array<double, 4> box{x, y, x + extent(random), y + extent(random)};
    std::vector<std::uint32_t> scan;
    for (const Entry& e : entries)
      if (e.box[0] <= box[2] && box[0] <= e.box[2] && e.box[1] <= box[3] && box[1] <= e.box[3])
        scan.push_back(e.position);
    ASSERT_EQ(index.meeting(box), scan) << x << "," << y;
  }
  // An edge touching counts; the annotations no box bounds join in order.
  EXPECT_EQ(index.meeting({710, 110, 720, 120}), (std::vector<std::uint32_t>{3001}));
  const AnnotationDrawIndex drawing{CommentHitIndex({{{0, 0, 10, 10}, 0, 2}, {{50, 50, 60, 60}, 0, 4}}), {0, 3, 5}, 6};
  EXPECT_EQ(drawing.meeting({5, 5, 6, 6}), (std::vector<std::uint32_t>{0, 2, 3, 5}));
}

}  // namespace
}  // namespace empdf
