// JavaScriptCore, loaded by the first context a process makes (see
// platform/shared_library.h): the functions the contexts and values call,
// GLib's among them (taken from the engine's own dependencies).
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "platform/shared_library.h"

// The engine's C interface, exported by the same library (this package
// ships the headers of its GLib interface only). The GLib interface cannot
// stop a script for good once a nested evaluation has caught the stop (see
// Context::reportException); the time limit of the context's group can.
extern "C" {
typedef const struct OpaqueJSContext* JSContextRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;
typedef const struct OpaqueJSContextGroup* JSContextGroupRef;
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
JSContextGroupRef JSContextGetGroup(JSContextRef context);
void JSGarbageCollect(JSContextRef context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double seconds,
                                         JSShouldTerminateCallback callback, void* data);
}
// The GLib context's C context (the library's own bridge between the two).
JSGlobalContextRef jscContextGetJSContext(JSCContext* context);

namespace platform::javascript {

// Every function of the table, by its name in the library.
// clang-format off
#define FOLIVO_JSC_FUNCTIONS(F)                                                                    \
  F(JSContextGetGroup) F(JSContextGroupSetExecutionTimeLimit) F(JSGarbageCollect)                  \
  F(g_bytes_get_data) F(g_bytes_new) F(g_bytes_unref) F(g_free)                                    \
  F(g_object_get_data) F(g_object_ref) F(g_object_set_data) F(g_object_unref)                      \
  F(jsc_class_add_method_variadic) F(jsc_class_add_property) F(jsc_context_clear_exception)        \
  F(jsc_context_evaluate) F(jsc_context_get_value) F(jsc_context_new)                              \
  F(jsc_context_pop_exception_handler) F(jsc_context_push_exception_handler)                       \
  F(jsc_context_register_class) F(jsc_context_set_value) F(jsc_context_throw)                      \
  F(jsc_exception_get_message) F(jsc_exception_get_name) F(jsc_exception_to_string)                \
  F(jsc_options_set_boolean) F(jsc_options_set_uint) F(jsc_value_function_callv)                   \
  F(jsc_value_get_context) F(jsc_value_get_type) F(jsc_value_is_array) F(jsc_value_is_boolean)     \
  F(jsc_value_is_function) F(jsc_value_is_null) F(jsc_value_is_number) F(jsc_value_is_object)      \
  F(jsc_value_is_string) F(jsc_value_is_undefined) F(jsc_value_new_array) F(jsc_value_new_boolean) \
  F(jsc_value_new_function_variadic) F(jsc_value_new_null) F(jsc_value_new_number)                 \
  F(jsc_value_new_object) F(jsc_value_new_string_from_bytes) F(jsc_value_new_undefined)            \
  F(jsc_value_object_get_property) F(jsc_value_object_get_property_at_index)                       \
  F(jsc_value_object_has_property) F(jsc_value_object_invoke_method)                               \
  F(jsc_value_object_set_property)                                                                 \
  F(jsc_value_to_boolean) F(jsc_value_to_double) F(jsc_value_to_string_as_bytes)
// clang-format on

struct JscLibrary {
#define FOLIVO_JSC_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_JSC_FUNCTIONS(FOLIVO_JSC_MEMBER)
#undef FOLIVO_JSC_MEMBER
  // A C++ function: bound by its mangled name.
  decltype(&::jscContextGetJSContext) jscContextGetJSContext = nullptr;
};

// The library's SONAME.
inline constexpr const char* kJscSoname = "libjavascriptcoregtk-6.0.so.1";

// Points every function of the table at the library's.
bool BindJscLibrary(const SharedLibrary& library, JscLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which). Jsc() is the table
// of a process that has made a context (its values exist only then).
LibraryTable<JscLibrary>& JscLibraryTable();
inline const JscLibrary* LoadJscLibrary() { return JscLibraryTable().get(); }
const JscLibrary& Jsc();

}  // namespace platform::javascript
