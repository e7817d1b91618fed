/*
 * Fills the process's one table of engine functions, through which contexts and values reach
 * JavaScriptCore.
 */
#include "platform/javascript/jsc_library.h"

namespace platform::javascript {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kJscLinkedAtStart;
[[gnu::used]] const void* const kJscLinkedAtStart = reinterpret_cast<const void*>(&::jsc_context_new);
#endif

bool BindJscLibrary(const SharedLibrary& library, JscLibrary& table, std::string& error) {
  bool complete = true;
// bind stands before && so that it runs for each name even after a failure, while complete stays
// false from the first one on.
#define FOLIVO_JSC_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_JSC_FUNCTIONS(FOLIVO_JSC_BIND)
#undef FOLIVO_JSC_BIND
  complete = library.bind(table.jscContextGetJSContext, "_Z22jscContextGetJSContextP11_JSCContext",
                          error) &&
             complete;
  return complete;
}

LibraryTable<JscLibrary>& JscLibraryTable() {
  // For the process: contexts may end in exit handlers.
  static auto* table = new LibraryTable<JscLibrary>(kJscSoname, &BindJscLibrary);
  return *table;
}

// Needs a successful load first, since the pointer is dereferenced directly.
const JscLibrary& Jsc() { return *JscLibraryTable().get(); }

}  // namespace platform::javascript
