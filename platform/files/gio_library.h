// GIO's type registry (and GLib's size texts, the handlers of URI schemes), loaded at the first media type looked up (see
// platform/shared_library.h). Without the library no type is known.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::files {

struct GioLibrary {
  decltype(&::g_content_type_guess) g_content_type_guess = nullptr;
  decltype(&::g_content_type_is_unknown) g_content_type_is_unknown = nullptr;
  decltype(&::g_content_type_get_mime_type) g_content_type_get_mime_type = nullptr;
  decltype(&::g_free) g_free = nullptr;
  decltype(&::g_format_size) g_format_size = nullptr;
  decltype(&::g_app_info_get_default_for_uri_scheme) g_app_info_get_default_for_uri_scheme = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
};

inline constexpr const char* kGioSoname = "libgio-2.0.so.0";

bool BindGioLibrary(const SharedLibrary& library, GioLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
LibraryTable<GioLibrary>& GioLibraryTable();

}  // namespace platform::files
