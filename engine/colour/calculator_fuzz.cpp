// libFuzzer harness over the calculator: the first byte gives the number of
// inputs (at most 8), that many doubles follow, and the rest is the
// program's text. Any input must compile or be refused with the engine's
// exceptions, and run to an end: never a read beyond the operand stack, a
// recursion without bound or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour/testing/calculator.h"
#include "engine/foundation/base/transient_heap_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t inputs = data[0] % 9;
  std::size_t at = 1;
  std::vector<double> values;
  for (std::size_t i = 0; i < inputs && at + 8 <= size; ++i, at += 8) {
    double v;
    std::memcpy(&v, data + at, 8);
    values.push_back(v);
  }
  const std::string program(reinterpret_cast<const char*>(data + at), size - at);
  mvk::transient_heap_scope scope;
  morvane::pdf::content::colour_testing::RunCalculator(program, values);
  return 0;
}
