// Broken internal invariants: the program cannot go on safely, so it says
// where (file, function and line) and what, and stops.
#pragma once

#include <string_view>

namespace pods {

// Where a call was written: std::source_location's fields, taken by the
// compiler builtins both g++ and clang 14 have (clang 14 cannot build
// std::source_location::current, which the fuzz build needs).
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  const char* function = "";
  static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE(),
                                       const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
};

[[noreturn]] void BrokenInvariant(std::string_view what,
                                  SourcePlace where = SourcePlace::current());

// Stops the program with what when ok is false.
inline void CheckInvariant(bool ok, std::string_view what,
                           SourcePlace where = SourcePlace::current()) {
  if (!ok) BrokenInvariant(what, where);
}

}  // namespace pods
