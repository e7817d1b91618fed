#include "platform/text/pango_library.h"

namespace platform::text {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kPangoLinkedAtStart;
[[gnu::used]] const void* const kPangoLinkedAtStart = reinterpret_cast<const void*>(&::pango_cairo_font_map_get_default);
#endif

bool BindPangoLibrary(const SharedLibrary& library, PangoLibrary& table, std::string& error) {
  bool complete = true;
#define FOLIVO_PANGO_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_PANGO_FUNCTIONS(FOLIVO_PANGO_BIND)
#undef FOLIVO_PANGO_BIND
  return complete;
}

LibraryTable<PangoLibrary>& PangoLibraryTable() {
  // For the process: thread-local layouts end after static objects.
  static auto* table = new LibraryTable<PangoLibrary>(kPangoSoname, &BindPangoLibrary);
  return *table;
}

const PangoLibrary& PangoCairo() { return *PangoLibraryTable().get(); }

}  // namespace platform::text
