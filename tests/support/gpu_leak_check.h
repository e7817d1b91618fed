// The leak check of a test program that makes GL contexts. Include it in one
// source of the program only: it defines LeakSanitizer's default options.
//
// Mesa's software driver leaves a dynamic thread-local record on which
// LeakSanitizer's tracer now and then crashes at exit, after every test has
// passed. The check skips thread-local storage, so what is held only through
// thread-local slots or by the loader is suppressed by name: the loader's
// table of opened objects, the per-thread records of GLib and Boost.Thread,
// and fontconfig's caches. Leaks reachable from stacks and globals are still
// found.
#pragma once

extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:add_to_global_resize\nleak:libboost_thread.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}
