#include "engine/textextract/mark_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace morvane::pdf::textextract {
namespace {

// A structure of nested nodes whose leaves hold ranges of glyphs of one
// page (entry numbers).
struct FakeNode {
  std::vector<const FakeNode*> kids;
  std::optional<content::ContentRange> range;
  std::int64_t number = 0;

  const std::vector<const FakeNode*>& children() const { return kids; }
  const content::ContentRange* leafRange() const { return range ? &*range : nullptr; }
  std::int64_t order() const { return number; }
};

struct FakeStructure {
  const FakeNode* root = nullptr;
  const FakeNode* ActiveRoot() const { return root; }
};

ContentPoint At(std::uint64_t entry) {
  ContentPoint point;
  point.page = {nullptr, 0};
  point.entry = entry;
  return point;
}

TEST(ReadingOrder, LeavesOrderByTheirNumbersElseContentOrder) {
  // Two columns: the leaf of entries 10-19 is read before that of 0-9.
  FakeNode right{{}, content::ContentRange{At(10), At(19)}, 1};
  FakeNode left{{}, content::ContentRange{At(0), At(9)}, 2};
  FakeNode overlapping{{}, content::ContentRange{At(5), At(12)}, 0};
  FakeNode column{{&right}, std::nullopt, 0};
  FakeNode root{{&column, &left, &overlapping}, std::nullopt, 0};
  FakeStructure structure{&root};
  const ContentPointLessThan_StructureOrder<FakeStructure> less{&structure};
  struct Case {
    const char* what;
    std::uint64_t a, b;
    bool less;
  };
  const Case cases[] = {
      {"a later leaf read first", 12, 3, true},
      {"and not the other way", 3, 12, false},
      {"a position at a leaf's end belongs to it", 19, 9, true},
      {"one leaf: content order", 3, 7, true},
      {"one leaf, reversed", 7, 3, false},
      {"outside every leaf: content order", 30, 3, false},
      {"into no leaf: content order", 3, 30, true},
      // Entry 11 lies in the overlapping leaf too, but the first leaf found
      // depth first holds it.
      {"first match wins", 11, 5, true},
  };
  for (const Case& c : cases) EXPECT_EQ(less(At(c.a), At(c.b)), c.less) << c.what;

  // Without structure, or without an active root: content order.
  const ContentPointLessThan_StructureOrder<FakeStructure> none{nullptr};
  EXPECT_FALSE(none(At(12), At(3)));
  FakeStructure empty;
  const ContentPointLessThan_StructureOrder<FakeStructure> rootless{&empty};
  EXPECT_FALSE(rootless(At(12), At(3)));
}

TEST(MarkHandlers, IndirectRunsAreDeclinedUnlessAsked) {
  struct Quiet : MarkHandler {
    bool BeginTextRun(const render::GState&, const ContentPoint&, const LeafContent&,
                      const NodeLayout&, const render::TextContext&, bool, bool) override {
      return false;
    }
    void EndTextRun(const LeafContent&) override {}
    bool BeginString(const ContentPoint&, const LeafContent&, const NodeLayout&,
                     const std::uint8_t*, const std::uint8_t*, const text::CharCodeMap*,
                     bool) override {
      return false;
    }
    void EndString(const ContentPoint&, const LeafContent&) override {}
    bool BeginGlyph(const ContentPoint&, const LeafContent&, const NodeLayout&, bool) override {
      return false;
    }
    void EndGlyph(const ContentPoint&, const LeafContent&) override {}
    void AddCharacter(const ContentPoint&, std::uint32_t, bool) override {}
    void Path(const ContentPoint&, const LeafContent&, const NodeLayout&, PathIterator,
              PathIterator, bool, int, int) override {}
    void Image(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
               const NodeLayout&) override {}
    void InlineImage(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
                     const NodeLayout&) override {}
    void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
    void EndMarkedContent() override {}
    void EndOfLeaf(const LeafContent&) override {}
  };
  std::unique_ptr<MarkHandler> handler = std::make_unique<Quiet>();
  EXPECT_FALSE(handler->AcceptIndirectRun());
  EXPECT_EQ(handler->stopRequested, 0);
}

}  // namespace
}  // namespace morvane::pdf::textextract
