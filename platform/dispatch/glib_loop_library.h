// GLib's main loop functions, loaded by the first GLib driver (see
// platform/shared_library.h).
#pragma once

#include <glib.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::dispatch {

// clang-format off
#define FOLIVO_GLIB_LOOP_FUNCTIONS(F)                                                \
  F(g_main_context_ref) F(g_main_context_ref_thread_default) F(g_main_context_unref) \
  F(g_main_context_wakeup) F(g_main_loop_new) F(g_main_loop_quit) F(g_main_loop_run) \
  F(g_main_loop_unref) F(g_source_attach) F(g_source_destroy) F(g_source_new)        \
  F(g_source_set_name) F(g_source_unref)
// clang-format on

struct GLibLoopLibrary {
#define FOLIVO_GLIB_LOOP_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_GLIB_LOOP_FUNCTIONS(FOLIVO_GLIB_LOOP_MEMBER)
#undef FOLIVO_GLIB_LOOP_MEMBER
};

inline constexpr const char* kGLibSoname = "libglib-2.0.so.0";

bool BindGLibLoopLibrary(const SharedLibrary& library, GLibLoopLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
LibraryTable<GLibLoopLibrary>& GLibLoopLibraryTable();

}  // namespace platform::dispatch
