// libFuzzer harness of the authoring record: the input is a PDF file; page
// 1's record is built and every query asked on a grid over the page at the
// four view rotations. Damage must end in the engine's exceptions, never in
// a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/authoring/authoring_cache.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"

namespace authoring_fuzz {

constexpr int kGrid = 12;

// The work of one input; answers the paragraphs hit on the grid.
inline std::uint64_t QueryFirstPage(const std::uint8_t* data, std::size_t size) {
  namespace pdf = morvane::pdf;
  std::uint64_t hits = 0;
  try {
    mvk::pdf::document document(mvk::make_engine_unique<pdf::store::Store>(
        pdf::store::testing::MemoryData(std::string(reinterpret_cast<const char*>(data), size))));
    if (!document.store().Open()) return 0;
    const pdf::document::PageMap& map =
        pdf::document::GetPageMap(document.caches(), document.store());
    if (map.GetPageCount() < 1) return 0;
    const pdf::document::PageID page = map.GetPageIDForIndex(0);
    const morvane::Rectangle box = pdf::document::GetPageCropBox(
        pdf::document::GetPageDictionary(document.store(), page));
    const auto record = pdf::authoring::GetPageRecord(document.caches(), page);
    for (const double rotation : {0.0, 90.0, 180.0, 270.0}) {
      hits += record->ParagraphBoxes(rotation).size();
      for (int i = 0; i <= kGrid; ++i) {
        for (int j = 0; j <= kGrid; ++j) {
          const double x = box.x + box.width * i / kGrid, y = box.y + box.height * j / kGrid;
          pdf::authoring::ParagraphHit hit;
          hits += record->GetParagraphAt(x, y, rotation, hit);
          hits += record->PointsInSameParagraph({x, y}, {box.x + box.width - x, y}, rotation);
        }
      }
    }
  } catch (const std::exception&) {
    // A file or page that cannot be read.
  }
  return hits;
}

}  // namespace authoring_fuzz

#ifndef FOLIVO_AUTHORING_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  authoring_fuzz::QueryFirstPage(data, size);
  return 0;
}
#endif
