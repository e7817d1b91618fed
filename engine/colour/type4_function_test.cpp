/*
 * Runs small calculator programs through RunCalculator and compares the text of the final stack,
 * or the name of the exception, with what is expected. Three tests feed tables of cases to Check,
 * grouped by arithmetic, by logic and comparison, and by stack and syntax; the other two build
 * programs at the size limits or pass inputs. As the letter before each number tells its kind, the
 * tables pin down whether a result is an integer or a real as well as its value.
 */
#include "engine/colour/type4_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/colour/testing/calculator.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::content {
namespace {

using colour_testing::RunCalculator;

// Programs and the stack they leave, integers as "i", reals as "r" with
// %.17g, booleans as "true"/"false", bottom first; or the exception.
struct Case {
  // Held as plain pointers, so the texts must outlive the table; the string literals used here do.
  const char* program;
  const char* leaves;
};

// One heap scope spans the whole table. A mismatch prints the program and the remaining cases
// still run.
void Check(const Case* cases, std::size_t count) {
  mvk::transient_heap_scope scope;
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_EQ(RunCalculator(cases[i].program, {}), cases[i].leaves) << cases[i].program;
}

// Covers the places where an integer result turns into a real, such as a sum past int32, and those
// where it does not, such as abs of the smallest int32.
TEST(Calculator, ArithmeticAndItsIntegerRules) {
  const Case cases[] = {
      {"{ 2 3 mul }", "i6"},
      {"{ 65536 65536 mul }", "r4294967296"},
      {"{ 5 0 sub }", "r5"},  // 0 neg is the real -0.0
      {"{ 5 2 sub }", "i3"},
      {"{ 2147483647 1 add }", "r2147483648"},
      {"{ 1.5 2 add }", "r3.5"},
      {"{ 1 0 div }", "unknown"},
      {"{ 0 0 div }", "rnan"},
      {"{ 7 2 div }", "r3.5"},
      {"{ 7 -1 idiv }", "i-7"},
      {"{ 7 -1 mod }", "i0"},
      {"{ -7 2 mod }", "i-1"},
      {"{ -7 2 idiv }", "i-3"},
      {"{ 7 0 idiv }", "unknown"},
      {"{ 7.0 2 idiv }", "corrupt_data"},
      {"{ -2147483648 abs }", "i-2147483648"},
      {"{ -2.5 abs }", "r2.5"},
      {"{ -2147483648 neg }", "r2147483648"},
      {"{ 0 neg }", "r-0"},
      {"{ 3 neg }", "i-3"},
      {"{ true neg }", "corrupt_data"},
      {"{ 16 sqrt }", "r4"},
      {"{ -1 sqrt }", "unknown"},
      {"{ 2 10 exp }", "r1024"},
      {"{ -8 0.5 exp }", "unknown"},
      {"{ -2 3 exp }", "r-8"},
      {"{ 0 0 atan }", "unknown"},
      {"{ 0 -1 atan }", "r180"},
      {"{ -1 0 atan }", "r270"},
      {"{ 90 sin }", "r1"},
      {"{ 0 cos }", "r1"},
      {"{ 2.7 cvi -2.7 cvi 10000000000.0 cvi }", "i2 i-2 i2147483647"},
      {"{ 3 cvr }", "r3"},
      {"{ 2.5 ceiling 2.5 floor 2.5 round -2.5 round -2.5 truncate }", "r3 r2 r3 r-2 r-2"},
      {"{ 7 ceiling }", "i7"},
  };
  Check(cases, std::size(cases));
}

// The mixed comparisons lie on both sides of 2.5, so a wrong rounding direction shows up; the last
// case goes beyond int32 to reach the clamp.
TEST(Calculator, BooleansBitsAndComparisons) {
  const Case cases[] = {
      {"{ false true or }", "true"},
      {"{ true true xor }", "false"},
      {"{ 12 10 and 12 10 or 12 10 xor }", "i8 i14 i6"},
      {"{ true 1 and }", "corrupt_data"},
      {"{ 0 not true not }", "i-1 false"},
      {"{ -8 1 bitshift }", "i-16"},
      {"{ -8 -1 bitshift }", "i2147483644"},
      {"{ 1 32 bitshift 1 -32 bitshift 5 0 bitshift }", "i0 i0 i5"},
      {"{ 1 2.5 lt }", "true"},
      {"{ 3 2.5 le }", "false"},
      {"{ 2.5 2 gt 2.5 3 ge 2 2.0 eq 2 2.5 ne }", "true false true true"},
      {"{ true 1 eq }", "false"},
      {"{ true false lt }", "corrupt_data"},
      {"{ 10000000000.0 5 gt -10000000000.0 5 lt }", "true true"},
  };
  Check(cases, std::size(cases));
}

// Tells three failures apart: negative counts for copy and index give overflow, counts beyond the
// stack give corrupt_data, and a procedure left without if or ifelse gives unknown.
TEST(Calculator, StackOperatorsAndTheirBounds) {
  const Case cases[] = {
      {"{ 1 2 3 3 1 roll }", "i3 i1 i2"},
      {"{ 1 2 3 3 -1 roll }", "i2 i3 i1"},
      {"{ 1 2 0 0 roll }", "corrupt_data"},
      {"{ 1 2 3 roll }", "corrupt_data"},  // more than the stack holds
      {"{ 1 2 2 copy }", "i1 i2 i1 i2"},
      {"{ 1 2 3 copy }", "corrupt_data"},
      {"{ 1 -1 copy }", "overflow"},
      {"{ 1 2 0 copy }", "i1 i2"},
      {"{ 5 6 7 2 index }", "i5 i6 i7 i5"},
      {"{ 5 3 index }", "corrupt_data"},
      {"{ 5 -1 index }", "overflow"},
      {"{ 1 2 exch dup }", "i2 i1 i1"},
      {"{ pop }", "corrupt_data"},
      {"{ 1 { 2 } }", "unknown"},  // a procedure is never an operand
      {"{ true { 1 } if false { 2 } if }", "i1"},
      {"{ false { 1 } { 2 } ifelse }", "i2"},
      {"{ 1 if }", "corrupt_data"},
      {"{ 1 }trailing garbage", "i1"},
      {"{ 1", "corrupt_data"},
      {"1 { 2 }", "unknown"},
      {"{ (string) }", "corrupt_data"},
      {"{ /name }", "corrupt_data"},
      {"{ foo }", "corrupt_data"},
      {"{ 99999999999 }", "corrupt_data"},
  };
  Check(cases, std::size(cases));
}

// Tests both limits at the last value allowed and the first one refused.
TEST(Calculator, OperandAndNestingLimits) {
  std::string hundred = "{", hundred_one = "{";
  for (int i = 0; i < 100; ++i) hundred += " 1";
  hundred_one = hundred + " 1 }";
  hundred += " }";
  std::string deep = "{", too_deep = "{";
  // With the outer brace, 99 inner procedures make exactly 100 open at once; the loops below use
  // 100 and so reach 101.
  for (int i = 0; i < 99; ++i) deep += " true {";
  for (int i = 0; i < 99; ++i) deep += " } if";
  for (int i = 0; i < 100; ++i) too_deep += " true {";
  for (int i = 0; i < 100; ++i) too_deep += " } if";
  deep += " }";
  too_deep += " }";
  mvk::transient_heap_scope scope;
  // Each operand prints as the two characters i1, with a space between neighbours: 200 + 99 = 299.
  EXPECT_EQ(RunCalculator(hundred, {}).size(), 100 * 3 - 1);
  EXPECT_EQ(RunCalculator(hundred_one, {}), "corrupt_data");
  // Each if consumes its own true, so the deepest legal program leaves an empty stack.
  EXPECT_EQ(RunCalculator(deep, {}), "");
  EXPECT_EQ(RunCalculator(too_deep, {}), "corrupt_data");
}

// The first input lies deepest, so exch leaves 2 below 1. An integer literal times a real input
// stays real, hence r6.
TEST(Calculator, InputsArePushedAsReals) {
  mvk::transient_heap_scope scope;
  EXPECT_EQ(RunCalculator("{ exch }", {1, 2}), "r2 r1");
  EXPECT_EQ(RunCalculator("{ 2 mul }", {3}), "r6");
}

}  // namespace
}  // namespace morvane::pdf::content
