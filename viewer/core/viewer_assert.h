// The viewer's fatal assertion: a broken rule of the viewer (an operation on
// the wrong thread, a second application object, a facade used before it
// exists) prints where it broke and stops the program, as the viewer's own
// convention says: continuing would corrupt the state every screen reads.
#pragma once

namespace folivo {

[[noreturn]] void viewerAssertionFailed(const char* file, const char* function, int line,
                                        const char* condition);

}  // namespace folivo

#define KN_ASSERT(condition)                                                         \
  do {                                                                               \
    if (!(condition)) ::folivo::viewerAssertionFailed(__FILE__, __func__, __LINE__, #condition); \
  } while (false)
