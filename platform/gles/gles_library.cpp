#include "platform/gles/gles_library.h"

#include <dlfcn.h>

#include <atomic>
#include <type_traits>

namespace platform::gles {

bool bindEglLibrary(const SharedLibrary& library, EglLibrary& table, std::string& error) {
  bool complete = true;
#define FOLIVO_GLES_BIND(result, name, parameters, arguments) \
  complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_EGL_FUNCTIONS(FOLIVO_GLES_BIND)
  return complete;
}

bool bindGlesLibrary(const SharedLibrary& library, GlesLibrary& table, std::string& error) {
  bool complete = true;
  FOLIVO_GLES_FUNCTIONS(FOLIVO_GLES_BIND)
#undef FOLIVO_GLES_BIND
  return complete;
}

// For the process: contexts may be released in exit handlers.
LibraryTable<EglLibrary>& eglLibraryTable() {
  static auto* table = new LibraryTable<EglLibrary>(kEglSoname, &bindEglLibrary);
  return *table;
}

LibraryTable<GlesLibrary>& glesLibraryTable() {
  static auto* table = new LibraryTable<GlesLibrary>(kGlesSoname, &bindGlesLibrary);
  return *table;
}

bool eglInProcess() {
#ifdef FOLIVO_LINKED_AT_START
  // Linked at start; and a dlopen of such a library allocates what
  // LeakSanitizer reports as a leak.
  return true;
#else
  static std::atomic<bool> present{false};
  if (present.load(std::memory_order_acquire)) return true;
  if (void* handle = dlopen(kEglSoname, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(handle);
    present.store(true, std::memory_order_release);
  }
  return present.load(std::memory_order_acquire);
#endif
}

std::string glesLibrariesError() {
  if (!eglLibraryTable().get()) return eglLibraryTable().error();
  if (!glesLibraryTable().get()) return glesLibraryTable().error();
  return "";
}

}  // namespace platform::gles

#ifndef FOLIVO_LINKED_AT_START
namespace {

// What a function answers when its library is missing: nothing, null,
// EGL_FALSE, EGL_NO_DISPLAY, 0.
template <class Result>
Result missingResult() {
  if constexpr (!std::is_void_v<Result>) return Result{};
}

// EGL only with OpenGL ES beside it: no context is made that could not be
// drawn with.
const platform::gles::EglLibrary* eglWithGles() {
  if (!platform::gles::glesLibraryTable().get()) return nullptr;
  return platform::gles::eglLibraryTable().get();
}

}  // namespace

// The program's EGL and OpenGL ES functions, each through its table.
extern "C" {
#define FOLIVO_EGL_FORWARD(result, name, parameters, arguments)     \
  EGLAPI result EGLAPIENTRY name parameters {                       \
    const auto* table = eglWithGles();                              \
    return table ? table->name arguments : missingResult<result>(); \
  }
FOLIVO_EGL_FUNCTIONS(FOLIVO_EGL_FORWARD)
#undef FOLIVO_EGL_FORWARD
#define FOLIVO_GLES_FORWARD(result, name, parameters, arguments)    \
  GL_APICALL result GL_APIENTRY name parameters {                   \
    const auto* table = platform::gles::glesLibraryTable().get();   \
    return table ? table->name arguments : missingResult<result>(); \
  }
FOLIVO_GLES_FUNCTIONS(FOLIVO_GLES_FORWARD)
#undef FOLIVO_GLES_FORWARD
}
#endif
