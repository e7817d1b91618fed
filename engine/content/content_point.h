// ContentPoint: the exact position of one character in a page's content,
// counted in display-list entries (over the whole playback of the page,
// nested forms included), strings of a TJ array, glyphs of a string and
// characters of a glyph, so that it survives re-parsing. Every highlight
// end, search hit, structure leaf and reflow region points at text with
// one. A position with count 0 is glyph-level: before the glyph, or after
// it with the after flag.
//
// Equality treats a glyph-level position as the character-level position
// it coincides with (before character 0, or after the last character);
// content order is entry, string, glyph, then character, and positions on
// different pages order by their pages' current indexes.
#pragma once

#include <cstdint>

#include "engine/document/page_id.h"

namespace morvane::pdf::textextract {

struct ContentPoint {
  // The page; {null, -2} for none.
  document::PageID page;
  std::uint64_t entry = 0;
  // The string within a TJ array (0 for Tj), the glyph within the string.
  std::uint64_t string = 0;
  std::uint64_t glyph = 0;
  // The character within the glyph's normalised characters.
  std::uint8_t character = 0;
  // 1: just after the character (or the glyph, for a glyph-level position).
  std::uint8_t after = 0;
  // The glyph's number of characters; 0 for a glyph-level position.
  std::uint8_t count = 0;

  bool operator==(const ContentPoint& other) const;
  // The page's current index in its map; -2 for none.
  std::int32_t PageIndex() const;
};

}  // namespace morvane::pdf::textextract

namespace morvane::pdf::content {

using textextract::ContentPoint;

// A closed range of content.
struct ContentRange {
  ContentPoint start;
  ContentPoint end;
};

// Content order, a strict weak order.
struct ContentPointLessThan_DocumentOrder {
  bool operator()(const ContentPoint& a, const ContentPoint& b) const;
};

// start <= point <= end in content order.
bool ContentPointInRange(const ContentPoint& point, const ContentRange& range);

}  // namespace morvane::pdf::content
