/*
 * Checks the checked arithmetic helpers on both sides of their limits, where one step more must
 * fail. Most tests walk a table whose empty optional means the operation must overflow, and
 * SCOPED_TRACE names the operands of a failing row. The 64-bit forms are expected to throw
 * std::overflow_error. The 32-bit try_ forms answer false, and their throwing partners, run on the
 * same rows, must raise corrupt_data.
 */
#include "engine/foundation/base/checked_arithmetic.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk {
namespace {

constexpr std::uint64_t k2p32 = 1ull << 32;
constexpr std::uint64_t kMax64 = ~0ull;

struct MulCase {
  std::uint64_t a, b;
  std::optional<std::uint64_t> product;  // empty: overflow
};

TEST(CheckedArithmetic, UnsignedMultiplicationAtTheBoundaries) {
  // The operands are tried at 2^64 and just below: 2^32 x 2^32 is exactly 2^64 and fails, while
  // 2^32 x (2^32 - 1) still fits.
  const MulCase cases[] = {
      {k2p32, k2p32, std::nullopt},
      {k2p32, k2p32 - 1, k2p32 * (k2p32 - 1)},
      {0, kMax64, 0},
      {kMax64, 0, 0},
      {kMax64, 1, kMax64},
      {kMax64, 2, std::nullopt},
      {(1ull << 63), 2, std::nullopt},
      {(1ull << 63) - 1, 2, kMax64 - 1},
      {3, 0x5555555555555555ull, kMax64},  // exactly 2^64 - 1: the odd-b case
      {3, 0x5555555555555556ull, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " x " << c.b);
    if (c.product) {
      EXPECT_EQ(checked_array_size(c.a, c.b), *c.product);
      EXPECT_EQ(checked_size_multiply(c.a, c.b), *c.product);
    } else {
      EXPECT_THROW(checked_array_size(c.a, c.b), std::overflow_error);
      EXPECT_THROW(checked_size_multiply(c.a, c.b), std::overflow_error);
    }
  }
}

TEST(CheckedArithmetic, MultiplyBySignedCount) {
  EXPECT_THROW(checked_multiply(5, -1), std::overflow_error);
  EXPECT_THROW(morvane::MultiplyOrThrow(5, -1), std::overflow_error);
  // A negative count is accepted when the other factor is zero, since the product is then zero.
  EXPECT_EQ(checked_multiply(0, -1), 0u);
  // kMax64 / 2 is 2^63 - 1, which doubles to 2^64 - 2; one more gives 2^63, which doubles to 2^64
  // and no longer fits.
  EXPECT_EQ(checked_multiply(kMax64 / 2, 2), kMax64 - 1);
  EXPECT_THROW(checked_multiply(kMax64 / 2 + 1, 2), std::overflow_error);

  std::uint64_t out = 7;
  EXPECT_FALSE(try_checked_multiply(5, -1, out));
  EXPECT_TRUE(try_checked_multiply(6, 7, out));
  EXPECT_EQ(out, 42u);
}

TEST(CheckedArithmetic, MultiplyTwoSignedInts) {
  EXPECT_EQ(morvane::MultiplyIntOrThrow(-3, -4), 12u);
  EXPECT_THROW(morvane::MultiplyIntOrThrow(-3, 4), std::overflow_error);
  EXPECT_THROW(morvane::MultiplyIntOrThrow(3, -4), std::overflow_error);
  // The sign test is skipped when either factor is zero, so 0 x -4 passes although the signs
  // differ.
  EXPECT_EQ(morvane::MultiplyIntOrThrow(0, -4), 0u);
  // Equal signs pass, and widening to 64 bits before multiplying keeps (-2^31) squared exact at
  // 2^62.
  EXPECT_EQ(morvane::MultiplyIntOrThrow(INT32_MIN, INT32_MIN), 1ull << 62);
  // Any two 32-bit values have an exact 64-bit product, signs and all.
  EXPECT_EQ(checked_int_multiply(INT32_MIN, INT32_MIN), std::int64_t{1} << 62);
  // -2^31 x (2^31 - 1) is -2^62 + 2^31.
  EXPECT_EQ(checked_int_multiply(INT32_MIN, INT32_MAX), -(std::int64_t{1} << 62) + (1ll << 31));
  EXPECT_EQ(checked_int_multiply(-7, 6), -42);
}

TEST(CheckedArithmetic, SignedAdditions) {
  EXPECT_EQ(add_checked_size(INT64_MAX - 1, 1), INT64_MAX);
  EXPECT_THROW(add_checked_size(INT64_MAX, 1), std::overflow_error);
  EXPECT_THROW(add_checked_size(INT64_MIN, -1), std::overflow_error);
  // The 32-bit addend is widened with its sign, so mixed signs add normally.
  EXPECT_EQ(morvane::AddOrThrow(-5, 3), -2);
  EXPECT_THROW(morvane::AddOrThrow(INT64_MAX, 1), std::overflow_error);
}

TEST(CheckedArithmetic, SizeToInt) {
  // 2^31 - 1 is the largest value accepted, and it comes back unchanged as an unsigned 64-bit
  // number.
  EXPECT_EQ(checked_size_to_int((1ull << 31) - 1), (1ull << 31) - 1);
  EXPECT_THROW(checked_size_to_int(1ull << 31), std::overflow_error);
}

TEST(CheckedArithmetic, ThrowHelpersThrowEmptyOverflowErrors) {
  try {
    throw_numeric_overflow();
    // Reached only if the helper returned instead of throwing.
    FAIL();
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

struct U32Case {
  std::uint32_t a, b;
  std::optional<std::uint32_t> result;
};

TEST(CheckedArithmetic, Multiply32) {
  // 65535 x 65537 is 65536 squared minus 1, the largest 32-bit value, so it fits; 65536 x 65536 is
  // 2^32 and does not.
  const U32Case cases[] = {
      {65536, 65536, std::nullopt}, {65535, 65537, 4294967295u},   {65536, 65537, std::nullopt},
      {0, 4294967295u, 0},          {4294967295u, 1, 4294967295u}, {2, 2147483648u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " x " << c.b);
    std::uint32_t out = 123;
    EXPECT_EQ(try_checked_multiply_u32(c.a, c.b, out), c.result.has_value());
    if (c.result) {
      // out is checked only on success: the multiplication builtin writes the wrapped product even
      // when it reports overflow.
      EXPECT_EQ(out, *c.result);
      EXPECT_EQ(checked_multiply_u32(c.a, c.b), *c.result);
    } else {
      EXPECT_THROW(checked_multiply_u32(c.a, c.b), corrupt_data);
    }
  }
}

TEST(CheckedArithmetic, Add32LeavesResultAloneOnOverflow) {
  const U32Case cases[] = {
      {2147483647u, 1, 2147483648u},
      {2147483648u, 2147483647u, 4294967295u},
      {2147483648u, 2147483648u, std::nullopt},
      {4294967295u, 1, std::nullopt},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
    // A marker that no row has as its sum, so an unwanted write on overflow shows up below.
    std::uint32_t out = 123;
    EXPECT_EQ(try_checked_add_u32(c.a, c.b, out), c.result.has_value());
    EXPECT_EQ(out, c.result.value_or(123));
  }
}

TEST(CheckedArithmetic, SignedAdd32AtTheBoundaries) {
  struct I32Case {
    std::int32_t a, b;
    std::optional<std::int32_t> sum;
  };
  // The minimum is built by subtraction because 2147483648 does not fit a 32-bit int.
  constexpr std::int32_t kMax = 2147483647, kMin = -2147483647 - 1;
  // Overflow is tried at both ends; operands of opposite sign cannot overflow, so kMin + kMax
  // gives -1.
  const I32Case cases[] = {
      {kMax, 0, kMax},
      {kMax, 1, std::nullopt},
      {kMin, -1, std::nullopt},
      {kMin, kMax, -1},
      {-3, 10, 7},
      {kMax, kMin, -1},
      {kMin, 0, kMin},
      {1 << 30, 1 << 30, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
    std::int32_t out = 123;
    EXPECT_EQ(try_checked_add_i32(c.a, c.b, out), c.sum.has_value());
    // On overflow the marker 123 must still be there.
    EXPECT_EQ(out, c.sum.value_or(123));
    if (c.sum)
      EXPECT_EQ(checked_add_i32(c.a, c.b), *c.sum);
    else
      EXPECT_THROW(checked_add_i32(c.a, c.b), corrupt_data);
  }
}

TEST(CheckedArithmetic, SizeToInt64BelowTwoToTheSixtyThree) {
  EXPECT_EQ(checked_size_to_int64(0), 0);
  EXPECT_EQ(checked_size_to_int64((1ull << 63) - 1), std::numeric_limits<std::int64_t>::max());
  // 2^63 is the first value with the top bit set, one past the signed maximum.
  EXPECT_THROW(checked_size_to_int64(1ull << 63), std::overflow_error);
  EXPECT_THROW(checked_size_to_int64(~0ull), std::overflow_error);
}

}  // namespace
}  // namespace mvk
