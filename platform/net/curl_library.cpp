#include "platform/net/curl_library.h"

namespace platform::net {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kCurlLinkedAtStart;
[[gnu::used]] const void* const kCurlLinkedAtStart = reinterpret_cast<const void*>(&::curl_easy_init);
#endif

bool BindCurlLibrary(const SharedLibrary& library, CurlLibrary& table, std::string& error) {
  bool complete = true;
#define FOLIVO_CURL_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_CURL_FUNCTIONS(FOLIVO_CURL_BIND)
#undef FOLIVO_CURL_BIND
  // Once per process, before any handle: the table is bound once, under
  // the table's lock, so no other thread is inside libcurl yet.
  if (complete && table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = std::string(kCurlSoname) + ": cannot be initialised";
    return false;
  }
  return complete;
}

LibraryTable<CurlLibrary>& CurlLibraryTable() {
  static auto* table = new LibraryTable<CurlLibrary>(kCurlSoname, &BindCurlLibrary);
  return *table;
}

}  // namespace platform::net
