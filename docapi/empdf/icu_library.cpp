#include "docapi/empdf/icu_library.h"

namespace empdf {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kIcuLinkedAtStart;
[[gnu::used]] const void* const kIcuLinkedAtStart = reinterpret_cast<const void*>(&::unorm2_normalize);
#endif

bool bindIcuLibrary(const platform::SharedLibrary& library, IcuLibrary& table, std::string& error) {
  bool complete = true;
#define FOLIVO_ICU_BIND(name) \
  complete = library.bind(table.name, FOLIVO_ICU_STRING(name), error) && complete;
  FOLIVO_ICU_FUNCTIONS(FOLIVO_ICU_BIND)
#undef FOLIVO_ICU_BIND
  return complete;
}

platform::LibraryTable<IcuLibrary>& icuLibraryTable() {
  // For the process: a document may be opened in an exit handler.
  static auto* table = new platform::LibraryTable<IcuLibrary>(kIcuSoname, &bindIcuLibrary);
  return *table;
}

}  // namespace empdf
