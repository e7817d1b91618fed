// libEGL and libGLESv2, opened by the first GPU context (see
// platform/shared_library.h): a run that draws on the CPU does not map them.
// The program calls EGL and OpenGL ES by their own names; outside the
// sanitizer builds those names are defined here, each calling through the
// tables below. Without either library no EGL display or context can be had
// (EglContext::create says why), which every caller takes as "GPU not
// available".
#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <string>

#include "platform/gles/gles_functions.h"
#include "platform/shared_library.h"

namespace platform::gles {

#define FOLIVO_GLES_MEMBER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
struct EglLibrary {
  FOLIVO_EGL_FUNCTIONS(FOLIVO_GLES_MEMBER)
};
struct GlesLibrary {
  FOLIVO_GLES_FUNCTIONS(FOLIVO_GLES_MEMBER)
};
#undef FOLIVO_GLES_MEMBER

// The libraries' SONAMEs.
inline constexpr const char* kEglSoname = "libEGL.so.1";
inline constexpr const char* kGlesSoname = "libGLESv2.so.2";

// Point every function of the table at the library's.
bool bindEglLibrary(const SharedLibrary& library, EglLibrary& table, std::string& error);
bool bindGlesLibrary(const SharedLibrary& library, GlesLibrary& table, std::string& error);

// The process's tables, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
LibraryTable<EglLibrary>& eglLibraryTable();
LibraryTable<GlesLibrary>& glesLibraryTable();

// Loads both tables; empty when both are whole, else the loader's reason.
std::string glesLibrariesError();

// Whether libEGL is in the process (opened here or by another library),
// without opening it: before it is, no EGL context can be current.
bool eglInProcess();

}  // namespace platform::gles
