/*
 * Hooks libjpeg's error exit to a setjmp guard and keeps the failure in the manager until it is
 * rethrown.
 */
#include "engine/foundation/data_io/jpeg_error_manager.h"

#include <jerror.h>

#include <new>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

void ErrorExit(j_common_ptr info) {
  // The cast relies on library being the first member of JpegErrorManager.
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  if (!manager->suppress) {
    (*info->err->output_message)(info);
    if (!manager->pending) {
      manager->pending = info->err->msg_code == JERR_OUT_OF_MEMORY
                             ? std::make_exception_ptr(std::bad_alloc())
                             : std::make_exception_ptr(mvk::corrupt_data());
    }
  }
  // The library must not carry on after an error, not even during clean-up:
  // back to the guard in every case.
  longjmp(manager->jump, 1);
}

void OutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager) {
  jpeg_std_error(&manager.library);
  manager.library.error_exit = ErrorExit;
  manager.library.output_message = OutputMessage;
  manager.suppress = false;
  manager.pending = nullptr;
  return &manager.library;
}

bool RunJpegGuarded(JpegErrorManager& manager, void (*call)(void*), void* argument) {
  // setjmp answers 0 when the guard is set up and 1 when ErrorExit jumps back.
  if (setjmp(manager.jump) != 0) return false;
  call(argument);
  return true;
}

void RethrowJpegFailure(const JpegErrorManager& manager) {
  // pending stays set after the throw, so later calls throw it again until the owner clears it.
  if (manager.pending) std::rethrow_exception(manager.pending);
}

}  // namespace morvane::data_io
