/*
 * Exercises the dictionary in both of its storage forms, the sorted array and the hash table, and
 * at the switch between them. Most checks go through set, get and remove, then read the entry
 * array, capacity and hashFill directly to see which form is in use and when a rebuild happened.
 * Tests that need a hash table early force one of 32 slots with reserve, and one helper finds
 * where a key's probe starts, so that collisions can be produced without knowing the hash
 * function.
 */
#include "docapi/uft/dict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/uft/string.h"

namespace uft {
namespace {

std::vector<std::int32_t> intKeys(const Dict& d) {
  std::vector<std::int32_t> keys;
  // The key pointer is set by the same next call whose nonzero answer lets the loop body run, so
  // it is not read at the end of the walk or for an empty dictionary.
  const Value* key;
  for (std::size_t i = d.data().next(0, &key, nullptr); i; i = d.data().next(i, &key, nullptr))
    keys.push_back(key->asInt());
  return keys;
}

TEST(Dict, StaysAnArrayThroughSixteenAndHashesAtTheSeventeenth) {
  Dict d = Dict::create(1);
  std::vector<std::size_t> capacities{d.data().capacity};
  for (int i = 0; i < 16; ++i) {
    d.set(Value::fromInt(i), Value::fromInt(i * 10));
    EXPECT_FALSE(d.data().isHashed()) << i;
    // A capacity is recorded just when it differs from the last one, so the vector ends as the
    // sequence of growth steps.
    if (d.data().capacity != capacities.back()) capacities.push_back(d.data().capacity);
  }
  EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 4, 8, 16}));
  // With 16 pairs live, the new table gets 2 * 16 = 32 slots, and hashFill becomes 1 + 17 = 18.
  d.set(Value::fromInt(16), Value::fromInt(160));
  EXPECT_TRUE(d.data().isHashed());
  EXPECT_EQ(d.data().capacity, 32u);
  EXPECT_EQ(d.data().hashFill, 18u);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(d.get(Value::fromInt(i)).asInt(), i * 10);
}

TEST(Dict, ArrayModeIteratesInKeyOrder) {
  Dict d = Dict::create();
  d.set(Value::fromInt(3), String("c"));
  d.set(Value::fromInt(1), String("a"));
  d.set(Value::fromInt(2), String("b"));
  d.set(Value::fromInt(-5), String("minus"));
  EXPECT_EQ(intKeys(d), (std::vector<std::int32_t>{-5, 1, 2, 3}));
  EXPECT_EQ(d.toString(), "-5:minus;1:a;2:b;3:c");
}

TEST(Dict, ArrayModeFindsKeysWhoseLowHalvesAreFarApart) {
  // Small integers near both ends of their range: their words' low halves
  // differ by more than 2^31, which a difference-sign order cannot sort.
  const std::int32_t keys[] = {-500000000, 0, 500000000, 1, -1, 536870911, -536870912};
  Dict d = Dict::create();
  // Halving truncates toward zero, so 0, 1 and -1 share the value 0; the count check below is what
  // shows that they stayed separate keys.
  for (const std::int32_t k : keys) d.set(Value::fromInt(k), Value::fromInt(k / 2));
  EXPECT_EQ(d.count(), std::size(keys));
  for (const std::int32_t k : keys) EXPECT_EQ(d.get(Value::fromInt(k)).asInt(), k / 2) << k;
}

TEST(Dict, GetOfAMissingKeyInsertsNothing) {
  Dict d = Dict::create();
  EXPECT_TRUE(d.get(Value::fromInt(9)).isNull());
  EXPECT_EQ(d.count(), 0u);
  // Thirty pairs are past the array limit, so the second missing look-up runs against a hash
  // table.
  for (int i = 0; i < 30; ++i) d.set(Value::fromInt(i), Value::fromInt(i));
  EXPECT_TRUE(d.get(Value::fromInt(99)).isNull());
  EXPECT_EQ(d.count(), 30u);
}

TEST(Dict, KeysCompareByWordNotText) {
  Dict d = Dict::create();
  const String one("key");
  const String two("key");
  d.set(one, Value::fromInt(1));
  d.set(two, Value::fromInt(2));
  EXPECT_EQ(d.count(), 2u);
  Dict atoms = Dict::create();
  // Both atom calls answer the one block for this text, so the second set overwrites the first
  // value.
  atoms.set(String("key").atom(), Value::fromInt(1));
  atoms.set(String("key").atom(), Value::fromInt(2));
  EXPECT_EQ(atoms.count(), 1u);
  EXPECT_EQ(atoms.get(String("key").atom()).asInt(), 2);
}

// The slot where a key's probe starts in a 32-slot table.
std::size_t firstSlotOf(std::int32_t key) {
  // A lone key has nothing to collide with, so it lands in the first slot probed. The returned
  // pointer addresses the value inside its entry, and the integer division drops that offset,
  // leaving the slot index.
  Dict alone = Dict::create();
  alone.data().reserve(32, true);
  alone.set(Value::fromInt(key), Value());
  const Value* slot = alone.data().findSlot(Value::fromInt(key), DictStruct::kLookUp);
  return static_cast<std::size_t>(reinterpret_cast<const char*>(slot) -
                                  reinterpret_cast<const char*>(alone.data().entries)) /
         sizeof(DictEntry);
}

TEST(Dict, RemovedSlotIsReusedWithoutRaisingTheFill) {
  // Three keys whose probes start at the same slot.
  std::vector<std::int32_t> keys{1000};
  const std::size_t start = firstSlotOf(1000);
  for (std::int32_t k = 1001; keys.size() < 3; ++k)
    if (firstSlotOf(k) == start) keys.push_back(k);

  Dict d = Dict::create();
  d.data().reserve(32, true);
  // The first key takes the shared start slot, which forces the second one to probe further.
  d.set(Value::fromInt(keys[0]), Value::fromInt(0));
  d.set(Value::fromInt(keys[1]), Value::fromInt(1));
  const std::size_t fill = d.data().hashFill;
  const Value* slotOfFirst = d.data().findSlot(Value::fromInt(keys[0]), DictStruct::kLookUp);
  EXPECT_TRUE(d.remove(Value::fromInt(keys[0])));
  EXPECT_FALSE(d.remove(Value::fromInt(keys[0])));
  EXPECT_EQ(d.count(), 1u);
  // The second key is still found past the removed slot.
  EXPECT_EQ(d.get(Value::fromInt(keys[1])).asInt(), 1);
  // This probe begins at the removed slot, so the key goes there and no never-used slot is
  // consumed.
  d.set(Value::fromInt(keys[2]), Value::fromInt(2));
  EXPECT_EQ(d.data().hashFill, fill);
  EXPECT_EQ(d.data().findSlot(Value::fromInt(keys[2]), DictStruct::kLookUp), slotOfFirst);
}

TEST(Dict, RebuildsAtTheTwentyFifthFillToSixtyFourOrThirtyTwoSlots) {
  for (const bool manyLive : {true, false}) {
    SCOPED_TRACE(manyLive);
    Dict d = Dict::create();
    d.data().reserve(32, true);
    // 24 insertions into never-used slots.
    for (int k = 0; k < 24; ++k) d.set(Value::fromInt(k), Value::fromInt(k));
    // 24 is three quarters of 32, so one more never-used slot forces a rebuild.
    EXPECT_EQ(d.data().hashFill, 25u);
    // Removed slots stay filled.
    if (!manyLive)
      for (int k = 0; k < 20; ++k) d.remove(Value::fromInt(k));
    EXPECT_EQ(d.data().hashFill, 25u);
    EXPECT_EQ(d.data().capacity, 32u);
    // A key whose probe meets a never-used slot first.
    std::int32_t key = 100;
    while (d.data().entries[firstSlotOf(key)].key.word() != 5) ++key;
    // A key that started at a removed slot could reuse it and leave the fill at 25, with no
    // rebuild; the search above rules that out.
    d.set(Value::fromInt(key), Value::fromInt(key));
    // 24 live pairs reach a quarter of 32 slots, which is 8, so the table doubles; 4 live pairs do
    // not, so it keeps its size.
    EXPECT_EQ(d.data().capacity, manyLive ? 64u : 32u);
    // The rebuild drops removed slots: the fill is 25 + 1 = 26 in the first case and 5 + 1 = 6 in
    // the second.
    EXPECT_EQ(d.data().hashFill, d.count() + 1);
    for (int k = manyLive ? 0 : 20; k < 24; ++k) EXPECT_EQ(d.get(Value::fromInt(k)).asInt(), k);
    EXPECT_EQ(d.get(Value::fromInt(key)).asInt(), key);
  }
}

TEST(Dict, ClearKeepsTheModeAndReleases) {
  const String value("v");
  for (const int n : {5, 40}) {
    Dict d = Dict::create();
    for (int i = 0; i < n; ++i) d.set(Value::fromInt(i), value);
    const bool hashed = d.data().isHashed();
    d.data().clear();
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.data().isHashed(), hashed);
    // Each pair held a reference to this one string; a count of 1 means just the local variable
    // still holds it.
    EXPECT_EQ(value.block()->count(), 1u);
    d.set(Value::fromInt(7), value);
    EXPECT_EQ(d.get(Value::fromInt(7)).word(), value.word());
  }
}

TEST(Dict, CopiesHoldEveryPairInBothModes) {
  for (const int n : {3, 50}) {
    Dict d = Dict::create();
    for (int i = 0; i < n; ++i) d.set(Value::fromInt(i), String(std::to_string(i).c_str()));
    Value copy = d;
    // The plain copy shares the block with d, so makeUnique has to produce a separate dictionary
    // here.
    copy.makeUnique();
    const Dict c = Dict::fromValue(copy);
    ASSERT_FALSE(c.isNull());
    EXPECT_NE(c.word(), d.word());
    EXPECT_EQ(c.count(), d.count());
    EXPECT_EQ(c.data().isHashed(), d.data().isHashed());
    // Equal words show that the copy refers to the same string blocks instead of duplicating their
    // text.
    for (int i = 0; i < n; ++i) EXPECT_EQ(c.get(Value::fromInt(i)).word(), d.get(Value::fromInt(i)).word());
  }
  EXPECT_TRUE(Dict::fromValue(Value::fromInt(1)).isNull());
}

TEST(Dict, SetOfAValueHeldInTheDictionary) {
  Dict d = Dict::create();
  d.set(Value::fromInt(1), String("moving"));
  // The value passed in is a reference into the dictionary's own storage, which growth replaces
  // while the insert runs. Going up to 39 keys covers array growth as well as the change to a hash
  // table.
  for (int i = 2; i < 40; ++i) d.set(Value::fromInt(i), d.get(Value::fromInt(1)));
  EXPECT_EQ(String(d.get(Value::fromInt(39))), "moving");
}

}  // namespace
}  // namespace uft
