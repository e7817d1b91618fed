/*
 * Prints the place and the reason, the latter by length as a view may lack a NUL, then aborts.
 */
#include "pods/building-blocks/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace pods {

void BrokenInvariant(std::string_view what, SourcePlace where) {
  std::fprintf(stderr, "%s:%u: %s: broken invariant: %.*s\n", where.file, where.line,
               where.function, static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace pods
