#include "pods/building-blocks/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace pods {

void BrokenInvariant(std::string_view what, std::source_location where) {
  std::fprintf(stderr, "%s:%u: %s: broken invariant: %.*s\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), static_cast<int>(what.size()),
               what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace pods
