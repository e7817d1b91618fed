// libcurl, opened at the first HTTP request (see platform/shared_library.h).
// It stays a shared library, so that Debian's security updates reach the
// code that talks to outside servers. Without it every request fails with
// the "cannot connect" error.
#pragma once

// The functions are called through pointers: the compile-time option checks
// of the header's macros do not apply.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::net {

// clang-format off
#define FOLIVO_CURL_FUNCTIONS(F)                                                             \
  F(curl_global_init) F(curl_easy_init) F(curl_easy_setopt) F(curl_easy_perform)             \
  F(curl_easy_getinfo) F(curl_easy_cleanup) F(curl_easy_strerror) F(curl_slist_append)       \
  F(curl_slist_free_all) F(curl_multi_init) F(curl_multi_add_handle) F(curl_multi_remove_handle)   \
  F(curl_multi_perform) F(curl_multi_poll) F(curl_multi_wakeup) F(curl_multi_info_read)            \
  F(curl_multi_cleanup)
// clang-format on

struct CurlLibrary {
#define FOLIVO_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_CURL_FUNCTIONS(FOLIVO_CURL_MEMBER)
#undef FOLIVO_CURL_MEMBER
};

// libcurl built over OpenSSL.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

bool BindCurlLibrary(const SharedLibrary& library, CurlLibrary& table, std::string& error);

// The process's table, loaded (and the library initialised) at the first
// call: null when the library or one of its functions is missing.
LibraryTable<CurlLibrary>& CurlLibraryTable();

}  // namespace platform::net
