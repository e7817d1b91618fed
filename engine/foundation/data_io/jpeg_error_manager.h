// How failures inside the JPEG library become engine exceptions. The
// library's error exit cannot throw through its C frames, so it records the
// exception (std::bad_alloc for the library's out-of-memory error,
// mvk::corrupt_data for every other) and jumps back to the guard around the
// library call; the caller rethrows once outside the library. The first
// failure wins, messages are never shown, and failures while the decoder is
// being destroyed are ignored.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>

// After <cstddef> and <cstdio>: the library's header needs size_t and FILE.
#include <jpeglib.h>

namespace morvane::data_io {

struct JpegErrorManager {
  jpeg_error_mgr library;
  bool suppress = false;  // the decoder is being destroyed
  std::jmp_buf jump;
  std::exception_ptr pending;
};

// The library's standard manager with the exit and message hooks replaced;
// the answer goes into the library object's err field.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager);

// Runs call(argument) with the manager's jump buffer set; false when the
// library failed inside it. The call must not hold C++ objects with
// destructors while it is in the library.
bool RunJpegGuarded(JpegErrorManager& manager, void (*call)(void*), void* argument);

// Rethrows the recorded exception, if any.
void RethrowJpegFailure(const JpegErrorManager& manager);

}  // namespace morvane::data_io
