// libFuzzer harness of a page's screen-reader elements: the input is a
// whole PDF file. Page 1's accessibility records are gathered as the view
// manager gathers them on the engine thread (the walk of the page's tagged
// structure, when it has one) and each becomes an element whose label,
// value, frame and traits (heading and link from its structure ancestors)
// are asked. Hostile structure (K and P loops, deep nesting, bad marked
// content, damaged kids) must end in records or the engine's exceptions,
// never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/accessible.h"
#include "engine/document/document.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "viewer/core/kn_page_accessible_content.h"
#include "viewer/ui/pkn_accessible_page_element.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  using namespace morvane::pdf;
  try {
    mvk::pdf::document document(mvk::make_engine_unique<store::Store>(
        store::testing::MemoryData(std::string(reinterpret_cast<const char*>(data), size))));
    if (!document.store().Open()) return 0;
    bool tagged = false;
    const std::vector<mvk::aaa::accessible> records =
        folivo::tryPageAccessibleStructure(document, 0, tagged);
    const mvk::aaa::make_accessible context(document);
    for (const mvk::aaa::accessible& record : records) {
      folivo::PKNAccessiblePageElement element(nullptr, record);
      element.setMakeAccessible(&context);
      element.updateAccessibilityTraits();
      (void)element.accessibility_label();
      (void)element.accessibility_value();
      (void)element.accessibility_frame();
    }
  } catch (const std::exception&) {
    // A file that does not open, or a page whose structure cannot be read.
  }
  return 0;
}
