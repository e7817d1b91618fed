/*
 * Checks the pointer list's growth, shifting and search with addresses of local ints, then that
 * the two appearance containers give back what they were built with.
 */
#include "docapi/nq/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "docapi/nq/appearance_containers.h"

namespace nqutils {
namespace {

TEST(PointerList, GrowsByDoublingAndMovesItems) {
  int items[6] = {};
  PointerList<int> list;
  std::vector<std::size_t> capacities;
  for (int& item : items) {
    list.append(&item);
    capacities.push_back(list.capacity());
  }
  // Appends one, three and five find the list full, so capacity steps 0, 2, 4, 8; the seventh item
  // inserted below still fits.
  EXPECT_EQ(capacities, (std::vector<std::size_t>{2, 2, 4, 4, 8, 8}));
  int first = 0;
  list.insert(0, &first);
  EXPECT_EQ(list[0], &first);
  EXPECT_EQ(list[1], &items[0]);
  // Seven items become six, the original ones in order; index 5 is then the last, so that removal
  // moves nothing.
  list.remove(0);
  list.remove(5);
  EXPECT_EQ(list.count(), 5u);
  EXPECT_EQ(list[4], &items[4]);
  EXPECT_EQ(list.indexOf(&items[2]), 2);
  EXPECT_EQ(list.indexOf(&first), -1);
}

TEST(AppearanceContainers, HoldWhatTheyAreGiven) {
  const nqdoc::BitmapAppearanceContainer bitmap(2, 1, {1, 2, 3, 4, 5, 6}, {9, 9});
  EXPECT_EQ(bitmap.getWidth(), 2);
  EXPECT_EQ(bitmap.getHeight(), 1);
  EXPECT_EQ(bitmap.getImageDataSize(), 6u);
  EXPECT_EQ(bitmap.getAlphaDataSize(), 2u);
  EXPECT_EQ(bitmap.getImageData()[5], 6);
  const nqdoc::VectorAppearanceContainer vector(10, 20, "0 0 m 10 20 l S");
  EXPECT_EQ(vector.getContent(), "0 0 m 10 20 l S");
  EXPECT_EQ(vector.getHeight(), 20);
}

}  // namespace
}  // namespace nqutils
