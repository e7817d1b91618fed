/*
 * Prints the failed condition and its place to stderr, flushes it, then aborts, so callers never
 * continue.
 */
#include "viewer/core/viewer_assert.h"

#include <cstdio>
#include <cstdlib>

namespace folivo {

void viewerAssertionFailed(const char* file, const char* function, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: %s: going to be dead soon!! (%s)\n", file, line, function, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace folivo
