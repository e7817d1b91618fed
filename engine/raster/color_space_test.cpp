/*
 * Exercises the state and defaults the abstract colour space keeps itself, through a minimal
 * subclass whose converter factories only throw.
 */
#include "engine/raster/color_space.h"

#include <gtest/gtest.h>

namespace morvane::color {
namespace {

// A space of three components that converts to nothing: enough to check
// what the base itself keeps.
class ThreeComponentSpace final : public ColorSpace {
 public:
  // The base starts at zero components and SetRanges checks against this count, so without the 3
  // the six values below would be refused.
  ThreeComponentSpace() : ColorSpace(&GetMorvaneContext()) { SetComponentCount(3); }
  bool Equals(const ColorSpace& other) const override { return &other == this; }
  ByteColorConverter* MakeByteConverter(const ColorSpace&, std::int32_t, std::int32_t,
                                        bool) const override {
    throw mvk::unimplemented();
  }
  DoubleColorConverter* MakeDoubleConverter(const ColorSpace&, std::int32_t, std::int32_t,
                                            bool) const override {
    throw mvk::unimplemented();
  }
};

TEST(ColorSpaceBase, RangesMustGiveTwoValuesPerComponent) {
  ThreeComponentSpace space;
  EXPECT_TRUE(space.Ranges().empty());
  const double six[] = {0, 100, -50, 50, -60, 60};
  space.SetRanges(six, 6);
  ASSERT_EQ(space.Ranges().size(), 6u);
  EXPECT_EQ(space.Ranges()[5], 60);
  // Four values form whole pairs, but 4 != 2 * 3, and the check throws before anything is
  // assigned.
  EXPECT_THROW(space.SetRanges(six, 4), mvk::corrupt_data);
  EXPECT_EQ(space.Ranges().size(), 6u);  // unchanged by the refused call
  // A lower bound, because the base counts the vector's capacity, which may exceed six.
  EXPECT_GE(space.GetMemorySize(), sizeof(ColorSpace) + 6 * sizeof(double));
}

TEST(ColorSpaceBase, DefaultsAreAnAdditiveSpaceOfItsOwn) {
  ThreeComponentSpace space;
  EXPECT_EQ(space.ComponentCount(), 3u);
  // The subclass overrides none of these three, so the answers are the base's.
  EXPECT_FALSE(space.IsIndexed());
  EXPECT_FALSE(space.IsDeviceN());
  EXPECT_FALSE(space.IsCMYK());
  EXPECT_EQ(imaging_model::DoubleSignal::kOne, 1.0);
}

}  // namespace
}  // namespace morvane::color
