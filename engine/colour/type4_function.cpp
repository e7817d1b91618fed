/*
 * Compiles calculator program text into a tree of operation lists and evaluates that tree. The
 * tokenizer reaches Type4FunctionParser through the routines of Type4Trie; open_ holds one growing
 * list for each brace still open, and a closing brace freezes the innermost list into the arena
 * and hands it to the enclosing list as a literal, which if or ifelse rewrites into a node.
 * Evaluate then pushes the inputs, lets RunProcedure walk the tree, and pops the outputs. The tree
 * must be compiled before Run; evaluation only reads it and keeps its operands on a stack of its
 * own. Wrong operand kinds throw mvk::corrupt_data, while the checks on divisors, roots and powers
 * throw mvk::unknown.
 */
#include "engine/colour/type4_function.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/colour/color_converter_base.h"
#include "engine/colour/stream_data.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/store/array.h"
#include "engine/store/char_classes.h"
#include "engine/store/lexer.h"
#include "engine/store/parser.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::content {

namespace type4_func_detail {

void ThrowStackFault() { throw mvk::corrupt_data(); }

// The operators, in keyword order; if and ifelse become nodes.
enum Op : std::int32_t {
  // Values below kOperatorCount double as indexes into kKeywords, so the two lists must change
  // together. Literals and nodes start at 100 to stay clear of that range.
  kAbs, kAdd, kAnd, kAtan, kBitshift, kCeiling, kCopy, kCos, kCvi, kCvr, kDiv, kDup, kEq,
  kExch, kExp, kFalse, kFloor, kGe, kGt, kIdiv, kIf, kIfelse, kIndex, kLe, kLn, kLog, kLt,
  kMod, kMul, kNe, kNeg, kNot, kOr, kPop, kRoll, kRound, kSin, kSqrt, kSub, kTrue,
  kTruncate, kXor,
  kOperatorCount,
  // Literals and nodes.
  kPushInteger = 100, kPushReal, kPushBoolean, kProcedureLiteral, kIfNode, kIfElseNode,
};

constexpr std::string_view kKeywords[kOperatorCount] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr", "div",
    "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv", "if", "ifelse", "index",
    "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not", "or", "pop", "roll", "round",
    "sin", "sqrt", "sub", "true", "truncate", "xor"};

// One step of a compiled procedure. The procedure pointers refer to arena storage and own nothing,
// so an Operation can be copied freely while lists are built.
struct Operation {
  Op op;
  Operand operand;  // literals
  const Procedure* procedure = nullptr;     // procedure literal, if, then of ifelse
  const Procedure* otherwise = nullptr;     // else of ifelse
};

// An empty procedure has count 0 but still points at storage for one operation.
struct Procedure {
  const Operation* operations = nullptr;
  std::size_t count = 0;
};

}  // namespace type4_func_detail

namespace {

using namespace type4_func_detail;

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Kind and union member are set together here and in the two makers below, since readers pick the
// member by the kind alone.
Operand Int(std::int32_t v) {
  Operand o;
  o.kind = kInteger;
  o.integer = v;
  return o;
}
Operand Real(double v) {
  Operand o;
  o.kind = kReal;
  o.real = v;
  return o;
}
Operand Bool(bool v) {
  Operand o;
  o.kind = kBoolean;
  o.boolean = v;
  return o;
}

// Widens an integer to double and refuses a boolean, so an operator built on it gives a real
// result whatever mix of numbers it takes.
inline double PopNumber(OperandStack& s) {
  const Operand o = s.Pop();
  if (o.kind == kBoolean) throw mvk::corrupt_data();
  return o.Number();
}
// A real is refused even when its value is whole: 7.0 2 idiv is corrupt data, not 3.
inline std::int32_t PopInteger(OperandStack& s) {
  const Operand o = s.Pop();
  if (o.kind != kInteger) throw mvk::corrupt_data();
  return o.integer;
}
inline bool PopBoolean(OperandStack& s) {
  const Operand o = s.Pop();
  if (o.kind != kBoolean) throw mvk::corrupt_data();
  return o.boolean;
}
// Operators that look at their operands' kinds before popping them.
inline void NeedOperands(const OperandStack& s, std::size_t n) {
  // A short stack gives mvk::unknown here but mvk::corrupt_data from Pop, so this check has to run
  // before the first Pop for the operator to report the former.
  if (s.size() < n) throw mvk::unknown();
}

// Works on the magnitude, so -8 gives 3 just as 8 does. The 64-bit parameter lets the smallest
// int32 be negated without overflow. Zero gives 0, which is why multiplication deals with zero
// operands first.
int FloorLog2(std::int64_t v) {
  int bits = 0;
  for (std::uint64_t a = static_cast<std::uint64_t>(v < 0 ? -v : v); a > 1; a >>= 1) ++bits;
  return bits;
}

// Integer against a real under the rounding that makes the comparison
// exact; the real clamped to the int32 range first.
std::int32_t ClampedRound(double x, bool up) {
  // Without the clamp, casting a real such as 10000000000.0 to int32 would be undefined; it
  // becomes 2147483647 instead.
  x = std::min(std::max(x, -2147483648.0), 2147483647.0);
  return static_cast<std::int32_t>(up ? std::ceil(x) : std::floor(x));
}

// Orders two numbers; the caller has already refused booleans. The default branch of each switch
// stands for lt.
bool Compare(Op op, const Operand& a, const Operand& b) {
  if (a.kind == kInteger && b.kind == kInteger) {
    const std::int32_t x = a.integer, y = b.integer;
    switch (op) {
      case kGe: return x >= y;
      case kGt: return x > y;
      case kLe: return x <= y;
      default: return x < y;
    }
  }
  if (a.kind == kReal && b.kind == kReal) {
    const double x = a.real, y = b.real;
    switch (op) {
      case kGe: return x >= y;
      case kGt: return x > y;
      case kLe: return x <= y;
      default: return x < y;
    }
  }
  // The rounding direction depends on the operator. For 1 2.5 lt the real goes up to 3 and 1 < 3
  // holds; for 3 2.5 le it goes down to 2 and 3 <= 2 fails.
  if (a.kind == kInteger) {  // integer ⊕ real
    const std::int32_t i = a.integer;
    switch (op) {
      case kGe: return i >= ClampedRound(b.real, true);
      case kGt: return i > ClampedRound(b.real, false);
      case kLe: return i <= ClampedRound(b.real, false);
      default: return i < ClampedRound(b.real, true);
    }
  }
  // With the real on the left the directions swap: 2.5 2 gt rounds up to 3 > 2, and 2.5 3 ge
  // rounds down to 2 >= 3, which is false.
  const std::int32_t i = b.integer;  // real ⊕ integer
  switch (op) {
    case kGe: return ClampedRound(a.real, false) >= i;
    case kGt: return ClampedRound(a.real, true) > i;
    case kLe: return ClampedRound(a.real, true) <= i;
    default: return ClampedRound(a.real, false) < i;
  }
}

bool Equal(const Operand& a, const Operand& b) {
  // A boolean never equals a number, and comparing the two is an answer of false, not a fault as
  // it is in Compare.
  if (a.kind == kBoolean || b.kind == kBoolean)
    return a.kind == b.kind && a.boolean == b.boolean;
  if (a.kind == kInteger && b.kind == kInteger) return a.integer == b.integer;
  // Every int32 is exact as a double, so 2 2.0 eq is true and no rounding of the integer can
  // disturb the result.
  return a.Number() == b.Number();
}

// Two integers leave the integer kind: 0 becomes the real -0.0, and -2147483648, whose negation
// does not fit in 32 bits, becomes the real 2147483648. As sub is compiled to neg and add, 5 0 sub
// therefore yields a real 5.
Operand Negate(const Operand& x) {
  if (x.kind == kReal) return Real(-x.real);
  if (x.kind != kInteger) throw mvk::corrupt_data();
  if (x.integer == 0) return Real(-0.0);
  if (x.integer == std::numeric_limits<std::int32_t>::min()) return Real(2147483648.0);
  return Int(-x.integer);
}

Operand Add(const Operand& a, const Operand& b) {
  if (a.kind == kBoolean || b.kind == kBoolean) throw mvk::corrupt_data();
  if (a.kind == kInteger && b.kind == kInteger) {
    std::int32_t sum;
    // An integer sum stays an integer only if it fits: 2147483647 1 add overflows and is redone in
    // double as 2147483648.
    if (!__builtin_add_overflow(a.integer, b.integer, &sum)) return Int(sum);
    return Real(static_cast<double>(a.integer) + b.integer);
  }
  return Real(a.Number() + b.Number());
}

// Inline into the procedure loop: one dispatch an operation.
[[gnu::always_inline]] inline void RunOperator(Op op, OperandStack& s) {
  switch (op) {
    case kAbs: {
      NeedOperands(s, 1);
      const Operand x = s.Pop();
      // The smallest int32 has no positive counterpart in 32 bits and is pushed back unchanged.
      if (x.kind == kInteger)
        s.Push(Int(x.integer == std::numeric_limits<std::int32_t>::min()
                       ? x.integer
                       : (x.integer < 0 ? -x.integer : x.integer)));
      else if (x.kind == kReal)
        s.Push(Real(std::fabs(x.real)));
      else
        throw mvk::corrupt_data();
      break;
    }
    case kAdd: {
      NeedOperands(s, 2);
      // The top of the stack is the second operand, so b is popped before a, here and in the other
      // two-operand cases.
      const Operand b = s.Pop(), a = s.Pop();
      s.Push(Add(a, b));
      break;
    }
    case kNeg: {
      NeedOperands(s, 1);
      s.Push(Negate(s.Pop()));
      break;
    }
    case kMul: {
      NeedOperands(s, 2);
      const Operand b = s.Pop(), a = s.Pop();
      if (a.kind == kBoolean || b.kind == kBoolean) throw mvk::corrupt_data();
      if (a.kind == kInteger && b.kind == kInteger) {
        if (a.integer == 0 || b.integer == 0) {
          // The bit counts of the factors decide the kind of the product. For 65536 65536 mul each
          // factor gives 16, the sum 32 is above 30, and the product becomes the real 4294967296.
          s.Push(Int(0));
        } else if (FloorLog2(a.integer) + FloorLog2(b.integer) <= 30) {
          // Kept as a 32-bit product, as the engine always has.
          const std::int64_t p = std::int64_t{a.integer} * b.integer;
          s.Push(Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(p))));
        } else {
          s.Push(Real(static_cast<double>(a.integer) * b.integer));
        }
      } else {
        s.Push(Real(a.Number() * b.Number()));
      }
      break;
    }
    case kDiv: {
      const double b = PopNumber(s), a = PopNumber(s);
      // Detects a quotient beyond the double range without computing it. The test that |b| is
      // below 1 comes first because |b| * DBL_MAX would itself overflow for larger b. 1 0 div
      // throws, as 1 > 0, but 0 0 div passes, as 0 > 0 is false, and pushes NaN.
      if (std::fabs(b) < 1 && std::fabs(a) > std::fabs(b) * DBL_MAX) throw mvk::unknown();
      s.Push(Real(a / b));
      break;
    }
    case kIdiv:
    case kMod: {
      const std::int32_t b = PopInteger(s), a = PopInteger(s);
      if (b == 0) throw mvk::unknown();
      // Dividing the smallest int32 by -1 overflows, which is undefined in C++, and so is its
      // remainder. The quotient is therefore negated in unsigned arithmetic, where it wraps, and
      // the remainder is 0 outright.
      if (b == -1)
        s.Push(Int(op == kIdiv ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a)) : 0));
      else
        s.Push(Int(op == kIdiv ? a / b : a % b));
      break;
    }
    case kAtan: {
      const double den = PopNumber(s), num = PopNumber(s);
      if (num == 0 && den == 0) throw mvk::unknown();
      double angle = std::atan2(num, den) * kDegreesPerRadian;
      // atan2 answers between -180 and 180 degrees; negative angles move up a full turn, so -1 0
      // atan goes from -90 to 270.
      if (angle < 0) angle += 360;
      s.Push(Real(angle));
      break;
    }
    case kCos:
      // Cosine is taken as the sine of the angle a quarter turn further on, so 0 cos is the sine
      // of half pi, which is 1.
      s.Push(Real(std::sin(PopNumber(s) * kRadiansPerDegree + 1.5707963267948966)));
      break;
    case kSin:
      s.Push(Real(std::sin(PopNumber(s) * kRadiansPerDegree)));
      break;
    case kExp: {
      const double e = PopNumber(s), base = PopNumber(s);
      // A negative base needs a whole exponent: -2 3 exp is -8, while -8 0.5 exp has no real value
      // and throws.
      if (base < 0 && e != std::trunc(e)) throw mvk::unknown();
      s.Push(Real(std::pow(base, e)));
      break;
    }
    case kLn:
      // The two factors multiply to about 1, so this is the natural logarithm up to rounding. In
      // the log case below they multiply to about 0.4343, which gives base ten.
      s.Push(Real(std::log(PopNumber(s)) * 1.4426950408889634 * 0.6931471805599453));
      break;
    case kLog:
      s.Push(Real(std::log(PopNumber(s)) * 1.4426950408889634 * 0.30102999566398114));
      break;
    case kSqrt: {
      const double x = PopNumber(s);
      if (x < 0) throw mvk::unknown();
      s.Push(Real(std::sqrt(x)));
      break;
    }
    case kCvi:
    case kCvr:
    case kCeiling:
    case kFloor:
    case kRound:
    case kTruncate: {
      NeedOperands(s, 1);
      const Operand x = s.Pop();
      if (x.kind == kBoolean) throw mvk::corrupt_data();
      if (op == kCvr) {
        s.Push(Real(x.Number()));
      } else if (x.kind == kInteger) {
        s.Push(x);
      } else if (op == kCvi) {
        // Out-of-range reals saturate and NaN becomes 0, because the plain cast would be undefined
        // for them: 10000000000.0 cvi gives 2147483647.
        const double t = std::trunc(x.real);
        s.Push(Int(!(t == t) ? 0
                   : t >= 2147483647.0 ? 2147483647
                   : t <= -2147483648.0 ? std::numeric_limits<std::int32_t>::min()
                                         : static_cast<std::int32_t>(t)));
      } else {
        // These four keep the real kind. Halves round upwards, not away from zero: -2.5 round is
        // floor(-2.0), hence -2, and 2.5 round is 3.
        double r = op == kCeiling ? std::ceil(x.real)
                   : op == kFloor ? std::floor(x.real)
                   : op == kRound ? std::floor(x.real + 0.5)
                                  : std::trunc(x.real);
        // Positive infinity is brought down to the largest finite double.
        if (r > DBL_MAX) r = DBL_MAX;
        s.Push(Real(r));
      }
      break;
    }
    case kAnd:
    case kOr:
    case kXor: {
      NeedOperands(s, 2);
      const Operand b = s.Pop(), a = s.Pop();
      // Both operands must be of the same kind: two booleans combine logically, two integers bit
      // by bit, and a mix such as true 1 and is corrupt data.
      if (b.kind == kBoolean && a.kind == kBoolean) {
        s.Push(Bool(op == kAnd ? (a.boolean && b.boolean)
                    : op == kOr ? (a.boolean || b.boolean)
                                : (a.boolean != b.boolean)));
      } else if (b.kind == kInteger && a.kind == kInteger) {
        s.Push(Int(op == kAnd ? (a.integer & b.integer)
                   : op == kOr ? (a.integer | b.integer)
                               : (a.integer ^ b.integer)));
      } else {
        throw mvk::corrupt_data();
      }
      break;
    }
    case kNot: {
      NeedOperands(s, 1);
      const Operand x = s.Pop();
      if (x.kind == kBoolean)
        s.Push(Bool(!x.boolean));
      else if (x.kind == kInteger)
        s.Push(Int(~x.integer));
      else
        throw mvk::corrupt_data();
      break;
    }
    case kBitshift: {
      const std::int32_t shift = PopInteger(s), v = PopInteger(s);
      // Shifting the unsigned form makes right shifts fill with zeros: -8 -1 bitshift is
      // 2147483644, not -4. Counts of 32 and more are answered with 0 directly, since C++ leaves
      // such shifts undefined.
      const std::uint32_t u = static_cast<std::uint32_t>(v);
      std::uint32_t r = u;
      if (shift > 0) r = shift >= 32 ? 0 : u << shift;
      if (shift < 0) r = shift <= -32 ? 0 : u >> -shift;
      s.Push(Int(static_cast<std::int32_t>(r)));
      break;
    }
    case kEq:
    case kNe: {
      NeedOperands(s, 2);
      const Operand b = s.Pop(), a = s.Pop();
      // Comparing with (op == kEq) flips the answer for ne, so one branch serves both.
      s.Push(Bool(Equal(a, b) == (op == kEq)));
      break;
    }
    case kGe:
    case kGt:
    case kLe:
    case kLt: {
      NeedOperands(s, 2);
      const Operand b = s.Pop(), a = s.Pop();
      if (a.kind == kBoolean || b.kind == kBoolean) throw mvk::corrupt_data();
      s.Push(Bool(Compare(op, a, b)));
      break;
    }
    case kTrue:
    case kFalse:
      s.Push(Bool(op == kTrue));
      break;
    case kDup:
      s.Push(s.At(0));
      break;
    case kExch: {
      const Operand b = s.Pop(), a = s.Pop();
      s.Push(b);
      s.Push(a);
      break;
    }
    case kPop:
      s.Pop();
      break;
    case kCopy: {
      const std::int32_t n = PopInteger(s);
      if (n < 0) throw std::overflow_error("copy");
      if (static_cast<std::size_t>(n) > s.size()) throw mvk::corrupt_data();
      // The depth stays at n - 1 because each push moves the window up by one. For 1 2 2 copy,
      // depth 1 finds 1, and after that push depth 1 finds 2, leaving 1 2 1 2.
      for (std::int32_t i = 0; i < n; ++i) s.Push(s.At(static_cast<std::size_t>(n) - 1));
      break;
    }
    case kIndex: {
      const std::int32_t n = PopInteger(s);
      if (n < 0) throw std::overflow_error("index");
      // The count is already off the stack, so 0 means the operand just beneath it. At refuses a
      // depth beyond the stack.
      s.Push(s.At(static_cast<std::size_t>(n)));
      break;
    }
    case kRoll: {
      const std::int32_t j = PopInteger(s), n = PopInteger(s);
      if (n <= 0 || static_cast<std::size_t>(n) > s.size()) throw mvk::corrupt_data();
      // Brings any j, negative ones included, into 0 to n - 1: for n = 3, j = -1 gives (-1 + 3) %
      // 3 = 2.
      const std::int64_t shift = ((std::int64_t{j} % n) + n) % n;
      if (shift == 0) break;
      OperandSlots window;
      // The window is copied out bottom first, since writing in place would overwrite operands not
      // yet moved. It fits because n is at most the stack size. For 1 2 3 3 1 roll, the 1 at place
      // 0 goes to place 1 and the 3 at place 2 wraps to place 0, leaving 3 1 2.
      for (std::int32_t i = 0; i < n; ++i) window.at[i] = s.At(static_cast<std::size_t>(n - 1 - i));
      for (std::int32_t i = 0; i < n; ++i)
        s.At(static_cast<std::size_t>(n - 1 - (i + shift) % n)) = window.at[i];
      break;
    }
    case kSub:
    case kIf:
    case kIfelse:
    default:
      throw mvk::unknown();  // compiled away
  }
}

// Recurses once for each nested if or ifelse taken; the parser's limit on open braces therefore
// bounds the recursion.
void RunProcedure(const Procedure& procedure, OperandStack& s) {
  for (std::size_t i = 0; i < procedure.count; ++i) {
    const Operation& o = procedure.operations[i];
    switch (o.op) {
      case kPushInteger:
      case kPushReal:
      case kPushBoolean:
        s.Push(o.operand);
        break;
      case kProcedureLiteral:
        throw mvk::unknown();  // never an operand at run time
      case kIfNode:
        // The condition is popped before the branch runs, so the branch sees only the operands
        // beneath it.
        if (PopBoolean(s)) RunProcedure(*o.procedure, s);
        break;
      case kIfElseNode:
        RunProcedure(PopBoolean(s) ? *o.procedure : *o.otherwise, s);
        break;
      default:
        RunOperator(o.op, s);
        break;
    }
  }
}

// The calculator's parser: numbers, braces and keywords; anything else of
// PDF syntax is corrupt. The outermost "}" ends the run.
class Type4FunctionParser final : public store::Parser {
 public:
  Type4FunctionParser(data_io::BufferedStream& stream, mvk::transient_heap& arena)
      : Parser(&stream, true), arena_(arena) {}

  const Procedure* Compile();

  bool OnInvalidToken(bool) override { throw mvk::corrupt_data(); }
  bool ParseNumber() override {
    const store::NumberToken token = store::ReadNumber(stream());
    // An integer literal outside int32 is refused, not turned into a real: 99999999999 is corrupt
    // data.
    const bool fits = token.integer >= std::numeric_limits<std::int32_t>::min() &&
                      token.integer <= std::numeric_limits<std::int32_t>::max();
    if ((token.kind == store::ObjectKind::kInteger ||
         token.kind == store::ObjectKind::kInteger64) && fits)
      Append({kPushInteger, Int(static_cast<std::int32_t>(token.integer))});
    else if (token.kind == store::ObjectKind::kReal)
      Append({kPushReal, Real(token.real)});
    else
      throw mvk::corrupt_data();
    return true;
  }
  bool ParseLiteralString() override { throw mvk::corrupt_data(); }
  bool OnUnbalancedDelimiter() override { throw mvk::corrupt_data(); }
  bool ParseName() override { throw mvk::corrupt_data(); }
  bool ParseDictionary(bool) override { throw mvk::corrupt_data(); }
  bool ParseHexString() override { throw mvk::corrupt_data(); }
  bool OnGreaterThan() override { throw mvk::corrupt_data(); }
  bool OnInlineImageData() override { throw mvk::corrupt_data(); }
  bool ParseArray() override { throw mvk::corrupt_data(); }
  bool OnRightBracket() override { throw mvk::corrupt_data(); }
  bool OnTrue() override { throw mvk::corrupt_data(); }
  bool OnFalse() override { throw mvk::corrupt_data(); }
  bool OnNull() override { throw mvk::corrupt_data(); }
  bool OnReference() override { throw mvk::corrupt_data(); }
  bool OnObj() override { throw mvk::corrupt_data(); }

  bool OpenProcedure() {
    stream().AdvanceOne();
    // The outermost brace counts too, so 99 procedures may nest inside the program.
    if (open_.size() == kDeepestProcedure) throw mvk::corrupt_data();
    open_.emplace_back();
    return true;
  }
  bool CloseProcedure();
  bool Keyword();

 private:
  void Append(const Operation& operation) {
    if (open_.empty()) throw mvk::unknown();  // before the first "{"
    open_.back().push_back(operation);
  }
  // Counts back from the end of the innermost list, 0 being the last operation. Some brace must be
  // open, as open_.back() is read unchecked.
  bool LastIsProcedure(std::size_t from_end) const {
    const std::vector<Operation>& ops = open_.back();
    return ops.size() > from_end && ops[ops.size() - 1 - from_end].op == kProcedureLiteral;
  }

  mvk::transient_heap& arena_;
  std::vector<std::vector<Operation>> open_;
  const Procedure* program_ = nullptr;
};

// Moves the innermost list out of its vector into the arena, where it outlives the parser's own
// lists. The copy has to be complete before pop_back, which destroys the vector that ops refers
// to.
bool Type4FunctionParser::CloseProcedure() {
  stream().AdvanceOne();
  if (open_.empty()) throw mvk::unknown();
  std::vector<Operation>& ops = open_.back();
  Operation* copy = arena_.allocate_array<Operation>(std::max<std::size_t>(ops.size(), 1));
  std::copy(ops.begin(), ops.end(), copy);
  Procedure* procedure = arena_.create<Procedure>();
  procedure->operations = copy;
  procedure->count = ops.size();
  open_.pop_back();
  if (open_.empty()) {
    program_ = procedure;
    return false;  // the bytes after the program are not read
  }
  // In the enclosing list the procedure waits as a literal for if or ifelse to take it up. One
  // that is never taken up throws when it is run.
  Operation literal{kProcedureLiteral, Operand()};
  literal.procedure = procedure;
  open_.back().push_back(literal);
  return true;
}

bool Type4FunctionParser::Keyword() {
  char word[16];
  std::size_t length = 0;
  data_io::BufferedStream& s = stream();
  // Reads up to a token-end character or the end of the data. A word of more than 16 characters is
  // refused before it could overrun the buffer.
  while (s.EnsureAvailable(false)) {
    const std::uint8_t* p;
    s.Peek(p, 1);
    if (store::HasClass(*p, store::kTokenEnd)) break;
    if (length == sizeof word) throw mvk::corrupt_data();
    word[length++] = static_cast<char>(*p);
    s.AdvanceOne();
  }
  const std::string_view keyword(word, length);
  std::int32_t op = -1;
  for (std::int32_t i = 0; i < kOperatorCount; ++i)
    if (kKeywords[i] == keyword) op = i;
  if (op < 0) throw mvk::corrupt_data();
  if (open_.empty()) throw mvk::unknown();
  std::vector<Operation>& ops = open_.back();
  switch (op) {
    case kTrue:
    case kFalse:
      Append({kPushBoolean, Bool(op == kTrue)});
      break;
    case kSub:
      // Subtraction is spelled as a negation followed by an addition: 5 2 sub runs as 5, -2, add.
      // The integer rules of Negate and Add thus decide the kind of the result.
      Append({kNeg, Operand()});
      Append({kAdd, Operand()});
      break;
    case kIf: {
      if (!LastIsProcedure(0)) throw mvk::corrupt_data();
      Operation node{kIfNode, Operand()};
      node.procedure = ops.back().procedure;
      // The node takes the literal's place in the list, so at run time only the boolean is
      // expected on the stack.
      ops.back() = node;
      break;
    }
    case kIfelse: {
      if (!LastIsProcedure(0) || !LastIsProcedure(1)) throw mvk::corrupt_data();
      Operation node{kIfElseNode, Operand()};
      // The last literal is the else branch, and the one before it the then branch; popping the
      // first exposes the second, which the node then replaces.
      node.otherwise = ops.back().procedure;
      ops.pop_back();
      node.procedure = ops.back().procedure;
      ops.back() = node;
      break;
    }
    default:
      Append({static_cast<Op>(op), Operand()});
      break;
  }
  return true;
}

enum : std::uint16_t {
  // Numbered on from the store's own routines, so that both kinds share one table indexed by
  // routine number less kFirstRoutine.
  kOpenRoutine = store::kArrayEndRoutine + 1,
  kCloseRoutine,
  kKeywordRoutine,
};

const store::TokenTrie& Type4Trie() {
  static const std::array<store::TokenRoutine, kKeywordRoutine - store::kFirstRoutine + 1>
      routines = [] {
        std::array<store::TokenRoutine, kKeywordRoutine - store::kFirstRoutine + 1> r{};
        for (int i = 0; i < store::kArrayEndRoutine - store::kFirstRoutine + 1; ++i)
          r[i] = store::ObjectTokenRoutines()[i];
        r[kOpenRoutine - store::kFirstRoutine] = [](store::Parser& p) {
          // The downcast holds because this trie is used only by Type4FunctionParser::Compile,
          // which passes itself as the parser.
          return static_cast<Type4FunctionParser&>(p).OpenProcedure();
        };
        r[kCloseRoutine - store::kFirstRoutine] = [](store::Parser& p) {
          return static_cast<Type4FunctionParser&>(p).CloseProcedure();
        };
        r[kKeywordRoutine - store::kFirstRoutine] = [](store::Parser& p) {
          return static_cast<Type4FunctionParser&>(p).Keyword();
        };
        return r;
      }();
  static const std::array<std::uint16_t, 256> entries = [] {
    std::array<std::uint16_t, 256> e{};
    for (int c = 0; c < 256; ++c) {
      const std::uint16_t start = store::ObjectTokenStart(static_cast<std::uint8_t>(c));
      // Of the store's token starts only white space, comments and numbers are kept. Every
      // lower-case letter goes to Keyword, so true and false are looked up there, not by the
      // store's routines.
      if (start == store::kSkipWhiteSpaceRoutine || start == store::kSkipCommentRoutine ||
          start == store::kNumberRoutine)
        e[c] = start;
    }
    e['{'] = kOpenRoutine;
    e['}'] = kCloseRoutine;
    for (int c = 'a'; c <= 'z'; ++c) e[c] = kKeywordRoutine;
    return e;
  }();
  // The trie holds pointers to the range, the nodes and both tables, so all of them are static and
  // are built once, on first use.
  static const store::TrieRange range{0x00, 0xFF, entries.data()};
  static const store::TrieNode nodes[] = {{&range, nullptr, ""}};
  static const store::TokenTrie trie{nodes, routines.data()};
  return trie;
}

const Procedure* Type4FunctionParser::Compile() {
  store::Tokenize(stream(), Type4Trie(), store::kCharClasses, store::kTokenEnd, *this, true);
  return program_;
}

}  // namespace

Type4Function::Type4Function(MorvaneContext* context, const store::Dictionary& stream)
    : Function(context, kCalculatorFunction, 4096, 1024) {
  const store::Array domain = stream.GetArray("Domain");
  const store::Array range = stream.GetArray("Range");
  // Both arrays hold pairs of bounds, one pair for each input or output, so an odd length is
  // corrupt.
  if (domain.size() % 2 || range.size() % 2) throw mvk::corrupt_data();
  m_ = domain.size() / 2;
  n_ = range.size() / 2;
  {
    mvk::transient_heap& heap = color::CurrentHeap();
    // Only the stream's buffers use this heap; the compiled operations go to arena_, as program_
    // is needed long after this block ends.
    mvk::transient_heap::mark mark(heap);
    Compile(*data_io::MakeBufferedDataBlockStreamInHeap(heap, pdfcolor::OpenDecodedData(stream)));
  }
  bool outside = false;
  double* pairs = Doubles(2 * n_);
  for (std::uint64_t j = 0; j < n_; ++j) {
    const double low = range.GetNumber(2 * j), high = range.GetNumber(2 * j + 1);
    outside = outside || low < 0 || high > 1;
    pairs[2 * j] = low;
    pairs[2 * j + 1] = 1 / (high - low);
  }
  // One output outside [0, 1] turns the scaling on for all of them. With a Range of -100 to 100
  // the pair is (-100, 1/200), and a result of 0 becomes (0 + 100) / 200 = 0.5.
  if (outside) normalisation_ = pairs;
}

Type4Function::Type4Function(MorvaneContext* context, data_io::BufferedStream& program,
                             std::uint64_t m, std::uint64_t n)
    : Function(context, kCalculatorFunction, 4096, 1024) {
  m_ = m;
  n_ = n;
  Compile(program);
}

void Type4Function::Compile(data_io::BufferedStream& program) {
  Type4FunctionParser parser(program, arena_);
  program_ = parser.Compile();
}

void Type4Function::Run(OperandStack& stack) const { RunProcedure(*program_, stack); }

void Type4Function::Evaluate(const double* in, double* out, bool byte_form) const {
  OperandStack stack;
  for (std::uint64_t i = 0; i < m_; ++i) stack.Push(Real(in[i]));
  Run(stack);
  // The last output is on top, so the outputs are filled from the end. Surplus operands beneath
  // them are ignored; too few, or a boolean among them, is corrupt data.
  for (std::uint64_t j = n_; j-- > 0;) {
    double y = PopNumber(stack);
    if (byte_form && normalisation_)
      y = (y - normalisation_[2 * j]) * normalisation_[2 * j + 1];
    out[j] = y;
  }
}

FunctionRef MakeType4Function(MorvaneContext* context, const store::Dictionary& stream) {
  return mvk::make_engine_shared<Type4Function>(context, stream);
}

}  // namespace morvane::pdf::content
