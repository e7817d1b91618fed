#include "platform/ui/main_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"

namespace platform::ui {

bool MainThreadChecksAbort() {
#if defined(FOLIVO_UI_THREAD_CHECKS_ABORT)
  return true;
#else
  return false;
#endif
}

void RequireMainThread(const char* call) {
  if (dispatch::MainLoop::IsMainThread()) [[likely]]
    return;
  const std::string what = std::string(call) + " called off the main thread";
  if (MainThreadChecksAbort()) {
    std::fprintf(stderr, "folivo: %s\n", what.c_str());
#if defined(__SANITIZE_ADDRESS__)
    // Where the call came from, so that the test run that stops here says
    // which completion forgot the main loop.
    __sanitizer_print_stack_trace();
#endif
    std::fflush(stderr);
    std::abort();
  }
  dispatch::ReportTaskError("view toolkit", std::make_exception_ptr(dispatch::InvariantError(what)));
}

}  // namespace platform::ui
