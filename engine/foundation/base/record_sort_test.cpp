/*
 * Exercises quick_sort and binary_search on raw records through comparators that read the key at
 * the front of a record. The sort tests check order, that payloads travel with their keys, how
 * many comparisons are spent, and that a comparator without any order still lets the sort end.
 * Counts come back through the context pointer, which quick_sort hands unchanged to the
 * comparator. Random input uses fixed seeds, so a failure repeats.
 */
#include "engine/foundation/base/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace mvk {
namespace {

// A record wider than any fixed swap buffer: the key first, then a payload
// that must travel with it.
struct wide_record {
  std::uint32_t key;
  std::uint32_t payload[23];
};
static_assert(sizeof(wide_record) == 96);

wide_record make_record(std::uint32_t key, std::uint32_t tag) {
  wide_record r;
  r.key = key;
  // The step of 31 exceeds the 23 words, so payloads of different tags share no value: tag 1000
  // fills 31000 to 31022 and tag 1001 starts at 31031.
  for (std::uint32_t i = 0; i < 23; ++i) r.payload[i] = tag * 31 + i;
  return r;
}

// Looks at the first and last payload words only. They lie at byte offsets 4 and 92, in the first
// and third of the 32-byte chunks that swap_records moves, so a swap that stopped early would
// show.
bool payload_matches(const wide_record& r, std::uint32_t tag) {
  return r.payload[0] == tag * 31 && r.payload[22] == tag * 31 + 22;
}

struct counting_context {
  std::uint64_t comparisons = 0;
};

int compare_wide(const void* a, const void* b, void* context) {
  ++static_cast<counting_context*>(context)->comparisons;
  const auto ka = static_cast<const wide_record*>(a)->key;
  const auto kb = static_cast<const wide_record*>(b)->key;
  // Compared rather than subtracted, because an unsigned difference wraps and would lose its sign.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int compare_int(const void* a, const void* b, void* context) {
  // The context may be null here: compare_int_key and the tests that count nothing pass none.
  if (context) ++static_cast<counting_context*>(context)->comparisons;
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int compare_int_key(const void* key, const void* element) {
  return compare_int(key, element, nullptr);
}

TEST(QuickSort, RecordsOfAnySizeMoveWhole) {
  std::mt19937 random(7);
  // Two records skip the median step, three are the fewest that take it, and 500 records over 100
  // possible keys are bound to hold duplicates.
  for (std::size_t count : {2, 3, 17, 500}) {
    std::vector<wide_record> records;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The payload tag is a function of the key, so each record can be
      // checked after the sort.
      const std::uint32_t key = random() % 100;
      records.push_back(make_record(key, key + 1000));
    }
    counting_context context;
    quick_sort(records.data(), records.size(), sizeof(wide_record), &context, compare_wide);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(payload_matches(records[i], records[i].key + 1000)) << count << " at " << i;
      if (i > 0) {
        EXPECT_LE(records[i - 1].key, records[i].key) << count << " at " << i;
      }
    }
  }
}

TEST(QuickSort, NoRecordsOrOneRecordIsLeftAlone) {
  // A null base is fine with count 0, since quick_sort returns before it forms a record address or
  // computes count - 1, which would wrap.
  quick_sort(nullptr, 0, 4, nullptr, compare_int);
  int one = 42;
  quick_sort(&one, 1, sizeof one, nullptr, compare_int);
  EXPECT_EQ(one, 42);
}

TEST(QuickSort, AgreesWithTheStandardSortOnOddRecordSizes) {
  // 3-byte records: a byte key and two bytes that follow it.
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(3 * 1001);
  for (std::size_t i = 0; i < 1001; ++i) {
    bytes[3 * i] = static_cast<std::uint8_t>(random());
    bytes[3 * i + 1] = static_cast<std::uint8_t>(bytes[3 * i] ^ 0x5A);
    bytes[3 * i + 2] = static_cast<std::uint8_t>(bytes[3 * i] + 1);
  }
  std::vector<std::uint8_t> keys;
  for (std::size_t i = 0; i < 1001; ++i) keys.push_back(bytes[3 * i]);
  std::sort(keys.begin(), keys.end());
  quick_sort(bytes.data(), 1001, 3, nullptr, [](const void* a, const void* b, void*) {
    // Both bytes widen to int first, so the difference stays within -255 to 255 and cannot
    // overflow.
    return int{*static_cast<const std::uint8_t*>(a)} - int{*static_cast<const std::uint8_t*>(b)};
  });
  for (std::size_t i = 0; i < 1001; ++i) {
    ASSERT_EQ(bytes[3 * i], keys[i]) << i;
    EXPECT_EQ(bytes[3 * i + 1], static_cast<std::uint8_t>(keys[i] ^ 0x5A)) << i;
    EXPECT_EQ(bytes[3 * i + 2], static_cast<std::uint8_t>(keys[i] + 1)) << i;
  }
}

// Sorted, reversed and all-equal input, the shapes real tables have, take
// n log n comparisons, not n squared.
TEST(QuickSort, PresortedAndEqualInputStayNearNLogN) {
  const int n = 20000;
  // About 1.14 million comparisons for n = 20000, where n squared would be 400 million.
  const double bound = 4.0 * n * std::log2(n);
  struct shape {
    const char* name;
    int (*value)(int);
  };
  // Equal input stays cheap because both partition scans stop at records equal to the pivot, so
  // they meet near the middle and split the range evenly. The organ pipe climbs to 10000 at index
  // 10000 and then falls to 1.
  const shape shapes[] = {
      {"ascending", [](int i) { return i; }},
      {"descending", [](int i) { return -i; }},
      {"equal", [](int) { return 3; }},
      {"organ pipe", [](int i) { return i < n / 2 ? i : n - i; }},
  };
  for (const shape& s : shapes) {
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) values[i] = s.value(i);
    counting_context context;
    quick_sort(values.data(), values.size(), sizeof(int), &context, compare_int);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << s.name;
    EXPECT_LT(context.comparisons, bound) << s.name;
  }
}

TEST(QuickSort, AnInconsistentComparatorStaysInsideTheArray) {
  // Answers at random: the order is meaningless, but the sort must end and
  // touch nothing outside the records (the sanitizer watches).
  std::mt19937 random(3);
  std::vector<int> values(3000);
  for (int& v : values) v = static_cast<int>(random());
  // The generator itself travels as the context, and the comparator draws -1, 0 or 1 from it. The
  // scans must therefore stop on their index checks against lo and hi, as the answers cannot be
  // relied on to stop them.
  quick_sort(values.data(), values.size(), sizeof(int), &random,
             [](const void*, const void*, void* c) {
               return static_cast<int>((*static_cast<std::mt19937*>(c))() % 3) - 1;
             });
  SUCCEED();
}

TEST(BinarySearch, FindsEachKeyAndNothingElse) {
  const int sorted[] = {2, 3, 5, 7, 11, 13};
  // Keys 0 to 14 fall below, between, on and above the elements. Key 4 meets 7, 3 and 5 in turn,
  // then lo and hi meet at 2 and the answer is null.
  for (int key = 0; key < 15; ++key) {
    const void* found = binary_search(&key, sorted, 6, sizeof(int), compare_int_key);
    const int* expected = std::find(std::begin(sorted), std::end(sorted), key);
    if (expected == std::end(sorted)) {
      EXPECT_EQ(found, nullptr) << key;
    } else {
      EXPECT_EQ(found, expected) << key;
    }
  }
  const int key = 2;
  // With count 0 the key is not found even though the array starts with it, because no element is
  // read.
  EXPECT_EQ(binary_search(&key, sorted, 0, sizeof(int), compare_int_key), nullptr);
}

}  // namespace
}  // namespace mvk
