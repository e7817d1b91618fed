#include "engine/textextract/paragraph.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane::pdf::textextract {
namespace {

TEST(SectionBreak, StandsForItsRectangle) {
  mvk::transient_heap heap(512, 128);
  SectionBreak* b = MakeSectionBreak(heap, {10, 20, 30, 40});
  // A fresh block: body, in no container, linked to nothing.
  EXPECT_EQ(b->role, kBodyRole);
  EXPECT_EQ(b->container, nullptr);
  EXPECT_EQ(b->before, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->chainRightEdges.count, 0u);
  EXPECT_FALSE(b->closed || b->emitted);
  EXPECT_EQ(b->glyphCount + b->visibleChars + b->periods, 0u);
  // Its box is the rectangle's, free to turn.
  EXPECT_EQ(b->box.flags, OrientedBox::kFreeOrientation);
  EXPECT_EQ(b->box.directionX, 1);
  EXPECT_EQ(b->box.alongMin, 10);
  EXPECT_EQ(b->box.alongMax, 40);
  EXPECT_EQ(b->box.acrossMin, 20);
  EXPECT_EQ(b->box.acrossMax, 60);
  // It has content and never grows.
  EXPECT_TRUE(b->HasContent());
  EXPECT_FALSE(b->IsSingleLine() || b->IsFigure() || b->IsRectilinearFigure());
  EXPECT_FALSE(b->IsCaptured() || b->IsNumericBlock());
  b->SetCaptured();
  EXPECT_FALSE(b->IsCaptured());
  EXPECT_EQ(b->StrokeLength(), std::numeric_limits<double>::max());
  EXPECT_EQ(b->ExtendBounds({0, 0, 500, 500}), (Rectangle{10, 20, 30, 40}));
  EXPECT_EQ(b->Bounds(), (Rectangle{10, 20, 30, 40}));
  EXPECT_EQ(b->TextMatrix(), Matrix{});
  EXPECT_EQ(b->OutermostContainer(), b);
}

}  // namespace
}  // namespace morvane::pdf::textextract
