/*
 * Checks that compact_optional keeps its empty state inside the 64-bit word itself. The tests
 * cover the size, the one refused value, its nearest neighbours and the return to empty.
 */
#include "engine/foundation/base/compact_optional.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <typeinfo>

namespace mvk {
namespace {

TEST(CompactOptional, OneWordWhoseAllOnesPatternMeansEmpty) {
  static_assert(sizeof(compact_optional<long>) == 8);
  static_assert(sizeof(compact_optional<unsigned long>) == 8);
  const compact_optional<unsigned long> empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_THROW(empty.value(), std::bad_cast);
  EXPECT_FALSE(compact_optional<long>().has_value());
}

TEST(CompactOptional, TheAllOnesValueCannotBeStored) {
  EXPECT_THROW(compact_optional<unsigned long>(std::numeric_limits<unsigned long>::max()),
               std::overflow_error);
  // As a signed 64-bit value, -1 has all bits set, the same pattern as empty.
  EXPECT_THROW(compact_optional<long>(-1), std::overflow_error);
}

TEST(CompactOptional, EveryOtherValueIsHeld) {
  for (unsigned long v : {0ul, 1ul, std::numeric_limits<unsigned long>::max() - 1}) {
    const compact_optional<unsigned long> o(v);
    ASSERT_TRUE(o.has_value()) << v;
    EXPECT_EQ(o.value(), v);
  }
  // -2 differs from the empty pattern in its lowest bit only.
  for (long v : {0l, -2l, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()}) {
    const compact_optional<long> o(v);
    ASSERT_TRUE(o) << v;
    EXPECT_EQ(o.value(), v);
  }
  compact_optional<long> o(5);
  o.reset();
  EXPECT_FALSE(o.has_value());
  // Equality compares the stored words, so a reset object equals a default-constructed one.
  EXPECT_EQ(o, compact_optional<long>());
}

}  // namespace
}  // namespace mvk
