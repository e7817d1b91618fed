// PageCharacters: a page's characters in the reading order of its
// structure, each with its position and what search and copy ask of it
// (its leaf, does a line or a gap the structure reads as a space come
// before or after it, is its run visible). A line of right-to-left text
// whose glyphs were drawn in visual order is read in logical order, its
// glyphs reordered as the bidirectional algorithm orders them. Built by playing the
// page once in content order and then taking each leaf's characters out of
// that recording, so that a page is read once however its reading order
// jumps about its content; kept per page in a document cache, so that the
// copies of many hits on one page, or a search asked again, do not play it
// again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::textextract {

class PageStructure;

struct PageCharacter {
  enum Flags : std::uint8_t {
    // The last character of its run (of the run's last glyph).
    kLastOfRun = 1,
    // The run meets the page and its leaf is drawn visibly.
    kVisible = 2,
    // The first character of a string that starts a source line of its
    // leaf.
    kLineStart = 4,
    // The last character of a glyph after which the structure reads a gap
    // as a space.
    kSpaceAfter = 8,
    // The first character of its run within its leaf.
    kRunStart = 16,
    // Not a character: a marked-content boundary (code kBoundaryCode).
    kBoundary = 32,
    // Of a line drawn in visual order and put in logical order (its glyphs
    // no longer in content order): bidi_order.h.
    kReordered = 64,
  };
  static constexpr std::uint32_t kBoundaryCode = 0xFFFFFFFF;

  std::uint64_t entry = 0;
  std::uint32_t string = 0;
  std::uint32_t glyph = 0;
  std::uint32_t code = 0;
  // Index into PageCharacters::leafOrders.
  std::uint32_t leaf = 0;
  std::uint8_t character = 0;
  std::uint8_t count = 0;
  std::uint8_t flags = 0;
};

class PageCharacters {
 public:
  explicit PageCharacters(document::PageID page) : page(page) {}

  // The character's position (a boundary's: its entry).
  ContentPoint Position(const PageCharacter& c) const;
  // Bytes held, for the cache's charge.
  std::uint64_t byte_size() const;

  document::PageID page;
  // On the engine heap: counted, so that a large page makes the pool purge
  // while it is built, and a purge of the cache gives the bytes back.
  std::vector<PageCharacter, mvk::allocator<PageCharacter>> characters;
  // The reading-order number of each leaf read (StructureNode::order).
  std::vector<std::int64_t, mvk::allocator<std::int64_t>> leafOrders;
  // Each leaf's block (paragraph, cell, figure): leaves of one block share
  // the number; copy breaks the line between blocks.
  std::vector<std::uintptr_t, mvk::allocator<std::uintptr_t>> leafBlocks;
  // How many characters the content played (each once, in content order).
  std::uint64_t played = 0;
};

// Builds without a cache. flags: the normalisation flags of the text
// consumer (text_dl_consumer.h). inferred: the characters no leaf of the
// structure takes are read too, each where this structure reads it (null:
// they are left out).
mvk::engine_unique_ptr<PageCharacters> BuildPageCharacters(mvk::pdf::document& document,
                                                           document::PageID page,
                                                           const PageStructure& structure,
                                                           std::uint32_t flags,
                                                           const PageStructure* inferred = nullptr);

// The structure a page is read in: with tagged, the tagged one when the
// page's part of the tree can be read and holds something (taggedRead then
// set), else the inferred one.
std::shared_ptr<PageStructure> GetReadingStructure(mvk::pdf::document& document,
                                                   document::PageID page, bool tagged,
                                                   bool* taggedRead = nullptr);

struct PageCharactersCacheKey {
  std::uint64_t position = 0;
  std::int32_t tag = 0;
  std::uint32_t content = 0;
  std::uint32_t flags = 0;
  std::uint8_t tagged = 0;
  auto operator<=>(const PageCharactersCacheKey&) const = default;
};

struct page_characters_cache_traits {
  using key_type = PageCharactersCacheKey;
  using value_type = mvk::engine_unique_ptr<PageCharacters>;
  static std::uint64_t size_of(const value_type& value) { return value ? value->byte_size() : 8; }
};

class PageCharactersCache {
 public:
  // The page's characters under the flags, in the reading order of its
  // tagged (GetReadingStructure) or inferred structure, those the tagged
  // tree leaves out where the inferred order reads them; null when the page
  // has no structure. A failing build caches nothing. read, when given,
  // gets the structure the page was read in.
  std::shared_ptr<const PageCharacters> Get(mvk::pdf::document& document, document::PageID page,
                                            std::uint32_t flags, bool tagged,
                                            std::shared_ptr<PageStructure>* read = nullptr);
  std::size_t size() { return map_->size(); }

 private:
  mvk::cache_detail::cache_map_owner<page_characters_cache_traits> map_;
};

// The document's cache, made on first use.
PageCharactersCache& GetPageCharactersCache(document::DocumentCaches& caches);

}  // namespace morvane::pdf::textextract
