// Type 4 functions: programs of the PostScript calculator, { ... } with
// numbers, 42 operator keywords and nested procedures for if and ifelse.
// The program is compiled once, by a parser of the store's parser family
// with its own keyword table, into lists of operations; each evaluation
// runs them over an operand stack of at most 100 booleans, integers and
// reals. Procedures nest at most 100 deep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colour/function.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::content {

namespace type4_func_detail {

enum OperandKind : std::int32_t { kBoolean = 1, kInteger = 2, kReal = 3 };

struct Operand {
  OperandKind kind = kInteger;
  union {
    bool boolean;
    std::int32_t integer = 0;
    double real;
  };
  double Number() const { return kind == kInteger ? integer : real; }
};

inline constexpr std::size_t kMostOperands = 100;
inline constexpr std::size_t kDeepestProcedure = 100;

// Room for kMostOperands operands, left unwritten until one is stored: a
// function evaluated per pixel would otherwise fill every slot each time.
union OperandSlots {
  OperandSlots() {}
  Operand at[kMostOperands];
};

// Throws mvk::corrupt_data: the stack's fault, out of the inline paths.
[[noreturn]] void ThrowStackFault();

// The operand stack of one evaluation: overflow beyond kMostOperands and
// popping an empty stack are mvk::corrupt_data. Inline: a program runs
// its operators once per evaluation, a function-based shading once per
// pixel.
class OperandStack {
 public:
  std::size_t size() const { return size_; }
  void Push(const Operand& operand) {
    if (size_ == kMostOperands) [[unlikely]]
      ThrowStackFault();
    operands_.at[size_++] = operand;
  }
  Operand Pop() {
    if (size_ == 0) [[unlikely]]
      ThrowStackFault();
    return operands_.at[--size_];
  }
  // The operand depth places below the top (0 the top).
  Operand& At(std::size_t depth) {
    if (depth >= size_) [[unlikely]]
      ThrowStackFault();
    return operands_.at[size_ - 1 - depth];
  }
  void Clear() { size_ = 0; }

 private:
  OperandSlots operands_;
  std::size_t size_ = 0;
};

struct Procedure;

}  // namespace type4_func_detail

class Type4Function final : public Function {
 public:
  // Domain and Range give the counts; the program is the stream's data.
  Type4Function(MorvaneContext* context, const store::Dictionary& stream);
  // For tests and fuzzing: a program from bytes, with m inputs and n
  // outputs (no normalisation).
  Type4Function(MorvaneContext* context, data_io::BufferedStream& program, std::uint64_t m,
                std::uint64_t n);

  void Evaluate(const double* in, double* out, bool byte_form) const override;
  // Runs the program over the stack as it stands (the inputs pushed by the
  // caller); what is left is the caller's to read.
  void Run(type4_func_detail::OperandStack& stack) const;

 private:
  void Compile(data_io::BufferedStream& program);

  const type4_func_detail::Procedure* program_ = nullptr;
  // Byte evaluation of outputs whose Range leaves [0, 1]: (low, 1/width).
  double* normalisation_ = nullptr;
};

FunctionRef MakeType4Function(MorvaneContext* context, const store::Dictionary& stream);

}  // namespace morvane::pdf::content
