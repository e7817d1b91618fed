#include "platform/ui/main_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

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
    std::fflush(stderr);
    std::abort();
  }
  dispatch::ReportTaskError("view toolkit", std::make_exception_ptr(dispatch::InvariantError(what)));
}

}  // namespace platform::ui
