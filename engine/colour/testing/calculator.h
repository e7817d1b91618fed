// Test support: runs a calculator program from text on real inputs and
// tells what it leaves on the stack, bottom first, separated by spaces:
// integers as "i<value>", reals as "r<%.17g>" ("rnan" for NaN), booleans as
// "true" or "false"; or the name of the exception it threw
// ("corrupt_data", "unknown", "overflow").
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/colour/type4_function.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::pdf::content::colour_testing {

inline std::string DescribeOperand(const type4_func_detail::Operand& o) {
  if (o.kind == type4_func_detail::kBoolean) return o.boolean ? "true" : "false";
  if (o.kind == type4_func_detail::kInteger) return "i" + std::to_string(o.integer);
  if (std::isnan(o.real)) return "rnan";
  char text[40];
  std::snprintf(text, sizeof text, "r%.17g", o.real);
  return text;
}

inline std::string RunCalculator(const std::string& program, const std::vector<double>& inputs) {
  try {
    auto data = std::make_shared<mvk::owned_memory_data_store>(program.data(), program.size());
    data_io::BufferedDataStore stream(data, 0);
    Type4Function function(&GetMorvaneContext(), stream, inputs.size(), 0);
    type4_func_detail::OperandStack stack;
    for (double x : inputs) {
      type4_func_detail::Operand o;
      o.kind = type4_func_detail::kReal;
      o.real = x;
      stack.Push(o);
    }
    function.Run(stack);
    std::string out;
    for (std::size_t i = stack.size(); i-- > 0;) {
      if (!out.empty()) out += ' ';
      out += DescribeOperand(stack.At(i));
    }
    return out;
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  } catch (const mvk::unknown&) {
    return "unknown";
  } catch (const std::overflow_error&) {
    return "overflow";
  }
}

}  // namespace morvane::pdf::content::colour_testing
