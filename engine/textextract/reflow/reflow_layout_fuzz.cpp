// libFuzzer harness of the reflow layout over whole files: the input's
// first 24 bytes are the key (width and page height as doubles, the first
// page's offset as a float, the two rotations as bytes, two bytes unused),
// the rest a PDF file. Page 1's layout is built and walked as its consumers
// walk it. Damage must end in the engine's exceptions, never in a crash, a
// hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/reflow/reflow_layout.h"
#include "engine/textextract/reflow/testing/reflow_walker.h"
#include "engine/textextract/text_info.h"

namespace reflow_layout_fuzz {

constexpr std::size_t kKey = 24;

// The work of one input; answers the glyphs the layout placed.
inline std::uint64_t LayOut(const std::uint8_t* data, std::size_t size) {
  namespace pdf = morvane::pdf;
  if (size < kKey) return 0;
  double width = 0, pageHeight = 0;
  float offset = 0;
  std::memcpy(&width, data, 8);
  std::memcpy(&pageHeight, data + 8, 8);
  std::memcpy(&offset, data + 16, 4);
  std::uint64_t placed = 0;
  try {
    morvane::ContextLock lock;
    mvk::pdf::document document(mvk::make_engine_unique<pdf::store::Store>(
        pdf::store::testing::MemoryData(
            std::string(reinterpret_cast<const char*>(data + kKey), size - kKey))));
    if (!document.store().Open()) return 0;
    const pdf::document::PageMap& map =
        pdf::document::GetPageMap(document.caches(), document.store());
    if (map.GetPageCount() < 1) return 0;
    const pdf::document::PageID page = map.GetPageIDForIndex(0);
    const pdf::reflow::ReflowLayoutKey key{page, width, data[20], data[21], pageHeight, offset};
    const auto layout = pdf::reflow::BuildReflowLayout(document, key);
    const auto info =
        pdf::textextract::GetTextInfoCache(document.caches()).GetTextInfo(document.caches(), page);
    for (const auto& glyph : pdf::reflow::testing::WalkLayout(*layout, *info))
      placed += glyph.inRegion && !glyph.parked();
  } catch (const std::exception&) {
    // A file that does not open, a page that cannot be laid out, a key
    // refused.
  }
  return placed;
}

}  // namespace reflow_layout_fuzz

#ifndef FOLIVO_REFLOW_LAYOUT_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  reflow_layout_fuzz::LayOut(data, size);
  return 0;
}
#endif
