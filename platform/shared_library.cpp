#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace platform {

#ifdef FOLIVO_LINKED_AT_START
namespace {

// Whether the program was linked with the library: dlopen of such a library
// allocates its dependency list, which LeakSanitizer, blind to the loader's
// own records of libraries loaded at start, reports as a leak.
bool LoadedAtStart(const std::string& soname) {
  struct Search {
    std::string_view soname;
    bool found = false;
  } search{soname};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        const std::size_t slash = path.rfind('/');
        search.found = path.substr(slash == std::string_view::npos ? 0 : slash + 1) == search.soname;
        return search.found ? 1 : 0;
      },
      &search);
  return search.found;
}

}  // namespace
#endif

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& soname, std::string& error) {
#ifdef FOLIVO_LINKED_AT_START
  // The sanitizer builds (see folivo_runtime_library): its symbols are the
  // program's.
  if (LoadedAtStart(soname)) return std::unique_ptr<SharedLibrary>(new SharedLibrary(RTLD_DEFAULT, soname));
#endif
  // Bound now, so that a library whose own dependencies lack a symbol fails
  // here rather than at some later call; local, so that its symbols never
  // take the place of the program's.
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : soname + ": cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, soname));
}

// Never closed: function pointers into it may outlive the object (a
// feature's table lives for the process), and unloading libraries that
// registered GLib types or threads is unsafe anyway.
SharedLibrary::~SharedLibrary() = default;

void* SharedLibrary::symbol(const char* name, std::string& error) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address && error.empty()) error = soname_ + ": no symbol " + name;
  return address;
}

}  // namespace platform
