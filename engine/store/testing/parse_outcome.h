// Test support: what a parse ended in, as one word, for tables of cases.
#pragma once

#include <string>

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::store::testing {

// f's result, or the name of the parse error it threw.
template <class F>
std::string Catching(F f) {
  try {
    return f();
  } catch (const invalid_token&) {
    return "invalid_token";
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  } catch (const mvk::stack_too_deep_exception&) {
    return "stack_too_deep";
  }
}

}  // namespace morvane::pdf::store::testing
