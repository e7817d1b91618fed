// Views and controllers belong to the main loop's thread: the back end
// draws and syncs them there between tasks, so a change from another
// thread races with it (a worker's completion must post to the main loop).
// Each entry point of the toolkit that changes a view or a controller
// checks its thread; a call from another one is reported with its name
// and, in the checked builds (the sanitizer builds the tests run in),
// aborts at once, where the fault is, rather than at the next frame.
#pragma once

namespace platform::ui {

// Reports (and in a checked build aborts) unless on the main thread.
void RequireMainThread(const char* call);

// Whether a call off the main thread aborts (the checked builds).
bool MainThreadChecksAbort();

}  // namespace platform::ui
