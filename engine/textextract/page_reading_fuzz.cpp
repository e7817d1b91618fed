// libFuzzer harness of a page's reading structures over whole files: the
// input is a PDF file; for each of its first pages the text information is
// built, every leaf of its structure is enumerated (one playback taking
// turns with this thread), and the page's highlight is computed from the
// text information and from a live enumeration. Damage must end in the
// engine's exceptions, never in a crash, a hang or a thread left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_info.h"

namespace page_reading_fuzz {

// Turns one byte string into a document in memory and drives the text code over its leading pages,
// with Counting as the sink that tallies what the enumeration delivers. ReadPages holds all the
// work, and the libFuzzer entry point only sets up the process and calls it. On each page the
// order is text information, structure, display list, enumeration, highlights, all sharing the
// document's caches. A source that defines FOLIVO_PAGE_READING_FUZZ_SEEDS before including this
// one gets ReadPages without the entry point, as the unit test does.
constexpr int kPages = 4;

// Takes every run, string and glyph, so that the whole page is played.
class Counting final : public morvane::pdf::textextract::MarkHandler {
 public:
  // Tallies for one page, since ReadPages makes a new Counting for each. A page that shows (Hello)
  // and then (World) on the next line gives 10 characters: the line change adds none.
  std::uint64_t characters = 0, leaves = 0;
  bool BeginTextRun(const morvane::pdf::render::GState&, const morvane::pdf::textextract::ContentPoint&,
                    const morvane::pdf::textextract::LeafContent&,
                    const morvane::pdf::textextract::NodeLayout&,
                    const morvane::pdf::render::TextContext&, bool, bool) override {
    return true;
  }
  void EndTextRun(const morvane::pdf::textextract::LeafContent&) override {}
  bool BeginString(const morvane::pdf::textextract::ContentPoint&, const morvane::pdf::textextract::LeafContent&,
                   const morvane::pdf::textextract::NodeLayout&, const std::uint8_t*,
                   const std::uint8_t*, const morvane::pdf::text::CharCodeMap*, bool) override {
    return true;
  }
  void EndString(const morvane::pdf::textextract::ContentPoint&,
                 const morvane::pdf::textextract::LeafContent&) override {}
  bool BeginGlyph(const morvane::pdf::textextract::ContentPoint&, const morvane::pdf::textextract::LeafContent&,
                  const morvane::pdf::textextract::NodeLayout&, bool) override {
    return true;
  }
  void EndGlyph(const morvane::pdf::textextract::ContentPoint&,
                const morvane::pdf::textextract::LeafContent&) override {}
  void AddCharacter(const morvane::pdf::textextract::ContentPoint&, std::uint32_t, bool) override { ++characters; }
  void Path(const morvane::pdf::textextract::ContentPoint&, const morvane::pdf::textextract::LeafContent&,
            const morvane::pdf::textextract::NodeLayout&, morvane::PathIterator,
            morvane::PathIterator, bool, int, int) override {}
  void Image(const morvane::Matrix&, const morvane::Matrix&, const morvane::pdf::textextract::ContentPoint&,
             const morvane::pdf::textextract::LeafContent&,
             const morvane::pdf::textextract::NodeLayout&) override {}
  void InlineImage(const morvane::Matrix&, const morvane::Matrix&, const morvane::pdf::textextract::ContentPoint&,
                   const morvane::pdf::textextract::LeafContent&,
                   const morvane::pdf::textextract::NodeLayout&) override {}
  void BeginMarkedContent(const morvane::pdf::content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const morvane::pdf::textextract::LeafContent&) override { ++leaves; }
};

// The work of one input; answers the characters enumerated.
inline std::uint64_t ReadPages(const std::uint8_t* data, std::size_t size) {
  namespace pdf = morvane::pdf;
  namespace te = pdf::textextract;
  std::uint64_t characters = 0;
  try {
    // The string is built from pointer and size, so zero bytes inside the input are kept.
    mvk::pdf::document document(mvk::make_engine_unique<pdf::store::Store>(
        pdf::store::testing::MemoryData(std::string(reinterpret_cast<const char*>(data), size))));
    if (!document.store().Open()) return 0;
    const pdf::document::PageMap& map =
        pdf::document::GetPageMap(document.caches(), document.store());
    // With 10 pages, indices 0 to 3 are read; with 2, just 0 and 1; a count of zero skips the
    // loop.
    for (std::int32_t index = 0; index < map.GetPageCount() && index < kPages; ++index) {
      // Caught per page, so that a damaged page does not keep the following ones from being read.
      try {
        const pdf::document::PageID page = map.GetPageIDForIndex(index);
        (void)te::GetTextInfoCache(document.caches()).GetTextInfo(document.caches(), page);
        // Tagged when the document has a structure tree root, inferred otherwise. The pointer
        // shares ownership of the cache entry, so the structure outlives a purge while the
        // enumerator refers to it.
        const std::shared_ptr<te::PageStructure> structure =
            te::GetPageStructure(document, page);
        const auto list = pdf::document::GetRepresentation(
            pdf::document::GetPageDisplayListCache(document.caches()),
            pdf::document::GetPageDictionary(document.store(), page));
        te::TextConsumerSetup setup(&document.caches());
        Counting counting;
        {
          // The enumerator's scope ends before the tally is read, and counting is declared outside
          // it, so the handler outlives the enumerator that calls it.
          te::StructureEnumerator enumerator(setup, list, page, counting, *structure);
          te::EnumerateLeaves(counting, enumerator, structure->ActiveRoot());
        }
        // Added before the highlights, so a page whose highlight throws still counts, while one
        // that fails earlier adds nothing.
        characters += counting.characters;
        morvane::pdf::textextract::ContentPoint start, end;
        start.page = end.page = page;
        // All bits set puts the end beyond any real position, so the range takes in the whole
        // page.
        end.entry = end.string = end.glyph = ~0ull;
        end.after = 1;
        // An empty list is not the same as null: passing its address and passing nullptr ask for
        // the highlight in two ways, which with both tagged values makes four per page.
        const te::PendingRecords none;
        for (const bool tagged : {false, true}) {
          (void)te::ComputeHighlight(document, page, {start, end}, nullptr, false, tagged);
          (void)te::ComputeHighlight(document, page, {start, end}, &none, false, tagged);
        }
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    // A file that does not open.
  }
  return characters;
}

}  // namespace page_reading_fuzz

#ifndef FOLIVO_PAGE_READING_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  // A static initialiser runs once per process, on the first input, and after library because that
  // is declared first.
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  page_reading_fuzz::ReadPages(data, size);
  return 0;
}
#endif
