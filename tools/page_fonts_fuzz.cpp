// libFuzzer harness of the font layer over whole files: the input is a PDF
// file; every font of every page (resources, forms, patterns, Type 3
// resources, annotation appearances) is built as the renderer builds it and
// every glyph of its embedded program outlined, as `folivo check` does.
// Hostile fonts, CMaps, widths and glyph procedures must end in the engine's
// exceptions (reported as problems), never in a crash, a hang or unbounded
// memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "tools/font_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  using namespace morvane::pdf;
  try {
    auto store = store::testing::OpenBytes(std::string(reinterpret_cast<const char*>(data), size));
    document::DocumentCaches caches(*store);
    const document::PageMap map(*store);
    folivo::cli::PageFontWalker walker;
    text::PDFFontCache& fonts = text::GetPDFFontCache(caches);
    // A few pages are enough to reach every font kind.
    for (std::int32_t index = 0; index < map.GetPageCount() && index < 16; ++index) {
      try {
        folivo::cli::CheckPageFonts(document::GetPageDictionary(*store, map.GetPageIDForIndex(index)),
                                    index + 1, walker, fonts,
                                    [](const std::string&, const std::string&) {});
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    // A file that does not open, or a page tree that cannot be read.
  }
  return 0;
}
