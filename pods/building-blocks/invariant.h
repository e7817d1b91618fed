// Broken internal invariants: the program cannot go on safely, so it says
// where (file, function and line) and what, and stops.
#pragma once

#include <source_location>
#include <string_view>

namespace pods {

[[noreturn]] void BrokenInvariant(std::string_view what,
                                  std::source_location where = std::source_location::current());

// Stops the program with what when ok is false.
inline void CheckInvariant(bool ok, std::string_view what,
                           std::source_location where = std::source_location::current()) {
  if (!ok) BrokenInvariant(what, where);
}

}  // namespace pods
