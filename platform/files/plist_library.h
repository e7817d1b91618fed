// libplist, loaded at the first property list read or written (see
// platform/shared_library.h). Without the library no property list is.
#pragma once

#include <plist/plist.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::files {

struct PlistLibrary {
  decltype(&::plist_new_dict) plist_new_dict = nullptr;
  decltype(&::plist_new_array) plist_new_array = nullptr;
  decltype(&::plist_new_string) plist_new_string = nullptr;
  decltype(&::plist_new_bool) plist_new_bool = nullptr;
  decltype(&::plist_new_uint) plist_new_uint = nullptr;
  decltype(&::plist_new_real) plist_new_real = nullptr;
  decltype(&::plist_new_data) plist_new_data = nullptr;
  decltype(&::plist_new_date) plist_new_date = nullptr;
  decltype(&::plist_dict_set_item) plist_dict_set_item = nullptr;
  decltype(&::plist_array_append_item) plist_array_append_item = nullptr;
  decltype(&::plist_to_xml) plist_to_xml = nullptr;
  decltype(&::plist_to_xml_free) plist_to_xml_free = nullptr;
  decltype(&::plist_from_memory) plist_from_memory = nullptr;
  decltype(&::plist_free) plist_free = nullptr;
  decltype(&::plist_get_node_type) plist_get_node_type = nullptr;
  decltype(&::plist_get_string_val) plist_get_string_val = nullptr;
  decltype(&::plist_get_bool_val) plist_get_bool_val = nullptr;
  decltype(&::plist_get_uint_val) plist_get_uint_val = nullptr;
  decltype(&::plist_get_real_val) plist_get_real_val = nullptr;
  decltype(&::plist_get_data_val) plist_get_data_val = nullptr;
  decltype(&::plist_get_date_val) plist_get_date_val = nullptr;
  decltype(&::plist_array_get_size) plist_array_get_size = nullptr;
  decltype(&::plist_array_get_item) plist_array_get_item = nullptr;
  decltype(&::plist_dict_new_iter) plist_dict_new_iter = nullptr;
  decltype(&::plist_dict_next_item) plist_dict_next_item = nullptr;
};

inline constexpr const char* kPlistSoname = "libplist-2.0.so.3";

bool BindPlistLibrary(const SharedLibrary& library, PlistLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing.
LibraryTable<PlistLibrary>& PlistLibraryTable();

}  // namespace platform::files
