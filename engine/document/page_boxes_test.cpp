/*
 * Checks boxes, rotation and inherited look-ups on small object sets written as PDF syntax, where
 * the key of each entry is its object number. The helpers take that number, fetch the dictionary
 * and run the page functions on it. The cases run from ordinary inheritance and clipping to
 * malformed boxes, odd rotations, looping Parent chains and the exact length the loop guard
 * allows.
 */
#include "engine/document/page_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::document {
namespace {

using store::testing::SyntaxStore;

// Goes through the combined call, so Rotate is evaluated too and its result dropped.
Rectangle Box(SyntaxStore& s, int page) {
  Rectangle box;
  std::int32_t rotation = 0;
  GetPageBoxAndRotation(s.Dict(page), box, rotation);
  return box;
}

std::int32_t Rotation(SyntaxStore& s, int page) { return GetPageRotation(s.Dict(page)); }

TEST(PageBoxes, MediaBoxIsInheritedNormalisedOrDefaulted) {
  SyntaxStore s({
      {1, "<< /Type /Pages /MediaBox [0 0 595 842] /Kids [2 0 R 3 0 R] /Count 2 >>"},
      {2, "<< /Type /Page /Parent 1 0 R >>"},
      {3, "<< /Type /Page /Parent 1 0 R /MediaBox [612 792 0 0] >>"},
      {4, "<< /Type /Page >>"},
      {5, "<< /Type /Page /MediaBox [-10.5 20 100 -30.25] >>"},
      {6, "<< /Type /Page /MediaBox [0 0 0 0] >>"},
      {7, "<< /Type /Page /MediaBox [5 5 300 5] /CropBox [0 0 0 0] >>"},
  });
  EXPECT_EQ(Box(s, 2), (Rectangle{0, 0, 595, 842}));
  // The page's own MediaBox wins over the inherited one, and its swapped corners are put in order.
  EXPECT_EQ(Box(s, 3), (Rectangle{0, 0, 612, 792}));
  EXPECT_EQ(Box(s, 4), (Rectangle{0, 0, 612, 792}));
  // Corners in mixed order: x runs from -10.5 to 100, a width of 110.5, and y from -30.25 to 20, a
  // height of 50.25.
  EXPECT_EQ(Box(s, 5), (Rectangle{-10.5, -30.25, 110.5, 50.25}));
  // A page of no size is given the default size rather than none.
  EXPECT_EQ(Box(s, 6), (Rectangle{0, 0, 612, 792}));
  // The MediaBox is 295 wide but has no height, so the default replaces it. The empty CropBox then
  // leaves nothing visible and is ignored in turn.
  EXPECT_EQ(Box(s, 7), (Rectangle{0, 0, 612, 792}));
}

TEST(PageBoxes, CropBoxIsClippedToMediaBox) {
  SyntaxStore s({
      {1, "<< /MediaBox [0 0 600 800] /CropBox [-50 -50 900 900] >>"},
      {2, "<< /MediaBox [0 0 600 800] /CropBox [700 0 900 100] >>"},
      {3, "<< /MediaBox [0 0 600 800] /CropBox [10 20 300 400] >>"},
      {4, "<< /CropBox [10 20 300 400] /Parent 5 0 R >>"},
      {5, "<< /MediaBox [0 0 200 200] >>"},
  });
  // A CropBox larger than the page on all sides is cut back to the MediaBox.
  EXPECT_EQ(Box(s, 1), (Rectangle{0, 0, 600, 800}));
  // A CropBox beside the page would leave nothing to show: the MediaBox is.
  EXPECT_EQ(Box(s, 2), (Rectangle{0, 0, 600, 800}));
  // The array holds two corners but Rectangle holds an origin and a size: 300 - 10 is 290 and 400
  // - 20 is 380.
  EXPECT_EQ(Box(s, 3), (Rectangle{10, 20, 290, 380}));
  // CropBox is the page's own and MediaBox its parent's; the right and top edges are cut at 200.
  EXPECT_EQ(Box(s, 4), (Rectangle{10, 20, 190, 180}));
  EXPECT_EQ(GetPageMediaBox(s.Dict(4)), (Rectangle{0, 0, 200, 200}));
}

TEST(PageBoxes, BadBoxesAreCorrupt) {
  SyntaxStore s({
      {1, "<< /MediaBox 5 >>"},
      {2, "<< /MediaBox [0 0 10] >>"},
      {3, "<< /MediaBox [0 0 10 (x)] >>"},
      {4, "<< /CropBox /Big >>"},
  });
  // Object 4 has no MediaBox, so the default is used without complaint and it is the CropBox, a
  // name instead of an array, that throws.
  for (int page = 1; page <= 4; ++page)
    EXPECT_THROW(Box(s, page), mvk::corrupt_data) << "page " << page;
}

TEST(PageBoxes, RotateIsInheritedAndNormalised) {
  SyntaxStore s({
      {1, "<< /Type /Pages /Rotate 90 >>"},
      {2, "<< /Parent 1 0 R >>"},
      {3, "<< /Parent 1 0 R /Rotate 0 >>"},
      {4, "<< /Rotate -90 >>"},
      {5, "<< /Rotate 450 >>"},
      {6, "<< /Rotate 180 >>"},
      {7, "<< /Rotate -720 >>"},
  });
  EXPECT_EQ(Rotation(s, 2), 1);
  // A Rotate of 0 is a value, not an absence: it stops the climb before the parent's 90.
  EXPECT_EQ(Rotation(s, 3), 0);
  EXPECT_EQ(Rotation(s, 4), 3);
  // 450 is five quarter turns, and 5 modulo 4 is 1.
  EXPECT_EQ(Rotation(s, 5), 1);
  EXPECT_EQ(Rotation(s, 6), 2);
  EXPECT_EQ(Rotation(s, 7), 0);
}

// A page must still be shown when its Rotate is off the quarter turns: the
// value is rounded to the nearest one instead of failing the page.
TEST(PageBoxes, ARotateOffTheQuarterTurnsIsRounded) {
  // Halves go up, not away from zero: 45 becomes 1 turn but -45 becomes 0. For -100000 the
  // remainder by 360 is -280, which rounds to -3 turns and wraps to 1. A name or a string counts
  // as 0 even when its text looks like a number.
  const struct {
    std::string rotate;
    std::int32_t turns;
  } cases[] = {
      {"90.0", 1}, {"45", 1},    {"44", 0},         {"46", 1},      {"135", 2},
      {"-45", 0},  {"-46", 3},   {"269.9", 3},      {"359", 0},     {"/Ninety", 0},
      {"(90)", 0}, {"1e300", 0}, {"4294967296", 3}, {"-100000", 1},
  };
  for (const auto& c : cases) {
    SyntaxStore s({{1, "<< /Rotate " + c.rotate + " >>"}});
    EXPECT_EQ(Rotation(s, 1), c.turns) << "Rotate " << c.rotate;
  }
}

TEST(PageBoxes, AParentThatIsNoDictionaryEndsTheWalk) {
  SyntaxStore s({
      {1, "<< /Parent 5 >>"},
      {2, "<< /Parent [3 0 R] >>"},
      {3, "<< /MediaBox [0 0 1 1] >>"},
  });
  EXPECT_EQ(Box(s, 1), (Rectangle{0, 0, 612, 792}));
  // The array does hold a reference to object 3, but the walk does not look inside it, so the 1 by
  // 1 box is not found.
  EXPECT_EQ(Box(s, 2), (Rectangle{0, 0, 612, 792}));
}

TEST(PageBoxes, ACyclicParentChainIsCorrupt) {
  SyntaxStore s({
      {1, "<< /Parent 1 0 R >>"},
      {2, "<< /Parent 3 0 R >>"},
      {3, "<< /Parent 2 0 R /Rotate 90 >>"},
  });
  EXPECT_THROW(Box(s, 1), mvk::corrupt_data);
  // Found before the loop closes: the walk stops at the first value.
  EXPECT_EQ(Rotation(s, 2), 1);
  // The same loop that gave a rotation above has no MediaBox anywhere, so this look-up goes round
  // until the guard throws.
  EXPECT_THROW(GetPageMediaBox(s.Dict(2)), mvk::corrupt_data);
}

TEST(PageBoxes, TheGuardAllowsNineHundredNinetyNineDictionaries) {
  // Pages 1..n form a chain: page k's Parent is k+1; the last has the box.
  auto chain = [](int n) {
    std::map<std::int32_t, std::string> objects;
    for (int k = 1; k < n; ++k) objects[k] = "<< /Parent " + std::to_string(k + 1) + " 0 R >>";
    objects[n] = "<< /MediaBox [0 0 5 5] >>";
    return SyntaxStore(objects);
  };
  // The box sits in the last dictionary, so looking it up from object 1 visits all n of them: 999
  // is the longest chain that still answers, and one more throws.
  SyntaxStore fits = chain(999);
  EXPECT_EQ(Box(fits, 1), (Rectangle{0, 0, 5, 5}));
  SyntaxStore too_long = chain(1000);
  EXPECT_THROW(Box(too_long, 1), mvk::corrupt_data);
}

TEST(PageBoxes, InheritedReferencesCanBeKept) {
  SyntaxStore s({
      {1, "<< /Resources 3 0 R >>"},
      {2, "<< /Parent 1 0 R >>"},
      {3, "<< /Font << >> >>"},
  });
  store::Dictionary walker = s.Dict(2);
  const store::Object kept = GetInheritedAttribute(walker, "Resources", true);
  EXPECT_EQ(kept.GetKind(), store::ObjectKind::kReference);
  EXPECT_EQ(kept.GetReference(), (store::ObjectReference{3, 0}));
  // The call before left the handle on the dictionary where the climb ended, so it is set back to
  // the page before each look-up.
  walker = s.Dict(2);
  EXPECT_EQ(GetInheritedAttribute(walker, "Resources", false).GetKind(),
            store::ObjectKind::kDictionary);
  walker = s.Dict(2);
  EXPECT_TRUE(GetInheritedAttribute(walker, "Nothing", false).IsNull());
}

}  // namespace
}  // namespace morvane::pdf::document
