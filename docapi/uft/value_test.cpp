/*
 * Checks the word encoding, counting, cloning and string forms of values, mostly by comparing raw
 * words and block counts. Equal words prove that a block was kept, different words that it was
 * cloned, and the counts show who still holds it. Strings and vectors serve as the sample blocks.
 * The last test asks for impossible sizes and expects an exception that leaves the objects usable.
 */
#include "docapi/uft/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>

#include "docapi/uft/buffer.h"
#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"
#include "docapi/uft/vector.h"

// Huge requests must come back as null from the sanitizer's allocator, as
// they do from the C library, so that the runtime's std::bad_alloc shows.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace uft {
namespace {

// Only for values that refer to a block: for an integer or a float, block() would turn the number
// into an address.
std::uint32_t countOf(const Value& v) { return v.block()->count(); }

// Copies the bits rather than converting the number, so a test can choose the exact low bits that
// fromFloat receives.
float floatFromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(ValueWord, FormsReadByTheLowBits) {
  struct Case {
    const char* what;
    Value value;
    Word word;
    bool null, integer, floating;
  };
  // Integers are v * 4 + 3 in 64 bits: 5 gives 23, and -1 gives -4 + 3 = -1, all bits set. The
  // largest, 2^29 - 1, gives 2^31 - 1, and the smallest gives -2^31 + 3, whose upper half is all
  // ones. Float 0 is the word 0, distinct from both null and integer 0.
  const Case cases[] = {
      {"null", Value(), 1, true, false, false},
      {"integer 0 is the word 3", Value::fromInt(0), 3, false, true, false},
      {"integer -1 is all 64 bits set", Value::fromInt(-1), ~Word{0}, false, true, false},
      {"integer 5", Value::fromInt(5), 23, false, true, false},
      {"largest integer", Value::fromInt((1 << 29) - 1), (Word{1} << 31) - 1, false, true, false},
      {"smallest integer", Value::fromInt(-(1 << 29)), ~Word{0} << 31 | 3, false, true, false},
      {"float 1.5", Value::fromFloat(1.5f), 0x3FC00000, false, false, true},
      {"float 0", Value::fromFloat(0.0f), 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.word(), c.word);
    EXPECT_EQ(c.value.isNull(), c.null);
    EXPECT_EQ(c.value.isInt(), c.integer);
    EXPECT_EQ(c.value.isFloat(), c.floating);
    EXPECT_FALSE(c.value.isBlock());
  }
  EXPECT_EQ(Value::fromInt(-1).asInt(), -1);
  // asInt shifts the low 32 bits right by two, which discards the tag: 3 >> 2 is 0.
  EXPECT_EQ(Value::adopt(3).asInt(), 0);
  EXPECT_EQ(Value::fromInt(-(1 << 29)).asInt(), -(1 << 29));
}

TEST(ValueWord, FloatsWhoseLowBitsWouldReadAsBlockOrIntegerStayFloats) {
  // Bit patterns ending in 01 and 11 lose their lowest bit.
  for (const std::uint32_t bits : {0x3F800001u, 0x3F800003u, 0x00000001u, 0xBF800003u}) {
    SCOPED_TRACE(bits);
    const Value v = Value::fromFloat(floatFromBits(bits));
    EXPECT_TRUE(v.isFloat());
    EXPECT_FALSE(v.isBlock());
    // 0x3F800003 becomes 0x3F800002, whose low bits 10 still mean a float, so clearing one bit is
    // enough. 0x00000001 becomes 0, the float zero.
    EXPECT_EQ(v.word(), bits & ~1u);
    EXPECT_EQ(v.asFloat(), floatFromBits(bits & ~1u));
  }
}

TEST(ValueWord, ReleaseOfNonBlocksLeavesTheWordAndOfBlocksLeavesNull) {
  Value i = Value::fromInt(7);
  i.release();
  EXPECT_EQ(i.asInt(), 7);
  Value f = Value::fromFloat(2.0f);
  f.release();
  EXPECT_EQ(f.asFloat(), 2.0f);
  Value n;
  n.release();
  EXPECT_TRUE(n.isNull());
  Value s = String("text");
  s.release();
  EXPECT_TRUE(s.isNull());
}

TEST(ValueWord, SelfAssignmentKeepsTheBlockAlive) {
  Value s = String("only holder");
  Value& alias = s;
  // The count goes from 1 to 2 and back to 1; releasing first would free the block in between.
  s = alias;
  EXPECT_EQ(countOf(s), 1u);
  EXPECT_EQ(String(s), "only holder");
  // Move assignment has to notice that both sides are one object. Otherwise it would put the word
  // back and then drop its only count, leaving a reference to a freed block.
  s = std::move(alias);
  EXPECT_EQ(String(s), "only holder");
}

TEST(ValueWord, CopiesCountAndReleasesFree) {
  Value a = String("shared");
  {
    Value b = a;
    Value c;
    c = b;
    // One count each for a, b and c; the null that c held before had nothing to release.
    EXPECT_EQ(countOf(a), 3u);
  }
  EXPECT_EQ(countOf(a), 1u);
}

TEST(ValueWord, MakeUniqueKeepsAnUnsharedBlockAndClonesASharedOne) {
  Value only = String("one");
  const Word before = only.word();
  only.makeUnique();
  EXPECT_EQ(only.word(), before);

  Value first = String("two");
  Value second = first;
  EXPECT_EQ(countOf(first), 2u);
  second.makeUnique();
  EXPECT_NE(second.word(), first.word());
  EXPECT_EQ(countOf(first), 1u);
  EXPECT_EQ(countOf(second), 1u);
  EXPECT_EQ(String(second), "two");
}

TEST(ValueWord, MakeUniqueClonesStructsThroughTheirCopy) {
  Vector v = Vector::create();
  v.append(String("item"));
  Value other = v;
  other.makeUnique();
  ASSERT_TRUE(other.isStruct(types::kVector));
  EXPECT_NE(other.word(), v.word());
  // Both vectors print alike, but the words above differ: the array was copied, the items were
  // not.
  EXPECT_EQ(other.toString(), "[item]");
  // The item is shared by both vectors.
  EXPECT_EQ(countOf(v[0]), 2u);
}

TEST(ValueWord, StringKindsFollowTheirBytes) {
  EXPECT_EQ(String("plain").kind(), kKindASCIIString);
  EXPECT_EQ(String("caf\xC3\xA9").kind(), kKindString);
  EXPECT_EQ(String("caf\xC3\xA9").toString(), "caf\xC3\xA9");
  EXPECT_EQ(String("plain").cloneBlock().kind(), kKindASCIIString);
  // A lone 0x80 is not valid UTF-8, yet the kind depends only on whether a byte has its high bit
  // set.
  EXPECT_EQ(String("\x80").cloneBlock().kind(), kKindString);
}

TEST(ValueWord, StringForms) {
  EXPECT_EQ(Value().toString(), "null");
  EXPECT_TRUE(Value().toStringOrNull().isNull());
  EXPECT_EQ(Value::fromInt(-42).toString(), "-42");
  EXPECT_EQ(Value::fromFloat(0.5f).toString(), "0.5");
  EXPECT_EQ(Value::fromDouble(1e300).toString(), "1e+300");
  EXPECT_EQ(Value::fromInt64(-9000000000LL).toString(), "-9000000000");
  // This character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the way back must
  // join two units into one character.
  EXPECT_EQ(Value(UTF16String("\xF0\x9F\x98\x80")).toString(), "\xF0\x9F\x98\x80");
  const String s("same block");
  // A string's string form is the string itself, with one more count and not a copy.
  EXPECT_EQ(s.toString().word(), s.word());
}

TEST(ValueWord, FailedAllocationsThrowBadAlloc) {
  const std::size_t huge = std::size_t{1} << 50;
  EXPECT_THROW(String(nullptr, huge), std::bad_alloc);
  // Here the sum itself is the danger: 16 header bytes added to 2^64 - 4 would wrap round to 12, a
  // size that could be allocated.
  EXPECT_THROW(String(nullptr, std::numeric_limits<std::size_t>::max() - 3), std::bad_alloc);
  EXPECT_THROW(UTF16String::fromUnits(nullptr, huge), std::bad_alloc);
  EXPECT_THROW(Buffer(huge, kBufferWritable), std::bad_alloc);
  EXPECT_THROW(Vector::create(0, huge), std::bad_alloc);
  Vector v = Vector::create();
  EXPECT_THROW(v.resize(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
  // The new array is requested before the vector changes, so the failed resize leaves the length
  // at 0.
  EXPECT_EQ(v.length(), 0u);
  // The runtime still works.
  EXPECT_EQ(String("after").toString(), "after");
}

}  // namespace
}  // namespace uft
