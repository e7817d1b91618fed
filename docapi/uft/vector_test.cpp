/*
 * Pins down how uft::Vector grows, counts and copies its items, using only its public calls. Items
 * that are strings carry a reference count, and several tests read it through block()->count() to
 * see how many slots hold an item. Text from toString() stands in for the whole content where
 * order matters.
 */
#include "docapi/uft/vector.h"

#include <gtest/gtest.h>

#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

// Each growth gives twice the old capacity plus two: 1 becomes 4, 4 becomes 10, 10 becomes 22.
TEST(Vector, AppendGrowsOneToFourToTenToTwentyTwo) {
  Vector v = Vector::create(0, 1);
  std::vector<std::size_t> capacities{v.capacity()};
  for (int i = 0; i < 22; ++i) {
    v.append(Value::fromInt(i));
    if (v.capacity() != capacities.back()) capacities.push_back(v.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 4, 10, 22}));
  for (int i = 0; i < 22; ++i) EXPECT_EQ(v[i].asInt(), i);
  EXPECT_EQ(Vector::create(0, 0).capacity(), 1u);
}

TEST(Vector, CreateFillsWithNull) {
  const Vector v = Vector::create(3, 2);
  EXPECT_EQ(v.length(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(v[i].isNull());
}

TEST(Vector, InsertRemoveAndCounts) {
  const String item("counted");
  Vector v = Vector::create();
  v.append(Value::fromInt(1));
  v.append(Value::fromInt(3));
  v.insert(1, item);
  v.insert(3, Value::fromInt(4));
  v.insert(0, Value::fromInt(0));
  EXPECT_EQ(v.toString(), "[0,1,counted,3,4]");
  // One count is the local string's own, the other is the vector's slot.
  EXPECT_EQ(item.block()->count(), 2u);
  v.remove(2);
  EXPECT_EQ(item.block()->count(), 1u);
  EXPECT_EQ(v.toString(), "[0,1,3,4]");
}

TEST(Vector, ResizeReleasesOrFills) {
  const String item("held");
  Vector v = Vector::create();
  for (int i = 0; i < 5; ++i) v.append(item);
  EXPECT_EQ(item.block()->count(), 6u);
  v.resize(0);
  EXPECT_EQ(item.block()->count(), 1u);
  EXPECT_EQ(v.length(), 0u);
  v.resize(3);
  EXPECT_EQ(v.toString(), "[null,null,null]");
  v.resize(20);
  EXPECT_EQ(v.capacity(), 20u);
}

TEST(Vector, AppendAllIncludingItself) {
  Vector v = Vector::create();
  v.append(String("a"));
  v.append(String("b"));
  Vector w = Vector::create();
  w.append(String("c"));
  w.appendAll(v);
  EXPECT_EQ(w.toString(), "[c,a,b]");
  w.appendAll(w);
  EXPECT_EQ(w.toString(), "[c,a,b,c,a,b]");
  // One slot in v and two in w hold the same "a", since appending copies no string data.
  EXPECT_EQ(v[0].block()->count(), 3u);
}

TEST(Vector, AppendOfOneOfItsOwnItems) {
  Vector v = Vector::create(0, 1);
  v.append(String("only"));
  v.append(v[0]);  // the item moves while the vector grows
  EXPECT_EQ(v.toString(), "[only,only]");
}

TEST(Vector, CopiesShareItemsAndSetsShareTheLayout) {
  Vector v = Vector::create(0, 8);
  v.append(String("x"));
  Value copy = v;
  copy.makeUnique();
  Vector c;
  ASSERT_TRUE(Vector::fromValue(copy, c));
  // The unique copy has room for its one item only, not the 8 slots of the source.
  EXPECT_EQ(c.capacity(), 1u);
  EXPECT_EQ(c[0].word(), v[0].word());
  Vector untouched = Vector::create();
  EXPECT_FALSE(Vector::fromValue(String("no"), untouched));
  // A failed conversion leaves the target as it was.
  EXPECT_FALSE(untouched.isNull());

  Vector set = Vector::createSet();
  set.append(Value::fromInt(1));
  EXPECT_TRUE(set.isStruct(types::kSet));
  EXPECT_EQ(set.toString(), "[1]");
}

}  // namespace
}  // namespace uft
