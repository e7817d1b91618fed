// libFuzzer harness of inferred structure over whole files: the input is a
// PDF file, whose first pages get their inferred structure (the two
// measuring plays, lines, paragraphs, columns and the finishing passes),
// once as a reader asks for it and once with the full analysis that keeps
// what was inferred. Hostile pages (non-finite matrices, 100,000
// rectangles or repeated strings, columns a few units wide, text at every
// rotation) must end in the engine's exceptions or a structure, never in
// a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/page_structure.h"

namespace {

constexpr int kPages = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  namespace pdf = morvane::pdf;
  try {
    mvk::pdf::document document(mvk::make_engine_unique<pdf::store::Store>(
        pdf::store::testing::MemoryData(std::string(reinterpret_cast<const char*>(data), size))));
    if (!document.store().Open()) return 0;
    const pdf::document::PageMap& map =
        pdf::document::GetPageMap(document.caches(), document.store());
    for (std::int32_t index = 0; index < map.GetPageCount() && index < kPages; ++index) {
      for (const bool full : {false, true}) {
        try {
          const pdf::document::PageID page = map.GetPageIDForIndex(index);
          auto list = pdf::document::MakePageDisplayList(
              pdf::document::GetPageDictionary(document.store(), page), &document.caches());
          (void)pdf::textextract::BuildPageStructure(document, page, *list, false, full);
        } catch (const std::exception&) {
        }
      }
    }
  } catch (const std::exception&) {
    // A file that does not open.
  }
  return 0;
}
