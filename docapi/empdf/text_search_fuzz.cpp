// libFuzzer harness of search, copy and hit tests over a fuzzed file and
// pattern: the input's first byte is the pattern's length, the pattern's
// UTF-8 bytes follow, then eight bytes of a point (two floats), then the
// file. The first page is searched by find-all and by find-next both ways
// (with wrapping), copied whole, and hit-tested and word-bounded at the
// point. Damage must end in the engine's exceptions, never in a crash, a
// hang or a thread left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "docapi/empdf/hit_tester.h"
#include "docapi/empdf/text_access.h"
#include "docapi/empdf/text_search.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/text_copy.h"
#include "engine/textextract/text_info.h"

namespace text_search_fuzz {

// Answers how many matches and characters were found, so that nothing is
// optimised away.
inline std::uint64_t SearchFile(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::size_t length = std::min<std::size_t>(data[0], size - 9);
  const std::string pattern(reinterpret_cast<const char*>(data + 1), length);
  float point[2];
  std::memcpy(point, data + 1 + length, sizeof point);
  const std::uint8_t* file = data + 1 + length + 8;
  const std::size_t fileSize = size - 1 - length - 8;
  std::uint64_t found = 0;
  morvane::pdf::render::InstallDocumentFonts();
  try {
    auto store = std::make_shared<mvk::owned_memory_data_store>(file, fileSize);
    mvk::pdf::document document(mvk::make_engine_unique<morvane::pdf::store::Store>(store));
    if (!document.store().Open()) return 0;
    const auto& pages = morvane::pdf::document::GetPageMap(document.caches(), document.store());
    if (pages.GetPageCount() < 1) return 0;
    empdf::ContentRange range;
    range.start.page = range.end.page = pages.GetPageIDForIndex(0);
    range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
    range.end.after = 1;
    std::vector<std::uint32_t> units = empdf::utf8ToCodeUnits(pattern);
    units.pop_back();
    for (const bool whole : {false, true}) {
      try {
        empdf::AllOccurrenceSearchClient client;
        empdf::AllOccurrenceSearcher searcher(client, document, range, units.data(),
                                              units.data() + units.size(), false, whole, true);
        searcher.Run();
        for (const auto& [page, matches] : client.results) found += matches.size();
      } catch (const std::exception&) {
      }
      for (const bool backward : {false, true}) {
        try {
          const empdf::ContentPoint& start = backward ? range.end : range.start;
          empdf::PDFSearchResult result({start, start}, true, backward);
          empdf::PDFSearchClient searcher(result, document, start, units.data(),
                                          units.data() + units.size(), true, whole, false,
                                          backward);
          searcher.FindNextAndWait();
          found += result.found ? 1 : 0;
        } catch (const std::exception&) {
        }
      }
    }
    try {
      std::vector<std::uint32_t> text;
      morvane::pdf::textextract::CopyTextInRange(document, range, false, text);
      found += text.size();
    } catch (const std::exception&) {
    }
    try {
      const auto info = morvane::pdf::textextract::GetTextInfoCache(document.caches())
                            .GetTextInfo(document.caches(), range.start.page);
      for (const bool snap : {false, true}) {
        empdf::HitTester tester(point[0], point[1], snap, 2.0f);
        morvane::pdf::textextract::WalkTextInfo(*info, nullptr, nullptr, tester, true);
        empdf::HitTester words = empdf::HitTester::ForWords(point[0], point[1], snap, true);
        morvane::pdf::textextract::WalkTextInfo(*info, nullptr, nullptr, words, true);
        found += tester.found + words.found;
      }
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
    // A file that does not open.
  }
  return found;
}

}  // namespace text_search_fuzz

#ifndef FOLIVO_TEXT_SEARCH_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  text_search_fuzz::SearchFile(data, size);
  return 0;
}
#endif
